#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/ServiceInformation.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::Parse;

namespace {

std::unique_ptr<ServiceMessage> MakeNotice(bool drag, const wchar_t* text) {
  if (drag) {
    auto m = std::make_unique<MsgDragFileEvent>();
    m->event = text;
    return m;
  }
  auto m = std::make_unique<MsgSendFileNotification>();
  m->sender = text;
  return m;
}

TEST(FileNotifications, EncodeOneTextUnderItsKey) {
  const struct {
    bool drag;
    const wchar_t* text;
    const char* expected;
  } cases[] = {
      {true, L"DRAG_PULL", R"({"TYPE":"NOTI","MSG":"DragDropFileTransfer","PARAM":{"Event":"DRAG_PULL"}})"},
      {true, L"", R"({"TYPE":"NOTI","MSG":"DragDropFileTransfer","PARAM":{"Event":""}})"},
      {false, L"", R"({"TYPE":"NOTI","MSG":"SEND_FILE_NOTIFICATION","PARAM":{"Sender":""}})"},
      {false, L"Galaxy \"\uc9c0\ubbfc\" 100%s\\",
       "{\"TYPE\":\"NOTI\",\"MSG\":\"SEND_FILE_NOTIFICATION\",\"PARAM\":{\"Sender\":\"Galaxy "
       "\\\"\xec\xa7\x80\xeb\xaf\xbc"
       "\\\" 100%s\\\\\"}}"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    auto m = MakeNotice(c.drag, c.text);
    EXPECT_EQ(KIND_NOTI, m->kind);
    EXPECT_EQ(c.drag ? 12 : 31, m->id);
    texts.push_back(EncodeText(*m));
    EXPECT_EQ(c.expected, texts.back());
  }
  messages_test::ExpectPythonAgrees(texts);
}

TEST(FileNotifications, SizeQueryAndSentLinesTheTextPrivate) {
  for (bool available : {false, true}) {
    service_protocol_log::SetPrivateLogAvailableForTest(available);
    for (bool drag : {false, true}) {
      // A format character in the text is written as it stands.
      auto m = MakeNotice(drag, L"50%d %s");
      LogCapture log;
      const std::string text = EncodeText(*m);
      ASSERT_FALSE(text.empty());
      const std::wstring n = std::to_wstring(text.size());
      const std::wstring sent = L"Send KMS message(MSGLEN : " + n + L", BUFLEN : " +
                                std::to_wstring(text.size() + 1) + L", Message : " + win::Utf8ToWide(text) +
                                L")";
      EXPECT_EQ((std::vector<std::wstring>{L"Invalid message length(MSGLEN : " + n + L", BUFLEN : 0)",
                                           available ? sent : L"###### Privacy protection ######"}),
                log.Texts());
    }
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
}

TEST(FileNotifications, TwoCallRuleAndKind) {
  for (bool drag : {false, true}) {
    auto m = MakeNotice(drag, L"x");
    const std::string text = EncodeText(*m);
    // No room for the NUL: the length is stored again and the buffer stays as it was.
    std::vector<char> buffer(text.size(), '#');
    int length = int(text.size());
    EXPECT_EQ(-1, m->Encode(buffer.data(), &length));
    EXPECT_EQ(int(text.size()), length);
    EXPECT_EQ(std::string(text.size(), '#'), std::string(buffer.begin(), buffer.end()));

    for (int kind : {KIND_REQ, KIND_RESP, KIND_AUTH}) {
      m->kind = kind;
      LogCapture log;
      length = 7;
      EXPECT_EQ(-1, m->Encode(nullptr, &length));
      EXPECT_EQ(7, length);
      EXPECT_EQ(std::vector<std::wstring>{L"Invalid message type."}, log.Texts());
    }
  }
}

TEST(FileNotifications, AnyReceivedTextDecodesAndNothingIsRead) {
  for (const char* json : {R"({"TYPE":"REQ","MSG":"other","PARAM":{"Sender":"phone","Event":"DRAG_PULL"}})",
                           R"([1,2])", R"("text")", R"(null)"}) {
    for (bool drag : {false, true}) {
      auto m = MakeNotice(drag, L"");
      LogCapture log;
      EXPECT_TRUE(m->Decode(Parse(json))) << json;
      EXPECT_EQ(KIND_NOTI, m->kind);
      EXPECT_TRUE(log.Texts().empty());
      if (drag)
        EXPECT_TRUE(static_cast<MsgDragFileEvent&>(*m).event.IsEmpty());
      else
        EXPECT_TRUE(static_cast<MsgSendFileNotification&>(*m).sender.IsEmpty());
    }
  }
}

}  // namespace
