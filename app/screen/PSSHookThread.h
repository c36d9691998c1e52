// The one thread of each phone-screen hook handler: made once under a named mutex, kept until
// the process stops it. The handler classes use these two steps; nothing else does.
#pragma once

#include <atomic>

#include "platform/afx/WinThread.h"
#include "platform/sync/Sync.h"

namespace pss_hook {

// How long a caller of GetInstance waits for another one that is making the thread.
constexpr DWORD kInstanceWaitMs = 3000;
// How long stopping a thread waits for it to end.
constexpr DWORD kStopWaitMs = 10000;

// The instance, made (a user-interface thread of class T at normal priority) by the first
// caller that gets the named mutex; null when the mutex could not be had in time and no
// instance exists yet.
template <typename T>
T* GetOrStart(const wchar_t* mutexName, std::atomic<T*>& instance) {
  if (T* existing = instance.load()) return existing;
  HANDLE mutex = win::CreateMutexW(nullptr, FALSE, mutexName);
  if (!mutex) return instance.load();
  const DWORD wait = win::WaitForSingleObject(mutex, kInstanceWaitMs);
  if (wait == win::WAIT_OBJECT_0 || wait == win::WAIT_ABANDONED) {
    if (!instance.load()) instance = win::AfxBeginThread<T>(win::THREAD_PRIORITY_NORMAL, 0, 0, nullptr);
    win::ReleaseMutex(mutex);
  }
  win::CloseHandle(mutex);
  return instance.load();
}

// Ends the thread's loop, waits for it and frees the object; false (the object left alone,
// as its thread still runs) when it does not end in time.
bool Stop(win::CWinThread* thread);

}  // namespace pss_hook
