// One pass over a thread's queue in the order the system's loops depend on, and what the
// waits need to know about it.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "platform/win/core/ThreadQueue.h"

namespace win::core {

// The window and message range a message function asks for.
struct Filter {
  bool anyWindow = true;
  bool threadOnly = false;           // the filter window (HWND)-1: messages without a window
  std::unordered_set<HWND> windows;  // the filter window and its descendants
  UINT min = 0;
  UINT max = 0;

  bool Matches(HWND hwnd, UINT message) const;
};

// False, with ERROR_INVALID_WINDOW_HANDLE, when hwnd is neither NULL, (HWND)-1 nor a window
// of the calling thread.
bool MakeFilter(ThreadQueue& queue, HWND hwnd, UINT min, UINT max, Filter& out);
// Handles the sent messages, then finds the next message (removing it when asked). The
// calling thread must own the queue.
bool OnePass(ThreadQueue& queue, const Filter& filter, bool remove, MSG& out);
// Milliseconds until the earliest matching timer falls due (0 when one is due); INFINITE
// when there is none.
uint64_t NextTimerWait(ThreadQueue& queue, const Filter& filter);
// Whether a pass would find something of the kinds in mask (QS_*), sent messages included.
bool HasWaiting(ThreadQueue& queue, const Filter& filter, UINT mask);
bool TimerExists(ThreadQueue& queue, HWND hwnd, UINT_PTR id, TIMERPROC proc);
// The cursor position that a message posted now carries.
POINT CursorPoint();

}  // namespace win::core
