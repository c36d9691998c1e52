// Windows: classes, creation and destruction, window procedures, geometry, showing, styles,
// titles, relations and the update region.
//
// A window belongs to the thread that created it: its procedure runs there, its timers and
// input are delivered there. A call that changes a window (SetWindowPos, ShowWindow,
// DestroyWindow, MoveWindow, EnableWindow) made on another thread is carried to the owner as
// a sent call and waits for it, like a cross-thread SendMessage; reads (GetWindowRect,
// IsWindowVisible, IsIconic, GetWindowText of another thread's window) take the table's lock
// and answer at once.
//
// Handles start at 0x10000, grow by 4 and are never reused in a run: a destroyed window's
// handle answers FALSE from IsWindow, and every call on it fails with
// ERROR_INVALID_WINDOW_HANDLE without reaching another window.
//
// Geometry is kept exactly as set: a window parked at (-33333, -33333), one of 0 x 0, one
// minimised at (-32000, -32000). Top-level windows have no non-client area of their own, so
// their client area is the whole window (a captioned window's frame is drawn outside it).
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// ---- classes ----

// The instance handle is kept but plays no part: class names are per process and compared
// without regard to case. A second registration of a name fails with
// ERROR_CLASS_ALREADY_EXISTS.
ATOM RegisterClassExW(const WNDCLASSEXW* cls);
ATOM RegisterClassW(const WNDCLASSW* cls);
BOOL UnregisterClassW(const wchar_t* className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, const wchar_t* className, WNDCLASSEXW* out);
int GetClassNameW(HWND hwnd, wchar_t* buffer, int count);

// ---- creation and destruction ----

// Sends WM_GETMINMAXINFO, WM_NCCREATE (FALSE fails creation), WM_CREATE (-1 fails it:
// WM_DESTROY and WM_NCDESTROY follow and the result is NULL), then WM_SIZE (SIZE_RESTORED)
// and WM_MOVE; with WS_VISIBLE the window is then shown (SW_SHOW). A parent without WS_CHILD
// makes the owner: the parent's top-level window. CW_USEDEFAULT places at 0 and sizes 0.
HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Owned windows go first; then a visible window is hidden (without WM_SHOWWINDOW), WM_DESTROY
// goes to the window and then to its children, its timers are killed, WM_NCDESTROY goes to
// the children first and the window last, and each handle leaves the table after its
// WM_NCDESTROY. Messages still queued for it are dropped; messages sent to it from other
// threads complete with 0.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// A top-level window's X window is made at its first show or presentation; code that needs
// its id sooner (a renderer setting up on it) asks for it here. 0 for a child, a handle of
// no window, or without a display.
unsigned long EnsureNativeWindow(HWND hwnd);

// ---- procedures and window data ----

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// GWL_STYLE and GWL_EXSTYLE changes send WM_STYLECHANGING and WM_STYLECHANGED and take
// effect on the native window at once; GWLP_WNDPROC answers the previous procedure.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
LONG SetWindowLongW(HWND hwnd, int index, LONG value);

// ---- titles ----

BOOL SetWindowTextW(HWND hwnd, const wchar_t* text);
int GetWindowTextW(HWND hwnd, wchar_t* buffer, int count);
int GetWindowTextLengthW(HWND hwnd);

// ---- geometry and showing ----

BOOL GetWindowRect(HWND hwnd, RECT* rect);
// (0, 0, width, height); empty for a minimised window.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
// Either window may be NULL for the screen. Answers the x offset in the low word and the y
// offset in the high word.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);

// WM_WINDOWPOSCHANGING (whose WINDOWPOS the handler may change) and WM_WINDOWPOSCHANGED
// with the caller's flags, plus SWP_NOMOVE / SWP_NOSIZE for what did not change and
// SWP_SHOWWINDOW / SWP_HIDEWINDOW only when visibility changed. DefWindowProc of
// WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE for what changed. As on Windows, only
// ShowWindow sends WM_SHOWWINDOW.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
// Answers whether the window was visible before. WM_SHOWWINDOW comes first, and only on a
// change of visibility. SW_MINIMIZE keeps the rectangle to restore and puts the window at
// (-32000, -32000), 160 x 28, with WM_SIZE SIZE_MINIMIZED (0, 0); SW_RESTORE brings the
// rectangle back with SIZE_RESTORED.
BOOL ShowWindow(HWND hwnd, int command);
// The window and all its ancestors are visible.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);

// Where a window is and where it goes back to. rcNormalPosition is the rectangle it has when
// restored: the one kept at its minimising or maximising while it is either, else the one it
// has now (a child's in its parent's client coordinates). showCmd is SW_SHOWMINIMIZED,
// SW_SHOWMAXIMIZED or SW_SHOWNORMAL; ptMinPosition is (-32000, -32000) while minimised and
// (-1, -1) otherwise, as ptMaxPosition always is; flags 0. The caller sets length to the
// record's size; FALSE (ERROR_INVALID_PARAMETER) when it did not, or for a handle of no window.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
// Sends WM_ENABLE on a change; answers whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Batches of moves, applied in order by EndDeferWindowPos, each as SetWindowPos.
struct HDWP__;
using HDWP = HDWP__*;
HDWP BeginDeferWindowPos(int count);
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL EndDeferWindowPos(HDWP batch);

// ---- relations ----

// The parent of a child window, the owner of a top-level one.
HWND GetParent(HWND hwnd);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetAncestor(HWND hwnd, UINT flags);
BOOL IsChild(HWND parent, HWND hwnd);
// Answers the thread id; *processId gets this process's id.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);

// ---- the update region ----

// A null rect means the whole client area. WM_PAINT comes, after everything else but timers,
// while a visible window's region is not empty.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the region is not empty.
BOOL UpdateWindow(HWND hwnd);

// ---- the framework's window objects ----

// The next window the calling thread creates gets this object and procedure in place of its
// class's procedure, from its first message on (the framework attaches its window objects
// this way). Cleared by that creation.
void SetPendingWindowObject(void* object, WNDPROC proc);
// The object attached to the window (at creation or later); null when none.
void* GetWindowObject(HWND hwnd);
BOOL SetWindowObject(HWND hwnd, void* object);

// ---- rectangles ----

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);

}  // namespace win

PLATFORM_API_END
