// Windows of the other processes of this user: finding them by title, posting and sending to
// them, WM_COPYDATA, and message ids and clipboard formats that every process agrees on.
//
// Each process with top-level windows lists them in run/win/<pid>.idx (rewritten whole on
// every creation, destruction and title change) and serves run/win/<pid>.sock on a thread of
// its own. The run folder is 0700 and the sockets 0600; a peer of another user is turned away
// on either side. A window of another process is a handle of its own kind: IsWindow,
// GetWindowTextW, GetWindowThreadProcessId, PostMessageW, SendMessageW (at most 5 s),
// SendMessageTimeoutW, SetForegroundWindow and GetLastActivePopup work on it, everything
// else answers as for a handle that names no window.
//
// What another process may post or send: WM_COMMAND, WM_CLOSE, WM_SYSCOMMAND, the ranges from
// WM_USER up, WM_COPYDATA (sent only; the receiver gets a COPYDATASTRUCT over exactly the
// bytes sent, valid during the call) and what ChangeWindowMessageFilter added. Messages whose
// parameters are pointers in the receiver (WM_SETTEXT, WM_CREATE ...) are refused and logged
// whatever the filter says. The listener only queues: window procedures run on their own
// threads.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Own top-levels in creation order first (hidden ones too), then those of the other processes
// by ascending pid; a NULL class or title matches any, others match exactly. The files of a
// process that is gone are removed on the way.
HWND FindWindowW(const wchar_t* className, const wchar_t* windowName);

// The same name (compared without regard to ASCII case) gives the same id, from 0xC000 up, in
// every process of this run folder. 0 for an empty name, one with a line break, or a full
// table.
UINT RegisterWindowMessageW(const wchar_t* name);
UINT RegisterClipboardFormatW(const wchar_t* name);

constexpr DWORD MSGFLT_ADD = 1;
constexpr DWORD MSGFLT_REMOVE = 2;
// Adds a message to (or takes it from) what other processes may post or send to this one.
BOOL ChangeWindowMessageFilter(UINT message, DWORD flag);

// The owned popup the window would bring forward (an enabled visible one), else the window.
HWND GetLastActivePopup(HWND hwnd);

}  // namespace win

PLATFORM_API_END
