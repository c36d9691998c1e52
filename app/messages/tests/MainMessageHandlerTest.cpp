#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "app/messages/MainApps.h"
#include "app/messages/MainAuth.h"
#include "app/messages/MainCall.h"
#include "app/messages/MainCheckConnect.h"
#include "app/messages/MainHotspot.h"
#include "app/messages/MainMessageHandler.h"
#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/MainMsgRemoteSharedItem.h"
#include "app/messages/MainMsgReportError.h"
#include "app/messages/MainMsgResumeItems.h"
#include "app/messages/MainMsgTerminalInfo.h"
#include "app/messages/MainMsgVideoShare.h"
#include "app/messages/MainMusic.h"
#include "app/messages/MainPhoneScreenEvents.h"
#include "app/messages/MainState.h"
#include "app/messages/tests/MessageTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/RegistryManager.h"

using namespace MorvaneKeldaMain;
using messages_test::LogCapture;

namespace {

std::unique_ptr<MainServiceMessage> DecodeText(const std::string& text) {
  const int length = int(text.size());
  return MainMessageHandler().Decode(text.data(), &length);
}

// The logger's private lines are written only while the user's settings allow it.
void AllowPrivateLogLines(bool allow) {
  EnvironVar::CreateSettingRegistryKey();
  RegistryManager::SetValue(L"Software\\Morvane\\Morvane Kelda", L"IsLoggerRunning",
                            allow ? L"TRUE" : L"FALSE");
  corvex::ReloadLogSettings();
  service_protocol_log::SetPrivateLogAvailableForTest(allow);
}

template <typename T>
const T& As(const MainServiceMessage& m) {
  return dynamic_cast<const T&>(m);
}

// Every name the factory knows, in its order: the class, the id, the kind before any "TYPE",
// and what the object holds for the name it was made for.
TEST(MainMessageHandler, EveryNameMakesItsClass) {
  using Check = std::function<void(const MainServiceMessage&)>;
  const Check none = [](const MainServiceMessage&) {};
  const auto subtype = [](int expected) {
    return Check(
        [expected](const MainServiceMessage& m) { EXPECT_EQ(expected, As<MainMsgVideoShare>(m).subtype); });
  };
  const auto changed = [](int expected) {
    return Check([expected](const MainServiceMessage& m) {
      EXPECT_EQ(expected, As<MainMsgRemoteSharedItem>(m).changed);
    });
  };
  const struct {
    const char* name;
    std::type_index type;
    int id;
    int kind;
    Check check;
  } cases[] = {
      {"TerminalInfo", typeid(MainMsgTerminalInfo), 2, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(1920, As<MainMsgTerminalInfo>(m).width); }},
      {"CheckConnect", typeid(MainMsgCheckConnect), 3, KIND_NONE, none},
      {"ChangePSSState", typeid(MainMsgChangePssState), 4, KIND_NONE,
       [](const MainServiceMessage& m) {
         EXPECT_EQ(CString(L"960"), As<MainMsgChangePssState>(m).wfdResolutionWidth);
       }},
      {"ChangeKMSState", typeid(MainMsgChangeKmsState), 6, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(2, As<MainMsgChangeKmsState>(m).kmsState); }},
      {"FinishApp", typeid(MainMsgFinishApp), 7, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_TRUE(As<MainMsgFinishApp>(m).finishReason.IsEmpty()); }},
      {"CallState", typeid(MainMsgCallState), 9, KIND_NONE, none},
      {"CallForward", typeid(MainMsgCallForward), 10, KIND_NONE, none},
      {"DEVICE_NOTIFICATION_EVENT", typeid(MainMsgRemoteSharedItem), 11, KIND_NONE, changed(0)},
      {"DEVICE_NOTIFICATION_CHANGED_EVENT", typeid(MainMsgRemoteSharedItem), 11, KIND_NONE, changed(1)},
      {"VideoInfo", typeid(MainMsgVideoShare), 15, KIND_NONE, subtype(0)},
      {"VideoNotiRemove", typeid(MainMsgVideoShare), 15, KIND_NONE, subtype(1)},
      {"VideoDashboardShare", typeid(MainMsgVideoShare), 15, KIND_NONE, subtype(2)},
      {"DEVICE_NOTIFICATION_LAUNCHAPP_LIST_EVENT", typeid(MainMsgFavoriteApps), 20, KIND_NONE, none},
      {"DEVICE_NOTIFICATION_URLPATH_EVENT", typeid(MainMsgFavoriteApps), 20, KIND_NONE, none},
      {"RESUME_ITEM_SHARE_EVENT", typeid(MainMsgResumeItems), 12, KIND_NONE, none},
      {"MusicMsgFromSrc", typeid(MainMsgMusicMsgFromSrc), 21, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(-1, As<MainMsgMusicMsgFromSrc>(m).playbackState); }},
      {"ENABLE_INSTANCEHOTSPOT", typeid(MainMsgHotspotEnable), 23, KIND_NONE, none},
      {"DISABLE_INSTANCEHOTSPOT", typeid(MainMsgHotspotDisable), 25, KIND_NONE, none},
      {"STATUS_INSTANCEHOTSPOT_INFO", typeid(MainMsgHotspotStatus), 26, KIND_RESP,
       [](const MainServiceMessage& m) { EXPECT_EQ(0, As<MainMsgHotspotStatus>(m).hotspotStatus); }},
      {"Battery_Info", typeid(MainMsgBatteryInfo), 27, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(0, As<MainMsgBatteryInfo>(m).level); }},
      {"Clipboard", typeid(MainMsgClipboardData), 17, KIND_NONE, none},
      {"DRAGDROP", typeid(MainMsgFileTransferData), 32, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(0, As<MainMsgFileTransferData>(m).dragDropId); }},
      {"ReportError", typeid(MainMsgReportError), 35, KIND_RESP,
       [](const MainServiceMessage& m) { EXPECT_EQ(0, As<MainMsgReportError>(m).quorvelSupport); }},
      {"MOUSE_CURSOR_CHANGE", typeid(MainMsgMouseIconData), 33, KIND_NONE,
       [](const MainServiceMessage& m) { EXPECT_EQ(1000, As<MainMsgMouseIconData>(m).cursorId); }},
      {"SEQ1", typeid(MainMsgAuth_01), 28, KIND_NONE, none},
      {"SEQ2", typeid(MainMsgAuth_02), 29, KIND_NONE, none},
      {"SEQ3", typeid(MainMsgAuth_03), 30, KIND_NONE, none},
  };
  EXPECT_EQ(27u, std::size(cases));
  AllowPrivateLogLines(true);
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"MSG":")") + c.name + "\"}";
    LogCapture log;
    std::unique_ptr<MainServiceMessage> m = DecodeText(text);
    ASSERT_NE(nullptr, m) << c.name;
    const MainServiceMessage& made = *m;
    EXPECT_EQ(c.type, std::type_index(typeid(made))) << c.name;
    EXPECT_EQ(c.id, m->id) << c.name;
    EXPECT_EQ(c.kind, m->kind) << c.name;
    c.check(made);
    EXPECT_TRUE(log.HasLineContaining(L"[MorvaneKeldaMain::MainMessageHandler::Decode-(")) << c.name;
    EXPECT_TRUE(log.HasLineContaining(L"Incoming Main channel Message: " + win::Utf8ToWide(text))) << c.name;
  }
  AllowPrivateLogLines(false);
}

TEST(MainMessageHandler, TheKindComesFromTheTextWhereTheClassReadsIt) {
  const struct {
    const char* text;
    int kind;
  } cases[] = {
      {R"({"TYPE":"RESP","MSG":"CheckConnect","RESULT":true})", KIND_RESP},
      {R"({"TYPE":"AUTH","MSG":"SEQ2","PARAM":{"PubKey":"k","HMAC":"h"}})", KIND_AUTH},
      {R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":80}})", KIND_NOTI},
      // The status is an answer whatever it says, and the pointer notice has no "TYPE" to read.
      {R"({"TYPE":"NOTI","MSG":"STATUS_INSTANCEHOTSPOT_INFO"})", KIND_RESP},
      {R"({"MSG":"DRAGDROP","TYPE":"NOTI"})", KIND_NONE},
      {R"({"MSG":"RESUME_ITEM_SHARE_EVENT","TYPE":"NOTI","PARAM":[1,{"x":null}],"What":"ever"})", KIND_NONE},
  };
  for (const auto& c : cases) {
    std::unique_ptr<MainServiceMessage> m = DecodeText(c.text);
    ASSERT_NE(nullptr, m) << c.text;
    EXPECT_EQ(c.kind, m->kind) << c.text;
  }
  // The resume offer is carried no further than its id.
  std::unique_ptr<MainServiceMessage> resume = DecodeText(cases[5].text);
  int length = 7;
  EXPECT_EQ(0, resume->Encode(nullptr, &length));
  EXPECT_EQ(7, length);
}

// Each refusal is null with its lines; the received text is private in each of them.
TEST(MainMessageHandler, RefusalsAndTheirLines) {
  const struct {
    std::string text;
    std::vector<std::wstring> protocolLines;  // with private lines shown
    std::vector<std::wstring> loggerLines;    // texts of the logger's lines, shown too
  } cases[] = {
      {"", {L"JSON parse error.(SRC : )"}, {}},
      {R"({"MSG":"CheckConn)", {L"JSON parse error.(SRC : {\"MSG\":\"CheckConn)"}, {}},
      {R"(["MSG","CheckConnect"])", {L"Invalid JSON type.(TYPE : 1, SRC : [\"MSG\",\"CheckConnect\"])"}, {}},
      {R"("CheckConnect")", {L"Invalid JSON type.(TYPE : 2, SRC : \"CheckConnect\")"}, {}},
      {R"({"msg":"CheckConnect"})", {}, {L"Incoming Main channel Message: {\"msg\":\"CheckConnect\"}"}},
      {R"({"MSG":3})", {}, {}},
      {R"({"MSG":"checkconnect"})",
       {},
       {L"[ERROR] Invalid MSG type.(SRC : checkconnect)", L"[ERROR] JSON : {\"MSG\":\"checkconnect\"}"}},
      // Names that only the PC sends are not in the table.
      {R"({"MSG":"DEVICE_LAUNCH_APP_EVENT"})",
       {},
       {L"[ERROR] Invalid MSG type.(SRC : DEVICE_LAUNCH_APP_EVENT)",
        L"[ERROR] JSON : {\"MSG\":\"DEVICE_LAUNCH_APP_EVENT\"}"}},
      {R"({"MSG":"MusicMsgFromSink"})",
       {},
       {L"[ERROR] Invalid MSG type.(SRC : MusicMsgFromSink)",
        L"[ERROR] JSON : {\"MSG\":\"MusicMsgFromSink\"}"}},
      {R"({"MSG":"CloseWindow"})",
       {},
       {L"[ERROR] Invalid MSG type.(SRC : CloseWindow)", L"[ERROR] JSON : {\"MSG\":\"CloseWindow\"}"}},
      // The class's own decode refuses it after the factory's line.
      {R"({"MSG":"Battery_Info","PARAM":{"Level":"57"}})",
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."},
       {L"Incoming Main channel Message: {\"MSG\":\"Battery_Info\",\"PARAM\":{\"Level\":\"57\"}}"}},
      // Dispatched on the first "MSG"; the class checks both.
      {R"({"MSG":"CheckConnect","MSG":"FinishApp"})",
       {L"Invalid JSON tag(Tag : MSG)"},
       {L"Incoming Main channel Message: {\"MSG\":\"CheckConnect\",\"MSG\":\"FinishApp\"}"}},
  };
  for (bool shown : {true, false}) {
    AllowPrivateLogLines(shown);
    for (const auto& c : cases) {
      LogCapture log;
      EXPECT_EQ(nullptr, DecodeText(c.text)) << c.text;
      std::vector<std::wstring> protocol = c.protocolLines;
      // The decoders' own lines carry no received text; the factory's are masked.
      if (!shown)
        for (std::wstring& line : protocol)
          if (line.find(L"SRC : ") != std::wstring::npos) line = L"###### Privacy protection ######";
      EXPECT_EQ(protocol, log.Texts()) << c.text;
      for (const std::wstring& line : c.loggerLines) EXPECT_EQ(shown, log.HasLineContaining(line)) << c.text;
    }
  }
}

TEST(MainMessageHandler, ReadsExactlyTheGivenBytes) {
  const std::string text = R"({"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":12}}garbage)";
  const int length = int(text.size()) - 7;
  std::unique_ptr<MainServiceMessage> m = MainMessageHandler().Decode(text.data(), &length);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(12, As<MainMsgBatteryInfo>(*m).level);
  EXPECT_EQ(int(text.size()) - 7, length);
  // Padding that the channel leaves is allowed.
  const std::string padded = std::string(R"({"MSG":"CheckConnect"})") + std::string(3, '\0') + "\r\n";
  EXPECT_NE(nullptr, DecodeText(padded));
  EXPECT_EQ(nullptr, MainMessageHandler().Decode(text.data(), nullptr));
  const int negative = -1;
  EXPECT_EQ(nullptr, MainMessageHandler().Decode(text.data(), &negative));
  const int some = 5;
  EXPECT_EQ(nullptr, MainMessageHandler().Decode(nullptr, &some));
}

}  // namespace
