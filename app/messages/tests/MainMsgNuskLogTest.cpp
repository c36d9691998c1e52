#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/messages/MainMsgNuskLog.h"
#include "app/messages/tests/MessageTestSupport.h"

using namespace MorvaneKeldaMain;
using messages_test::EncodeText;
using messages_test::LogCapture;
using messages_test::Parse;

namespace {

CStringArray Texts(const std::vector<const wchar_t*>& texts) {
  CStringArray a;
  for (const wchar_t* t : texts) a.Add(t);
  return a;
}

struct Record {
  int type;
  int subType;
  const wchar_t* feature;
  const wchar_t* extra;
  const wchar_t* value;
  std::vector<const wchar_t*> keys;
  std::vector<const wchar_t*> values;
};

MainMsgNuskLog Make(const Record& r) {
  MainMsgNuskLog m;
  m.type = r.type;
  m.subType = r.subType;
  m.feature = r.feature;
  m.extra = r.extra;
  m.value = r.value;
  m.SetStatusKeyList(Texts(r.keys));
  m.SetStatusValueList(Texts(r.values));
  return m;
}

TEST(MainMsgNuskLog, RecordTextsAndTheirSeparators) {
  const struct {
    Record record;
    const char* notiInfo;
  } cases[] = {
      {{18, 1, L"KMS", L"USB", L"3", {}, {}}, "18/&%KMS/&%USB/&%3"},
      // The lists do not matter to a single record.
      {{18, 0, L"KMS", L"none", L"-1", {L"a"}, {}}, "18/&%KMS/&%none/&%-1"},
      {{23, 1, L"PSS", L"mode", L"2", {L"k"}, {L"v"}}, "23/&%PSS/&%mode/&%2"},
      {{23, 2, L"Settings", L"", L"", {L"Theme", L"Lang"}, {L"dark", L"ko"}},
       "23/&%Settings/&%Theme/&%dark/&%Lang/&%ko"},
      // Empty list entries are sent as "none" and "-1".
      {{23, 2, L"Settings", L"", L"", {L"", L"Lang"}, {L"dark", L""}},
       "23/&%Settings/&%none/&%dark/&%Lang/&%-1"},
      // A separator inside a text goes out as it stands; so does non-ASCII text.
      {{18, 1, L"a/&%b", L"\uc9c0\ubbfc", L"\"%s\"", {}, {}},
       "18/&%a/&%b/&%\xec\xa7\x80\xeb\xaf\xbc/&%\"%s\""},
  };
  std::vector<std::string> texts;
  for (const auto& c : cases) {
    MainMsgNuskLog m = Make(c.record);
    EXPECT_EQ(36, m.id);
    EXPECT_EQ(KIND_NONE, m.kind);
    texts.push_back(EncodeText(m));
    json::Object expected;
    expected.emplace_back("TYPE", "NOTI");
    expected.emplace_back("MSG", "DEVICE_LAUNCH_APP_EVENT");
    json::Object param;
    param.emplace_back("NotiInfo", c.notiInfo);
    expected.emplace_back("PARAM", std::move(param));
    std::string compact;
    ASSERT_TRUE(json::Write(expected, compact));
    EXPECT_EQ(compact, texts.back()) << c.notiInfo;
  }
  EXPECT_EQ(R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"18/&%KMS/&%USB/&%3"}})",
            texts[0]);
  messages_test::ExpectPythonAgrees(texts);
}

TEST(MainMsgNuskLog, RecordsWithAMissingPartEncodeNothing) {
  const Record cases[] = {
      {18, 1, L"KMS", L"USB", L"", {}, {}},
      {18, 1, L"KMS", L"", L"3", {}, {}},
      {18, 1, L"", L"USB", L"3", {}, {}},
      {23, 1, L"", L"mode", L"2", {}, {}},
      {23, 1, L"PSS", L"mode", L"2", {L"k"}, {}},
      {23, 2, L"Settings", L"", L"", {L"Theme", L"Lang"}, {L"dark"}},
      {23, 2, L"Settings", L"", L"", {}, {}},
      {23, 3, L"Settings", L"x", L"y", {L"k"}, {L"v"}},
      {0, 1, L"KMS", L"USB", L"3", {}, {}},
      {19, 1, L"KMS", L"USB", L"3", {}, {}},
  };
  for (const Record& r : cases) {
    MainMsgNuskLog m = Make(r);
    LogCapture log;
    int length = 0;
    EXPECT_EQ(-1, m.Encode(nullptr, &length));
    EXPECT_EQ(0, length);
    char buffer[256] = "unchanged";
    length = int(sizeof(buffer));
    EXPECT_EQ(-1, m.Encode(buffer, &length));
    EXPECT_EQ(int(sizeof(buffer)), length);
    EXPECT_STREQ("unchanged", buffer);
    EXPECT_TRUE(log.Texts().empty());
  }
}

TEST(MainMsgNuskLog, OnlyTheSentTextIsLoggedAndItIsPrivate) {
  MainMsgNuskLog m = Make({18, 1, L"KMS", L"USB", L"3", {}, {}});
  for (bool available : {false, true}) {
    service_protocol_log::SetPrivateLogAvailableForTest(available);
    LogCapture log;
    const std::string text = EncodeText(m);
    EXPECT_EQ(std::vector<std::wstring>{available ? L"Nusk - Encoded Json String : " + win::Utf8ToWide(text)
                                                  : L"###### Privacy protection ######"},
              log.Texts());
  }
  service_protocol_log::SetPrivateLogAvailableForTest(false);
  // A buffer without room for the NUL gets the length, without a line.
  const std::string text = EncodeText(m);
  std::vector<char> buffer(text.size());
  int length = int(buffer.size());
  LogCapture log;
  EXPECT_EQ(-1, m.Encode(buffer.data(), &length));
  EXPECT_EQ(int(text.size()), length);
  EXPECT_TRUE(log.Texts().empty());
}

TEST(MainMsgNuskLog, ListsAreReplacedAndAnyDecodeSucceeds) {
  MainMsgNuskLog m;
  m.SetStatusKeyList(Texts({L"a", L"b"}));
  m.SetStatusKeyList(Texts({L"", L"c"}));
  EXPECT_EQ((std::vector<CString>{L"none", L"c"}), m.statusKeys);
  m.SetStatusValueList(Texts({L"1", L"", L"3"}));
  EXPECT_EQ((std::vector<CString>{L"1", L"-1", L"3"}), m.statusValues);
  m.SetStatusValueList(CStringArray());
  EXPECT_TRUE(m.statusValues.empty());

  for (const char* json :
       {R"({"TYPE":"NOTI","MSG":"DEVICE_LAUNCH_APP_EVENT","PARAM":{"NotiInfo":"18/&%a"}})", "[]", "7"}) {
    MainMsgNuskLog received;
    EXPECT_TRUE(received.Decode(Parse(json)));
    EXPECT_EQ(0, received.type);
    EXPECT_TRUE(received.feature.IsEmpty());
    EXPECT_EQ(KIND_NONE, received.kind);
  }
}

}  // namespace
