// Threads as the system starts them (CreateThread, the C runtime's _beginthreadex), with a
// handle that waits like any other object and becomes signalled when the thread has ended,
// an exit code, and the queue of calls (QueueUserAPC) that the thread runs in its alertable
// waits (WaitForSingleObjectEx, WaitForMultipleObjectsEx, SleepEx in platform/sync/Sync.h).
//
// There is no way to end a thread from outside: a thread ends by returning.
#pragma once

#include <cstdint>

#include "platform/base/Export.h"
#include "platform/sync/Sync.h"

PLATFORM_API_BEGIN

namespace win {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
using PAPCFUNC = void (*)(ULONG_PTR data);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The thread runs start(parameter); *threadId gets its id before the call returns. With
// CREATE_SUSPENDED it waits for ResumeThread first; other flags are refused
// (ERROR_INVALID_PARAMETER). The stack size is the system's; security is not used.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// The C runtime's form: the handle comes back as a number (0 on failure, with the last error
// set) and is closed with CloseHandle.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void* argument),
                         void* argument, unsigned flags, unsigned* threadId);
// Answers the suspend count before the call (0 for a running thread), or (DWORD)-1.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then what its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
// The thread's id (GetCurrentThreadId on that thread), 0 for a handle that is not a thread's.
DWORD GetThreadId(HANDLE thread);
// Priorities are kept for GetThreadPriority; every thread runs at the process's priority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Gives the processor to another ready thread.
BOOL SwitchToThread();

// Queues function(data) to the thread: it runs on that thread the next time the thread waits
// alertably, and ends that wait. FALSE for a handle that is not a thread's
// (ERROR_INVALID_HANDLE) or a thread that has ended (ERROR_GEN_FAILURE).
DWORD QueueUserAPC(PAPCFUNC function, HANDLE thread, ULONG_PTR data);

namespace sync {
// Called on a thread of CreateThread after its routine returns and before its handle is
// signalled, so that whoever waits for the thread finds what it owned (the window layer's
// queue and windows) already gone. One hook per process; set at start-up.
void SetThreadEndHook(void (*hook)());
}  // namespace sync

}  // namespace win

PLATFORM_API_END
