#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainCall.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::Envelope;
using main_messages_test::RunDecodeRows;
using messages_test::EncodeText;
using messages_test::LogCapture;

namespace {

const wchar_t kKey[] = L"c2VjcmV0LXNydHAta2V5LTMwYnl0ZXM=";

std::unique_ptr<MainMsgCallForward> Start() {
  auto m = std::make_unique<MainMsgCallForward>(KIND_REQ);
  m->action = L"START";
  m->recvPort = L"5004";
  m->sendPort = L"5006";
  m->codec = L"AMR-WB";
  m->srtpKey = kKey;
  m->sinkIp = L"192.168.0.2";
  m->srcIp = L"192.168.0.10";
  return m;
}

std::unique_ptr<MainMsgCallForward> WithSlot(const wchar_t* action) {
  auto m = std::make_unique<MainMsgCallForward>(KIND_REQ);
  m->action = action;
  m->slot = L"SLOT_1";
  return m;
}

std::unique_ptr<MainMsgCallForward> Everything() {
  auto m = Start();
  m->slot = L"SLOT_2";
  m->recipient = L"+82 10-1234-5678";
  m->message = L"\ud55c\uae00 \"ok\"";
  // Fields that only the phone sets never reach the text.
  m->state = L"RINGING";
  m->number = L"+821000000000";
  m->name = L"name";
  m->type = L"VOICE";
  m->photoUri = L"http://ipaddr/p.jpg";
  return m;
}

TEST(CallForwardEncode, Requests) {
  const std::string start =
      R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"START","JSONObject":{"RecvPort":"5004",)"
      R"("Codec":"AMR-WB","SrtpKey":"c2VjcmV0LXNydHAta2V5LTMwYnl0ZXM=","SinkIp":"192.168.0.2",)"
      R"("SrcIp":"192.168.0.10","SendPort":"5006"}}})";
  const struct {
    std::unique_ptr<MainMsgCallForward> message;
    std::string expected;
  } cases[] = {
      {Start(), start},
      {[] {
         auto m = std::make_unique<MainMsgCallForward>(KIND_REQ);
         m->action = L"STOP";
         return m;
       }(),
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"STOP"}})"},
      {WithSlot(L"ACCEPT"),
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"ACCEPT","JSONObject":{"Slot":"SLOT_1"}}})"},
      {WithSlot(L"REJECT"),
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"REJECT","JSONObject":{"Slot":"SLOT_1"}}})"},
      {Everything(),
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":"START","JSONObject":{"RecvPort":"5004",)"
       R"("Codec":"AMR-WB","SrtpKey":"c2VjcmV0LXNydHAta2V5LTMwYnl0ZXM=","SinkIp":"192.168.0.2",)"
       R"("SrcIp":"192.168.0.10","SendPort":"5006","Slot":"SLOT_2","Recipient":"+82 10-1234-5678",)"
       "\"Message\":\"\xed\x95\x9c\xea\xb8\x80 \\\"ok\\\"\"}}}"},
      // The action is always written, even empty.
      {std::make_unique<MainMsgCallForward>(KIND_REQ),
       R"({"TYPE":"REQ","MSG":"CallForward","PARAM":{"Action":""}})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    texts.push_back(EncodeText(*c.message));
    EXPECT_EQ(c.expected, texts.back());
  }
  messages_test::ExpectPythonAgrees(texts);
  EXPECT_EQ(10, MainMsgCallForward().id);
  EXPECT_EQ(KIND_NONE, MainMsgCallForward().kind);
}

TEST(CallForwardEncode, TheLoggedCopyNeverHoldsTheKey) {
  const std::string keyUtf8 = messages_test::Utf8(kKey);
  for (bool privateLog : {true, false}) {
    service_protocol_log::SetPrivateLogAvailableForTest(privateLog);
    LogCapture log;
    auto m = Everything();
    const std::string text = EncodeText(*m);
    ASSERT_NE(std::string::npos, text.find(keyUtf8));
    std::string shown = text;
    shown.replace(shown.find(keyUtf8), keyUtf8.size(), "");
    const std::wstring line = privateLog ? L"Send Main message(MSGLEN : " + std::to_wstring(text.size()) +
                                               L", BUFLEN : " + std::to_wstring(text.size() + 1) +
                                               L", Message : " + win::Utf8ToWide(shown) + L")"
                                         : L"###### Privacy protection ######";
    EXPECT_EQ(std::vector<std::wstring>{line}, log.Texts());
    for (const std::wstring& l : log.Lines()) EXPECT_EQ(std::wstring::npos, l.find(kKey));
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
}

std::unique_ptr<MainServiceMessage> StartAs(int kind) {
  auto m = Start();
  m->kind = kind;
  return m;
}

TEST(CallForwardEncode, RefusedKinds) {
  main_messages_test::RunEncodeCases(
      {
          {[] { return StartAs(KIND_RESP); }, nullptr, L"EncodeMessageResp() failed."},
          {[] { return StartAs(KIND_NOTI); }, nullptr, L"Invalid message type."},
          {[] { return StartAs(KIND_AUTH); }, nullptr, L"Invalid message type."},
          {[] { return StartAs(KIND_NONE); }, nullptr, L"Invalid message type."},
      },
      main_messages_test::Sent::None);
}

using main_messages_test::TextFieldsRow;

TEST(CallForwardDecode, Cases) {
  const Envelope req{KIND_REQ};
  const Envelope unset;
  const std::vector<const wchar_t*> none(8, L"");
  const auto param = [](const std::string& p) {
    return R"({"TYPE":"REQ","MSG":"CallForward","PARAM":)" + p + "}";
  };
  const std::vector<std::wstring> inDetails = {L"DecodeJsonObject() failed.", L"DecodeParam() failed."};
  const auto detailsFail = [&](const std::wstring& first) {
    std::vector<std::wstring> lines = {first};
    lines.insert(lines.end(), inDetails.begin(), inDetails.end());
    return lines;
  };
  // Fields: action, photo address, codec, state, number, name, type, slot.
  const std::vector<TextFieldsRow> rows = {
      {param(R"({"Action":"PHOTO","JSONObject":{"Uri":"http://ipaddr:8080/caller.jpg"}})"),
       true,
       {},
       req,
       {L"PHOTO", L"http://ipaddr:8080/caller.jpg", L"", L"", L"", L"", L"", L""}},
      {R"({"TYPE":"RESP","MSG":"CallForward","PARAM":{"JSONObject":{"Codec":"EVS"},"Action":"CODEC"}})",
       true,
       {},
       {KIND_RESP},
       {L"CODEC", L"", L"EVS", L"", L"", L"", L"", L""}},
      {param(
           "{\"Action\":\"X\",\"JSONObject\":{\"Uri\":\"u\",\"Codec\":\"c\",\"State\":\"s\",\"Number\":\"1\","
           "\"Name\":\"\xed\x99\x8d\",\"Type\":\"t\",\"Slot\":\"SLOT_1\"}}"),
       true,
       {},
       req,
       {L"X", L"u", L"c", L"s", L"1", L"\ud64d", L"t", L"SLOT_1"}},
      {param(R"({"Action":"STOP"})"), true, {}, req, {L"STOP", L"", L"", L"", L"", L"", L"", L""}},
      {param(R"({"JSONObject":{}})"), true, {}, req, none},
      {R"({})", true, {}, unset, none},
      // The phone cannot set what only the PC sends.
      {param(R"({"Action":"PHOTO","JSONObject":{"SrtpKey":"k"}})"),
       false,
       detailsFail(L"Invalid message tag : SrtpKey"),
       req,
       {L"PHOTO", L"", L"", L"", L"", L"", L"", L""}},
      {param(R"({"JSONObject":{"RecvPort":"5004"}})"), false, detailsFail(L"Invalid message tag : RecvPort"),
       req, none},
      {param(R"({"JSONObject":{"uri":"x"}})"), false, detailsFail(L"Invalid message tag : uri"), req, none},
      {param(R"({"JSONObject":{"Uri":5}})"), false, detailsFail(L"Invalid JSON type(Tag : Uri)"), req, none},
      {param(R"({"JSONObject":["Uri"]})"), false, detailsFail(L"Invalid JSON type(Tag : CallForward)"), req,
       none},
      {param(R"({"Action":1})"),
       false,
       {L"Invalid JSON type(Tag : Action)", L"DecodeParam() failed."},
       req,
       none},
      {param(R"({"State":"x"})"),
       false,
       {L"Invalid message tag : State", L"DecodeParam() failed."},
       req,
       none},
      {param(R"("START")"),
       false,
       {L"Invalid JSON type(Tag : CallForward)", L"DecodeParam() failed."},
       req,
       none},
      {R"({"TYPE":"RESP","MSG":"CallForward","RESULT":true})",
       false,
       {L"Invalid message tag : RESULT"},
       {KIND_RESP},
       none},
      {R"({"REASON":{"CODE":1}})", false, {L"Invalid message tag : REASON"}, unset, none},
      {R"({"TYPE":"NOTI","MSG":"CallForward"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, unset, none},
      {R"({"MSG":"CallState"})", false, {L"Invalid JSON tag(Tag : MSG)"}, unset, none},
      {R"(7)", false, {L"Invalid JSON type(Tag : CallForward)"}, unset, none},
  };
  RunDecodeRows<MainMsgCallForward>(rows, [](const TextFieldsRow& row, const MainMsgCallForward& m) {
    main_messages_test::ExpectTexts(
        row, {&m.action, &m.photoUri, &m.codec, &m.state, &m.number, &m.name, &m.type, &m.slot});
    for (const CString* pcOnly :
         {&m.recvPort, &m.srtpKey, &m.sinkIp, &m.srcIp, &m.sendPort, &m.recipient, &m.message})
      EXPECT_TRUE(pcOnly->IsEmpty()) << row.json;
  });
}

TEST(CallStateDecode, Cases) {
  const Envelope req{KIND_REQ};
  const Envelope unset;
  const std::vector<const wchar_t*> none(6, L"");
  const auto param = [](const std::string& p) {
    return R"({"TYPE":"REQ","MSG":"CallState","PARAM":)" + p + "}";
  };
  // Fields: state, number, name, codec, type, slot.
  const std::vector<TextFieldsRow> rows = {
      {param("{\"State\":\"RINGING\",\"JSONObject\":{\"Number\":\"+821012345678\",\"Name\":\"\xed\x99\x8d\","
             "\"Codec\":\"AMR-WB\",\"Type\":\"VOICE\",\"Slot\":\"SLOT_1\"}}"),
       true,
       {},
       req,
       {L"RINGING", L"+821012345678", L"\ud64d", L"AMR-WB", L"VOICE", L"SLOT_1"}},
      {R"({"TYPE":"RESP","MSG":"CallState","PARAM":{"State":"IDLE"}})",
       true,
       {},
       {KIND_RESP},
       {L"IDLE", L"", L"", L"", L"", L""}},
      {param(R"({"State":1})"),
       false,
       {L"Invalid JSON type(Tag : State)", L"DecodeParam() failed."},
       req,
       none},
      {param(R"({"State":"IDLE","JSONObject":{"Number":12345}})"),
       false,
       {L"Invalid JSON type(Tag : Number)", L"DecodeJsonObject() failed.", L"DecodeParam() failed."},
       req,
       {L"IDLE", L"", L"", L"", L"", L""}},
      // "Uri" belongs to the other call message.
      {param(R"({"JSONObject":{"Uri":"x"}})"),
       false,
       {L"Invalid message tag : Uri", L"DecodeJsonObject() failed.", L"DecodeParam() failed."},
       req,
       none},
      {param(R"({"JSONObject":"x"})"),
       false,
       {L"Invalid JSON type(Tag : CallState)", L"DecodeJsonObject() failed.", L"DecodeParam() failed."},
       req,
       none},
      {param(R"({"Action":"PHOTO"})"),
       false,
       {L"Invalid message tag : Action", L"DecodeParam() failed."},
       req,
       none},
      {param(R"([])"), false, {L"Invalid JSON type(Tag : CallState)", L"DecodeParam() failed."}, req, none},
      {R"({"TYPE":"REQ","MSG":"CallState","RESULT":true})",
       false,
       {L"Invalid message tag : RESULT"},
       req,
       none},
      {R"({"TYPE":"AUTH","MSG":"CallState"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, unset, none},
      {R"({"MSG":"CallForward"})", false, {L"Invalid JSON tag(Tag : MSG)"}, unset, none},
      {R"(null)", false, {L"Invalid JSON type(Tag : CallState)"}, unset, none},
  };
  RunDecodeRows<MainMsgCallState>(rows, [](const TextFieldsRow& row, const MainMsgCallState& m) {
    main_messages_test::ExpectTexts(row, {&m.state, &m.number, &m.name, &m.codec, &m.type, &m.slot});
  });
}

TEST(CallState, NeverEncodedAndDestroyedThroughTheBase) {
  std::unique_ptr<MainServiceMessage> m = std::make_unique<MainMsgCallState>();
  EXPECT_EQ(9, m->id);
  EXPECT_EQ(KIND_NONE, m->kind);
  ASSERT_TRUE(m->Decode(messages_test::Parse(
      R"({"TYPE":"REQ","MSG":"CallState","PARAM":{"State":"OFFHOOK","JSONObject":{"Name":"a name long enough to allocate"}}})")));
  main_messages_test::ExpectNeverEncoded(*m);
}

}  // namespace
