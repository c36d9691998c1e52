// The notification-area icons on the desktop: the freedesktop system-tray protocol on the UI
// thread's connection U. Each icon of Shell_NotifyIconW gets a small window that the tray
// manager (the owner of _NET_SYSTEM_TRAY_S<screen>) embeds; the mouse on it posts the icon's
// callback message to its window (wParam the id, lParam the mouse message). A manager that
// appears or restarts drops every embedding and sends the registered "TaskbarCreated" to
// our top-level windows, which add their icons again. Without a manager nothing shows, and
// the records stay.
#pragma once

#include "platform/win/WinDef.h"

namespace win::backend::x11 {

// Adds or updates the icon (its callback message and picture) and docks it when a manager is
// there. Any thread.
void TrayPut(HWND hwnd, UINT id, UINT callbackMessage, HICON icon);
// Takes the icon out of the tray. Any thread.
void TrayDrop(HWND hwnd, UINT id);

}  // namespace win::backend::x11
