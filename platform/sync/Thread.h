// Threads as the C runtime starts them, with a handle that waits like any other object, an
// exit code, and the queue of calls (QueueUserAPC) that the thread runs in its alertable waits
// (WaitForSingleObjectEx, WaitForMultipleObjectsEx, SleepEx in platform/sync/Sync.h).
//
// There is no way to end a thread from outside: a thread ends by returning.
#pragma once

#include <cstdint>

#include "platform/base/Export.h"
#include "platform/sync/Sync.h"

PLATFORM_API_BEGIN

namespace win {

using PAPCFUNC = void (*)(ULONG_PTR data);

// _beginthreadex: starts start(argument) on a new thread and answers its handle (0 on
// failure, with the last error set). The handle is signalled when the thread has ended; close
// it with CloseHandle. threadId, when given, receives the thread's id. Only the flags 0 are
// taken (no suspended start); the stack size is the system's.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void* argument),
                         void* argument, unsigned flags, unsigned* threadId);

// STILL_ACTIVE while the thread runs, then what its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// The thread's id (GetCurrentThreadId on that thread), 0 for a handle that is not a thread's.
DWORD GetThreadId(HANDLE thread);

// Queues function(data) to the thread: it runs on that thread the next time the thread waits
// alertably, and ends that wait. FALSE for a handle that is not a thread's
// (ERROR_INVALID_HANDLE) or a thread that has ended (ERROR_GEN_FAILURE).
DWORD QueueUserAPC(PAPCFUNC function, HANDLE thread, ULONG_PTR data);

}  // namespace win

PLATFORM_API_END
