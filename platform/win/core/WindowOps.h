// The window operations behind the public calls, run on the window's owner thread.
#pragma once

#include "platform/win/WinUser.h"

namespace win::core {

// A flag of WINDOWPOS that says the minimised or maximised state changed, so that
// DefWindowProc reports the size even when the rectangle's size stayed.
constexpr UINT kSwpStateChanged = 0x8000;

// SetWindowPos on the owner thread.
BOOL SetPosHere(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// The client area's origin as WM_MOVE reports it: screen coordinates for a top-level, the
// parent's client coordinates for a child.
POINT ClientOrigin(HWND hwnd);
// The client size as WM_SIZE reports it: 0 x 0 while minimised.
SIZE ClientSize(HWND hwnd);

}  // namespace win::core
