#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/features/PhoneNames.h"
#include "app/features/SNotificationLogicHelper.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

TEST(DeviceKeyTest, KeysAreMadeOfTheMacTextOrRefused) {
  const struct {
    const wchar_t* mac;
    const wchar_t* key;  // empty: refused
  } cases[] = {
      {L"a1:b2:c3:d4:e5:f6", L"A1B2C3D4E5F6"},
      {L"Ab/Cd=Ef+01", L"ABCDEF01"},
      {L"0123456789012345678901234567890123456789012345678901234567890123",
       L"0123456789012345678901234567890123456789012345678901234567890123"},
      {L"01234567890123456789012345678901234567890123456789012345678901234", L""},
      {L"", L""},
      {L"::/=+", L""},
      {L"../x", L""},
      {L"a1 b2", L""},
      {L"a1\\b2", L""},
      {L"\u00e91:b2", L""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(std::wstring(c.key), features::MakeDeviceKey(c.mac).str()) << win::WideToUtf8(c.mac);
}

class BlockedListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(helper.SetDeviceKey(L"a1:b2:c3:d4:e5:f6")); }
  std::string Path() { return win::WideToUtf8(helper.BlockedListPath().str()); }
  void Write(const std::string& content) { std::ofstream(Path(), std::ios::binary) << content; }
  bool FileThere() { return win::fs::FileSize(Path()) >= 0; }
  SNotificationLogicHelper helper;
};

constexpr const wchar_t* kOwn = SNotificationLogicHelper::kOwnPackage;

TEST_F(BlockedListTest, TheFileIsNamedByTheDeviceKey) {
  EXPECT_EQ(win::WideToUtf8(SUtil::GetUserTempFolder().str()) + "BLOCKSA1B2C3D4E5F6.dat", Path());
}

TEST_F(BlockedListTest, EntriesBlockTheirPackageAndTheOwnAppKindByKind) {
  const struct {
    const char* what;
    std::string content;
    size_t entries;
    std::vector<std::pair<std::wstring, std::wstring>> blocked, passed;
  } cases[] = {
      {"a package",
       "0&&&com.example.chat&&&Chat&&&x\n",
       1,
       {{L"com.example.chat", L""}, {L"com.example.chat", L"FileTransfer"}},
       {{L"com.example.Chat", L""}, {L"com.example", L""}}},
      {"the own app's kind, BOM and CR LF",
       "\xEF\xBB\xBF"
       "0&&&com.wyq.android.app.keldaonpc&&&a&&&b&&&FileTransfer\r\n",
       1,
       {{kOwn, L"FileTransfer"}, {kOwn, L""}},
       {{kOwn, L"Other"}, {kOwn, L"filetransfer"}}},
      {"the own app without a kind",
       "0&&&com.wyq.android.app.keldaonpc&&&a&&&b\n",
       1,
       {{kOwn, L""}},
       {{kOwn, L"FileTransfer"}}},
      {"an empty third field", "5&&&com.example.chat&&&&&&y\n", 1, {{L"com.example.chat", L""}}, {}},
      {"more than five fields, no number",
       "x&&&p&&&a&&&b&&&s&&&extra\n2&&&q&&&c&&&d",
       2,
       {{L"p", L""}, {L"q", L"s"}},
       {{L"r", L""}}},
  };
  for (const auto& c : cases) {
    Write(c.content);
    helper.initBlockedList();
    EXPECT_EQ(c.entries, helper.GetBlockedItems().size()) << c.what;
    for (const auto& [package, sub] : c.blocked)
      EXPECT_EQ(1, helper.CheckIsBlockNotification(package.c_str(), sub.c_str())) << c.what;
    for (const auto& [package, sub] : c.passed)
      EXPECT_EQ(0, helper.CheckIsBlockNotification(package.c_str(), sub.c_str())) << c.what;
    EXPECT_TRUE(FileThere()) << c.what;
  }
  const std::vector<SBlockedNotiItem> items = helper.GetBlockedItems();
  EXPECT_EQ(0, items[0].entryNumber);
  EXPECT_EQ(L"s", items[0].subKey.str());
  EXPECT_EQ(2, items[1].entryNumber);
  EXPECT_EQ(L"d", items[1].secondText.str());
  helper.ClearAllBlockedItems();
  EXPECT_EQ(0, helper.CheckIsBlockNotification(L"p", L""));
}

TEST_F(BlockedListTest, AnInvalidFileLoadsNothingAndIsDeleted) {
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"three fields on the second line", "0&&&p&&&a&&&b\n1&&&q&&&c\n"},
      {"-1 as a number", "0&&&p&&&a&&&b\n-1&&&q&&&c&&&d\n"},
      {"an empty line", "0&&&p&&&a&&&b\n\n1&&&q&&&c&&&d\n"},
  };
  for (const auto& c : cases) {
    Write(c.content);
    helper.initBlockedList();
    EXPECT_TRUE(helper.GetBlockedItems().empty()) << c.what;
    EXPECT_EQ(0, helper.CheckIsBlockNotification(L"p", L"")) << c.what;
    EXPECT_FALSE(FileThere()) << c.what;
  }
}

TEST_F(BlockedListTest, AFileOverTheLimitOrOfARefusedKeyIsNotUsed) {
  std::string big;
  while (big.size() <= size_t(SNotificationLogicHelper::kMaxBlockedFileBytes)) big += "0&&&p&&&a&&&b\n";
  Write(big);
  helper.initBlockedList();
  EXPECT_TRUE(helper.GetBlockedItems().empty());
  EXPECT_TRUE(FileThere());

  // A refused key names no file: not even "BLOCKS.dat".
  std::ofstream(win::WideToUtf8(SUtil::GetUserTempFolder().str()) + "BLOCKS.dat") << "0&&&p&&&a&&&b\n";
  EXPECT_FALSE(helper.SetDeviceKey(L"../x"));
  EXPECT_TRUE(helper.BlockedListPath().IsEmpty());
  helper.initBlockedList();
  EXPECT_TRUE(helper.GetBlockedItems().empty());
}

}  // namespace
