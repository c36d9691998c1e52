// The notification-area icons on the desktop: the freedesktop system-tray protocol on the UI
// thread's connection U. Each icon of Shell_NotifyIconW gets a small window that the tray
// manager (the owner of _NET_SYSTEM_TRAY_S<screen>) embeds; the mouse on it posts the icon's
// callback message to its window (wParam the id, lParam the mouse message). A manager that
// appears or restarts drops every embedding and sends the registered "TaskbarCreated" to
// our top-level windows, which add their icons again. Without a manager nothing shows, and
// the records stay. The pointer resting on an icon for half a second shows its tip in a
// window of its own beside the pointer, until the pointer leaves or presses a button there.
#pragma once

#include <string>

#include "platform/win/WinDef.h"

namespace win::backend::x11 {

// Adds or updates the icon (its callback message, picture and tip) and docks it when a manager
// is there; a tip that changes takes the shown one away. Any thread.
void TrayPut(HWND hwnd, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip);
// Takes the icon (and its shown tip) out of the tray. Any thread.
void TrayDrop(HWND hwnd, UINT id);

}  // namespace win::backend::x11
