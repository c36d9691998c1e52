// The end-of-support notice over a main window of the test's own (the popups' bench owner
// frame at 100, 100, 800 x 600): shown on Windows 7 until confirmed, confirmed three ways,
// hidden and never destroyed, and left alone elsewhere.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/SEoSPopup.h"
#include "corvex/EnvironVar.h"
#include "corvex/RegistryManager.h"
#include "lindra/Lindra.h"
#include "platform/text/DebugOutput.h"
#include "toolkit/popups/tests/PopupsTestSupport.h"

namespace {

using namespace popups_test;

class EoSPopupTest : public PopupsBench {
 protected:
  void SetUp() override {
    PopupsBench::SetUp();
    win::test::SetDebugOutputSink([this](const std::wstring& line) { lines.push_back(line); });
    // The settings key, as the program's start-up makes it.
    RegistryManager::CreateKey(L"Software\\Morvane\\Morvane Kelda");
    EnvironVar::SetIsEoSNoticeShown(0);
  }
  void TearDown() override {
    win::test::SetDebugOutputSink(nullptr);
    PopupsBench::TearDown();
  }
  bool Saw(const std::wstring& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::wstring::npos) return true;
    return false;
  }
  std::vector<std::wstring> lines;
};

TEST_F(EoSPopupTest, OnWindows7ItShowsTopMostCentredOnTheMainWindow) {
  SEoSPopup popup(&owner);
  popup.ShowIfDue(&owner, 1);
  ASSERT_NE(nullptr, popup.m_hWnd);
  EXPECT_TRUE(IsWindowVisible(popup.m_hWnd));
  RECT r{};
  GetWindowRect(popup.m_hWnd, &r);
  EXPECT_EQ(250, r.left);
  EXPECT_EQ(250, r.top);
  EXPECT_EQ(500, r.right - r.left);
  EXPECT_EQ(300, r.bottom - r.top);
  const DWORD ex = DWORD(GetWindowLongW(popup.m_hWnd, GWL_EXSTYLE));
  EXPECT_TRUE(ex & WS_EX_TOPMOST);
  EXPECT_TRUE(ex & WS_EX_APPWINDOW) << "a button on the taskbar";
  EXPECT_FALSE(ex & WS_EX_TOOLWINDOW);
  EXPECT_EQ(std::wstring(AfxGetStrRes(L"MISTRAL_KELDA_HEADER_END_OF_MORVANE_KELDA_FOR_WINDOWS_7").GetString()),
            WindowText(popup.m_hWnd));
  EXPECT_FALSE(popup.titleBar.minButton.IsVisible());
  EXPECT_TRUE(popup.panel.okButton.IsVisible());
  EXPECT_FALSE(popup.panel.messageText.empty());
  EXPECT_TRUE(Saw(L"[MorvaneKelda EoS] Showing EoS Popup..."));
  EXPECT_EQ(0u, EnvironVar::GetIsEoSNoticeShown()) << "shown is not confirmed";
}

TEST_F(EoSPopupTest, EachConfirmationIsStoredAndHidesTheWindowForGood) {
  const struct Case {
    const char* what;
    std::function<void(SEoSPopup&)> confirm;
    const wchar_t* line;
  } cases[] = {
      {"OK", [](SEoSPopup& p) { Click(&p.panel.okButton); }, L"EoS Popup is confirmed by OK button"},
      {"the title bar's close button", [](SEoSPopup& p) { Click(&p.titleBar.closeButton); },
       L"EoS Popup is confirmed by Close button"},
      {"closed from the taskbar", [](SEoSPopup& p) { p.SendMessage(WM_CLOSE); },
       L"EoS Popup is confirmed by taskbar Close button"},
  };
  for (const Case& c : cases) {
    EnvironVar::SetIsEoSNoticeShown(0);
    lines.clear();
    SEoSPopup popup(&owner);
    popup.ShowIfDue(&owner, 1);
    ASSERT_NE(nullptr, popup.m_hWnd) << c.what;
    c.confirm(popup);
    EXPECT_EQ(1u, EnvironVar::GetIsEoSNoticeShown()) << c.what;
    EXPECT_TRUE(Saw(c.line)) << c.what;
    ASSERT_TRUE(IsWindow(popup.m_hWnd)) << c.what << ": hidden, not destroyed";
    EXPECT_FALSE(IsWindowVisible(popup.m_hWnd)) << c.what;
    // The next switch to the window view leaves it hidden.
    popup.ShowIfDue(&owner, 1);
    EXPECT_FALSE(IsWindowVisible(popup.m_hWnd)) << c.what;
    EXPECT_TRUE(Saw(L"[MorvaneKelda EoS] EoS Popup is already shown..")) << c.what;
  }
}

TEST_F(EoSPopupTest, ElsewhereNeverShownAndDisablingBeforeTheWindowDoesNothing) {
  const CString key = L"Software\\Morvane\\Morvane Kelda";
  RegistryManager::DeleteValue(key, L"IsEoSNoticeShown");
  SEoSPopup popup(&owner);
  popup.SetDisable(1);
  popup.ShowIfDue(&owner, 0);
  EXPECT_EQ(nullptr, popup.m_hWnd);
  CStringArray names;
  RegistryManager::GetValues(key, &names);
  for (int i = 0; i < names.GetSize(); ++i)
    EXPECT_NE(CString(L"IsEoSNoticeShown"), names[i]) << "not even read (a read writes the default back)";
  EXPECT_FALSE(Saw(L"EoS"));

  popup.ShowIfDue(&owner, 1);
  ASSERT_NE(nullptr, popup.m_hWnd);
  popup.SetDisable(1);
  EXPECT_FALSE(IsWindowEnabled(popup.m_hWnd));
  popup.SetDisable(0);
  EXPECT_TRUE(IsWindowEnabled(popup.m_hWnd));
}

}  // namespace
