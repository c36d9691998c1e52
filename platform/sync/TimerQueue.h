// Timer-queue timers (CreateTimerQueueTimer, DeleteTimerQueueTimer): a callback on a pool
// thread after a first delay and then at every period. Each timer has a thread of its own,
// so a slow callback of one timer never holds back another; calls of one timer never
// overlap, and a call that runs late is not followed by a burst of missed ones.
//
// Only the process's default queue exists: the queue argument must be null.
#pragma once

#include "platform/base/Export.h"
#include "platform/sync/Sync.h"  // ERROR_IO_PENDING
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

using BOOLEAN = BYTE;
// parameter as given at creation; timerOrWaitFired is always TRUE for a timer.
using WAITORTIMERCALLBACK = void (*)(void* parameter, BOOLEAN timerOrWaitFired);

constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;

// The first call comes dueTimeMs after creation, then one every periodMs (0: once; so does
// WT_EXECUTEONLYONCE). FALSE with ERROR_INVALID_PARAMETER for a null timer or callback or a
// queue other than null.
BOOL CreateTimerQueueTimer(HANDLE* timer, HANDLE timerQueue, WAITORTIMERCALLBACK callback, void* parameter,
                           DWORD dueTimeMs, DWORD periodMs, ULONG flags);
// Cancels the timer and frees it. With completionEvent INVALID_HANDLE_VALUE it returns only
// once a call that is running has finished, so that whatever the callback uses may be freed
// afterwards; from inside the timer's own callback it cannot wait for itself and answers
// FALSE with ERROR_IO_PENDING (the timer still ends after that call). With null it does not
// wait and answers the same way while a call runs. FALSE with ERROR_INVALID_HANDLE for a
// handle that is not a live timer.
BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE timer, HANDLE completionEvent);

}  // namespace win

PLATFORM_API_END
