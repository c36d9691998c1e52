// Window timers: WM_TIMER is made when the owner thread retrieves messages, only when no
// posted or input message matches first, at most one per timer however late (no catch-up),
// and never again once the timer is killed.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Replaces a timer of the same window and id, restarting it. The elapse is raised to 10 ms
// (USER_TIMER_MINIMUM) and lowered to 0x7FFFFFFF. Answers the id (0 for a window that does
// not exist). With a NULL window the timer belongs to the calling thread, WM_TIMER comes
// with a NULL hwnd, and a new id is chosen unless `id` names one of the thread's timers.
// From another thread the timer is set in the owner's queue, which is woken; nothing is
// sent to the window.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
// FALSE when there is no such timer.
BOOL KillTimer(HWND hwnd, UINT_PTR id);

}  // namespace win

PLATFORM_API_END
