// Monitors of a headless two-monitor desk: look-ups by point, rectangle and window, the work
// area with its taskbar, the virtual screen, and maximising into a work area.
#include <gtest/gtest.h>

#include <vector>

#include "platform/win/Monitors.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;

namespace {

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(win::test::SetMonitors("0,0,1920,1080;1920,0,1280,1024"));
    _primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONULL);
    _second = MonitorFromPoint(POINT{1920, 0}, MONITOR_DEFAULTTONULL);
  }
  void TearDown() override { win::test::SetMonitors("0,0,1920,1080"); }
  HMONITOR _primary = nullptr, _second = nullptr;
};

TEST_F(MonitorTest, PointsFindTheirMonitorOrTheFallback) {
  ASSERT_NE(nullptr, _primary);
  ASSERT_NE(nullptr, _second);
  ASSERT_NE(_primary, _second);
  struct Case {
    POINT p;
    DWORD flags;
    HMONITOR expected;
  } cases[] = {
      {{-5, 5}, MONITOR_DEFAULTTONULL, nullptr},
      {{-5, 5}, MONITOR_DEFAULTTONEAREST, _primary},
      {{1919, 1079}, MONITOR_DEFAULTTONULL, _primary},
      {{3199, 1023}, MONITOR_DEFAULTTONULL, _second},
      {{2000, 1050}, MONITOR_DEFAULTTONULL, nullptr},
      {{2000, 1050}, MONITOR_DEFAULTTONEAREST, _second},
      {{2000, 1050}, MONITOR_DEFAULTTOPRIMARY, _primary},
      {{-19281, -19360}, MONITOR_DEFAULTTONEAREST, _primary},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, MonitorFromPoint(c.p, c.flags)) << c.p.x << "," << c.p.y;
}

TEST_F(MonitorTest, InfoGivesTheWorkAreaAndTheTaskbar) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(GetMonitorInfoW(_primary, &info));
  EXPECT_EQ(1040, info.rcWork.bottom);
  EXPECT_EQ(1080, info.rcMonitor.bottom);
  EXPECT_EQ(MONITORINFOF_PRIMARY, info.dwFlags);
  EXPECT_STREQ(L"\\\\.\\DISPLAY1", info.szDevice);
  MONITORINFO second{};
  second.cbSize = sizeof(MONITORINFO);
  ASSERT_TRUE(GetMonitorInfoW(_second, &second));
  EXPECT_TRUE(EqualRect(&second.rcMonitor, &second.rcWork));
  EXPECT_EQ(0u, second.dwFlags);
  MONITORINFO bad{};
  bad.cbSize = sizeof(MONITORINFO) + 1;
  EXPECT_FALSE(GetMonitorInfoW(_primary, &bad));
  EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(uintptr_t(9)), &second));

  APPBARDATA bar{};

  bar.cbSize = sizeof(APPBARDATA);
  ASSERT_TRUE(SHAppBarMessage(ABM_GETTASKBARPOS, &bar));
  EXPECT_EQ(ABE_BOTTOM, bar.uEdge);
  const RECT strip{0, 1040, 1920, 1080};
  EXPECT_TRUE(EqualRect(&strip, &bar.rc));

  EXPECT_EQ(3200, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(1080, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_EQ(1920, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(2, GetSystemMetrics(SM_CMONITORS));
  std::vector<HMONITOR> all;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR m, HDC, RECT*, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(m);
        return TRUE;
      },
      LPARAM(&all));
  EXPECT_EQ((std::vector<HMONITOR>{_primary, _second}), all);
}

TEST_F(MonitorTest, RectanglesAndWindowsBelongWhereMostOfThemIs) {
  const RECT across{1800, 0, 2100, 100};  // 120 px on the primary, 180 on the second
  EXPECT_EQ(_second, MonitorFromRect(&across, MONITOR_DEFAULTTONULL));
  const RECT off{-500, -500, -400, -400};
  EXPECT_EQ(nullptr, MonitorFromRect(&off, MONITOR_DEFAULTTONULL));
  EXPECT_EQ(_primary, MonitorFromRect(&off, MONITOR_DEFAULTTONEAREST));

  WNDCLASSEXW cls{};

  cls.cbSize = sizeof(WNDCLASSEXW);
  cls.lpfnWndProc = DefWindowProcW;
  cls.lpszClassName = L"Kelda Monitor Test";
  RegisterClassExW(&cls);
  HWND w = CreateWindowExW(0, cls.lpszClassName, L"", WS_POPUP, 2000, 100, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  EXPECT_EQ(_second, MonitorFromWindow(w, MONITOR_DEFAULTTONULL));
  ShowWindow(w, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(w));
  RECT r;
  GetWindowRect(w, &r);
  const RECT secondWork{1920, 0, 3200, 1024};
  EXPECT_TRUE(EqualRect(&secondWork, &r));
  ShowWindow(w, SW_MINIMIZE);
  EXPECT_EQ(_second, MonitorFromWindow(w, MONITOR_DEFAULTTONULL));  // where it will come back
  ShowWindow(w, SW_RESTORE);
  GetWindowRect(w, &r);
  const RECT restored{2000, 100, 2400, 400};
  EXPECT_TRUE(EqualRect(&restored, &r));
  DestroyWindow(w);
}

TEST_F(MonitorTest, BadLayoutsChangeNothing) {
  for (const char* bad : {"", "0,0,1920", "0,0,0,1080", "a,b,c,d", "0,0,1920,1080x"})
    EXPECT_FALSE(win::test::SetMonitors(bad)) << bad;
  EXPECT_EQ(2, GetSystemMetrics(SM_CMONITORS));
  win::test::SetDpi(144);
  EXPECT_EQ(144u, GetDpiForSystem());
  win::test::SetDpi(96);
}

}  // namespace

namespace {

// The screen saver of a screen nobody watches: the process's own setting, kept between calls.
TEST(ScreenSaverTest, SettingsAreKeptAndOutOfRangeOnesRefused) {
  int timeout = 0;
  BOOL active = FALSE, running = TRUE;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &running, 0));
  EXPECT_EQ(600, timeout);
  EXPECT_TRUE(active);
  EXPECT_FALSE(running);

  EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVETIMEOUT, 90, nullptr, SPIF_SENDCHANGE));
  EXPECT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_SENDCHANGE));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
  EXPECT_EQ(90, timeout) << "switching it off keeps the timeout";
  EXPECT_FALSE(active);

  struct Case {
    const char* what;
    UINT action, param;
    bool withPointer;
  } refused[] = {
      {"a timeout of 0", SPI_SETSCREENSAVETIMEOUT, 0, false},
      {"a timeout X cannot hold", SPI_SETSCREENSAVETIMEOUT, 32768, false},
      {"a read without a place to write", SPI_GETSCREENSAVETIMEOUT, 0, false},
      {"an action this layer does not know", 0x0001, 0, true},
  };
  for (const Case& c : refused) {
    int out = -1;
    SetLastError(0);
    EXPECT_FALSE(SystemParametersInfoW(c.action, c.param, c.withPointer ? &out : nullptr, 0)) << c.what;
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << c.what;
    EXPECT_EQ(-1, out) << c.what;
  }
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETSCREENSAVETIMEOUT, 0, &timeout, 0));
  EXPECT_EQ(90, timeout);
}

}  // namespace
