#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainAuth.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::EncodeCase;
using main_messages_test::Envelope;
using main_messages_test::RunDecodeRows;
using main_messages_test::RunEncodeCases;
using main_messages_test::Sent;

namespace {

// What the simulated phone writes (tests/phonesim/main_channel_answers.py).
const char kPhoneKey[] =
    "BAABAgMEBQYHCAkKCwwNDg8QERITFBUWFxgZGhscHR4fICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj9AQUJDREVGR0hJSktM"
    "TU5PUF"
    "FSU1RVVldYWVpbXF1eX2BhYmNkZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCgw==";
const char kPhoneProof[] = "wc2iY2KCi2kmZRIFK5fLNynjsFLkreR8Ch4zg97+c8c=";

std::unique_ptr<MainServiceMessage> Seq1(int kind) {
  auto m = std::make_unique<MainMsgAuth_01>(kind);
  m->pcIdentity = L"3q2+7w==";
  m->pcName = L"DESK-\u00e9t\u00e9";
  m->connectionType = L"USB";
  // Received members never reach the text.
  m->showPassKey = true;
  m->phoneName = "phone";
  m->phoneDeviceType = "Phone";
  return m;
}

std::unique_ptr<MainServiceMessage> Seq2(int kind) {
  auto m = std::make_unique<MainMsgAuth_02>(kind);
  m->pcPublicKey = kPhoneKey;
  m->phonePublicKey = "unused";
  return m;
}

std::unique_ptr<MainServiceMessage> Seq3(int kind, bool verified) {
  auto m = std::make_unique<MainMsgAuth_03>(kind);
  m->pcProof = kPhoneProof;
  m->pcVerified = verified;
  m->phoneVerified = !verified;
  return m;
}

TEST(AuthEncode, ThePcsFormsAndTheRefusedKinds) {
  static const std::string seq2 =
      std::string(R"({"TYPE":"AUTH","MSG":"SEQ2","PARAM":{"PubKey":")") + kPhoneKey + "\"}}";
  static const std::string seq3 =
      std::string(R"({"TYPE":"AUTH","MSG":"SEQ3","PARAM":{"HMAC":")") + kPhoneProof;
  static const std::string seq3Verified = seq3 + R"(","Verified":true}})";
  static const std::string seq3Refused = seq3 + R"(","Verified":false}})";
  RunEncodeCases(
      {
          {[] { return Seq1(KIND_AUTH); },
           "{\"TYPE\":\"AUTH\",\"MSG\":\"SEQ1\",\"PARAM\":{\"MAC\":\"3q2+7w==\",\"Device\":\"PC\",\"Type\":"
           "\"USB\","
           "\"Name\":\"DESK-\xc3\xa9t\xc3\xa9\"}}"},
          // "Device" is "PC" whatever else the message holds.
          {[] { return std::make_unique<MainMsgAuth_01>(KIND_AUTH); },
           R"({"TYPE":"AUTH","MSG":"SEQ1","PARAM":{"MAC":"","Device":"PC","Type":"","Name":""}})"},
          {[] { return Seq2(KIND_AUTH); }, seq2.c_str()},
          {[] { return Seq3(KIND_AUTH, true); }, seq3Verified.c_str()},
          {[] { return Seq3(KIND_AUTH, false); }, seq3Refused.c_str()},
          {[] { return Seq1(KIND_REQ); }, nullptr, L"Invalid message type."},
          {[] { return Seq1(KIND_NONE); }, nullptr, L"Invalid message type."},
          {[] { return Seq2(KIND_RESP); }, nullptr, L"Invalid message type."},
          {[] { return Seq3(KIND_NOTI, true); }, nullptr, L"Invalid message type."},
      },
      Sent::Main);
}

TEST(AuthEncode, IdsAndTheBufferMustHoldTheTerminator) {
  EXPECT_EQ(28, MainMsgAuth_01().id);
  EXPECT_EQ(29, MainMsgAuth_02().id);
  EXPECT_EQ(30, MainMsgAuth_03().id);
  EXPECT_EQ(KIND_NONE, MainMsgAuth_01().kind);

  messages_test::LogCapture log;
  MainMsgAuth_03 m(KIND_AUTH);
  int length = 0;
  ASSERT_EQ(-1, m.Encode(nullptr, &length));
  const int n = length;
  std::vector<char> buffer(size_t(n) + 1, 'x');
  int exact = n;
  EXPECT_EQ(-1, m.Encode(buffer.data(), &exact));
  EXPECT_EQ(n, exact);
  EXPECT_EQ('x', buffer[0]);
  // A buffer that is too small writes no line; the successful copy writes one, privately.
  EXPECT_TRUE(log.Texts().empty());
  int roomy = n + 1;
  EXPECT_EQ(n, m.Encode(buffer.data(), &roomy));
  EXPECT_EQ(std::vector<std::wstring>{L"###### Privacy protection ######"}, log.Texts());
}

struct Seq1Row {
  std::string json;
  bool ok;
  std::vector<std::wstring> log;
  Envelope envelope;
  bool show;
  const char* key;
  const char* uid;
  const char* name;
  const char* device;
};

const Envelope kAuth{KIND_AUTH};
const Envelope kUnset;

TEST(AuthDecode, Seq1) {
  const auto param = [](const std::string& p) { return R"({"TYPE":"AUTH","MSG":"SEQ1","PARAM":)" + p + "}"; };
  const std::vector<std::wstring> refused = {L"DecodeParam() failed.", L"DecodeParam() failed."};
  const std::vector<Seq1Row> rows = {
      {param(R"({"Device":"Phone","Name":"n","UID":"u","HPubKey":"k","Show":true})"),
       true,
       {},
       kAuth,
       true,
       "k",
       "u",
       "n",
       "Phone"},
      // Absent members keep their presets.
      {R"({"TYPE":"AUTH","MSG":"SEQ1"})", true, {}, kAuth, false, "", "", "", ""},
      {param("{}"), true, {}, kAuth, false, "", "", "", ""},
      {R"({"TYPE":"AUTH","MSG":"SEQ1","RESULT":false,"REASON":{"CODE":3,"Message":"no"}})",
       true,
       {},
       {KIND_AUTH, false, 3, L"no"},
       false,
       "",
       "",
       "",
       ""},
      // An unknown top-level key is logged and skipped.
      {R"({"TYPE":"AUTH","MSG":"SEQ1","Extra":1,"PARAM":{"UID":"u"}})",
       true,
       {L"Invalid message tag : Extra"},
       kAuth,
       false,
       "",
       "u",
       "",
       ""},
      {R"({})", true, {}, kUnset, false, "", "", "", ""},
      // One member outside the five refuses the whole message.
      {param(R"({"UID":"u","MAC":"x"})"), false, refused, kAuth, false, "", "u", "", ""},
      {param(R"({"Show":"true"})"),
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."},
       kAuth,
       false,
       "",
       "",
       "",
       ""},
      {param(R"({"UID":7})"),
       false,
       {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."},
       kAuth,
       false,
       "",
       "",
       "",
       ""},
      {param(R"(["UID"])"), false, {L"DecodeParam() failed."}, kAuth, false, "", "", "", ""},
      {param(R"("x")"), false, {L"DecodeParam() failed."}, kAuth, false, "", "", "", ""},
      {R"({"TYPE":"REQ","MSG":"SEQ1"})",
       false,
       {L"Invalid JSON tag(Tag : TYPE)"},
       kUnset,
       false,
       "",
       "",
       "",
       ""},
      {R"({"TYPE":"auth"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, kUnset, false, "", "", "", ""},
      {R"({"TYPE":4})", false, {L"Invalid JSON type(Tag : TYPE)"}, kUnset, false, "", "", "", ""},
      {R"({"TYPE":"AUTH","MSG":"SEQ2"})",
       false,
       {L"Invalid JSON tag(Tag : MSG)"},
       kAuth,
       false,
       "",
       "",
       "",
       ""},
      {R"({"MSG":1})", false, {L"Invalid JSON type(Tag : MSG)"}, kUnset, false, "", "", "", ""},
      {R"({"RESULT":"yes"})", false, {L"Invalid JSON type(Tag : RESULT)"}, kUnset, false, "", "", "", ""},
      {R"([])", false, {L"Invalid JSON type(Tag : SEQ1)"}, kUnset, false, "", "", "", ""},
  };
  RunDecodeRows<MainMsgAuth_01>(rows, [](const Seq1Row& row, const MainMsgAuth_01& m) {
    EXPECT_EQ(row.show, m.showPassKey) << row.json;
    EXPECT_EQ(row.key, m.phoneHPubKey) << row.json;
    EXPECT_EQ(row.uid, m.phoneIdentity) << row.json;
    EXPECT_EQ(row.name, m.phoneName) << row.json;
    EXPECT_EQ(row.device, m.phoneDeviceType) << row.json;
    // What the PC sends is never overwritten.
    EXPECT_TRUE(m.pcName.IsEmpty()) << row.json;
  });
}

TEST(AuthDecode, Seq2AndSeq3NameTheirMismatchesApart) {
  const struct {
    std::unique_ptr<MainServiceMessage> message;
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
  } cases[] = {
      {std::make_unique<MainMsgAuth_02>(),
       R"({"TYPE":"AUTH","MSG":"SEQ2","PARAM":{"PubKey":"p","HMAC":"h"}})",
       true,
       {}},
      {std::make_unique<MainMsgAuth_02>(),
       R"({"TYPE":"AUTH","MSG":"SEQ3"})",
       false,
       {L"Invalid JSON tag(Tag : MESSAGE_NAME)"}},
      {std::make_unique<MainMsgAuth_02>(), R"({"MSG":false})", false, {L"Invalid JSON type(Tag : MSG)"}},
      {std::make_unique<MainMsgAuth_02>(),
       R"({"PARAM":{"HMAC":"h","Verified":true}})",
       false,
       {L"DecodeParam() failed.", L"DecodeParam() failed."}},
      {std::make_unique<MainMsgAuth_02>(),
       R"({"PARAM":{"HMAC":null}})",
       false,
       {L"Invalid Code type.(Type : 6)", L"DecodeParam() failed."}},
      {std::make_unique<MainMsgAuth_02>(), R"(1)", false, {L"Invalid JSON type(Tag : SEQ2)"}},
      {std::make_unique<MainMsgAuth_03>(),
       R"({"TYPE":"AUTH","MSG":"SEQ3","PARAM":{"Verified":false}})",
       true,
       {}},
      {std::make_unique<MainMsgAuth_03>(),
       R"({"TYPE":"AUTH","MSG":"SEQ1"})",
       false,
       {L"Invalid JSON tag(Tag : SEQ3)"}},
      {std::make_unique<MainMsgAuth_03>(),
       R"({"PARAM":{"Verified":"false"}})",
       false,
       {L"Invalid Code type.(Type : 2)", L"DecodeParam() failed."}},
      // The PC's proof is not the phone's to send.
      {std::make_unique<MainMsgAuth_03>(),
       R"({"PARAM":{"Verified":true,"HMAC":"h"}})",
       false,
       {L"DecodeParam() failed.", L"DecodeParam() failed."}},
      {std::make_unique<MainMsgAuth_03>(), R"({"TYPE":"NOTI"})", false, {L"Invalid JSON tag(Tag : TYPE)"}},
  };
  for (const auto& c : cases) {
    messages_test::LogCapture log;
    EXPECT_EQ(c.ok, c.message->Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
  }
}

// The exchange as the simulated phone writes it, in its own JSON style (spaces, escapes, other
// member orders, indentation).
TEST(AuthDecode, ThePhonesAnswersFromAnIndependentWriter) {
  const auto answers = main_messages_test::PhoneAnswers();
  ASSERT_EQ(1u, answers.count("seq1")) << "the simulated phone did not run";
  messages_test::LogCapture log;

  MainMsgAuth_01 seq1;
  ASSERT_TRUE(seq1.Decode(messages_test::Parse(answers.at("seq1"))));
  EXPECT_EQ(KIND_AUTH, seq1.kind);
  EXPECT_TRUE(seq1.showPassKey);
  EXPECT_EQ(kPhoneKey, seq1.phoneHPubKey);
  EXPECT_EQ("R5CT0012345", seq1.phoneIdentity);
  EXPECT_EQ("Galaxy \xed\x83\xad S9", seq1.phoneName);
  EXPECT_EQ("Tablet", seq1.phoneDeviceType);

  MainMsgAuth_01 raw;
  ASSERT_TRUE(raw.Decode(messages_test::Parse(answers.at("seq1-raw"))));
  EXPECT_FALSE(raw.showPassKey);
  EXPECT_EQ("\xe7\x94\xb2\xe6\x96\x90 \"quoted\"", raw.phoneName);
  EXPECT_EQ("", raw.phoneIdentity);
  EXPECT_EQ("Phone", raw.phoneDeviceType);
  EXPECT_EQ("", raw.phoneHPubKey);

  MainMsgAuth_02 seq2;
  ASSERT_TRUE(seq2.Decode(messages_test::Parse(answers.at("seq2"))));
  EXPECT_EQ(kPhoneKey, seq2.phonePublicKey);
  EXPECT_EQ(kPhoneProof, seq2.phoneProof);
  EXPECT_EQ("", seq2.pcPublicKey);

  for (const auto& [label, verified] : {std::pair{"seq3", true}, std::pair{"seq3-refused", false}}) {
    MainMsgAuth_03 seq3;
    seq3.pcVerified = !verified;
    ASSERT_TRUE(seq3.Decode(messages_test::Parse(answers.at(label)))) << label;
    EXPECT_EQ(verified, seq3.phoneVerified) << label;
    EXPECT_EQ(!verified, seq3.pcVerified) << label;
  }
  EXPECT_TRUE(log.Texts().empty());
}

}  // namespace
