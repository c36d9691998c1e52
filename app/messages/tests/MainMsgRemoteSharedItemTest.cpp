#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/messages/MainMsgRemoteSharedItem.h"
#include "app/messages/tests/MainMessageTestSupport.h"

using namespace MorvaneKeldaMain;
using main_messages_test::LengthLine;
using main_messages_test::OwnLine;

namespace {

const char kRequest[] = R"({"TYPE":"REQ","MSG":"DEVICE_NOTIFICATION_REQUEST_EVENT","PARAM":"true"})";

TEST(RemoteSharedItemEncode, TheRequestWhateverTheKind) {
  std::vector<main_messages_test::EncodeCase> cases;
  for (int kind : {int(KIND_NONE), int(KIND_REQ), int(KIND_NOTI), int(KIND_AUTH)})
    cases.push_back({[kind] {
                       auto m = std::make_unique<MainMsgRemoteSharedItem>(kind);
                       m->kind = kind;
                       m->requestType = 0;
                       return std::unique_ptr<MainServiceMessage>(std::move(m));
                     },
                     kRequest});
  main_messages_test::RunEncodeCases(cases, [](const std::string& text) {
    return std::vector<std::wstring>{LengthLine(text),
                                     OwnLine(L"MainMsgRemoteSharedItem - Encoded Json String : %s", text)};
  });
}

TEST(RemoteSharedItemEncode, WithoutARequestTypeNothingIsEncoded) {
  MainMsgRemoteSharedItem m;
  messages_test::LogCapture log;
  char buffer[128] = "untouched";
  int length = int(sizeof(buffer));
  EXPECT_EQ(-1, m.Encode(buffer, &length));
  EXPECT_EQ(-1, length);
  EXPECT_STREQ("untouched", buffer);
  EXPECT_EQ(std::vector<std::wstring>{L"Invalid message length(MSGLEN : -1, BUFLEN : 128)"}, log.Texts());

  // A ten-byte buffer is too small: the text's length comes back.
  m.requestType = 0;
  log.Clear();
  int small = 10;
  EXPECT_EQ(-1, m.Encode(buffer, &small));
  EXPECT_EQ(int(std::strlen(kRequest)), small);
  EXPECT_EQ(
      std::vector<std::wstring>{win::FormatW(L"Invalid message length(MSGLEN : %d, BUFLEN : 10)", small)},
      log.Texts());
}

// The typed positions of a decoded notification, in a row's order.
struct Typed {
  int typeCode = -1;
  const wchar_t* text1 = L"";
  int number2 = -1;
  const wchar_t* text3 = L"";
  const wchar_t* text5 = L"";
  int position6Flag = 0;
  int imageFlag = 0;
  const wchar_t* imageAddress = L"none";
  const wchar_t* otherPosition6 = L"";
  const wchar_t* text7 = L"";
  const wchar_t* text8 = L"";
  int flag9 = 0, flag10 = 0, flag11 = 0;
  int largeImageFlag = 0;
  const wchar_t* largeImageText = L"";
};

std::string Noti(const std::string& info) {
  return R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_EVENT","PARAM":{"NotiInfo":")" + info + "\"}}";
}

TEST(RemoteSharedItemDecode, PositionsAreTypedWhenTheListIsLongEnough) {
  const struct {
    std::string info;
    size_t positions;
    Typed typed;
  } cases[] = {
      // One position: nothing is typed.
      {"5", 1, {}},
      {"5/&%com.app", 2, {5, L"com.app"}},
      {"5/&%com.app/&%7/&%t3/&%t4", 5, {5, L"com.app"}},
      {"5/&%com.app/&%7/&%t3/&%t4/&%t5", 6, {5, L"com.app", 7, L"t3", L"t5"}},
      {"5/&%p/&%7/&%a/&%b/&%c/&%http://10.0.0.2:6006/i.png",
       7,
       {5, L"p", 7, L"a", L"c", 0, 1, L"http://10.0.0.2:6006/i.png"}},
      {"5/&%p/&%7/&%a/&%b/&%c/&%true", 7, {5, L"p", 7, L"a", L"c", 1}},
      {"5/&%p/&%7/&%a/&%b/&%c/&%false", 7, {5, L"p", 7, L"a", L"c", 0}},
      {"5/&%p/&%7/&%a/&%b/&%c/&%none", 7, {5, L"p", 7, L"a", L"c", 0, 0, L"none"}},
      // A capitalised true is none of the known texts.
      {"5/&%p/&%7/&%a/&%b/&%c/&%True", 7, {5, L"p", 7, L"a", L"c", 0, 0, L"none", L"True"}},
      {"-3/&%p/&% 12x/&%a/&%b/&%c/&%x/&%s7/&%s8/&%true/&%false/&%maybe/&%large",
       13,
       {-3, L"p", 12, L"a", L"c", 0, 0, L"none", L"x", L"s7", L"s8", 1, 0, 0, 1, L""}},
      {"x/&%p/&%/&%a/&%b/&%c/&%x/&%s7/&%s8/&%false/&%true/&%true/&%big.jpg",
       13,
       {0, L"p", 0, L"a", L"c", 0, 0, L"none", L"x", L"s7", L"s8", 0, 1, 1, 1, L"big.jpg"}},
      {"1/&%p/&%2/&%a/&%b/&%c/&%x/&%s7/&%s8/&%x/&%x/&%x/&%none",
       13,
       {1, L"p", 2, L"a", L"c", 0, 0, L"none", L"x", L"s7", L"s8", 0, 0, 0, 0, L""}},
      // The rest after the last separator is a position even when it is empty.
      {"5/&%p/&%", 3, {5, L"p"}},
  };
  for (const auto& c : cases) {
    MainMsgRemoteSharedItem m;
    messages_test::LogCapture log;
    ASSERT_TRUE(m.Decode(messages_test::Parse(Noti(c.info)))) << c.info;
    EXPECT_TRUE(log.Texts().empty()) << c.info;
    EXPECT_EQ(CString(win::Utf8ToWide(c.info)), m.notiInfo) << c.info;
    EXPECT_EQ(c.positions, m.positions.size()) << c.info;
    const Typed& t = c.typed;
    EXPECT_EQ(t.typeCode, m.typeCode) << c.info;
    EXPECT_EQ(CString(t.text1), m.text1) << c.info;
    EXPECT_EQ(t.number2, m.number2) << c.info;
    EXPECT_EQ(CString(t.text3), m.text3) << c.info;
    EXPECT_EQ(CString(t.text5), m.text5) << c.info;
    EXPECT_EQ(t.position6Flag, m.position6Flag) << c.info;
    EXPECT_EQ(t.imageFlag, m.imageFlag) << c.info;
    EXPECT_EQ(CString(t.imageAddress), m.imageAddress) << c.info;
    EXPECT_EQ(CString(t.otherPosition6), m.otherPosition6) << c.info;
    EXPECT_EQ(CString(t.text7), m.text7) << c.info;
    EXPECT_EQ(CString(t.text8), m.text8) << c.info;
    EXPECT_EQ(t.flag9, m.position9Flag) << c.info;
    EXPECT_EQ(t.flag10, m.position10Flag) << c.info;
    EXPECT_EQ(t.flag11, m.position11Flag) << c.info;
    EXPECT_EQ(t.largeImageFlag, m.largeImageFlag) << c.info;
    EXPECT_EQ(CString(t.largeImageText), m.largeImageText) << c.info;
  }
}

TEST(RemoteSharedItemDecode, EnvelopeAndParameters) {
  const struct {
    std::string json;
    bool ok;
    std::vector<std::wstring> log;
    int changed;
    bool initial;
    const wchar_t* ownApp;
    int kind;
  } cases[] = {
      {R"({"TYPE":"NOTI","MSG":"DEVICE_NOTIFICATION_CHANGED_EVENT","PARAM":{"OneSelf":"ReviewUS","NotiInitial":true}})",
       true,
       {},
       1,
       true,
       L"ReviewUS",
       KIND_NOTI},
      {R"({"TYPE":"RESP","MSG":"DEVICE_NOTIFICATION_EVENT","RESULT":true,"PARAM":{}})",
       true,
       {},
       0,
       false,
       L"",
       KIND_RESP},
      // Optional members of another type, and unknown members, are skipped without a line.
      {R"({"TYPE":"REQ","PARAM":{"NotiInitial":"true","OneSelf":3,"Other":[]}})",
       true,
       {},
       0,
       false,
       L"",
       KIND_REQ},
      {R"({"MSG":"DEVICE_NOTIFICATION_EVENT","Unknown":1})",
       true,
       {L"Invalid message tag : Unknown"},
       0,
       false,
       L"",
       KIND_NONE},
      {R"({"PARAM":{"NotiInfo":5}})",
       false,
       {L"Invalid Code type.(Type : 4)", L"DecodeParam() failed."},
       0,
       false,
       L"",
       KIND_NONE},
      {R"({"PARAM":[]})",
       false,
       {L"Invalid JSON type.(type : 1)", L"DecodeParam() failed."},
       0,
       false,
       L"",
       KIND_NONE},
      {R"({"PARAM":"true"})",
       false,
       {L"Invalid JSON type.(type : 2)", L"DecodeParam() failed."},
       0,
       false,
       L"",
       KIND_NONE},
      // The PC's own request is not a phone notice.
      {R"({"TYPE":"REQ","MSG":"DEVICE_NOTIFICATION_REQUEST_EVENT","PARAM":"true"})",
       false,
       {L"Invalid JSON tag(Tag : MSG)"},
       0,
       false,
       L"",
       KIND_REQ},
      {R"({"MSG":2})", false, {L"Invalid JSON type(Tag : MSG)"}, 0, false, L"", KIND_NONE},
      {R"({"TYPE":"AUTH"})", false, {L"Invalid JSON tag(Tag : TYPE)"}, 0, false, L"", KIND_NONE},
      {R"([{"MSG":"DEVICE_NOTIFICATION_EVENT"}])", false, {}, 0, false, L"", KIND_NONE},
  };
  for (const auto& c : cases) {
    MainMsgRemoteSharedItem m;
    messages_test::LogCapture log;
    EXPECT_EQ(c.ok, m.Decode(messages_test::Parse(c.json))) << c.json;
    EXPECT_EQ(c.log, log.Texts()) << c.json;
    EXPECT_EQ(c.changed, m.changed) << c.json;
    EXPECT_EQ(c.initial, m.initial) << c.json;
    EXPECT_EQ(CString(c.ownApp), m.ownAppMarker) << c.json;
    EXPECT_EQ(c.kind, m.kind) << c.json;
    EXPECT_EQ(11, m.id);
  }
}

TEST(RemoteSharedItem, SplitNotiInfo) {
  MainMsgRemoteSharedItem m;
  m.positions = {L"stale"};
  EXPECT_TRUE(m.SplitNotiInfo(L"a/&%b/&%"));
  EXPECT_EQ((std::vector<CString>{L"a", L"b", L""}), m.positions);
  EXPECT_TRUE(m.SplitNotiInfo(L"no separator /&"));
  EXPECT_EQ(std::vector<CString>{L"no separator /&"}, m.positions);
  EXPECT_TRUE(m.SplitNotiInfo(L""));
  EXPECT_EQ(std::vector<CString>{L""}, m.positions);
  EXPECT_TRUE(m.SplitNotiInfo(L"/&%/&%%"));
  EXPECT_EQ((std::vector<CString>{L"", L"", L"%"}), m.positions);
}

}  // namespace
