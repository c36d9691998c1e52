// Activation, the keyboard focus, the mouse capture, the pointer and the state of the keys.
//
// Activation follows Windows: entering our process sends WM_ACTIVATEAPP (TRUE) to all our
// top-level windows, then WM_ACTIVATE (WA_ACTIVE, or WA_CLICKACTIVE for a click) to the new
// window, whose DefWindowProc gives it the focus (WM_SETFOCUS). Moving between our own
// windows sends WM_ACTIVATE (WA_INACTIVE) to the old one and WM_KILLFOCUS to the old focus
// before the new window's WM_ACTIVATE, and no WM_ACTIVATEAPP. Leaving sends WM_ACTIVATE
// (WA_INACTIVE), WM_ACTIVATEAPP (FALSE) to every top-level window and WM_KILLFOCUS. A window
// that is hidden, minimised or destroyed hands activation to its owner or the front-most
// window that can take it.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Our window: activates its top-level window (TRUE). Another program's: our process leaves
// the foreground.
BOOL SetForegroundWindow(HWND hwnd);
// Ours, or another program's window while one has the foreground; NULL when none.
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND hwnd);
// The active window when it belongs to the calling thread.
HWND GetActiveWindow();
// Activates the window's top-level window first when needed; answers the previous focus.
// NULL takes the focus away.
HWND SetFocus(HWND hwnd);
// The focus window when it belongs to the calling thread.
HWND GetFocus();

constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 0x1;
constexpr DWORD FLASHW_TRAY = 0x2;
constexpr DWORD FLASHW_ALL = 0x3;
constexpr DWORD FLASHW_TIMER = 0x4;
constexpr DWORD FLASHW_TIMERNOFG = 0xC;
struct FLASHWINFO {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
};
// An attention request that lasts until the window is activated (or FLASHW_STOP). Answers
// whether the window was flashing before.
BOOL FlashWindowEx(const FLASHWINFO* info);
BOOL FlashWindow(HWND hwnd, BOOL invert);

// Every mouse message goes to the capture window, in its client coordinates, until
// ReleaseCapture; the window that loses it gets WM_CAPTURECHANGED. Answers the previous
// capture window.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
// The capture window when it belongs to the calling thread.
HWND GetCapture();

constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_NONCLIENT = 0x00000010;
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
// TME_LEAVE: one WM_MOUSELEAVE when the pointer next leaves the window's client area (at
// once when it is not over it now); asked again after each one.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

BOOL GetCursorPos(POINT* point);
// Kept inside the virtual screen. The window under the new position gets WM_SETCURSOR and
// WM_MOUSEMOVE as for a move of the pointer; low-level hooks see nothing.
BOOL SetCursorPos(int x, int y);
// The front-most visible window of ours under the point (a child where there is one).
HWND WindowFromPoint(POINT point);
// 500 ms, with a rectangle of SM_CXDOUBLECLK x SM_CYDOUBLECLK (4 x 4) around the first click.
UINT GetDoubleClickTime();

// The system's cursors.
inline const wchar_t* const IDC_ARROW = MAKEINTRESOURCEW(32512);
inline const wchar_t* const IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline const wchar_t* const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline const wchar_t* const IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline const wchar_t* const IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline const wchar_t* const IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline const wchar_t* const IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline const wchar_t* const IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline const wchar_t* const IDC_NO = MAKEINTRESOURCEW(32648);
inline const wchar_t* const IDC_HAND = MAKEINTRESOURCEW(32649);
// The system's cursors (a NULL instance and an IDC_ value); the program's own cursors come
// from its resources through the drawing layer. NULL for anything else.
HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name);
// Answers the previous shape.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// The calling thread's view: as of the last key message it retrieved. High bit: down; low
// bit: toggled.
SHORT GetKeyState(int vk);
// The keys' state now, for the whole process.
SHORT GetAsyncKeyState(int vk);

}  // namespace win

PLATFORM_API_END
