#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/messages/FileTransfer.h"
#include "app/messages/Notification.h"
#include "app/messages/ServiceInformation.h"
#include "app/messages/ServiceMessage.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKelda;
using messages_test::LogCapture;
using messages_test::Parse;

namespace {

std::vector<std::function<std::unique_ptr<ServiceMessage>()>> SendableMessages() {
  return {
      [] { return std::make_unique<MsgFeatureList>(); },
      [] { return std::make_unique<MsgKeyboardState>(); },
      [] {
        auto m = std::make_unique<MsgTerminalInfo>(KIND_REQ);
        m->requestedItems = {1, 2, 3, 5, 4};
        return m;
      },
      [] {
        auto m = std::make_unique<MsgInitFileTransfer>(KIND_REQ, 3);
        m->files.push_back({L"C:\\f.txt", 5, L"", L""});
        return m;
      },
      [] {
        auto m = std::make_unique<MsgSendMeNextFile>(4);
        m->fileName = L"\u00e9.txt";
        return m;
      },
      [] { return std::make_unique<MsgOfficeShareInfo>(); },
      [] { return std::make_unique<MsgOfficeStateNotification>(); },
      [] {
        auto m = std::make_unique<MsgActionEvent>();
        m->SetPhoneNumber(L"+821012345678");
        return m;
      },
      [] { return std::make_unique<MsgDisplayChanged>(KIND_NOTI); },
      [] { return std::make_unique<MsgMouseSpeed>(KIND_NOTI); },
      [] { return std::make_unique<MsgDeviceCallCount>(); },
      [] { return std::make_unique<MsgEnableHotspotEvent>(); },
  };
}

TEST(TwoCallEncode, SizeQueryThenExactBuffer) {
  LogCapture log;
  for (const auto& make : SendableMessages()) {
    auto message = make();
    const std::string name = typeid(*message).name();
    int length = 0;
    ASSERT_EQ(-1, message->Encode(nullptr, &length)) << name;
    ASSERT_GT(length, 0) << name;
    const int n = length;

    // A buffer exactly as long as the text has no room for the NUL: nothing is written.
    std::vector<char> buffer(size_t(n) + 2, '\x7f');
    int size = n;
    EXPECT_EQ(-1, message->Encode(buffer.data(), &size)) << name;
    EXPECT_EQ(n, size) << name;
    EXPECT_EQ(std::string(size_t(n) + 2, '\x7f'), std::string(buffer.begin(), buffer.end())) << name;

    size = n + 1;
    EXPECT_EQ(n, message->Encode(buffer.data(), &size)) << name;
    EXPECT_EQ('\0', buffer[size_t(n)]) << name;
    EXPECT_EQ('\x7f', buffer[size_t(n) + 1]) << name;
    EXPECT_EQ(std::string::npos, std::string(buffer.data(), size_t(n)).find('\0')) << name;

    // A null buffer is only ever a size query, whatever length says.
    size = 1000;
    EXPECT_EQ(-1, message->Encode(nullptr, &size)) << name;
    EXPECT_EQ(n, size) << name;
    EXPECT_EQ(-1, message->Encode(buffer.data(), nullptr)) << name;
  }
}

TEST(TwoCallEncode, SizeQueryLogsTheLengthLine) {
  LogCapture log;
  MsgFeatureList m;
  int length = 0;
  ASSERT_EQ(-1, m.Encode(nullptr, &length));
  EXPECT_EQ(std::vector<std::wstring>{L"Invalid message length(MSGLEN : 61, BUFLEN : 0)"}, log.Texts());
  EXPECT_EQ(61, length);
}

// The start that every encoder shares: the kinds it accepts, the part of the kind it encodes,
// and the line and the end when a kind is refused or its part fails.
TEST(BuildMessage, KindsPartsAndTheirFailures) {
  using service_envelope::KindBits;
  using service_envelope::KindParts;
  const auto adds = [](json::Object& m) {
    m.emplace_back("PARAM", "p");
    return true;
  };
  const auto fails = [](json::Object&) { return false; };
  struct Case {
    int kind;
    unsigned kinds;
    KindParts parts;
    const char* text;  // the message's text, or null when the encode ends
    std::vector<std::wstring> log;
  } cases[] = {
      {KIND_REQ, KindBits(KIND_REQ), {.req = adds}, R"({"TYPE":"REQ","MSG":"M","PARAM":"p"})", {}},
      {KIND_NOTI, KindBits(KIND_REQ, KIND_NOTI), {.req = fails}, R"({"TYPE":"NOTI","MSG":"M"})", {}},
      {KIND_RESP, KindBits(KIND_REQ), {.resp = adds}, nullptr, {L"Invalid message type."}},
      {KIND_NONE, KindBits(KIND_REQ, KIND_RESP, KIND_NOTI), {}, nullptr, {L"Invalid message type."}},
      {-7, KindBits(KIND_REQ), {}, nullptr, {L"Invalid message type."}},
      {KIND_REQ, KindBits(KIND_REQ), {.req = fails}, nullptr, {L"EncodeMessageReq() failed."}},
      {KIND_RESP, KindBits(KIND_RESP), {.resp = fails}, nullptr, {L"EncodeMessageResp() failed."}},
      {KIND_NOTI, KindBits(KIND_NOTI), {.noti = fails}, nullptr, {L"EncodeMessageNoti() failed."}},
  };
  for (const Case& c : cases) {
    LogCapture log;
    json::Object message;
    const bool built = service_envelope::BuildMessage(c.kind, "M", c.kinds, c.parts, message);
    EXPECT_EQ(c.text != nullptr, built) << c.kind;
    if (built) {
      std::string text;
      ASSERT_TRUE(service_envelope::WriteText(message, text));
      EXPECT_EQ(c.text, text);
    }
    EXPECT_EQ(c.log, log.Texts()) << c.kind;
  }
}

TEST(ResultPart, FailedResponseCarriesCodeAndReasonAfterTheMembers) {
  const struct {
    bool result;
    int code;
    const wchar_t* reason;
    const char* expected;
  } cases[] = {
      {false, 409, L"Conflict",
       R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":9},"RESULT":false,)"
       R"("REASON":{"CODE":409,"Message":"Conflict"}})"},
      {false, -2, L"\ud55c\uae00",
       R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":9},"RESULT":false,)"
       "\"REASON\":{\"CODE\":-2,\"Message\":\"\xed\x95\x9c\xea\xb8\x80\"}}"},
      {false, 0, L"",
       R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":9},"RESULT":false,)"
       R"("REASON":{"CODE":0,"Message":""}})"},
      {true, 409, L"Conflict",
       R"({"TYPE":"RESP","MSG":"InitFileTransfer","PARAM":{"TransferID":9},"RESULT":true})"},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MsgInitFileTransfer m(KIND_RESP, 9);
    m.result = c.result;
    m.code = c.code;
    m.reason = c.reason;
    texts.push_back(messages_test::EncodeText(m));
  }
  const auto reread = messages_test::PythonReread(texts);
  ASSERT_EQ(std::size(cases), reread.size());
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].expected, reread[i]);
}

TEST(DecodeReason, Cases) {
  const struct {
    const char* json;
    bool ok;
    int code;
    const wchar_t* reason;
    const wchar_t* log;
  } cases[] = {
      {R"({"code":7,"Message":"gone"})", true, 7, L"gone", nullptr},
      {R"({"Code":8})", true, 8, L"before", nullptr},
      {R"({"CODE":4294967303})", true, 7, L"before", nullptr},
      {R"({"CODE":18446744073709551615})", true, -1, L"before", nullptr},
      {R"({"Message":"caf\u00e9"})", true, 1, L"caf\u00e9", nullptr},
      {R"({})", true, 1, L"before", nullptr},
      {R"({"CODE":"7"})", false, 1, L"before", L"Invalid Code type.(Type : 2)"},
      {R"({"CODE":7.0})", false, 1, L"before", L"Invalid Code type.(Type : 5)"},
      {R"({"Message":5})", false, 1, L"before", L"Invalid Code type.(Type : 4)"},
      {R"({"message":"x"})", false, 1, L"before", L"Invalid Object Tag.(Tag : message)"},
      {R"({"CODE":3,"Extra":1})", false, 3, L"before", L"Invalid Object Tag.(Tag : Extra)"},
      {R"([])", false, 1, L"before", L"Invalid JSON type.(type : 1)"},
      {R"(null)", false, 1, L"before", L"Invalid JSON type.(type : 6)"},
  };
  for (const auto& c : cases) {
    LogCapture log;
    MsgMouseSpeed m;
    m.code = 1;
    m.reason = L"before";
    EXPECT_EQ(c.ok, m.DecodeReason(Parse(c.json))) << c.json;
    EXPECT_EQ(c.code, m.code) << c.json;
    EXPECT_EQ(CString(c.reason), m.reason) << c.json;
    const std::vector<std::wstring> expected =
        c.log ? std::vector<std::wstring>{c.log} : std::vector<std::wstring>{};
    EXPECT_EQ(expected, log.Texts()) << c.json;
  }
}

// A message whose envelope rules a test chooses, to walk the common decode steps.
class ProbeMessage : public ServiceMessage {
 public:
  int Encode(char*, int*) override { return -1; }
  bool Decode(const json::Value& value) override { return DecodeEnvelope(value, rules); }

  service_envelope::Rules rules;
};

service_envelope::Rules CommonProbeRules(std::vector<std::string>* params) {
  service_envelope::Rules r;
  r.tag = "Probe";
  r.names = {"Probe", "ProbeToo"};
  r.kinds = service_envelope::KindBits(KIND_REQ, KIND_RESP);
  r.param = [params](const json::Value& v) {
    params->push_back(v.GetStr());
    return v.GetStr() != "bad";
  };
  r.result = true;
  r.reason = true;
  return r;
}

TEST(DecodeEnvelope, CommonSteps) {
  const struct {
    const char* json;
    bool ok;
    int kind;
    bool result;
    std::vector<std::wstring> log;
  } cases[] = {
      {R"({})", true, KIND_AUTH, false, {}},
      {R"({"TYPE":"REQ","MSG":"Probe","PARAM":"p"})", true, KIND_REQ, false, {}},
      {R"({"TYPE":"RESP","MSG":"ProbeToo","RESULT":true})", true, KIND_RESP, true, {}},
      {R"({"MSG":"Probe","Unknown":1,"Msg":2,"TYPE":"RESP"})",
       true,
       KIND_RESP,
       false,
       {L"Invalid message tag : Unknown", L"Invalid message tag : Msg"}},
      {R"([])", false, KIND_AUTH, false, {L"Invalid JSON type(Tag : Probe)"}},
      {R"({"TYPE":1})", false, KIND_AUTH, false, {L"Invalid JSON type(Tag : TYPE)"}},
      {R"({"TYPE":"NOTI"})", false, KIND_AUTH, false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"req"})", false, KIND_AUTH, false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"AUTH"})", false, KIND_AUTH, false, {L"Invalid JSON tag(Tag : TYPE)"}},
      {R"({"TYPE":"RESP","MSG":"Other"})", false, KIND_RESP, false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":"Probe","MSG":"Other"})", false, KIND_AUTH, false, {L"Invalid JSON tag(Tag : MSG)"}},
      {R"({"MSG":["Probe"]})", false, KIND_AUTH, false, {L"Invalid JSON type(Tag : MSG)"}},
      {R"({"PARAM":"bad"})", false, KIND_AUTH, false, {L"DecodeParam() failed."}},
      {R"({"RESULT":1})", false, KIND_AUTH, false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"RESULT":"true"})", false, KIND_AUTH, false, {L"Invalid JSON type(Tag : RESULT)"}},
      {R"({"TYPE":"RESP","RESULT":false,"REASON":{"CODE":"x"}})",
       false,
       KIND_RESP,
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeReason() failed."}},
      {R"({"REASON":"busy"})",
       false,
       KIND_AUTH,
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeReason() failed."}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    std::vector<std::string> params;
    ProbeMessage m;
    m.rules = CommonProbeRules(&params);
    EXPECT_EQ(c.ok, m.Decode(Parse(c.json))) << c.json;
    EXPECT_EQ(c.kind, m.kind) << c.json;
    EXPECT_EQ(c.result, m.result) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
}

TEST(DecodeEnvelope, FieldsBeforeTheFailingMemberStay) {
  LogCapture log;
  std::vector<std::string> params;
  ProbeMessage m;
  m.rules = CommonProbeRules(&params);
  EXPECT_FALSE(
      m.Decode(Parse(R"({"TYPE":"RESP","RESULT":true,"REASON":{"CODE":5,"Message":"m"},"PARAM":"bad"})")));
  EXPECT_EQ(KIND_RESP, m.kind);
  EXPECT_TRUE(m.result);
  EXPECT_EQ(5, m.code);
  EXPECT_EQ(CString(L"m"), m.reason);
  EXPECT_EQ(std::vector<std::string>{"bad"}, params);
}

TEST(DecodeEnvelope, Departures) {
  using service_envelope::NameMismatch;
  using service_envelope::UnknownKey;
  const struct {
    const char* json;
    NameMismatch name;
    UnknownKey unknown;
    bool reasonMustBeObject;
    bool listed;  // "PARAM", "RESULT" and "REASON" are read
    bool ok;
    std::vector<std::wstring> log;
  } cases[] = {
      {R"({"MSG":"Wr\u00f6ng"})",
       NameMismatch::MessageName,
       UnknownKey::Skip,
       false,
       true,
       false,
       {L"Invalid message name(name : Wr\u00f6ng)"}},
      {R"({"X":1,"TYPE":"REQ"})",
       NameMismatch::Tag,
       UnknownKey::Fail,
       false,
       true,
       false,
       {L"Invalid message tag : X"}},
      {R"({"X":1,"TYPE":"REQ"})",
       NameMismatch::Tag,
       UnknownKey::FailAsTag,
       false,
       true,
       false,
       {L"Invalid JSON tag(Tag : X)"}},
      {R"({"REASON":[]})",
       NameMismatch::Tag,
       UnknownKey::Skip,
       true,
       true,
       false,
       {L"Invalid JSON type(Tag : REASON)"}},
      // Unlisted "PARAM", "RESULT" and "REASON" are like any other key.
      {R"({"PARAM":"bad","RESULT":1,"REASON":2})",
       NameMismatch::Tag,
       UnknownKey::Skip,
       false,
       false,
       true,
       {L"Invalid message tag : PARAM", L"Invalid message tag : RESULT", L"Invalid message tag : REASON"}},
  };
  for (const auto& c : cases) {
    LogCapture log;
    std::vector<std::string> params;
    ProbeMessage m;
    m.rules = CommonProbeRules(&params);
    m.rules.nameMismatch = c.name;
    m.rules.unknownKey = c.unknown;
    m.rules.reasonMustBeObject = c.reasonMustBeObject;
    if (!c.listed) {
      m.rules.param = nullptr;
      m.rules.result = m.rules.reason = false;
    }
    EXPECT_EQ(c.ok, m.Decode(Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
}

TEST(DecodeEnvelope, NoLineForANonObjectWithoutTag) {
  LogCapture log;
  std::vector<std::string> params;
  ProbeMessage m;
  m.rules = CommonProbeRules(&params);
  m.rules.tag = {};
  EXPECT_FALSE(m.Decode(Parse("[1]")));
  EXPECT_TRUE(log.Texts().empty());
}

TEST(MainServiceMessage, InitialFieldsAndSharedResultPart) {
  class MainProbe : public MorvaneKeldaMain::MainServiceMessage {
   public:
    int Encode(char* buffer, int* length) override {
      json::Object o;
      o.emplace_back("TYPE", "RESP");
      o.emplace_back("MSG", "Probe");
      AppendResult(o);
      return service_envelope::FinishEncode(o, buffer, length, service_envelope::SentLine::Main);
    }
    bool Decode(const json::Value& value) override { return AcceptAnyDecode(value); }
  };
  MainProbe m;
  EXPECT_EQ(KIND_NONE, m.kind);
  EXPECT_EQ(36, m.id);
  EXPECT_FALSE(m.result);
  EXPECT_EQ(0, m.code);
  EXPECT_TRUE(m.reason.IsEmpty());
  m.code = 401;
  m.reason = L"Unauthorized";
  LogCapture log;
  service_protocol_log::SetPrivateLogAvailableForTest(true);
  EXPECT_EQ(R"({"TYPE":"RESP","MSG":"Probe","RESULT":false,"REASON":{"CODE":401,"Message":"Unauthorized"}})",
            messages_test::EncodeText(m));
  EXPECT_TRUE(log.HasLineContaining(L"Send Main message(MSGLEN : 91, BUFLEN : 92, Message : {\"TYPE\""));
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  EXPECT_TRUE(m.Decode(Parse("[]")));
}

TEST(ServiceMessage, InitialFieldsAndDestructionThroughTheBase) {
  ProbeMessage probe;
  EXPECT_EQ(KIND_AUTH, probe.kind);
  EXPECT_EQ(18, probe.id);
  EXPECT_FALSE(probe.result);
  EXPECT_EQ(0, probe.code);
  EXPECT_TRUE(probe.reason.IsEmpty());
  // The sanitizers see the subclass's lists and texts released through the base.
  std::unique_ptr<ServiceMessage> owned = std::make_unique<MsgDragStart>();
  EXPECT_TRUE(owned->Decode(Parse(R"({"PARAM":{"FileInfo":[{"Name":"a/b"}]}})")));
  EXPECT_EQ(8, owned->id);
  EXPECT_EQ(KIND_NOTI, owned->kind);
}

}  // namespace

namespace {

TEST(ParseText, ReadsExactlyTheGivenBytes) {
  const char data[] = R"({"MSG":"UIBC_RESUME"}{"more")";
  json::Value v;
  ASSERT_TRUE(service_envelope::ParseText(data, 21, v));
  ASSERT_TRUE(v.IsObject());
  EXPECT_EQ("UIBC_RESUME", json::Find(v.GetObject(), "MSG")->GetStr());
}

TEST(ParseText, MalformedTextIsAPrivateLogLine) {
  const struct {
    std::string text;
    int length;
  } cases[] = {
      {R"({"MSG":"Terminal)", 17},
      {"", 0},
      {std::string(200, '['), 200},
      {"{}", -1},
  };
  for (bool available : {false, true}) {
    service_protocol_log::SetPrivateLogAvailableForTest(available);
    for (const auto& c : cases) {
      LogCapture log;
      json::Value v("unchanged");
      EXPECT_FALSE(service_envelope::ParseText(c.text.data(), c.length, v)) << c.text;
      EXPECT_EQ("unchanged", v.GetStr());
      const std::wstring shown = L"JSON parse error.(SRC : " +
                                 win::Utf8ToWide(c.text.substr(0, size_t(std::max(c.length, 0)))) + L")";
      EXPECT_EQ(std::vector<std::wstring>{available ? shown : L"###### Privacy protection ######"},
                log.Texts());
    }
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  LogCapture log;
  json::Value v;
  EXPECT_FALSE(service_envelope::ParseText(nullptr, 10, v));
  EXPECT_EQ(1u, log.Texts().size());
}

}  // namespace
