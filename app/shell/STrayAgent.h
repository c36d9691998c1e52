// The program's icon in the notification area: added when the main window is created, its
// icon and tip following the phone's connection, and the skinned tray menu (Open, Settings,
// Exit) whose commands go to the main window. The icon's notifications (kCallbackMessage)
// are addressed to the main window, which handles them and calls the agent. The agent's
// record is the one source of the icon's state: every change edits it and sends it again.
// UI thread, all of it.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/Wnd.h"
#include "platform/win/Tray.h"
#include "toolkit/popups/SMenu.h"
#include "toolkit/popups/SMenuManager.h"

// What the agent is told about, and what it shows for each (the icon resource it takes).
enum TrayAgentNotifyType : int {
  TrayAgentNotify_TimerEnd = 0,          // no event; the icon stays
  TrayAgentNotify_UsbConnected = 1,      // connected icon; tip: phone name - USB text
  TrayAgentNotify_WifiConnected = 2,     // connected icon
  TrayAgentNotify_Disconnected = 3,      // normal icon; tip: product name
  TrayAgentNotify_NewVersion = 4,
  TrayAgentNotify_WeakWifi = 5,
  TrayAgentNotify_DisconnectedState = 9,  // tip: product name, kept for the next change
  TrayAgentNotify_OfficeShare = 13,
  TrayAgentNotify_WeakWifiPinger = 14,   // weak-link icon
  TrayAgentNotify_HotspotOn = 15,
  TrayAgentNotify_HotspotOff = 16,
  TrayAgentNotify_QualityGood = 18,      // the icon stays; tip: phone name - quality text
  TrayAgentNotify_QualityNormal = 19,
  TrayAgentNotify_QualityBad = 20,
  TrayAgentNotify_Temporary = 21,        // temporary icon, never the current type
  TrayAgentNotify_ClipboardText = 22,
  TrayAgentNotify_ClipboardImage = 23,
  TrayAgentNotify_ClipboardHtml = 24,
  TrayAgentNotify_ClipboardFile = 25,
  TrayAgentNotify_WeakLinkIcon = 26,     // weak-link icon
};

// Where the agent learns the phone's names (the device logic's connected-device controller
// and the device main logic's current sub-logic). UI thread.
class ITrayAgentDevices {
 public:
  virtual ~ITrayAgentDevices() = default;
  // The connected phone's user-friendly name; empty without one.
  virtual std::wstring GetUserFriendlyDisplayName() = 0;
  // The name of the phone that the current sub-logic serves; empty without one.
  virtual std::wstring GetCurrentDeviceName() = 0;
};

class STrayAgent : public win::CWnd {
 public:
  // The icon's identity with the owner's handle, and where its mouse goes.
  static constexpr UINT kIconId = 0;
  static constexpr UINT kCallbackMessage = win::WM_APP + 1;
  // The menu's commands, sent to the main window.
  static constexpr UINT kOpenCommand = 2028;
  static constexpr UINT kSettingsCommand = 2003;
  static constexpr UINT kExitCommand = 2005;
  // The owner's timer that a connection change stops.
  static constexpr UINT_PTR kOwnerTimer = 2000;
  // The icons (resources of the program): normal, connected, weak link, temporary.
  static constexpr WORD kIconNormal = 263;
  static constexpr WORD kIconConnected = 265;
  static constexpr WORD kIconWeakLink = 264;
  static constexpr WORD kIconTemporary = 261;
  // Characters of the tip, its terminator included.
  static constexpr size_t kTipCapacity = 128;
  // A shell library version as major * 65536 + minor.
  static constexpr DWORD kShell60 = 0x60000;
  static constexpr DWORD kShell50 = 0x50000;

  // The record size a shell of that version reads (the full record for current shells and
  // for a 32-bit program on a 64-bit system, whose system folder is SysWOW64).
  static DWORD RecordSize(DWORD shellVersion, const wchar_t* systemFolder);
  // The icon a type shows; 0 for the types that keep the icon that shows.
  static WORD IconFor(int type);
  // Start-up: the icon an earlier run left (its window in PrevRunHWND) is deleted.
  static void RefreshTrayIcon();

  // devices may be null: the phone's names are then empty.
  explicit STrayAgent(ITrayAgentDevices* devices = nullptr);
  // The menu goes; an icon still added is deleted, so no tray keeps an icon whose picture is gone.
  ~STrayAgent() override;

  // Adds the icon for owner (the main window) and copies the record into record (may be null);
  // answers the agent's record.
  win::NOTIFYICONDATAW* Create(win::NOTIFYICONDATAW* record, const wchar_t* systemFolder, DWORD shellVersion,
                               win::CWnd* owner);
  // The tray menu at the cursor: Open (and a line) when showOpen is set, Settings, a line,
  // Exit. Nothing while the exit confirmation shows.
  void PopupTrayMenu(int viewMode, BOOL exitPopupShown, BOOL showOpen);
  // The tip from the connection: phone name and the USB or quality text for types 1 and 18
  // to 20, the product name for every other; sent at once.
  void ModifyTip(int type);
  // The icon of the type and the stored tip, sent at once; type 21 is not kept as current.
  void ModifyTrayIcon(int type);
  // Records a connection change and prepares the record's notification; only type 3 sends
  // (its tip); the next ModifyTrayIcon or ModifyTip sends the rest.
  void NotifyTrayIconMessage(int type);

  const win::NOTIFYICONDATAW& GetRecord() const { return _record; }
  const std::wstring& GetTipText() const { return _tipText; }
  const std::wstring& GetPhoneName() const { return _phoneName; }
  int GetCurrentType() const { return _currentType; }
  bool IsMenuOpen() const { return _menuOpen; }
  SMenu* GetTrayMenu() const { return _trayMenu.get(); }
  SMenuManager& GetMenuManager() { return _menuManager; }

 private:
  // The record's tip from _tipText, cut to fit with its terminator.
  void CopyTip();
  // The record shows the icon: the one it showed before is destroyed.
  void SetIcon(WORD resource);
  static std::wstring ProductName();

  ITrayAgentDevices* _devices;  // not owned
  win::CWnd* _owner = nullptr;   // not owned: the main window
  win::NOTIFYICONDATAW _record{};
  bool _added = false;
  std::wstring _phoneName;
  std::wstring _tipText;
  int _currentType = TrayAgentNotify_TimerEnd;
  std::unique_ptr<SMenu> _trayMenu;
  SMenuManager _menuManager;
  bool _menuOpen = false;
};
