// The tray agent on the menus' bench (fake clock, one monitor, the stand-in as the main window
// and owner): the icon it adds and how icon and tip follow the connection, read from the
// window layer's tray; the record's size per shell; the tray menu and its commands; removing
// an earlier run's icon.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/shell/STrayAgent.h"
#include "corvex/EnvironVar.h"
#include "platform/afx/Resources.h"
#include "platform/gdi/Icons.h"
#include "toolkit/popups/SMenuFrame.h"
#include "toolkit/popups/SMenuItem.h"
#include "toolkit/popups/tests/MenusTestSupport.h"

namespace {

using namespace menus_test;

// The device logic as the agent asks it.
struct FakeDevices : ITrayAgentDevices {
  std::wstring GetUserFriendlyDisplayName() override { return friendlyName; }
  std::wstring GetCurrentDeviceName() override { return currentName; }
  std::wstring friendlyName = L"Ada's Phone";
  std::wstring currentName = L"SM-A100";
};

// What an icon shows, to tell the icons apart.
std::vector<uint32_t> Picture(HICON icon) {
  const auto image = gdi::IconPixels(icon);
  return image ? image->pixels.data : std::vector<uint32_t>{};
}
std::vector<uint32_t> ResourcePicture(WORD id) {
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(id));
  std::vector<uint32_t> picture = Picture(icon);
  if (icon) DestroyIcon(icon);
  return picture;
}

class TrayAgentTest : public MenuBench {
 protected:
  void SetUp() override {
    MenuBench::SetUp();
    EnvironVar::CreateSettingRegistryKey();
    test::ResetTray();
  }
  void TearDown() override {
    test::ResetTray();
    MenuBench::TearDown();
  }
  // The one icon the tray shows.
  test::TrayIcon Shown() {
    const auto icons = test::TrayIcons();
    EXPECT_EQ(1u, icons.size());
    return icons.empty() ? test::TrayIcon{} : icons[0];
  }
  void Create(STrayAgent& agent) {
    NOTIFYICONDATAW copy{};
    ASSERT_EQ(&agent.GetRecord(), agent.Create(&copy, L"C:\\Windows\\System32", 0x60001, &main));
    // The caller gets the record.
    const NOTIFYICONDATAW& kept = agent.GetRecord();
    EXPECT_EQ(DWORD(sizeof(NOTIFYICONDATAW)), copy.cbSize);
    EXPECT_EQ(kept.hWnd, copy.hWnd);
    EXPECT_EQ(kept.hIcon, copy.hIcon);
    EXPECT_EQ(kept.uCallbackMessage, copy.uCallbackMessage);
    EXPECT_EQ(UINT(NIF_TIP | NIF_ICON | NIF_MESSAGE), copy.uFlags);
    EXPECT_EQ(std::wstring(kept.szTip), std::wstring(copy.szTip));
  }
  static SMenuItem* Item(SMenuFrame* frame, const std::wstring& text) {
    for (int i = 0; i < frame->itemCount; ++i)
      if (frame->Item(i).text == text) return &frame->Item(i);
    return nullptr;
  }

  FakeDevices devices;
};

TEST_F(TrayAgentTest, TheRecordSizeFollowsTheShellVersion) {
  const DWORD full = sizeof(NOTIFYICONDATAW);
  const struct {
    DWORD version;
    const wchar_t* folder;
    DWORD size;
  } cases[] = {
      {0x60001, L"C:\\Windows\\System32", full},
      {0x60000, L"C:\\Windows\\System32", DWORD(offsetof(NOTIFYICONDATAW, hBalloonIcon))},
      {0x60000, L"c:\\windows\\SysWOW64", full},
      {0x50000, L"C:\\Windows\\System32", DWORD(offsetof(NOTIFYICONDATAW, guidItem))},
      {0x40000, L"C:\\Windows\\System32", NOTIFYICONDATAW_V1_SIZE},
      {0x50001, L"C:\\Windows\\System32", full},
      {0x40000, L"C:\\WINDOWS\\SYSWOW64", full},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.size, STrayAgent::RecordSize(c.version, c.folder)) << std::hex << c.version;
}

TEST_F(TrayAgentTest, CreateAddsTheNormalIconWithTheProductNameForTheOwner) {
  EnvironVar::SetPrevRunHWND(0);
  {
    STrayAgent agent(&devices);
    Create(agent);
    const test::TrayIcon icon = Shown();
    EXPECT_EQ(main.m_hWnd, icon.hwnd);
    EXPECT_EQ(0u, icon.id);
    EXPECT_EQ(0x8001u, icon.callbackMessage);
    EXPECT_EQ(L"Morvane Kelda", icon.tip);
    EXPECT_EQ(ResourcePicture(263), Picture(icon.icon));
    EXPECT_EQ(DWORD(reinterpret_cast<uintptr_t>(main.m_hWnd)), EnvironVar::GetPrevRunHWND());

    // The right button's release reaches the main window as the icon's callback.
    ASSERT_TRUE(test::ClickTray(main.m_hWnd, 0, WM_RBUTTONUP));
    MSG call{};
    ASSERT_TRUE(PeekMessageW(&call, main.m_hWnd, STrayAgent::kCallbackMessage, STrayAgent::kCallbackMessage, PM_REMOVE));
    EXPECT_EQ(WPARAM(0), call.wParam);
    EXPECT_EQ(LPARAM(WM_RBUTTONUP), call.lParam);
  }
  EXPECT_TRUE(test::TrayIcons().empty()) << "an agent that goes takes its icon";
}

TEST_F(TrayAgentTest, TheTipFollowsTheConnection) {
  STrayAgent agent(&devices);
  Create(agent);

  agent.NotifyTrayIconMessage(TrayAgentNotify_UsbConnected);
  EXPECT_EQ(L"Ada's Phone - Connected by USB", Shown().tip);
  EXPECT_EQ(L"SM-A100", agent.GetPhoneName());

  const struct {
    int type;
    std::wstring tip;
  } tips[] = {
      {TrayAgentNotify_QualityGood, L"Ada's Phone - Connection quality: good"},
      {TrayAgentNotify_QualityNormal, L"Ada's Phone - Connection quality: normal"},
      {TrayAgentNotify_QualityBad, L"Ada's Phone - Connection quality: bad"},
      {TrayAgentNotify_WifiConnected, L"Morvane Kelda"},
      {TrayAgentNotify_UsbConnected, L"Ada's Phone - Connected by USB"},
  };
  for (const auto& t : tips) {
    agent.ModifyTip(t.type);
    EXPECT_EQ(t.tip, Shown().tip) << t.type;
    EXPECT_EQ(t.tip, agent.GetTipText()) << t.type;
  }

  agent.NotifyTrayIconMessage(TrayAgentNotify_Disconnected);
  EXPECT_EQ(L"Morvane Kelda", Shown().tip);
  EXPECT_EQ(L"", agent.GetPhoneName());

  // A name too long for the tip is cut, the tip keeping its terminator.
  devices.friendlyName = std::wstring(200, L'x');
  agent.ModifyTip(TrayAgentNotify_UsbConnected);
  EXPECT_EQ(std::wstring(127, L'x'), Shown().tip);
}

TEST_F(TrayAgentTest, ANotificationIsPreparedAndGoesWithTheNextChange) {
  STrayAgent agent(&devices);
  Create(agent);
  agent.ModifyTip(TrayAgentNotify_UsbConnected);
  main.SetTimer(STrayAgent::kOwnerTimer, 1000, nullptr);

  agent.NotifyTrayIconMessage(TrayAgentNotify_DisconnectedState);
  EXPECT_FALSE(main.KillTimer(STrayAgent::kOwnerTimer)) << "the owner's timer was stopped";
  EXPECT_EQ(L"Ada's Phone - Connected by USB", Shown().tip) << "nothing is sent yet";
  EXPECT_EQ(L"Morvane Kelda", agent.GetTipText());
  EXPECT_EQ(10000u, agent.GetRecord().uTimeout);
  EXPECT_EQ(DWORD(NIIF_INFO), agent.GetRecord().dwInfoFlags);
  EXPECT_EQ(UINT(NIF_MESSAGE | NIF_TIP | NIF_INFO), agent.GetRecord().uFlags);

  agent.ModifyTrayIcon(TrayAgentNotify_DisconnectedState);
  EXPECT_EQ(L"Morvane Kelda", Shown().tip);
  EXPECT_EQ(ResourcePicture(263), Picture(Shown().icon));
}

TEST_F(TrayAgentTest, EachTypeShowsItsIconAndTheTemporaryOneIsNotKept) {
  STrayAgent agent(&devices);
  Create(agent);
  const struct {
    int type;
    WORD icon;
    int current;
  } steps[] = {
      {TrayAgentNotify_WifiConnected, 265, 2},
      {TrayAgentNotify_Temporary, 261, 2},
      {TrayAgentNotify_WeakWifiPinger, 264, 14},
      {TrayAgentNotify_QualityGood, 264, 18},  // the quality keeps the icon that shows
      {TrayAgentNotify_UsbConnected, 265, 1},
      {TrayAgentNotify_WeakLinkIcon, 264, 26},
      {TrayAgentNotify_Disconnected, 263, 3},
      {TrayAgentNotify_ClipboardFile, 263, 25},
      {TrayAgentNotify_Temporary, 261, 25},
      {77, 263, 77},
  };
  for (const auto& s : steps) {
    agent.ModifyTrayIcon(s.type);
    EXPECT_EQ(ResourcePicture(s.icon), Picture(Shown().icon)) << s.type;
    EXPECT_EQ(s.current, agent.GetCurrentType()) << s.type;
    EXPECT_EQ(L"Morvane Kelda", Shown().tip) << "the stored tip goes with the icon";
  }
}

TEST_F(TrayAgentTest, TheMenuHasOpenOnlyWhenAskedAndSendsItsCommandsToTheMainWindow) {
  STrayAgent agent(&devices);
  Create(agent);
  const struct {
    BOOL showOpen;
    std::vector<UINT> ids;  // 1000: a separator
  } menus[] = {
      {FALSE, {2003, 1000, 2005}},
      {TRUE, {2028, 1000, 2003, 1000, 2005}},
  };
  for (const auto& m : menus) {
    MoveTo(POINT{1700, 1000});
    agent.PopupTrayMenu(0, FALSE, m.showOpen);
    Pump();
    ASSERT_NE(nullptr, agent.GetTrayMenu());
    std::vector<UINT> ids;
    for (const SMenuEntry& e : agent.GetTrayMenu()->entries) ids.push_back(e.id);
    EXPECT_EQ(m.ids, ids) << m.showOpen;
    EXPECT_FALSE(agent.IsMenuOpen());
    SMenuFrame* popup = agent.GetMenuManager().GetPopup();
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(m.showOpen ? L"Open" : L"Settings", popup->Item(0).text);
    const RECT r = WindowRect(agent.GetMenuManager().GetPopupWindow());
    EXPECT_LE(r.bottom, 1040) << "inside the work area";
  }

  main.received.clear();
  SMenuFrame* popup = agent.GetMenuManager().GetPopup();
  ASSERT_NE(nullptr, popup);
  SMenuItem* exit = Item(popup, L"Exit");
  ASSERT_NE(nullptr, exit);
  ClickAt(Centre(exit));
  const auto commands = main.Of(WM_COMMAND);
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ(WPARAM(STrayAgent::kExitCommand), commands[0].wParam);
}

TEST_F(TrayAgentTest, NoMenuWhileTheExitConfirmationShows) {
  STrayAgent agent(&devices);
  Create(agent);
  agent.PopupTrayMenu(0, TRUE, TRUE);
  Pump();
  EXPECT_EQ(nullptr, agent.GetTrayMenu());
  EXPECT_EQ(nullptr, agent.GetMenuManager().GetPopupWindow());
}

TEST_F(TrayAgentTest, RefreshRemovesTheIconOfTheWindowInPrevRunHWND) {
  NOTIFYICONDATAW left{};
  left.cbSize = sizeof(left);
  left.hWnd = main.m_hWnd;
  left.uFlags = NIF_TIP;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &left));

  EnvironVar::SetPrevRunHWND(0);
  STrayAgent::RefreshTrayIcon();
  EXPECT_EQ(1u, test::TrayIcons().size()) << "no window named, nothing removed";

  EnvironVar::SetPrevRunHWND(DWORD(reinterpret_cast<uintptr_t>(main.m_hWnd)));
  STrayAgent::RefreshTrayIcon();
  EXPECT_TRUE(test::TrayIcons().empty());
}

}  // namespace
