#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages/Notification.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::DecodeCase;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::RunDecodeCases;

namespace {

TEST(EventNotification, EncodesTheTypeAndTheCallerOnly) {
  const struct {
    int eventType;
    const wchar_t* caller;
    const char* expected;
  } cases[] = {
      {MsgEventNotification::EVENT_CALL, L"Mum \uc5c4\ub9c8",
       "{\"TYPE\":\"NOTI\",\"MSG\":\"EventNotification\",\"PARAM\":{\"EventType\":\"Call\",\"CallerInfo\":"
       "\"Mum "
       "\xec\x97\x84\xeb\xa7\x88\"}}"},
      {MsgEventNotification::EVENT_MESSAGE, L"",
       R"({"TYPE":"NOTI","MSG":"EventNotification","PARAM":{"EventType":"Message","CallerInfo":""}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgEventNotification m;
    m.eventType = c.eventType;
    m.callerInfo = c.caller;
    m.callNumber = L"+821012345678";
    m.callName = L"name";
    m.callState = 2;
    m.callImg = 1;
    LogCapture log;
    texts.push_back(EncodeText(m));
    EXPECT_EQ(c.expected, texts.back());
    // The size query is logged; a successful encode is not.
    EXPECT_EQ((std::vector<std::wstring>{L"Invalid message length(MSGLEN : " +
                                         std::to_wstring(texts.back().size()) + L", BUFLEN : 0)"}),
              log.Texts());
  }
  messages_test::ExpectPythonAgrees(texts);
}

TEST(EventNotification, EncodeRefusesNoEventTypeAndOtherKinds) {
  const struct {
    int kind;
    int eventType;
    const wchar_t* line;
  } cases[] = {
      {KIND_NOTI, MsgEventNotification::EVENT_NONE, L"EncodeMessageNoti() failed."},
      {KIND_NOTI, -1, L"EncodeMessageNoti() failed."},
      {KIND_REQ, MsgEventNotification::EVENT_CALL, L"Invalid message type."},
      {KIND_RESP, MsgEventNotification::EVENT_CALL, L"Invalid message type."},
  };
  for (const auto& c : cases) {
    MsgEventNotification m(c.kind);
    m.eventType = c.eventType;
    LogCapture log;
    int length = 0;
    EXPECT_EQ(-1, m.Encode(nullptr, &length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(std::vector<std::wstring>{c.line}, log.Texts());
  }
  EXPECT_EQ(MsgEventNotification::EVENT_NONE, MsgEventNotification().eventType);
}

TEST(EventNotification, Decodes) {
  const std::vector<DecodeCase> cases = {
      // 0: every field
      {R"({"TYPE":"NOTI","MSG":"EventNotification","PARAM":{"EventType":"Call","CallerInfo":"\uc5c4\ub9c8",)"
       R"("CallState":1,"CallNumber":"+8210","CallName":"Mum","CallCodec":"AMR","CallSlot":"SIM2","CallType":"voice",)"
       R"("CallImg":1}})",
       true,
       {}},
      // 1: the state as its text, a later value overwrites
      {R"({"PARAM":{"EventType":"Message","CallState":"2","CallImg":1,"CallImg":2}})", true, {}},
      // 2: the low 32 bits are the state; out-of-range states leave the one before
      {R"({"PARAM":{"CallState":4294967298,"CallState":5,"CallState":"5","CallState":-1,"CallState":" 1"}})",
       true,
       {}},
      {R"({"PARAM":{"EventType":"call"}})", false, {L"Invalid EventType", L"DecodeParam() failed."}},
      {R"({"PARAM":{"EventType":0}})",
       false,
       {L"Invalid Message Tag, (EventType)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"CallState":true}})",
       false,
       {L"Invalid Message Tag, (CallState)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"CallImg":"1"}})", false, {L"Invalid Message Tag, (CallImg)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"CallerInfo":7}})",
       false,
       {L"Invalid Message Tag, (CallerInfo)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"CallName":"a","Battery":3}})",
       false,
       {L"Invalid Message Tag, (Battery)", L"DecodeParam() failed."}},
      {R"({"PARAM":[]})", false, {L"Invalid JSON type(Tag : PARAM)", L"DecodeParam() failed."}},
      // 10: an unknown top-level key is only logged
      {R"({"MSG":"EventNotification","Extra":{},"RESULT":false,"REASON":{"CODE":409,"Message":"Conflict"}})",
       true,
       {L"Invalid message tag : Extra"}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":3})", false, {L"Invalid JSON type(Tag : TYPE)"}},
      {R"({"MSG":"eventnotification"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"RESULT":1})", false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"REASON":{"Why":1}})", false, {L"Invalid Object Tag.(Tag : Why)", L"DecodeReason() failed."}},
      {R"([])", false, {L"Invalid JSON type(Tag : EventNotification)"}},
  };
  RunDecodeCases(
      cases, [] { return MsgEventNotification(); },
      [](size_t i, const MsgEventNotification& m) {
        EXPECT_EQ(KIND_NOTI, m.kind);
        if (i == 0) {
          EXPECT_EQ(MsgEventNotification::EVENT_CALL, m.eventType);
          EXPECT_EQ(CString(L"\uc5c4\ub9c8"), m.callerInfo);
          EXPECT_EQ(1, m.callState);
          EXPECT_EQ(CString(L"+8210"), m.callNumber);
          EXPECT_EQ(CString(L"Mum"), m.callName);
          EXPECT_EQ(CString(L"AMR"), m.callCodec);
          EXPECT_EQ(CString(L"SIM2"), m.callSlot);
          EXPECT_EQ(CString(L"voice"), m.callType);
          EXPECT_EQ(1, m.callImg);
        }
        if (i == 1) {
          EXPECT_EQ(MsgEventNotification::EVENT_MESSAGE, m.eventType);
          EXPECT_EQ(2, m.callState);
          EXPECT_EQ(0, m.callImg);
        }
        if (i == 2) {
          EXPECT_EQ(MsgEventNotification::EVENT_NONE, m.eventType);
          EXPECT_EQ(2, m.callState);
        }
        if (i == 10) {
          EXPECT_FALSE(m.result);
          EXPECT_EQ(409, m.code);
          EXPECT_EQ(CString(L"Conflict"), m.reason);
        }
      });
}

}  // namespace
