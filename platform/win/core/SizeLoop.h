// The modal loop of moving and sizing a window with the pointer (WM_SYSCOMMAND SC_MOVE and
// SC_SIZE), the same on every backend, so that WM_SIZING and WM_GETMINMAXINFO work without
// a window manager.
#pragma once

#include "platform/win/WinUser.h"

namespace win::core {

// WM_ENTERSIZEMOVE; the window takes the capture; each pointer move computes the rectangle
// from the start one and the pointer's travel along the edge (WMSZ_*) or as a whole (SC_MOVE),
// keeps it within WM_GETMINMAXINFO's track sizes, sends WM_SIZING (or WM_MOVING) with it,
// and moves the window. The button's release or Return ends; Escape puts the start rectangle
// back. Other messages are dispatched; the modal-idle hook runs between them. WM_QUIT ends
// the loop and stays posted for the loops outside. WM_EXITSIZEMOVE last.
void RunSizeLoop(HWND hwnd, WPARAM command);

}  // namespace win::core
