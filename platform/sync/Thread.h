// Thread handles: threads started through the layer are waitable objects that become
// signalled when the thread ends, with its exit code kept for GetExitCodeThread.
#pragma once

#include <cstdint>

#include "platform/win/WinDef.h"

namespace win {

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// The thread runs start(parameter); *threadId gets its id before the call returns. With
// CREATE_SUSPENDED it waits for ResumeThread first. The stack size and security are
// accepted and not used. NULL with the error when the thread cannot be made.
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId);
// The C runtime's form: the handle comes back as a number and is closed with CloseHandle.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned flags, unsigned* threadId);
// Answers the suspend count before the call (0 for a running thread), or (DWORD)-1.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then its exit code.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetThreadId(HANDLE thread);
// Priorities are kept for GetThreadPriority; every thread runs at the process's priority.
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
// Gives the processor to another ready thread; TRUE when one ran.
BOOL SwitchToThread();

namespace sync {
// Called on a thread started by CreateThread after its routine returns and before its handle
// is signalled, so that whoever waits for the thread sees what it owned (the window layer's
// queue and windows) already gone. One hook per process; set at start-up.
void SetThreadEndHook(void (*hook)());
}  // namespace sync

}  // namespace win
