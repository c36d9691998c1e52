#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"

using namespace corvex_test;

namespace {

class ModeChangeTest : public ::testing::Test {
 protected:
  void SetUp() override { win::test::SetClock(clock); }
  void TearDown() override {
    win::test::SetClock(nullptr);
    SUtil::_isKMSDisconnecting = 0;
  }
  std::shared_ptr<win::test::FakeClock> clock = std::make_shared<win::test::FakeClock>();
};

TEST_F(ModeChangeTest, ASwitchIsAllowedOnceMoreThanFiveSecondsHavePassed) {
  constexpr uint64_t kWrap = 1ull << 32;
  const struct {
    const char* what;
    uint64_t changedAt;  // tick of the last change; UINT64_MAX: none since start
    uint64_t now;
    int kmsDisconnecting;
    int valid;
  } cases[] = {
      {"5000 ms after", 100000, 105000, 0, 0},
      {"5001 ms after", 100000, 105001, 0, 1},
      {"at once", 100000, 100000, 0, 0},
      {"across the wrap, too soon", kWrap - 1000, kWrap + 3000, 0, 0},
      {"across the wrap, long enough", kWrap - 1000, kWrap + 4001, 0, 1},
      {"while the link disconnects", 100000, 10000000, 1, 0},
      {"no change yet, just after start", UINT64_MAX, 4000, 0, 0},
      {"no change yet, after start", UINT64_MAX, 5001, 0, 1},
  };
  for (const auto& c : cases) {
    SUtil::_lastChangeModeTime = 0;
    if (c.changedAt != UINT64_MAX) {
      clock->SetTick(c.changedAt);
      SUtil::SetLastChangeModeTime();
      EXPECT_EQ(DWORD(c.changedAt), SUtil::_lastChangeModeTime) << c.what;
    }
    clock->SetTick(c.now);
    SUtil::_isKMSDisconnecting = c.kmsDisconnecting;
    EXPECT_EQ(c.valid, SUtil::IsValidChangeMode()) << c.what;
  }
}

TEST_F(ModeChangeTest, BothStepsLogTheTicks) {
  DebugCapture capture;
  clock->SetTick(7000);
  SUtil::SetLastChangeModeTime();
  EXPECT_TRUE(capture.Saw(L"[MorvaneKelda Util] SetLastChangeModeTime 7000"));
  clock->SetTick(9000);
  SUtil::IsValidChangeMode();
  EXPECT_TRUE(capture.Saw(L"[MorvaneKelda Util] IsValidChangeMode - current : 9000, last : 7000"));
}

TEST(ApkVersionTest, NewerOrEqualIsSupported) {
  const struct {
    ApkVersion have, need;
    int supported;
  } cases[] = {
      {{3, 1, 0, 5}, {3, 0, 99, 999}, 1},
      {{3, 0, 99, 999}, {3, 1, 0, 0}, 0},
      {{3, 1, 0, 0}, {3, 1, 0, 0}, 1},
      {{4, 0, 0, 0}, {3, 999, 999, 999}, 1},
      {{2147, 0, 0, 0}, {2146, 999, 999, 999}, 1},
      {{0, 0, 0, 0}, {0, 0, 0, 1}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.supported, SUtil::IsSupportedApkVersion(c.have, c.need))
        << c.have.major << "." << c.have.minor << "." << c.have.third << "." << c.have.fourth;
}

TEST(PacketLengthTest, BigEndianValueOfTheFirstBytes) {
  const unsigned char bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05};
  const struct {
    int n;
    int length;
  } cases[] = {{2, 258}, {1, 1}, {3, 0x010203}, {4, 0x01020304}, {5, 0x01020304}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.length, SUtil::GetPacketLength(bytes, c.n)) << c.n;
  EXPECT_EQ(0, SUtil::GetPacketLength(nullptr, 2));
}

class StatusFileTest : public ::testing::Test {
 protected:
  std::string Folder(const std::string& publisher) {
    return win::fs::FolderPath(win::fs::Folder::LocalAppData) + "/Publishers/" + publisher +
           "/CoreApps/Morvane Kelda";
  }
  const std::string builtIn = "3c1yjt4zspk6m";
};

TEST_F(StatusFileTest, StatusIsWrittenAsATextFileAndRemoved) {
  EXPECT_EQ(W(Folder(builtIn)), SUtil::GetPublisherFilePath());
  const std::string file = Folder(builtIn) + "/Connection.dat";

  SUtil::StoreStatusInAppDataLocalPublisher(CString(L"{\"state\":\"connected\",\"name\":\"Grüße\"}\nsecond"));
  EXPECT_EQ("{\"state\":\"connected\",\"name\":\"Grüße\"}\r\nsecond", Slurp(file));
  SUtil::StoreStatusInAppDataLocalPublisher(CString(L"short"));
  EXPECT_EQ("short", Slurp(file));

  SUtil::RemoveStatusFileInPublisherFolder();
  EXPECT_FALSE(Exists(file));
  SUtil::RemoveStatusFileInPublisherFolder();
  EXPECT_FALSE(Exists(file));
}

TEST_F(StatusFileTest, ThePublisherComesFromTheSettingWhenItIsOne) {
  const struct {
    const wchar_t* stored;
    std::string used;
  } cases[] = {
      {L"ab12cd34ef56g", "ab12cd34ef56g"},
      {L"../../../evil", builtIn},
      {L"AB12CD34EF56G", builtIn},
      {L"ab12cd34ef56", builtIn},
      {L"", builtIn},
  };
  for (const auto& c : cases) {
    PutText(win::HKEY_CURRENT_USER, corvex::settings::kSettingsKey, L"PublisherId", c.stored);
    EXPECT_EQ(W(Folder(c.used)), SUtil::GetPublisherFilePath()) << win::WideToUtf8(c.stored);
  }
  SUtil::StoreStatusInAppDataLocalPublisher(CString(L"x"));
  EXPECT_TRUE(Exists(Folder(builtIn) + "/Connection.dat"));
}

}  // namespace
