#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "app/messages/FileTransfer.h"
#include "app/messages/MsgDesktopModeState.h"
#include "app/messages/MsgFileUrlList.h"
#include "app/messages/MsgMouseIconData.h"
#include "app/messages/MsgResumeUibc.h"
#include "app/messages/Notification.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceMessageHandler.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::LogCapture;
using messages_test::Utf8;

namespace {

std::unique_ptr<ServiceMessage> DecodeText(const std::string& text) {
  return ServiceMessageHandler().Decode(text.data(), int(text.size()));
}

TEST(ServiceMessageHandler, EveryNameMakesItsClass) {
  const struct {
    const char* name;
    std::type_index type;
    int id;
    int kind;
  } cases[] = {
      {"InitFileTransfer", typeid(MsgInitFileTransfer), 1, 4},
      {"TerminalInfo", typeid(MsgTerminalInfo), 2, 4},
      {"DisplayChanged", typeid(MsgDisplayChanged), 4, 3},
      {"MouseSpeed", typeid(MsgMouseSpeed), 3, 3},
      {"EventNotification", typeid(MsgEventNotification), 6, 3},
      {"FeatureList", typeid(MsgFeatureList), 5, 1},
      {"DragStart", typeid(MsgDragStart), 8, 3},
      {"DragReady", typeid(MsgDragReady), 9, 3},
      {"ClipboardFileCopyStart", typeid(MsgClipboardFileCopyStart), 10, 3},
      {"SendFileBrowserList", typeid(MsgDefaultDownloadStart), 11, 3},
      {"DEVICE_MESSAGECOUNT_EVENT", typeid(MsgDeviceMessageCount), 15, 3},
      {"DEVICE_CALLCOUNT_EVENT", typeid(MsgDeviceCallCount), 16, 3},
      {"DEVICE_NOTIFICATION_EVENT", typeid(MsgRemoteNotificationEvent), 20, 3},
      {"DEVICE_NOTIFICATION_IMG_EVENT", typeid(MsgRemoteNotificationImgEvent), 21, 3},
      {"ENABLE_INSTANCEHOTSPOT", typeid(MsgEnableHotspotEvent), 23, 1},
      {"DISABLE_INSTANCEHOTSPOT", typeid(MsgDisableHotspotEvent), 25, 1},
      {"DEVICE_ACTION_EVENT", typeid(MsgActionEvent), 26, 3},
      {"TASK_SHR", typeid(MsgOfficeStateNotification), 27, 3},
      {"OFFICE_SHR_START", typeid(MsgOfficeShareStart), 29, 3},
      {"OFFICE_SHR_REQUEST", typeid(MsgOfficeShareRequest), 28, 3},
      {"SHR_INFO", typeid(MsgOfficeShareInfo), 30, 3},
      {"SEND_FILE_NOTIFICATION", typeid(MsgSendFileNotification), 31, 3},
      {"MOUSE_CURSOR_CHANGE", typeid(MsgMouseIconData), 33, 3},
      {"FILE_SHR", typeid(MsgFileUrlList), 34, 4},
      {"StartStreaming", typeid(MsgDesktopModeState), 35, 4},
      {"UIBC_RESUME", typeid(MsgResumeUibc), 36, 4},
  };
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"MSG":")") + c.name + "\"}";
    LogCapture log;
    std::unique_ptr<ServiceMessage> m = DecodeText(text);
    ASSERT_NE(nullptr, m) << c.name;
    const ServiceMessage& made = *m;
    EXPECT_EQ(c.type, std::type_index(typeid(made))) << c.name;
    EXPECT_EQ(c.id, m->id) << c.name;
    // Without "TYPE" the kind is the one the object was made with.
    EXPECT_EQ(c.kind, m->kind) << c.name;
    EXPECT_TRUE(log.HasLineContaining(L"[DEBUG]")) << c.name;
    EXPECT_TRUE(log.HasLineEndingWith(L"MSG : " + win::Utf8ToWide(text))) << c.name;
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
}

TEST(ServiceMessageHandler, DecodeRunsOnTheWholeEnvelope) {
  std::unique_ptr<ServiceMessage> m = DecodeText(
      R"({"TYPE":"RESP","MSG":"TerminalInfo","RESULT":true,"PARAM":{"IMEI":"356938035643809","ModelName":"X1"}})");
  ASSERT_NE(nullptr, m);
  auto& info = dynamic_cast<MsgTerminalInfo&>(*m);
  EXPECT_EQ(KIND_RESP, info.kind);
  EXPECT_TRUE(info.result);
  EXPECT_EQ(CString(L"356938035643809"), info.imei);
  EXPECT_EQ(CString(L"X1"), info.modelName);

  // A class that skips "TYPE" keeps the kind it was made with.
  m = DecodeText(R"({"TYPE":"RESP","MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"MOUSE_CURSOR_ID":1004}})");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(KIND_NOTI, m->kind);
  EXPECT_EQ(1004, dynamic_cast<MsgMouseIconData&>(*m).mouseCursorId);

  // An accept-all class reads nothing.
  m = DecodeText(R"({"TYPE":"REQ","MSG":"SEND_FILE_NOTIFICATION","PARAM":{"Sender":"phone"}})");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(KIND_NOTI, m->kind);
  EXPECT_TRUE(dynamic_cast<MsgSendFileNotification&>(*m).sender.IsEmpty());
}

TEST(ServiceMessageHandler, RefusedTexts) {
  const struct {
    std::string text;
    std::vector<std::wstring> log;
  } cases[] = {
      // Names of messages that only the PC sends, and near misses.
      {R"({"MSG":"KeyboardState"})", {L"Invalid MSG type.(SRC : KeyboardState)"}},
      {R"({"MSG":"DragDropFileTransfer","PARAM":{"Event":"DRAG_PULL"}})",
       {L"Invalid MSG type.(SRC : DragDropFileTransfer)"}},
      {R"({"MSG":"SendMeNextFile"})", {L"Invalid MSG type.(SRC : SendMeNextFile)"}},
      {R"({"MSG":"CanceledNextFile"})", {L"Invalid MSG type.(SRC : CanceledNextFile)"}},
      {R"({"MSG":"CloseWindow"})", {L"Invalid MSG type.(SRC : CloseWindow)"}},
      {R"({"MSG":"terminalinfo"})", {L"Invalid MSG type.(SRC : terminalinfo)"}},
      {R"({"MSG":"TerminalInfo "})", {L"Invalid MSG type.(SRC : TerminalInfo )"}},
      {R"({"MSG":"UIBC_RESUME\u0000"})", {L"Invalid MSG type.(SRC : UIBC_RESUME)"}},
      {R"({"MSG":""})", {L"Invalid MSG type.(SRC : )"}},
      // No "MSG", or one that is not a string.
      {R"({"TYPE":"RESP"})", {L"MSG : {\"TYPE\":\"RESP\"}"}},
      {R"({"Msg":"UIBC_RESUME"})", {L"MSG : {\"Msg\":\"UIBC_RESUME\"}"}},
      {R"({"MSG":36})", {L"Invalid JSON type(Tag : MSG)"}},
      {R"({"MSG":{"name":"UIBC_RESUME"}})", {L"Invalid JSON type(Tag : MSG)"}},
      {R"({"MSG":null})", {L"Invalid JSON type(Tag : MSG)"}},
      // Not an object, not JSON.
      {R"([{"MSG":"UIBC_RESUME"}])", {L"Invalid JSON type.(TYPE : 1, SRC : [{\"MSG\":\"UIBC_RESUME\"}])"}},
      {R"("UIBC_RESUME")", {L"Invalid JSON type.(TYPE : 2, SRC : \"UIBC_RESUME\")"}},
      {R"(7)", {L"Invalid JSON type.(TYPE : 4, SRC : 7)"}},
      {R"({"MSG":"UIBC_RESUME")", {L"JSON parse error.(SRC : {\"MSG\":\"UIBC_RESUME\")"}},
      {R"({"MSG":"UIBC_RESUME"} {})", {L"JSON parse error.(SRC : {\"MSG\":\"UIBC_RESUME\"} {})"}},
      // The class refuses it and is destroyed.
      {R"({"TYPE":"RESP","MSG":"TerminalInfo","PARAM":{"IMEI":356938035643809}})",
       {L"MSG : {\"TYPE\":\"RESP\",\"MSG\":\"TerminalInfo\",\"PARAM\":{\"IMEI\":356938035643809}}",
        L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."}},
      // The first "MSG" chooses the class, which checks every one.
      {R"({"MSG":"UIBC_RESUME","MSG":"FILE_SHR"})",
       {L"MSG : {\"MSG\":\"UIBC_RESUME\",\"MSG\":\"FILE_SHR\"}", L"Decoding to MsgResumeUibc",
        L"Invalid JSON tag(Tag : MSG)"}},
  };
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(nullptr, DecodeText(c.text)) << c.text;
    EXPECT_EQ(c.log, log.Texts()) << c.text;
  }
  // Only a missing "MSG" is a DEBUG line.
  LogCapture log;
  DecodeText(R"({"TYPE":"RESP"})");
  EXPECT_TRUE(log.HasLineContaining(L"[DEBUG]"));
  log.Clear();
  DecodeText(R"({"MSG":"KeyboardState"})");
  EXPECT_TRUE(log.HasLineContaining(L"[ERROR]"));
  service_protocol_log::SetPrivateLogAvailableForTest(false);
}

TEST(ServiceMessageHandler, ReceivedTextsArePrivateInTheLog) {
  const char* texts[] = {
      R"({"TYPE":"RESP","MSG":"TerminalInfo","PARAM":{"IMEI":"356938035643809"}})",
      R"({"MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"MainText":"see you at 8"}})",
      R"({"TYPE":"RESP","IMEI":"356938035643809"})",
      R"(["356938035643809"])",
      R"({"IMEI":"356938035643809")",
  };
  for (const char* text : texts) {
    LogCapture log;
    DecodeText(text);
    ASSERT_FALSE(log.Texts().empty());
    for (const std::wstring& line : log.Texts()) EXPECT_EQ(std::wstring::npos, line.find(L"3569380")) << text;
    EXPECT_TRUE(log.HasLineContaining(L"[PRIVACY]")) << text;
  }
  // The name of an unknown message is not private.
  LogCapture log;
  DecodeText(R"({"MSG":"KeyboardState"})");
  EXPECT_EQ(std::vector<std::wstring>{L"Invalid MSG type.(SRC : KeyboardState)"}, log.Texts());
}

TEST(ServiceMessageHandler, ReadsExactlyLengthBytes) {
  const ServiceMessageHandler handler;
  // Bytes beyond the length are never read, not even to find the end of the text.
  const std::string text = R"({"MSG":"UIBC_RESUME"})";
  std::vector<char> exact(text.begin(), text.end());
  std::unique_ptr<ServiceMessage> m = handler.Decode(exact.data(), int(exact.size()));
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(36, m->id);

  const std::string more = text + R"({"MSG":"FILE_SHR"})";
  m = handler.Decode(more.data(), int(text.size()));
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(36, m->id);

  // The channel hands over the text with its terminating NUL counted.
  EXPECT_NE(nullptr, handler.Decode(text.c_str(), int(text.size()) + 1));

  LogCapture log;
  EXPECT_EQ(nullptr, handler.Decode(text.data(), int(text.size()) - 1));
  EXPECT_EQ(nullptr, handler.Decode(text.data(), 0));
  EXPECT_EQ(nullptr, handler.Decode(text.data(), -5));
  EXPECT_EQ(nullptr, handler.Decode(nullptr, 21));
  EXPECT_EQ(4u, log.Texts().size());
}

// The line of a class's own check names the protocol unit that holds the class.
TEST(ServiceMessageHandler, ClassesLogFromTheirProtocolUnits) {
  const struct {
    const char* text;
    const wchar_t* line;  // the class's own line
    const wchar_t* unit;  // its source file, as the log writes it
  } cases[] = {
      {R"({"MSG":"EventNotification","PARAM":{"EventType":"call"}})", L"Invalid EventType",
       L"notification.cpp"},
      {R"({"MSG":"DEVICE_NOTIFICATION_IMG_EVENT","PARAM":{"X":1}})", L"Invalid JSON type(Tag : PARAM)",
       L"notification.cpp"},
      {R"({"MSG":"TerminalInfo","PARAM":{"IMEI":1}})", L"Invalid Code type.(Type : 4)",
       L"serviceinformation.cpp"},
      {R"({"MSG":"TASK_SHR","PARAM":{"X":1}})", L"Invalid JSON type(Tag : PARAM)", L"serviceinformation.cpp"},
      {R"({"MSG":"DisplayChanged","PARAM":{"Display":{"Orientation":"x"}}})", L"Invalid Orientation value.",
       L"servicemessagecommon.cpp"},
      {R"({"MSG":"DragStart","PARAM":{"FileInfo":[{"Name":1}]}})", L"Invalid JSON type(Tag : Name)",
       L"filetransfer.cpp"},
      {R"({"MSG":"MOUSE_CURSOR_CHANGE","PARAM":{"X":1}})", L"Invalid Value.(value : X)",
       L"msgmouseicondata.cpp"},
      {R"({"MSG":"FILE_SHR","Info":1})", L"Invalid JSON type(Tag : Info)", L"msgfileurllist.cpp"},
      {R"({"MSG":"StartStreaming","PARAM":1})", L"Invalid JSON type.(type : 4)", L"msgdesktopmodestate.cpp"},
  };
  const auto expectFrom = [](LogCapture& log, const std::wstring& line, const std::wstring& unit,
                             const std::string& what) {
    bool found = false;
    for (const std::wstring& l : log.Lines()) {
      if (l.size() < line.size() + 2 ||
          l.compare(l.size() - line.size() - 2, std::wstring::npos, L"] " + line) != 0)
        continue;
      found = true;
      EXPECT_NE(std::wstring::npos, l.find(L"/app/messages/" + unit + L"(")) << what << ": " << Utf8(l);
    }
    EXPECT_TRUE(found) << what;
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_EQ(nullptr, DecodeText(c.text)) << c.text;
    expectFrom(log, c.line, c.unit, c.text);
  }
  // The same for the encoders' refusal of a kind.
  MsgDragFileEvent drag(KIND_REQ);
  MsgEventNotification event(KIND_REQ);
  const struct {
    ServiceMessage* message;
    const char* name;
    const wchar_t* unit;
  } encoders[] = {{&drag, "DragDropFileTransfer", L"serviceinformation.cpp"},
                  {&event, "EventNotification", L"notification.cpp"}};
  for (const auto& e : encoders) {
    LogCapture log;
    int length = 0;
    EXPECT_EQ(-1, e.message->Encode(nullptr, &length));
    expectFrom(log, L"Invalid message type.", e.unit, e.name);
  }
}

}  // namespace
