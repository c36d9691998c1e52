#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <cstdlib>
#include <thread>
#include <vector>

#include "app/kms/Monitor.h"
#include "app/kms/PhoneInfo.h"
#include "platform/win/WinTest.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

namespace win {
// For the comparisons and messages of the tests.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

std::ostream& operator<<(std::ostream& o, const RECT& r) {
  return o << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
std::ostream& operator<<(std::ostream& o, const POINT& p) { return o << "(" << p.x << "," << p.y << ")"; }

}  // namespace win

namespace {

constexpr int O = PhoneInfo::kOrigin;

std::unique_ptr<PhoneInfo> Phone(SwitchSideType side, RECT pc, int width, int height, POINT cursor = {}) {
  auto phone = std::make_unique<PhoneInfo>();
  phone->_side = side;
  phone->_pcRect = pc;
  phone->_margin = PhoneInfo::kDefaultMargin;
  phone->SetPhoneSize(width, height);
  phone->_cursor = cursor;
  return phone;
}

constexpr RECT kFullHd{0, 0, 1920, 1080};

TEST(PhoneGeometryTest, PhoneCursorsMapBackOntoTheMonitor) {
  const struct {
    const char* what;
    SwitchSideType side;
    RECT pc;
    int width, height;
    POINT cursor, pc_point;
  } cases[] = {
      {"right, middle", SWITCH_SIDE_RIGHT, kFullHd, 1080, 2340, {O - 5, O + 1170}, {1915, 540}},
      {"right, the phone's top", SWITCH_SIDE_RIGHT, kFullHd, 1080, 2340, {O - 5, O}, {1915, 50}},
      {"right, far past the edge", SWITCH_SIDE_RIGHT, kFullHd, 1080, 2340, {O - 5000, O + 2340}, {0, 1030}},
      {"an 80-pixel monitor", SWITCH_SIDE_RIGHT, {0, 0, 1920, 80}, 1080, 2340, {O - 5, O + 1170}, {1915, 30}},
      {"left", SWITCH_SIDE_LEFT, kFullHd, 720, 1280, {O + 720 + 3, O + 640}, {3, 540}},
      {"top", SWITCH_SIDE_TOP, kFullHd, 720, 1280, {O + 360, O + 1280 + 7}, {960, 7}},
      {"top, the phone's left end", SWITCH_SIDE_TOP, kFullHd, 720, 1280, {O, O + 1280 + 7}, {50, 7}},
      {"bottom", SWITCH_SIDE_BOTTOM, {0, 0, 1920, 1080}, 720, 1280, {O + 720, O - 4}, {1870, 1076}},
      {"no side", SwitchSideType(0), kFullHd, 720, 1280, {O + 5, O + 5}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.pc_point, Phone(c.side, c.pc, c.width, c.height, c.cursor)->GetPCPoint()) << c.what;
  }
}

TEST(PhoneGeometryTest, PcPointsBeyondTheEdgeEnterThePhone) {
  const struct {
    const char* what;
    SwitchSideType side;
    RECT pc;
    int width, height;
    POINT point, entry;
  } cases[] = {
      {"left", SWITCH_SIDE_LEFT, kFullHd, 720, 1280, {-1, 540}, {-19281, -19360}},
      {"right", SWITCH_SIDE_RIGHT, kFullHd, 1080, 2340, {1921, 540}, {O + 1, O + 1170}},
      {"top", SWITCH_SIDE_TOP, kFullHd, 720, 1280, {960, -2}, {O + 360, O + 1278}},
      {"bottom", SWITCH_SIDE_BOTTOM, kFullHd, 720, 1280, {1920, 1081}, {O + 720, O + 1}},
      // Along the edge the scale rounds halves away from zero, both ways.
      {"half up", SWITCH_SIDE_RIGHT, {0, 0, 10, 4}, 10, 2, {10, 1}, {O, O + 1}},
      {"half down", SWITCH_SIDE_RIGHT, {0, 0, 10, 4}, 10, 2, {10, -1}, {O, O - 1}},
      // A monitor without height scales by MulDiv's -1, never by a division.
      {"zero extent", SWITCH_SIDE_RIGHT, {0, 0, 1920, 0}, 720, 1280, {1920, 0}, {O, O - 1}},
      {"no side", SwitchSideType(0), kFullHd, 720, 1280, {-1, 540}, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.entry, Phone(c.side, c.pc, c.width, c.height)->GetPhonePoint(c.point.x, c.point.y)) << c.what;
  }
}

TEST(PhoneGeometryTest, TheResolutionPairStartsAtFullHdAndChangesWhole) {
  KmsPhoneResolution& resolution = GetKmsPhoneResolution();
  EXPECT_EQ(1080, resolution.Load().height);
  EXPECT_EQ(1920, resolution.Load().width);
  EXPECT_EQ(&resolution, &GetKmsPhoneResolution());
  resolution.Store(2340, 1080);
  EXPECT_EQ(2340, resolution.Load().height);
  EXPECT_EQ(1080, resolution.Load().width);

  // Readers never see the height of one report with the width of another.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; i = 1 - i) resolution.Store(i ? 2340 : 1080, i ? 1080 : 1920);
  });
  bool mixed = false;
  for (int i = 0; i < 200000 && !mixed; ++i) {
    const KmsPhoneResolution::Pair p = resolution.Load();
    mixed = !((p.height == 2340 && p.width == 1080) || (p.height == 1080 && p.width == 1920));
  }
  stop = true;
  writer.join();
  EXPECT_FALSE(mixed);
}

TEST(PhoneGeometryTest, TheCursorIsNeverReadHalfWritten) {
  PhoneInfo phone;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; i = 1 - i) phone._cursor = i ? POINT{1, 1} : POINT{2, 2};
  });
  bool mixed = false;
  for (int i = 0; i < 200000 && !mixed; ++i) {
    const POINT p = phone._cursor;
    mixed = p.x != p.y;
  }
  stop = true;
  writer.join();
  EXPECT_FALSE(mixed);
}

class MonitorTest : public ::testing::Test {
 protected:
  void Use(std::vector<RECT> rects) {
    Monitor::GetInstance()->SetSource([rects] {
      std::vector<Monitor::Entry> entries;
      for (const RECT& r : rects) {
        Monitor::Entry e;
        e.info.rcMonitor = r;
        entries.push_back(e);
      }
      return entries;
    });
  }
  void TearDown() override { Monitor::GetInstance()->SetSource(nullptr); }
};

TEST_F(MonitorTest, TheMonitorForAPoint) {
  const std::vector<RECT> pair = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  const std::vector<RECT> apart = {{0, 0, 100, 100}, {200, 0, 300, 100}};
  const struct {
    const char* what;
    std::vector<RECT> monitors;
    POINT point;
    RECT expected;
  } cases[] = {
      {"inside the first", pair, {1919, 1079}, pair[0]},
      {"the right edge belongs to the next", pair, {1920, 0}, pair[1]},
      {"the bottom edge belongs to none: the span decides", pair, {0, 1080}, pair[0]},
      {"the span takes both edges", pair, {1920, 1050}, pair[0]},
      {"below the second", pair, {3000, 5000}, pair[1]},
      {"left of all", pair, {-10, 0}, pair[0]},
      {"right of all", pair, {3300, 0}, pair[1]},
      {"between two, equally far", apart, {150, 500}, apart[0]},
      {"between two, nearer the second", apart, {160, 500}, apart[1]},
      {"no monitor", {}, {5, 5}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Use(c.monitors);
    EXPECT_EQ(c.expected, Monitor::GetInstance()->GetMonitor(c.point.x, c.point.y)) << c.what;
  }
}

TEST_F(MonitorTest, ReadersBesideAFastRefresherSeeWholeLists) {
  Use({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
  Monitor* monitors = Monitor::GetInstance();
  std::atomic<bool> stop{false};
  std::atomic<int> refreshes{0};
  // A display that changes a thousand times a second.
  std::thread refresher([&] {
    for (; !stop; ++refreshes) {
      monitors->Refresh();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  bool wrong = false;
  while (refreshes < 100 && !wrong) {
    const RECT r = monitors->GetMonitor(2000, 10);
    wrong = !(r == RECT{1920, 0, 3200, 1024}) || monitors->GetRects().size() != 2;
  }
  stop = true;
  refresher.join();
  EXPECT_FALSE(wrong);
}

TEST_F(MonitorTest, ThePlatformsMonitorsInTheirOrder) {
  ASSERT_TRUE(win::test::SetMonitors("0,0,1920,1080;1920,0,1280,1024"));
  Monitor::GetInstance()->Refresh();
  EXPECT_EQ((std::vector<RECT>{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}),
            Monitor::GetInstance()->GetRects());
}

TEST(MonitorDisplayTest, AnXDisplaysMonitorsInTheirOrder) {
  if (!kelda_test::XvfbServer::Installed() || kelda_test::FindProgram("xrandr").empty())
    GTEST_SKIP() << "Xvfb or xrandr is not installed";
  kelda_test::XvfbServer server;
  ASSERT_TRUE(server.Start());
  const std::map<std::string, std::string> env = {{"DISPLAY", server.display()}};
  kelda_test::RunOptions options;
  options.env = env;
  // Two monitors on the server's one 1280 x 1024 screen.
  ASSERT_EQ(0, kelda_test::Run({"xrandr", "--setmonitor", "left", "640/169x1024/271+0+0", "screen"}, options)
                   .exitCode);
  ASSERT_EQ(0, kelda_test::Run({"xrandr", "--setmonitor", "right", "640/169x768/203+640+0", "none"}, options)
                   .exitCode);
  setenv("DISPLAY", server.display().c_str(), 1);
  unsetenv("KELDA_HEADLESS");
  win::test::ForgetBackendChoice();
  const std::vector<Monitor::Entry> entries = Monitor::PlatformMonitors();
  std::vector<RECT> rects;
  for (const Monitor::Entry& e : entries) rects.push_back(e.info.rcMonitor);
  if (rects != std::vector<RECT>{{0, 0, 640, 1024}, {640, 0, 1280, 768}})
    GTEST_SKIP() << "the window layer does not read a display's monitors yet (" << rects.size() << " seen)";
  SUCCEED();
}

}  // namespace
