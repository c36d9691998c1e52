// The notification-area icon without a tray manager, and the version the tray code asks for.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "platform/win/Modules.h"
#include "platform/win/Queue.h"
#include "platform/win/Tray.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace win {
namespace {

constexpr UINT kTrayCallback = WM_APP + 1;

class TrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetTray();
    _hwnd = _log.Create(L"tray owner");
  }
  void TearDown() override {
    DestroyWindow(_hwnd);
    test::ResetTray();
  }
  NOTIFYICONDATAW Record(UINT flags, const wchar_t* tip) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = _hwnd;
    data.uID = 1;
    data.uFlags = flags;
    data.uCallbackMessage = kTrayCallback;
    data.hIcon = reinterpret_cast<HICON>(uintptr_t(263));
    wcsncpy(data.szTip, tip, 127);
    return data;
  }
  test::MessageLog _log;
  HWND _hwnd = nullptr;
};

TEST_F(TrayTest, AddModifyDeleteAndTheRightClickCallback) {
  NOTIFYICONDATAW data = Record(NIF_MESSAGE | NIF_ICON | NIF_TIP, L"Kelda");
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
  ASSERT_EQ(test::TrayIcons().size(), 1u);
  EXPECT_EQ(test::TrayIcons()[0].tip, L"Kelda");

  data = Record(NIF_TIP | NIF_INFO, L"Kelda: connected");
  wcscpy(data.szInfo, L"Phone found");
  data.dwInfoFlags = NIIF_INFO;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
  const test::TrayIcon icon = test::TrayIcons().at(0);
  EXPECT_EQ(icon.tip, L"Kelda: connected");
  EXPECT_EQ(icon.info, L"Phone found");
  EXPECT_EQ(icon.icon, reinterpret_cast<HICON>(uintptr_t(263)));  // kept: NIF_ICON not given
  EXPECT_EQ(icon.callbackMessage, kTrayCallback);

  _log.Only({kTrayCallback});
  ASSERT_TRUE(test::ClickTray(_hwnd, 1, WM_RBUTTONUP));
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const auto calls = _log.Of(kTrayCallback);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].wParam, 1u);
  EXPECT_EQ(calls[0].lParam, LPARAM(WM_RBUTTONUP));

  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_TRUE(test::TrayIcons().empty());
  EXPECT_FALSE(Shell_NotifyIconW(NIM_DELETE, &data));
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &data));
  EXPECT_FALSE(test::ClickTray(_hwnd, 1, WM_RBUTTONUP));
}

TEST_F(TrayTest, OnlyTheTwoKnownRecordSizesAreRead) {
  const std::wstring longTip(100, L'x');
  struct Case {
    DWORD size;
    bool ok;
    size_t tipLength;
  };
  const Case cases[] = {
      {sizeof(NOTIFYICONDATAW), true, 100},
      {NOTIFYICONDATAW_V1_SIZE, true, 64},  // the tip field ends after 64 characters
      {100, false, 0},
      {0, false, 0},
      {sizeof(NOTIFYICONDATAW) + 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    test::ResetTray();
    NOTIFYICONDATAW data = Record(NIF_TIP, longTip.c_str());
    data.cbSize = c.size;
    SetLastError(0);
    EXPECT_EQ(Shell_NotifyIconW(NIM_ADD, &data), c.ok ? TRUE : FALSE);
    if (c.ok) {
      ASSERT_EQ(test::TrayIcons().size(), 1u);
      EXPECT_EQ(test::TrayIcons()[0].tip.size(), c.tipLength);
    } else {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
      EXPECT_TRUE(test::TrayIcons().empty());
    }
  }
}

TEST(ModulesTest, TheShellModuleAnswersItsVersion) {
  for (const wchar_t* name :
       {L"shell32.dll", L"C:\\Windows\\System32\\SHELL32.DLL", L"/usr/lib/Shell32.dll"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
    HMODULE module = LoadLibraryW(name);
    ASSERT_NE(module, nullptr);
    auto get = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"));
    ASSERT_NE(get, nullptr);
    DLLVERSIONINFO info{};
    info.cbSize = sizeof(info);
    EXPECT_EQ(get(&info), 0);
    EXPECT_EQ(info.dwMajorVersion, 6u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(GetProcAddress(module, "Shell_NotifyIconW"), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
  }
  EXPECT_EQ(LoadLibraryW(L"user32.dll"), nullptr);
  EXPECT_EQ(LoadLibraryW(L"notshell32.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

}  // namespace
}  // namespace win
