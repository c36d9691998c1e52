#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainState.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::EncodeCase;
using main_messages_test::Envelope;
using main_messages_test::RunDecodeRows;
using main_messages_test::RunEncodeCases;
using main_messages_test::Sent;

namespace {

std::unique_ptr<MainServiceMessage> Pss(int kind, int state = 1, int mode = 0, const wchar_t* width = nullptr,
                                        const wchar_t* height = nullptr) {
  auto m = std::make_unique<MainMsgChangePssState>(kind);
  m->pssState = state;
  m->pssMode = mode;
  if (width) m->wfdResolutionWidth = width;
  if (height) m->wfdResolutionHeight = height;
  return m;
}

std::unique_ptr<MainServiceMessage> Response(std::unique_ptr<MainServiceMessage> m, bool result, int code,
                                             const wchar_t* reason) {
  m->result = result;
  m->code = code;
  m->reason = reason;
  return m;
}

TEST(ChangePssState, Presets) {
  const MainMsgChangePssState m;
  EXPECT_EQ(4, m.id);
  EXPECT_EQ(KIND_NONE, m.kind);
  EXPECT_EQ(1, m.pssState);
  EXPECT_EQ(0, m.pssMode);
  EXPECT_EQ(CString(L"960"), m.wfdResolutionWidth);
  EXPECT_EQ(CString(L"540"), m.wfdResolutionHeight);
}

TEST(ChangePssState, Encode) {
  RunEncodeCases(
      {
          {[] { return Pss(KIND_REQ); },
           R"({"TYPE":"REQ","MSG":"ChangePSSState","PARAM":{"PSS_STATE":"1","PSS_MODE":"0",)"
           R"("WfdResolutionWidth":"960","WfdResolutionHeight":"540"}})"},
          {[] { return Pss(KIND_REQ, 0, 1, L"1920", L"1080"); },
           R"({"TYPE":"REQ","MSG":"ChangePSSState","PARAM":{"PSS_STATE":"0","PSS_MODE":"1",)"
           R"("WfdResolutionWidth":"1920","WfdResolutionHeight":"1080"}})"},
          // The resolution texts are the settings' as they stand.
          {[] { return Pss(KIND_REQ, 1, 0, L"", L"1080\"x"); },
           R"({"TYPE":"REQ","MSG":"ChangePSSState","PARAM":{"PSS_STATE":"1","PSS_MODE":"0",)"
           R"("WfdResolutionWidth":"","WfdResolutionHeight":"1080\"x"}})"},
          {[] { return Pss(KIND_NOTI, 0, 1, L"1920", L"1080"); },
           R"({"TYPE":"NOTI","MSG":"ChangePSSState","PARAM":{"PSS_STATE":"0","PSS_MODE":"1"}})"},
          {[] { return Response(Pss(KIND_RESP), true, 5, L"ignored"); },
           R"({"TYPE":"RESP","MSG":"ChangePSSState","RESULT":true})"},
          {[] { return Response(Pss(KIND_RESP), false, 12, L"busy \u00e9"); },
           "{\"TYPE\":\"RESP\",\"MSG\":\"ChangePSSState\",\"RESULT\":false,"
           "\"REASON\":{\"CODE\":12,\"Message\":\"busy \xc3\xa9\"}}"},
          {[] { return Pss(KIND_REQ, 2); }, nullptr, L"EncodeMessageReq() failed."},
          {[] { return Pss(KIND_REQ, 1, -1); }, nullptr, L"EncodeMessageReq() failed."},
          {[] { return Pss(KIND_NOTI, 2); }, nullptr, L"EncodeMessageNoti() failed."},
          {[] { return Pss(KIND_NOTI, 1, 2); }, nullptr, L"EncodeMessageNoti() failed."},
          {[] { return Pss(KIND_AUTH); }, nullptr, L"Invalid message type."},
          {[] { return Pss(KIND_NONE); }, nullptr, L"Invalid message type."},
      },
      Sent::Main);
}

std::unique_ptr<MainServiceMessage> Kms(int kind, int state) {
  auto m = std::make_unique<MainMsgChangeKmsState>(kind);
  m->kmsState = state;
  return m;
}

TEST(ChangeKmsState, Encode) {
  RunEncodeCases(
      {
          {[] { return Kms(KIND_REQ, 2); },
           R"({"TYPE":"REQ","MSG":"ChangeKMSState","PARAM":{"KMS_STATE":"1"}})"},
          {[] { return Kms(KIND_REQ, 1); },
           R"({"TYPE":"REQ","MSG":"ChangeKMSState","PARAM":{"KMS_STATE":"0"}})"},
          {[] { return Response(Kms(KIND_RESP, 0), true, 0, L""); },
           R"({"TYPE":"RESP","MSG":"ChangeKMSState","RESULT":true})"},
          {[] { return Response(Kms(KIND_RESP, 0), false, -3, L"no"); },
           R"({"TYPE":"RESP","MSG":"ChangeKMSState","RESULT":false,"REASON":{"CODE":-3,"Message":"no"}})"},
          {[] { return Kms(KIND_REQ, 0); }, nullptr, L"EncodeMessageReq() failed."},
          {[] { return Kms(KIND_REQ, 3); }, nullptr, L"EncodeMessageReq() failed."},
          {[] { return Kms(KIND_NOTI, 2); }, nullptr, L"Invalid message type."},
          {[] { return Kms(KIND_NONE, 2); }, nullptr, L"Invalid message type."},
      },
      Sent::Msg);
  EXPECT_EQ(6, MainMsgChangeKmsState().id);
  EXPECT_EQ(MainMsgChangeKmsState::KMS_STATE_ON, MainMsgChangeKmsState().kmsState);
}

std::unique_ptr<MainServiceMessage> Finish(int kind, const wchar_t* reason) {
  auto m = std::make_unique<MainMsgFinishApp>(kind);
  m->finishReason = reason;
  return m;
}

TEST(FinishApp, Encode) {
  RunEncodeCases(
      {
          {[] { return Finish(KIND_NOTI, MainMsgFinishApp::kByUserFinishButton); },
           R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_USER_USER_FINISH_BUTTON"})"},
          {[] { return Finish(KIND_NOTI, MainMsgFinishApp::kToConnectOtherDevice); },
           R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"FINISH_APP_TO_CONNECT_OTHERDEVICE"})"},
          {[] { return Finish(KIND_NOTI, L"\ud55c\uae00 \"q\" \\"); },
           "{\"TYPE\":\"NOTI\",\"MSG\":\"FinishApp\",\"PARAM\":\"\xed\x95\x9c\xea\xb8\x80 \\\"q\\\" \\\\\"}"},
          {[] { return Finish(KIND_NOTI, L""); }, R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":""})"},
          {[] { return Finish(KIND_REQ, L"x"); }, nullptr, L"Invalid message type."},
          {[] { return Finish(KIND_RESP, L"x"); }, nullptr, L"Invalid message type."},
          {[] { return Finish(KIND_NONE, L"x"); }, nullptr, L"Invalid message type."},
      },
      Sent::Main);
  EXPECT_EQ(7, MainMsgFinishApp().id);
}

TEST(StateMessages, SentLineIsPrivate) {
  messages_test::LogCapture log;
  MainMsgChangePssState m(KIND_REQ);
  ASSERT_FALSE(messages_test::EncodeText(m).empty());
  EXPECT_EQ(std::vector<std::wstring>{L"###### Privacy protection ######"}, log.Texts());
}

using Row = main_messages_test::DecodeRow;

const Envelope kUnset;
const Envelope kRespOk{KIND_RESP, true};
const Envelope kResp{KIND_RESP};

// The rows of the two mode switches, which read the same envelope under their own names.
std::vector<Row> ModeSwitchRows(const std::string& name, const std::string& other) {
  const auto with = [&](const std::string& rest) { return R"({"MSG":")" + name + "\"" + rest + "}"; };
  return {
      {with(R"(,"TYPE":"RESP","RESULT":true)"), true, {}, kRespOk},
      {with(R"(,"TYPE":"RESP","RESULT":false,"REASON":{"CODE":12,"Message":"busy"})"),
       true,
       {},
       {KIND_RESP, false, 12, L"busy"}},
      {with(R"(,"TYPE":"RESP","PARAM":null,"RESULT":true)"), true, {}, kRespOk},
      // Without "RESULT" the answer is a refusal.
      {with(R"(,"TYPE":"RESP")"), true, {}, kResp},
      {with(R"(,"TYPE":"REQ")"), true, {}, {KIND_REQ}},
      {"{}", true, {}, kUnset},
      {with(R"(,"TYPE":"RESP","PARAM":{})"),
       false,
       {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."},
       kResp},
      // A request's parameters are never read back.
      {with(R"(,"TYPE":"REQ","PARAM":{"KMS_STATE":"1","PSS_STATE":"1"})"),
       false,
       {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."},
       {KIND_REQ}},
      {with(R"(,"TYPE":"RESP","PARAM":"1")"),
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."},
       kResp},
      {with(R"(,"TYPE":"NOTI")"), false, {L"Invalid JSON tag(Tag : TYPE)"}, kUnset},
      {with(R"(,"TYPE":"AUTH")"), false, {L"Invalid JSON tag(Tag : TYPE)"}, kUnset},
      {with(R"(,"TYPE":"resp")"), false, {L"Invalid JSON tag(Tag : TYPE)"}, kUnset},
      {with(R"(,"TYPE":2)"), false, {L"Invalid JSON type(Tag : TYPE)"}, kUnset},
      {R"({"MSG":")" + other + "\"}", false, {L"Invalid JSON tag(Tag : MSG)"}, kUnset},
      // Every "MSG" must name the class.
      {with(R"(,"MSG":")" + other + "\""), false, {L"Invalid JSON tag(Tag : MSG)"}, kUnset},
      {with(R"(,"Msg":"x","TYPE":"RESP")"), false, {L"Invalid message tag : Msg"}, kUnset},
      {with(R"(,"TYPE":"RESP","DeviceTime":"x")"), false, {L"Invalid message tag : DeviceTime"}, kResp},
      {"[]", false, {L"Invalid JSON type(Tag : " + win::Utf8ToWide(name) + L")"}, kUnset},
      {with(R"(,"RESULT":"true")"), false, {L"Invalid JSON type(Tag : RESULT)"}, kUnset},
      {with(R"(,"TYPE":"RESP","REASON":"busy")"),
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeReason() failed."},
       kResp},
      {with(R"(,"TYPE":"RESP","REASON":{"CODE":"1"})"),
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeReason() failed."},
       kResp},
  };
}

TEST(ChangePssState, Decode) {
  RunDecodeRows<MainMsgChangePssState>(ModeSwitchRows("ChangePSSState", "ChangeKMSState"),
                                       [](const Row& row, const MainMsgChangePssState& m) {
                                         EXPECT_EQ(1, m.pssState) << row.json;
                                         EXPECT_EQ(0, m.pssMode) << row.json;
                                         EXPECT_EQ(CString(L"960"), m.wfdResolutionWidth) << row.json;
                                       });
}

TEST(ChangeKmsState, Decode) {
  RunDecodeRows<MainMsgChangeKmsState>(
      ModeSwitchRows("ChangeKMSState", "ChangePSSState"), [](const Row& row, const MainMsgChangeKmsState& m) {
        EXPECT_EQ(MainMsgChangeKmsState::KMS_STATE_ON, m.kmsState) << row.json;
      });
}

TEST(FinishApp, Decode) {
  struct FinishRow {
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
    Envelope envelope;
    const wchar_t* reason;
  };
  const std::vector<FinishRow> rows = {
      {R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_USER_USER_FINISH_BUTTON"})",
       true,
       {},
       {KIND_NOTI},
       L"BY_USER_USER_FINISH_BUTTON"},
      {R"({"TYPE":"NOTI","MSG":"FinishApp","PARAM":"BY_MORVANE_KELDA"})",
       true,
       {},
       {KIND_NOTI},
       L"BY_MORVANE_KELDA"},
      {"{\"TYPE\":\"NOTI\",\"MSG\":\"FinishApp\",\"PARAM\":\"\xed\x95\x9c\\u00e9\"}",
       true,
       {},
       {KIND_NOTI},
       L"\ud55c\u00e9"},
      {R"({"TYPE":"NOTI","MSG":"FinishApp","RESULT":false,"REASON":{"CODE":2,"Message":"m"}})",
       true,
       {},
       {KIND_NOTI, false, 2, L"m"},
       L""},
      {R"({"TYPE":"NOTI","MSG":"FinishApp"})", true, {}, {KIND_NOTI}, L""},
      {R"({"TYPE":"REQ","MSG":"FinishApp","PARAM":"x"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       kUnset,
       L""},
      {R"({"TYPE":"RESP","MSG":"FinishApp"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, kUnset, L""},
      {R"({"TYPE":"NOTI","PARAM":{"Reason":"x"}})",
       false,
       {L"Invalid JSON type.(type : 0)", L"DecodeParam() failed."},
       {KIND_NOTI},
       L""},
      {R"({"PARAM":null})", false, {L"Invalid JSON type.(type : 6)", L"DecodeParam() failed."}, kUnset, L""},
      {R"({"PARAM":["x"]})", false, {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."}, kUnset, L""},
      {R"({"MSG":"FinishApp","Param":"x"})", false, {L"Invalid message tag : Param"}, kUnset, L""},
      {R"("FinishApp")", false, {L"Invalid JSON type(Tag : FinishApp)"}, kUnset, L""},
  };
  RunDecodeRows<MainMsgFinishApp>(rows, [](const FinishRow& row, const MainMsgFinishApp& m) {
    EXPECT_EQ(CString(row.reason), m.finishReason) << row.json;
  });
}

TEST(StateMessages, DestroyedThroughTheBase) {
  // The sanitizers see the subclasses' texts released through the base pointer.
  std::vector<std::unique_ptr<MainServiceMessage>> owned;
  owned.push_back(Pss(KIND_REQ, 1, 0, L"a long width text that does not fit inline", L"1080"));
  owned.push_back(Finish(KIND_NOTI, L"a long finish reason text that does not fit inline"));
  owned.push_back(Kms(KIND_REQ, 2));
  EXPECT_EQ(4, owned[0]->id);
  EXPECT_EQ(7, owned[1]->id);
  EXPECT_EQ(6, owned[2]->id);
}

}  // namespace
