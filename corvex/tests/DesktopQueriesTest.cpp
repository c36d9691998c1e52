// The desktop queries on the window layer without a display: the foreground window's title,
// the taskbar's window and position, and the screen saver's settings.
#include <gtest/gtest.h>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "corvex/TaskBarInfo.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace corvex_test;

namespace {

// A top-level window of this process with a class and a title.
HWND MakeWindow(const wchar_t* className, const wchar_t* title, const win::RECT& r) {
  win::WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  cls.lpfnWndProc = win::DefWindowProcW;
  cls.lpszClassName = className;
  win::RegisterClassExW(&cls);
  return win::CreateWindowExW(0, className, title, win::WS_POPUP | win::WS_VISIBLE, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

TEST(DesktopQueriesTest, TheForegroundWindowsTitle) {
  EXPECT_EQ(CString(), SUtil::GetCurrentForegroundWindow()) << "no window has the foreground";
  const HWND titled = MakeWindow(L"QueriesTitled", L"Vesk \u00f8 Frame", win::RECT{0, 0, 200, 100});
  const HWND untitled = MakeWindow(L"QueriesUntitled", L"", win::RECT{0, 0, 200, 100});
  ASSERT_TRUE(titled && untitled);
  ASSERT_TRUE(win::SetForegroundWindow(titled));
  EXPECT_EQ(CString(L"Vesk \u00f8 Frame"), SUtil::GetCurrentForegroundWindow());
  ASSERT_TRUE(win::SetForegroundWindow(untitled));
  EXPECT_EQ(CString(), SUtil::GetCurrentForegroundWindow());
  win::DestroyWindow(titled);
  win::DestroyWindow(untitled);
}

TEST(DesktopQueriesTest, TheTaskbarsWindowAndPosition) {
  struct Case {
    const char* what;
    const char* monitors;
    int taskbar;
    win::UINT edge;
    win::RECT rc;
    bool known;
  } cases[] = {
      {"a taskbar at the bottom", "0,0,1920,1080", 40, win::ABE_BOTTOM, win::RECT{0, 1040, 1920, 1080}, true},
      {"none: the work area is the whole screen", "0,0,1280,1024", 0, 0, win::RECT{0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(win::test::SetMonitors(c.monitors, c.taskbar)) << c.what;
    const TaskBarInfo info = SUtil::GetSystemTaskBarInfo();
    EXPECT_EQ(0, info.windowRect.left | info.windowRect.top | info.windowRect.right | info.windowRect.bottom)
        << c.what << ": no taskbar window";
    EXPECT_EQ(sizeof(win::APPBARDATA), size_t(info.appBar.cbSize)) << c.what;
    EXPECT_EQ(c.edge, info.appBar.uEdge) << c.what;
    EXPECT_EQ(c.rc.top, info.appBar.rc.top) << c.what;
    EXPECT_EQ(c.rc.bottom, info.appBar.rc.bottom) << c.what;
    EXPECT_EQ(c.rc.right, info.appBar.rc.right) << c.what;
  }
  // A window of the taskbar's class: its rectangle comes first.
  ASSERT_TRUE(win::test::SetMonitors("0,0,1920,1080", 40));
  const HWND tray = MakeWindow(L"Shell_TrayWnd", L"", win::RECT{0, 1040, 1920, 1080});
  ASSERT_NE(nullptr, tray);
  const TaskBarInfo info = SUtil::GetSystemTaskBarInfo();
  EXPECT_EQ(1040, info.windowRect.top);
  EXPECT_EQ(1920, info.windowRect.right);
  win::DestroyWindow(tray);
}

TEST(DesktopQueriesTest, ScreenSaverSettingsGoToTheDesktopAndBack) {
  DebugCapture debug;
  EXPECT_EQ(600, SUtil::GetScreenSaverTimeout());
  EXPECT_TRUE(debug.Saw(L"[SUtil::GetScreenSaverTimeout] Screen Saver Timeout : 600 "));
  EXPECT_EQ(1, SUtil::GetScreenSaverActive());
  EXPECT_EQ(0, SUtil::GetScreenSaverRunning());
  SUtil::SetScreenSaverTimeout(45);
  SUtil::SetScreenSaverActive(0);
  EXPECT_EQ(45, SUtil::GetScreenSaverTimeout());
  EXPECT_EQ(0, SUtil::GetScreenSaverActive());
  SUtil::SetScreenSaverTimeout(0);
  SUtil::SetScreenSaverTimeout(-5);
  EXPECT_EQ(45, SUtil::GetScreenSaverTimeout()) << "refused timeouts change nothing";
  SUtil::SetScreenSaverActive(7);
  EXPECT_EQ(1, SUtil::GetScreenSaverActive());
}

}  // namespace
