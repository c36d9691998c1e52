// A waitable timer with a worker thread that waits on it and tells a delegate each time it
// fires: the retry, keep-alive and hook time-outs of the program.
//
// The owner arms the timer with Start (due time in 100 ns units, negative: from now; an
// optional period in milliseconds), which also starts the worker the first time; Cancel
// disarms it. Due times and periods are read on the clock given at construction (the platform
// clock when none is given), so a test moves the timer with a fake clock.
//
// Threads: Start, Cancel and SetDelegate may be called from any thread;
// IWaitableTimerDelegate::WaitableTimer_OnTimer runs on the worker, never on the UI thread (a
// delegate that changes the user interface posts to the dispatcher). The delegate is read and
// called under one lock, so once SetDelegate(nullptr) (or the destructor) has returned on any
// thread the old delegate is never called again; a call that is running at that moment is
// waited for, so a delegate must not wait for a thread that is changing its timer's delegate.
// A delegate may cancel, re-arm or destroy its own timer from inside the call.
#pragma once

#include <memory>
#include <mutex>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

class SWaitableTimer;

class IWaitableTimerDelegate {
 public:
  // On the timer's worker thread, once per expiry.
  virtual void WaitableTimer_OnTimer(SWaitableTimer* timer) = 0;

 protected:
  ~IWaitableTimerDelegate() = default;
};

class SWaitableTimer {
 public:
  // A timer due 1 ms after it is started, without delegate.
  explicit SWaitableTimer(std::shared_ptr<win::Clock> clock = nullptr);
  // A one-shot timer that tells delegate milliseconds after each Start().
  SWaitableTimer(IWaitableTimerDelegate* delegate, DWORD milliseconds,
                 std::shared_ptr<win::Clock> clock = nullptr);
  // Clears the delegate, wakes the worker and waits for it up to 3000 ms.
  virtual ~SWaitableTimer();
  SWaitableTimer(const SWaitableTimer&) = delete;
  SWaitableTimer& operator=(const SWaitableTimer&) = delete;

  // Cancels, sets the timer due after dueTime (100 ns units; negative: from now), repeating
  // every periodMs (0: once), and starts the worker when none runs. FALSE when the timer
  // cannot be set or the worker cannot start.
  BOOL Start(LONGLONG dueTime, LONG periodMs = 0);
  // As above with the due time given at construction, once.
  BOOL Start() { return Start(_dueTime, 0); }
  BOOL Cancel();
  void SetDelegate(IWaitableTimerDelegate* delegate);

  // The due time that Start() uses.
  LONGLONG _dueTime = -10000;

 private:
  struct Shared;
  static unsigned WorkerProc(void* shared);

  std::mutex _workerLock;
  HANDLE _worker = nullptr;  // guarded by _workerLock
  std::shared_ptr<Shared> _shared;
};
