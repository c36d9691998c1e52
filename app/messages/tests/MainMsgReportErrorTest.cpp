// The main channel's window-closed notice and error-report question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages/MainMsgReportError.h"
#include "app/messages/MainMsgWindowClosed.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKeldaMain;
using messages_test::DecodeCase;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::RunDecodeCases;

namespace {

// The sent line of a pretty text; the size query writes none.
std::vector<std::wstring> SentLines(const std::string& text) {
  return {L"Send Main message(MSGLEN : " + std::to_wstring(text.size()) + L", BUFLEN : " +
          std::to_wstring(text.size() + 1) + L", Message : " + win::Utf8ToWide(text) + L")"};
}

TEST(MainMsgWindowClosed, EncodesTypeAndNameOnlyPrettyPrinted) {
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  std::vector<std::string> texts;
  for (int kind : {KIND_NOTI, KIND_REQ, KIND_NONE}) {
    MainMsgWindowClosed m;
    EXPECT_EQ(34, m.id);
    EXPECT_EQ(KIND_NOTI, m.kind);
    m.kind = kind;
    m.param = L"not written";
    LogCapture log;
    texts.push_back(EncodeText(m));
    EXPECT_EQ("{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"CloseWindow\"\n}", texts.back());
    EXPECT_EQ(SentLines(texts.back()), log.Texts());
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  messages_test::ExpectPythonAgrees(texts);
}

TEST(MainMsgWindowClosed, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"NOTI","MSG":"CloseWindow","PARAM":"phone \uc9c0\ubbfc","RESULT":true})", true, {}},
      {R"({"RESULT":false,"REASON":{"Code":3,"Message":"gone"}})", true, {}},
      {R"({"PARAM":{"text":"x"}})", false, {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."}},
      {R"({"PARAM":null})", false, {L"Invalid JSON type.(type : 6)", L"DecodeParam() failed."}},
      {R"({"TYPE":"REQ"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"AUTH"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"MSG":"ReportError"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"RESULT":"true"})", false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"Extra":1,"MSG":"CloseWindow"})", true, {L"Invalid message tag : Extra"}},
      {R"([])", false, {L"Invalid JSON type(Tag : CloseWindow)"}},
  };
  RunDecodeCases(
      cases, [] { return MainMsgWindowClosed(); },
      [](size_t i, const MainMsgWindowClosed& m) {
        if (i == 0) {
          EXPECT_EQ(CString(L"phone \uc9c0\ubbfc"), m.param);
          EXPECT_TRUE(m.result);
        }
        if (i == 1) {
          EXPECT_EQ(3, m.code);
          EXPECT_EQ(CString(L"gone"), m.reason);
        }
      });
}

TEST(MainMsgReportError, EncodesARequestAsANotice) {
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  std::vector<std::string> texts;
  for (int kind : {KIND_REQ, KIND_NOTI}) {
    MainMsgReportError m(kind);
    m.quorvelSupport = 1;
    LogCapture log;
    texts.push_back(EncodeText(m));
    EXPECT_EQ("{\n    \"TYPE\": \"NOTI\",\n    \"MSG\": \"ReportError\"\n}", texts.back());
    EXPECT_EQ(SentLines(texts.back()), log.Texts());
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  messages_test::ExpectPythonAgrees(texts);

  MainMsgReportError request;
  EXPECT_EQ(35, request.id);
  EXPECT_EQ(KIND_REQ, request.kind);
  EXPECT_EQ(0, request.quorvelSupport);
}

TEST(MainMsgReportError, AResponseIsNeverEncoded) {
  MainMsgReportError m(KIND_RESP);
  LogCapture log;
  int length = 0;
  EXPECT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(0, length);
  char buffer[128] = "unchanged";
  length = int(sizeof(buffer));
  EXPECT_EQ(-1, m.Encode(buffer, &length));
  EXPECT_EQ(int(sizeof(buffer)), length);
  EXPECT_STREQ("unchanged", buffer);
  EXPECT_TRUE(log.Texts().empty());
}

TEST(MainMsgReportError, Decodes) {
  const std::vector<DecodeCase> cases = {
      {R"({"TYPE":"RESP","MSG":"ReportError","PARAM":{"QuorvelSupport":true}})", true, {}},
      // 1: a later member overwrites an earlier one
      {R"({"TYPE":"REQ","PARAM":{"QuorvelSupport":true,"QuorvelSupport":false}})", true, {}},
      // 2: "RESULT" and "REASON" are not read
      {R"({"TYPE":"RESP","MSG":"ReportError","RESULT":true,"REASON":{}})",
       true,
       {L"Invalid message tag : RESULT", L"Invalid message tag : REASON"}},
      {R"({"PARAM":{}})", true, {}},
      {R"({"TYPE":"NOTI","MSG":"ReportError"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"PARAM":{"quorvelSupport":true}})",
       false,
       {L"Invalid Value.(value : quorvelSupport)", L"DecodeParam() failed."}},
      {R"({"PARAM":{"QuorvelSupport":1}})",
       false,
       {L"Invalid JSON type(Tag : QuorvelSupport)", L"DecodeParam() failed."}},
      {R"({"PARAM":[true]})", false, {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."}},
      {R"({"MSG":"CloseWindow"})", false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"("ReportError")", false, {L"Invalid JSON type(Tag : ReportError)"}},
  };
  RunDecodeCases(
      cases, [] { return MainMsgReportError(KIND_RESP); },
      [](size_t i, const MainMsgReportError& m) {
        EXPECT_EQ(i == 0 ? 1 : 0, m.quorvelSupport) << i;
        EXPECT_FALSE(m.result);
        EXPECT_EQ(i == 1 ? KIND_REQ : KIND_RESP, m.kind) << i;
      });
}

}  // namespace
