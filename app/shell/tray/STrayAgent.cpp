#include "app/shell/STrayAgent.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/Resources.h"
#include "platform/gdi/Icons.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace {

constexpr const wchar_t* kProductNameKey = L"QIR_MorvaneDuetto";
constexpr const wchar_t* kWow64Folder = L"C:\\WINDOWS\\SYSWOW64";

std::wstring Text(const wchar_t* key) { return AfxGetStrRes(key).GetString(); }

}  // namespace

DWORD STrayAgent::RecordSize(DWORD shellVersion, const wchar_t* systemFolder) {
  constexpr const wchar_t* kWho = L"STrayAgent::Create";
  if (shellVersion <= kShell60 && !(systemFolder && CString(systemFolder).CompareNoCase(kWow64Folder) == 0)) {
    if (shellVersion == kShell60) {
      _Log(1, kWho, __LINE__, L"[%s] This version of Shell32.dll is 6.0(Windows XP)", kWho);
      return DWORD(offsetof(win::NOTIFYICONDATAW, hBalloonIcon));
    }
    if (shellVersion == kShell50) {
      _Log(1, kWho, __LINE__, L"[%s] This version of Shell32.dll is 5.0(Windows 2000)", kWho);
      return DWORD(offsetof(win::NOTIFYICONDATAW, guidItem));
    }
    if (shellVersion < kShell50) {
      _Log(1, kWho, __LINE__, L"[%s] This version of Shell32.dll is lower than 5.0", kWho);
      return win::NOTIFYICONDATAW_V1_SIZE;
    }
    return sizeof(win::NOTIFYICONDATAW);
  }
  _Log(1, kWho, __LINE__, L"[%s] This version of Shell32.dll is heigher than 6.0(Windows Vista and later)", kWho);
  return sizeof(win::NOTIFYICONDATAW);
}

WORD STrayAgent::IconFor(int type) {
  switch (type) {
    case TrayAgentNotify_TimerEnd:
    case TrayAgentNotify_QualityGood:
    case TrayAgentNotify_QualityNormal:
    case TrayAgentNotify_QualityBad:
      return 0;
    case TrayAgentNotify_UsbConnected:
    case TrayAgentNotify_WifiConnected:
      return kIconConnected;
    case TrayAgentNotify_WeakWifiPinger:
    case TrayAgentNotify_WeakLinkIcon:
      return kIconWeakLink;
    case TrayAgentNotify_Temporary:
      return kIconTemporary;
    default:
      return kIconNormal;
  }
}

void STrayAgent::RefreshTrayIcon() {
  constexpr const wchar_t* kWho = L"KeldaonPC::RefreshTrayIcon";
  _Log(1, kWho, __LINE__, L"[%s](+)", kWho);
  if (const DWORD previous = EnvironVar::GetPrevRunHWND()) {
    win::NOTIFYICONDATAW record{};
    record.cbSize = sizeof(record);
    record.hWnd = reinterpret_cast<HWND>(uintptr_t(previous));
    record.uID = kIconId;
    win::Shell_NotifyIconW(win::NIM_DELETE, &record);
  }
  _Log(1, kWho, __LINE__, L"[%s](-)", kWho);
}

STrayAgent::STrayAgent(ITrayAgentDevices* devices) : _devices(devices) {}

STrayAgent::~STrayAgent() {
  _menuManager.ClosePopup();
  if (_added && win::IsWindow(_record.hWnd)) win::Shell_NotifyIconW(win::NIM_DELETE, &_record);
  if (_record.hIcon) win::DestroyIcon(_record.hIcon);
}

std::wstring STrayAgent::ProductName() { return Text(kProductNameKey); }

void STrayAgent::CopyTip() {
  const size_t length = std::min(_tipText.size(), kTipCapacity - 1);
  std::fill(std::begin(_record.szTip), std::end(_record.szTip), L'\0');
  std::copy_n(_tipText.begin(), length, _record.szTip);
}

void STrayAgent::SetIcon(WORD resource) {
  const HICON previous = _record.hIcon;
  _record.hIcon = win::LoadIconW(nullptr, win::MAKEINTRESOURCEW(resource));
  if (previous && previous != _record.hIcon) win::DestroyIcon(previous);
}

win::NOTIFYICONDATAW* STrayAgent::Create(win::NOTIFYICONDATAW* record, const wchar_t* systemFolder,
                                          DWORD shellVersion, win::CWnd* owner) {
  constexpr const wchar_t* kWho = L"STrayAgent::Create";
  _owner = owner;
  _Log(1, kWho, __LINE__, L"[%s] dwTarget %d, System Folder : %s **", kWho, int(kShell60),
       systemFolder ? systemFolder : L"");
  const DWORD size = RecordSize(shellVersion, systemFolder);

  const HICON kept = _record.hIcon;
  std::memset(static_cast<void*>(&_record), 0, sizeof(_record));
  _record.hIcon = kept;
  _record.cbSize = size;
  _record.hWnd = owner ? owner->m_hWnd : nullptr;
  _record.uID = kIconId;
  _record.uFlags = win::NIF_TIP | win::NIF_ICON | win::NIF_MESSAGE;
  SetIcon(kIconNormal);
  _tipText = ProductName();
  CopyTip();
  _record.uCallbackMessage = kCallbackMessage;

  _added = win::Shell_NotifyIconW(win::NIM_ADD, &_record) != FALSE;
  EnvironVar::SetPrevRunHWND(DWORD(reinterpret_cast<uintptr_t>(_record.hWnd)));
  if (record) *record = _record;
  return &_record;
}

void STrayAgent::PopupTrayMenu(int viewMode, BOOL exitPopupShown, BOOL showOpen) {
  constexpr const wchar_t* kWho = L"STrayAgent::PopupTrayMenu";
  _Log(1, kWho, __LINE__, L"[%s](+) _isExitPopup :%d, _viewMode :%d, isConnected = %s", kWho, int(exitPopupShown),
       viewMode, L"FALSE");
  if (exitPopupShown) {
    _Log(1, kWho, __LINE__, L"[%s](-)", kWho);
    return;
  }
  win::POINT cursor{};
  win::GetCursorPos(&cursor);

  // The menu that shows is the one about to go: its popup goes first.
  _menuManager.ClosePopup();
  _trayMenu = std::make_unique<SMenu>(L"TrayMenu");
  const std::wstring open = Text(L"PC_RSH_BUTTON_OPEN_9"), settings = Text(L"WINTOLV_SETTINGS"),
                     exit = Text(L"WP7_FST_EXIT");
  if (showOpen) {
    _trayMenu->entries.emplace_back(kOpenCommand, open.c_str());
    _trayMenu->entries.emplace_back();
  }
  _trayMenu->entries.emplace_back(kSettingsCommand, settings.c_str());
  _trayMenu->entries.emplace_back();
  _trayMenu->entries.emplace_back(kExitCommand, exit.c_str());
  _trayMenu->BuildMenu();

  // The program in front, so that a click elsewhere closes the menu.
  if (const HWND front = m_hWnd ? m_hWnd : (_owner ? _owner->m_hWnd : nullptr)) win::SetForegroundWindow(front);
  _menuOpen = true;
  _menuManager.reopen = 0;
  _menuManager.sourceMenu = _trayMenu.get();
  _menuManager.sourcePosition = 0;
  _menuManager.TrackPopup(SPoint(cursor.x, cursor.y), _owner, 2);
  _menuOpen = false;
  _Log(1, kWho, __LINE__, L"[%s](-)", kWho);
}

void STrayAgent::ModifyTip(int type) {
  constexpr const wchar_t* kWho = L"STrayAgent::ModifyTip";
  _Log(1, kWho, __LINE__, L"[%s]", kWho);
  _tipText.clear();
  const std::wstring name = _devices ? _devices->GetUserFriendlyDisplayName() : std::wstring();
  const wchar_t* connection = nullptr;
  switch (type) {
    case TrayAgentNotify_UsbConnected: connection = L"QIR_TOOLTIP_CONNECTION_USB"; break;
    case TrayAgentNotify_QualityGood: connection = L"QIR_TOOLTIP_CONNECTION_QUALITY_GOOD"; break;
    case TrayAgentNotify_QualityNormal: connection = L"QIR_TOOLTIP_CONNECTION_QUALITY_NORMAL"; break;
    case TrayAgentNotify_QualityBad: connection = L"QIR_TOOLTIP_CONNECTION_QUALITY_BAD"; break;
    default: break;
  }
  _tipText = connection ? name + L" - " + Text(connection) : ProductName();
  _record.uFlags = win::NIF_MESSAGE | win::NIF_TIP | win::NIF_INFO;
  CopyTip();
  win::Shell_NotifyIconW(win::NIM_MODIFY, &_record);
}

void STrayAgent::ModifyTrayIcon(int type) {
  constexpr const wchar_t* kWho = L"STrayAgent::ModifyTrayIcon";
  _Log(1, kWho, __LINE__, L"[%s](+) TrayAgentNotifyType : %d", kWho, type);
  if (type != TrayAgentNotify_Temporary) _currentType = type;
  if (const WORD icon = IconFor(type)) SetIcon(icon);
  _record.uFlags = win::NIF_TIP | win::NIF_ICON | win::NIF_MESSAGE;
  CopyTip();
  win::Shell_NotifyIconW(win::NIM_MODIFY, &_record);
  _Log(1, kWho, __LINE__, L"[%s](-)", kWho);
}

void STrayAgent::NotifyTrayIconMessage(int type) {
  constexpr const wchar_t* kWho = L"STrayAgent::NotifyTrayIconMessage";
  _Log(1, kWho, __LINE__, L"[%s](+) TrayAgentNotifyType : %d", kWho, type);
  if (_owner && _owner->m_hWnd) _owner->KillTimer(kOwnerTimer);
  const auto currentName = [this] { return _devices ? _devices->GetCurrentDeviceName() : std::wstring(); };
  switch (type) {
    case TrayAgentNotify_UsbConnected:
      ModifyTip(TrayAgentNotify_UsbConnected);
      _phoneName = currentName();
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] USB Connect ToolTip will be appeared in Tray");
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] USB Connect ToolTip was appeared in Tray");
      break;
    case TrayAgentNotify_WifiConnected:
      _phoneName = currentName();
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] WIFI Connect ToolTip will be appeared in Tray");
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] WIFI Connect ToolTip was appeared in Tray");
      break;
    case TrayAgentNotify_Disconnected:
      ModifyTip(TrayAgentNotify_Disconnected);
      _phoneName.clear();
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] Disconnect ToolTip will be appeared in Tray");
      _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] Disconnect ToolTip was appeared in Tray");
      break;
    case TrayAgentNotify_DisconnectedState:
      _phoneName.clear();
      _tipText = ProductName();
      break;
    case TrayAgentNotify_OfficeShare:
      _Log(1, kWho, __LINE__, L"[MorvaneKelda OFFICE SHARE] Office share is Active (Phone)");
      break;
    default:
      break;
  }
  // Prepared, not sent: the next icon or tip change carries it.
  _record.uFlags = win::NIF_MESSAGE | win::NIF_TIP | win::NIF_INFO;
  _record.uTimeout = 10000;
  _record.dwInfoFlags = win::NIIF_INFO;
  CopyTip();
}
