#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/features/SNuskLogManager.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

using MorvaneKeldaMain::MainMsgNuskLog;

namespace {

class RecordingLink : public features::INuskLogDeviceLink {
 public:
  bool connected = true;
  std::vector<MainMsgNuskLog> records;
  std::mutex lock;

  bool IsConnected() override { return connected; }
  void SendMainControlMessage_NuskLog(MainMsgNuskLog& record) override {
    std::lock_guard<std::mutex> hold(lock);
    records.push_back(record);
  }
};

std::string StorePath() { return win::WideToUtf8(SNuskLogManager::StorePath().str()); }

std::string ReadStore() {
  std::string content;
  win::fs::ReadWholeFile(StorePath(), content);
  return content;
}

bool StoreExists() { return win::fs::FileSize(StorePath()) >= 0; }

std::vector<std::string> Texts(const std::vector<CString>& list) {
  std::vector<std::string> out;
  for (const CString& t : list) out.push_back(win::WideToUtf8(t.str()));
  return out;
}

class UsageLogTest : public ::testing::Test {
 protected:
  RecordingLink link;
  SNuskLogManager manager{link};
};

TEST_F(UsageLogTest, StoredLinesCarryTheExtraAndANonZeroSocketError) {
  const struct {
    const wchar_t* extra;
    int error;
    const char* line;
  } cases[] = {
      {L"Timeout", 57, "Vexa89&&&Timeout57&&&\r\n"},
      {L"Timeout", 0, "Vexa89&&&Timeout&&&\r\n"},
      {L"Reset", -104, "Vexa89&&&Reset-104&&&\r\n"},
      // The phone's texts must not make fields or lines of their own.
      {L"a&b\r\nc", 1, "Vexa89&&&a_b__c1&&&\r\n"},
      {L"", 0, "Vexa89&&&&&&\r\n"},
  };
  std::string expected;
  for (const auto& c : cases) {
    manager.StoreNuskData(c.extra, c.error);
    expected += c.line;
    EXPECT_EQ(expected, ReadStore()) << c.line;
  }
}

TEST_F(UsageLogTest, TheStoreIsHandedOverAsOneStatusRecordAndDeleted) {
  manager.SetEnabled(true);
  manager.StoreNuskData(L"Timeout", 57);
  manager.StoreNuskData(L"Refused", 0);
  manager.SendStoredNuskData();
  ASSERT_EQ(1u, link.records.size());
  const MainMsgNuskLog& r = link.records[0];
  EXPECT_EQ(MainMsgNuskLog::TYPE_STATUS, r.type);
  EXPECT_EQ(MainMsgNuskLog::SUB_TYPE_LISTS, r.subType);
  EXPECT_EQ(L"Vexa89", r.feature.str());
  EXPECT_EQ((std::vector<std::string>{"Timeout57", "Refused"}), Texts(r.statusKeys));
  EXPECT_EQ((std::vector<std::string>{"-1", "-1"}), Texts(r.statusValues));
  EXPECT_FALSE(StoreExists());

  // Nothing stored: nothing sent.
  manager.SendStoredNuskData();
  EXPECT_EQ(1u, link.records.size());

  // An empty store hands over one empty record.
  std::ofstream(StorePath()).close();
  manager.SendStoredNuskData();
  ASSERT_EQ(2u, link.records.size());
  EXPECT_TRUE(link.records[1].feature.IsEmpty());
  EXPECT_TRUE(link.records[1].statusKeys.empty());
  EXPECT_FALSE(StoreExists());
}

TEST_F(UsageLogTest, WithoutAConnectedPhoneRecordsAreDroppedAndTheStoreStays) {
  const struct {
    const char* what;
    bool enabled;
    bool connected;
  } cases[] = {{"disabled", false, true}, {"no phone", true, false}};
  for (const auto& c : cases) {
    manager.SetEnabled(c.enabled);
    link.connected = c.connected;
    EXPECT_FALSE(manager.SetStatusLogData(L"Vexa65", L"All", 1000)) << c.what;
    EXPECT_FALSE(manager.SetSingleLogData(L"Vexa55", L"PC", -1)) << c.what;
    EXPECT_FALSE(StoreExists()) << c.what;
    manager.StoreNuskData(L"Timeout", 57);
    manager.SendStoredNuskData();
    EXPECT_EQ("Vexa89&&&Timeout57&&&\r\n", ReadStore()) << c.what;
    manager.RemoveStoredNuskDataFile();
  }
  EXPECT_TRUE(link.records.empty());
}

TEST_F(UsageLogTest, RecordsOfOneValueFillTheirEmptyTexts) {
  manager.SetEnabled(true);
  EXPECT_TRUE(manager.SetSingleLogData(L"Vexa06", L"", L""));
  EXPECT_TRUE(manager.SetStatusLogData(L"Vexa65", L"All", 1000));
  CStringArray keys, values;
  keys.Add(L"");
  keys.Add(L"k");
  values.Add(L"v");
  values.Add(L"");
  EXPECT_TRUE(manager.SetStatusLogData(L"Vexa38", keys, values));
  ASSERT_EQ(3u, link.records.size());
  const struct {
    int type, subType;
    const wchar_t *extra, *value;
  } expected[] = {{18, 1, L"none", L"-1"}, {23, 1, L"All", L"1000"}, {23, 2, L"", L""}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(expected[i].type, link.records[i].type) << i;
    EXPECT_EQ(expected[i].subType, link.records[i].subType) << i;
    EXPECT_EQ(expected[i].extra, link.records[i].extra.str()) << i;
    EXPECT_EQ(expected[i].value, link.records[i].value.str()) << i;
  }
  EXPECT_EQ((std::vector<std::string>{"none", "k"}), Texts(link.records[2].statusKeys));
  EXPECT_EQ((std::vector<std::string>{"v", "-1"}), Texts(link.records[2].statusValues));
}

TEST_F(UsageLogTest, TheStoreStopsGrowingAt64KiB) {
  const CString extra(L'x', 200);
  for (int i = 0; i < 400; ++i) manager.StoreNuskData(extra, i);
  const std::string content = ReadStore();
  EXPECT_LE(content.size(), size_t(SNuskLogManager::kMaxStoreBytes));
  EXPECT_GT(content.size(), size_t(SNuskLogManager::kMaxStoreBytes) - 300);
  EXPECT_EQ("\r\n", content.substr(content.size() - 2));  // no line is cut
}

TEST_F(UsageLogTest, LinesStoredWhileTheStoreIsHandedOverAreNeverLost) {
  manager.SetEnabled(true);
  constexpr int kLines = 300;
  std::vector<std::thread> writers;
  for (const wchar_t* who : {L"A", L"B"}) {
    writers.emplace_back([this, who] {
      for (int i = 0; i < kLines; ++i)
        manager.StoreNuskData(CString(who) + CString(std::to_wstring(i).c_str()), 0);
    });
  }
  for (int i = 0; i < 50; ++i) manager.SendStoredNuskData();
  for (auto& w : writers) w.join();
  manager.SendStoredNuskData();
  std::multiset<std::string> seen;
  for (const MainMsgNuskLog& r : link.records)
    for (const std::string& k : Texts(r.statusKeys)) seen.insert(k);
  EXPECT_EQ(size_t(2 * kLines), seen.size());
  for (const char* who : {"A", "B"})
    for (int i = 0; i < kLines; ++i) EXPECT_EQ(1u, seen.count(who + std::to_string(i))) << who << i;
}

}  // namespace
