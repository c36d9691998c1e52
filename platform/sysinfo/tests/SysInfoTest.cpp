#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/sysinfo/SysInfo.h"

namespace {

namespace fsys = std::filesystem;

class FixtureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = win::fs::Root() + "/machine";
    roots.dmi = base + "/dmi";
    roots.proc = base + "/proc";
    fsys::create_directories(roots.dmi);
    fsys::create_directories(roots.proc + "/self");
    win::sysinfo::test::SetRoots(roots);
  }
  void TearDown() override { win::sysinfo::test::SetRoots({}); }
  void Put(const std::string& relative, const std::string& text) {
    std::ofstream(base + "/" + relative) << text;
  }

  std::string base;
  win::sysinfo::Roots roots;
};

TEST_F(FixtureTest, FirmwareDescription) {
  Put("dmi/sys_vendor", "  MORVANE Electronics Co., Ltd.\n");
  Put("dmi/chassis_type", "10\n");
  std::wstring maker;
  ASSERT_TRUE(win::sysinfo::ReadManufacturer(maker));
  EXPECT_EQ(L"MORVANE Electronics Co., Ltd.", maker);
  std::vector<int> types;
  ASSERT_TRUE(win::sysinfo::ReadChassisTypes(types));
  EXPECT_EQ(std::vector<int>{10}, types);
  EXPECT_TRUE(win::sysinfo::FirmwareDescriptionPresent());

  win::sysinfo::test::SetRoots({base + "/none", roots.proc});
  EXPECT_FALSE(win::sysinfo::FirmwareDescriptionPresent());
  EXPECT_FALSE(win::sysinfo::ReadManufacturer(maker));
  EXPECT_FALSE(win::sysinfo::ReadChassisTypes(types));
}

TEST_F(FixtureTest, MemoryOfTheMachineAndOfThisProcess) {
  Put("proc/meminfo",
      "MemTotal:       16303284 kB\nMemFree:          512000 kB\nMemAvailable:    8151642 kB\n"
      "SwapTotal:       2097148 kB\nSwapFree:        2097148 kB\n");
  Put("proc/self/status", "Name:\tkelda\nVmHWM:\t  204800 kB\nVmRSS:\t  102400 kB\n");
  win::MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  ASSERT_TRUE(win::GlobalMemoryStatusEx(&status));
  EXPECT_EQ(16303284ULL * 1024, status.ullTotalPhys);
  EXPECT_EQ(8151642ULL * 1024, status.ullAvailPhys);
  EXPECT_EQ(50u, status.dwMemoryLoad);
  win::PROCESS_MEMORY_COUNTERS counters{};
  ASSERT_TRUE(win::GetProcessMemoryInfo(win::GetCurrentProcess(), &counters, sizeof(counters)));
  EXPECT_EQ(100u * 1024 * 1024, counters.WorkingSetSize);
  EXPECT_EQ(200u * 1024 * 1024, counters.PeakWorkingSetSize);

  status.dwLength = 12;
  EXPECT_FALSE(win::GlobalMemoryStatusEx(&status));
  Put("proc/meminfo", "nothing useful\n");
  status.dwLength = sizeof(status);
  EXPECT_FALSE(win::GlobalMemoryStatusEx(&status));
  EXPECT_FALSE(win::GetProcessMemoryInfo(nullptr, &counters, sizeof(counters)));
}

TEST_F(FixtureTest, ProcessorTimeBetweenTwoCollections) {
  win::PDH_HQUERY query = nullptr;
  ASSERT_EQ(0, win::PdhOpenQueryW(nullptr, 0, &query));
  win::PDH_HCOUNTER counter = nullptr;
  EXPECT_EQ(win::PDH_CSTATUS_NO_OBJECT,
            win::PdhAddEnglishCounterW(query, L"\\Memory\\Available Bytes", 0, &counter));
  EXPECT_EQ(win::PDH_CSTATUS_NO_COUNTER,
            win::PdhAddEnglishCounterW(query, L"\\Processor(_Total)\\% Idle", 0, &counter));
  ASSERT_EQ(0, win::PdhAddEnglishCounterW(query, L"\\Processor(_Total)\\% Processor Time", 0, &counter));
  //            user nice system idle iowait irq softirq steal
  Put("proc/stat", "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 1 2 3 4\n");
  ASSERT_EQ(0, win::PdhCollectQueryData(query));
  win::PDH_FMT_COUNTERVALUE value{};
  EXPECT_EQ(win::PDH_INVALID_DATA,
            win::PdhGetFormattedCounterValue(counter, win::PDH_FMT_DOUBLE, nullptr, &value));
  // 400 more units, 100 of them idle or waiting: 75 % busy.
  Put("proc/stat", "cpu  400 0 100 750 150 0 0 0 0 0\n");
  ASSERT_EQ(0, win::PdhCollectQueryData(query));
  ASSERT_EQ(0, win::PdhGetFormattedCounterValue(counter, win::PDH_FMT_DOUBLE, nullptr, &value));
  EXPECT_DOUBLE_EQ(75.0, value.doubleValue);
  // Nothing happened: 0, not a division by zero.
  ASSERT_EQ(0, win::PdhCollectQueryData(query));
  ASSERT_EQ(0, win::PdhGetFormattedCounterValue(counter, win::PDH_FMT_DOUBLE, nullptr, &value));
  EXPECT_DOUBLE_EQ(0.0, value.doubleValue);
  // The kernel's iowait may step back between two close collections, and with it the sum:
  // still nothing happened, not a fully busy machine.
  Put("proc/stat", "cpu  400 0 100 750 140 0 0 0 0 0\n");
  ASSERT_EQ(0, win::PdhCollectQueryData(query));
  ASSERT_EQ(0, win::PdhGetFormattedCounterValue(counter, win::PDH_FMT_DOUBLE, nullptr, &value));
  EXPECT_DOUBLE_EQ(0.0, value.doubleValue);
  EXPECT_EQ(0, win::PdhCloseQuery(query));
  EXPECT_EQ(win::PDH_INVALID_HANDLE, win::PdhCollectQueryData(query));
}

TEST(SystemTest, ProcessorsAndThisProcessTimes) {
  win::SYSTEM_INFO info{};
  win::GetSystemInfo(&info);
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  FILETIME c, e, k, u;
  ASSERT_TRUE(win::GetProcessTimes(win::GetCurrentProcess(), &c, &e, &k, &u));
  volatile double x = 0;
  for (int i = 0; i < 20000000; ++i) x = x + i;
  FILETIME k2, u2;
  ASSERT_TRUE(win::GetProcessTimes(win::GetCurrentProcess(), &c, &e, &k2, &u2));
  EXPECT_GT(win::FileTimeToU64(u2) + win::FileTimeToU64(k2), win::FileTimeToU64(u) + win::FileTimeToU64(k));
  EXPECT_FALSE(win::GetProcessTimes(nullptr, &c, &e, &k, &u));
}

}  // namespace
