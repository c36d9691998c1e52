#include "toolkit/core/SWaitableTimer.h"

#include <atomic>

#include "corvex/Log.h"
#include "platform/sync/Thread.h"

// What the worker needs, kept by both the timer and its worker, so that a worker woken late,
// or a timer destroyed from inside its own delegate, never reaches freed memory. The timer
// handle closes with the last holder, once nobody can wait on it any more.
struct SWaitableTimer::Shared {
  std::recursive_mutex lock;  // guards delegate and owner, and is held while the delegate runs
  IWaitableTimerDelegate* delegate = nullptr;
  SWaitableTimer* owner = nullptr;
  HANDLE timer = nullptr;
  std::atomic<bool> closing{false};

  ~Shared() {
    if (timer) win::CloseHandle(timer);
  }
};

namespace {

// Queued to the worker only to end its alertable wait.
void WakeUp(win::ULONG_PTR) {}

}  // namespace

SWaitableTimer::SWaitableTimer(std::shared_ptr<win::Clock> clock) : _shared(std::make_shared<Shared>()) {
  _shared->owner = this;
  _shared->timer = win::CreateWaitableTimerW(nullptr, FALSE, nullptr, std::move(clock));
}

SWaitableTimer::SWaitableTimer(IWaitableTimerDelegate* delegate, DWORD milliseconds,
                               std::shared_ptr<win::Clock> clock)
    : SWaitableTimer(std::move(clock)) {
  _dueTime = -LONGLONG(milliseconds) * 10000;
  _shared->delegate = delegate;
}

SWaitableTimer::~SWaitableTimer() {
  static const wchar_t kFn[] = L"SWaitableTimer::~SWaitableTimer";
  _shared->closing = true;
  SetDelegate(nullptr);
  {
    std::lock_guard<std::recursive_mutex> hold(_shared->lock);
    _shared->owner = nullptr;
  }
  HANDLE worker = nullptr;
  {
    std::lock_guard<std::mutex> hold(_workerLock);
    std::swap(worker, _worker);
  }
  // Destroyed from inside its own delegate: the worker sees the flag as soon as the call
  // returns, and waiting for it here would wait for ourselves.
  DWORD code = 0;
  const bool running = worker && win::GetExitCodeThread(worker, &code) && code == win::STILL_ACTIVE;
  if (running && win::GetThreadId(worker) != win::GetCurrentThreadId()) {
    if (!win::QueueUserAPC(WakeUp, worker, 0))
      _Log(1, kFn, __LINE__, L"QueueUserAPC() returns 0. (GetLastError() returns 0x%08X.)",
           win::GetLastError());
    if (win::WaitForSingleObject(worker, 3000) == win::WAIT_TIMEOUT)
      _Log(1, kFn, __LINE__, L"WaitForSingleObject() returns WAIT_TIMEOUT.");
  }
  if (worker) win::CloseHandle(worker);
}

BOOL SWaitableTimer::Start(LONGLONG dueTime, LONG periodMs) {
  win::CancelWaitableTimer(_shared->timer);
  LARGE_INTEGER due;
  due.QuadPart = dueTime;
  if (!win::SetWaitableTimer(_shared->timer, &due, periodMs, nullptr, nullptr, FALSE)) return FALSE;
  std::lock_guard<std::mutex> hold(_workerLock);
  DWORD code = 0;
  if (_worker && win::GetExitCodeThread(_worker, &code) && code != win::STILL_ACTIVE) {
    // A worker whose wait failed has ended; the timer gets a new one.
    win::CloseHandle(_worker);
    _worker = nullptr;
  }
  if (_worker) return TRUE;
  auto* shared = new std::shared_ptr<Shared>(_shared);
  const uintptr_t worker = win::_beginthreadex(nullptr, 0, WorkerProc, shared, 0, nullptr);
  if (worker == 0) {
    delete shared;
    return FALSE;
  }
  _worker = reinterpret_cast<HANDLE>(worker);
  return TRUE;
}

BOOL SWaitableTimer::Cancel() { return win::CancelWaitableTimer(_shared->timer); }

void SWaitableTimer::SetDelegate(IWaitableTimerDelegate* delegate) {
  std::lock_guard<std::recursive_mutex> hold(_shared->lock);
  _shared->delegate = delegate;
}

unsigned SWaitableTimer::WorkerProc(void* argument) {
  const std::shared_ptr<Shared> shared = *static_cast<std::shared_ptr<Shared>*>(argument);
  delete static_cast<std::shared_ptr<Shared>*>(argument);
  while (!shared->closing) {
    const DWORD result = win::WaitForSingleObjectEx(shared->timer, INFINITE, TRUE);
    if (result == win::WAIT_OBJECT_0) {
      std::lock_guard<std::recursive_mutex> hold(shared->lock);
      if (shared->delegate && shared->owner) shared->delegate->WaitableTimer_OnTimer(shared->owner);
    } else if (result == win::WAIT_IO_COMPLETION || result == win::WAIT_FAILED) {
      return 0;
    }
  }
  return 0;
}
