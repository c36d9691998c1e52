#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages/Notification.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::DecodeCase;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::Parse;
using messages_test::RunDecodeCases;

namespace {

TEST(ActionEvent, Encodes) {
  const struct {
    int actionType;
    const wchar_t* number;
    const wchar_t* text;
    const char* expected;
  } cases[] = {
      {0, L"+82 10-1234-5678", nullptr,
       R"({"TYPE":"NOTI","MSG":"DEVICE_ACTION_EVENT","PARAM":{"ActionType":0,"PhoneNumber":"+82 10-1234-5678","Message":""}})"},
      {1, L"010\u2011555", L"\uc548\ub155 \"hi\" 100%s \U0001F600",
       "{\"TYPE\":\"NOTI\",\"MSG\":\"DEVICE_ACTION_EVENT\",\"PARAM\":{\"ActionType\":1,\"PhoneNumber\":"
       "\"010\xe2\x80\x91"
       "555\",\"Message\":\"\xec\x95\x88\xeb\x85\x95 \\\"hi\\\" 100%s \xf0\x9f\x98\x80\"}}"},
      {1, nullptr, nullptr,
       R"({"TYPE":"NOTI","MSG":"DEVICE_ACTION_EVENT","PARAM":{"ActionType":1,"PhoneNumber":"","Message":""}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgActionEvent m;
    m.actionType = c.actionType;
    if (c.number) m.SetPhoneNumber(c.number);
    if (c.text) m.SetMessage(c.text);
    // The channel sends a copy.
    MsgActionEvent copy(m);
    texts.push_back(EncodeText(copy));
    EXPECT_EQ(c.expected, texts.back());
    EXPECT_EQ(std::string::npos, texts.back().find("\\u"));
  }
  messages_test::ExpectPythonAgrees(texts);
}

TEST(ActionEvent, NumbersAndTextsArePrivateInTheLog) {
  MsgActionEvent m;
  m.SetPhoneNumber(L"+821099998888");
  for (bool available : {false, true}) {
    service_protocol_log::SetPrivateLogAvailableForTest(available);
    LogCapture log;
    const std::string text = EncodeText(m);
    const std::wstring sent = L"MsgActionEvent - Encoded Json String : " + win::Utf8ToWide(text);
    EXPECT_EQ((std::vector<std::wstring>{
                  L"Invalid message length(MSGLEN : " + std::to_wstring(text.size()) + L", BUFLEN : 0)",
                  available ? sent : L"###### Privacy protection ######"}),
              log.Texts());
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
}

TEST(ActionEvent, OnlyNotificationsAndAcceptsAnyDecode) {
  MsgActionEvent m;
  m.kind = KIND_REQ;
  LogCapture log;
  int length = 3;
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(3, length);
  EXPECT_EQ(std::vector<std::wstring>{L"Invalid message type."}, log.Texts());

  MsgActionEvent received;
  EXPECT_TRUE(received.Decode(
      Parse(R"({"TYPE":"NOTI","MSG":"DEVICE_ACTION_EVENT","PARAM":{"ActionType":1,"PhoneNumber":"1"}})")));
  EXPECT_EQ(0, received.actionType);
  EXPECT_TRUE(received.phoneNumber.empty());
  EXPECT_EQ(26, received.id);
  EXPECT_EQ(KIND_NOTI, received.kind);
}

TEST(RemoteNotificationEvent, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"NotiType":2,"PkgName":"com.x.sms","NotiCount":3,)"
       R"("MainText":"\uc548\ub155","SubText":"sub","NotiTime":"12:00","Snooze":true,"Icon":true}})",
       true,
       {}},
      {R"({"PARAM":{"PkgName":"only"}})", true, {}},
      {R"({"PARAM":{"NotiCount":"3","NotiType":1.0,"Snooze":1,"MainText":5,"Unknown":[]}})", true, {}},
      {R"({"PARAM":{"NotiCount":1,"NotiCount":9}})", true, {}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"RESP"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"RESULT":true,"REASON":{}})",
       true,
       {L"Invalid message tag : RESULT", L"Invalid message tag : REASON"}},
      {R"({"PARAM":"text"})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"MSG":"DEVICE_NOTIFICATION_IMG_EVENT"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"([])", false, {L"Invalid JSON type(Tag : DEVICE_NOTIFICATION_EVENT)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgRemoteNotificationEvent(); },
      [](size_t i, const MsgRemoteNotificationEvent& m) {
        if (i == 0) {
          EXPECT_EQ(2, m.notiType);
          EXPECT_EQ(CString(L"com.x.sms"), m.pkgName);
          EXPECT_EQ(3, m.notiCount);
          EXPECT_EQ(CString(L"\uc548\ub155"), m.mainText);
          EXPECT_EQ(CString(L"sub"), m.subText);
          EXPECT_EQ(CString(L"12:00"), m.notiTime);
          EXPECT_TRUE(m.snooze);
          EXPECT_TRUE(m.icon);
        }
        if (i == 1 || i == 2) {
          EXPECT_EQ(-1, m.notiType);
          EXPECT_EQ(-1, m.notiCount);
          EXPECT_TRUE(m.mainText.IsEmpty());
          EXPECT_FALSE(m.snooze);
          EXPECT_FALSE(m.icon);
        }
        if (i == 1) {
          EXPECT_EQ(CString(L"only"), m.pkgName);
        }
        if (i == 3) {
          EXPECT_EQ(9, m.notiCount);
        }
      });
  MsgRemoteNotificationEvent m;
  int length = 4;
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(4, length);
}

TEST(RemoteNotificationImgEvent, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_IMG_EVENT","PARAM":{"PkgName":"com.x","Uri":"content://a/\u00e9"}})",
       true,
       {}},
      {R"({"PARAM":{"Uri":"content://b","PkgName":"com.y"}})", true, {}},
      {R"({"PARAM":{"PkgName":"com.x","Uri":"u","Extra":1}})",
       false,
       {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"PkgName":7}})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"Uri":7}})", false, {L"Invalid JSON type(Tag : Uri)", L"DecodeParam() failed."}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgRemoteNotificationImgEvent(); },
      [](size_t i, const MsgRemoteNotificationImgEvent& m) {
        if (i == 0) {
          // The URI keeps the received bytes.
          EXPECT_EQ("content://a/\xc3\xa9", m.uri);
          EXPECT_EQ(CString(L"com.x"), m.pkgName);
        }
        if (i == 1) {
          EXPECT_EQ("content://b", m.uri);
          EXPECT_EQ(CString(L"com.y"), m.pkgName);
        }
        if (i == 2) {
          EXPECT_EQ("u", m.uri);
        }
      });
}

}  // namespace
