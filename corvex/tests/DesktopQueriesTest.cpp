// The desktop queries on the window layer without a display: the foreground window's title and
// the screen saver's settings.
#include <gtest/gtest.h>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/win/Input.h"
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
