#include "platform/sync/TimerQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace win {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct QueueTimer {
  WAITORTIMERCALLBACK callback = nullptr;
  void* parameter = nullptr;
  std::chrono::milliseconds due{0};
  std::chrono::milliseconds period{0};
  std::mutex lock;
  std::condition_variable changed;
  bool cancelled = false;  // under lock
  bool running = false;    // under lock: a call is under way
  std::thread thread;
  std::thread::id threadId;

  void Run() {
    auto next = SteadyClock::now() + due;
    std::unique_lock<std::mutex> l(lock);
    for (;;) {
      if (changed.wait_until(l, next, [&] { return cancelled; })) return;
      running = true;
      l.unlock();
      callback(parameter, 1);
      l.lock();
      running = false;
      changed.notify_all();
      if (cancelled || period.count() == 0) return;
      // A late call moves the schedule instead of piling up calls.
      next = std::max(next + period, SteadyClock::now());
    }
  }
};

// The live timers: a handle that is not here is refused rather than followed.
std::mutex gTimersLock;
std::set<QueueTimer*> gTimers;

}  // namespace

BOOL CreateTimerQueueTimer(HANDLE* timer, HANDLE timerQueue, WAITORTIMERCALLBACK callback, void* parameter,
                           DWORD dueTimeMs, DWORD periodMs, ULONG flags) {
  if (!timer || !callback || timerQueue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto t = std::make_unique<QueueTimer>();
  t->callback = callback;
  t->parameter = parameter;
  t->due = std::chrono::milliseconds(dueTimeMs);
  t->period = std::chrono::milliseconds((flags & WT_EXECUTEONLYONCE) ? 0 : periodMs);
  QueueTimer* raw = t.get();
  {
    std::lock_guard<std::mutex> l(raw->lock);
    raw->thread = std::thread([raw] { raw->Run(); });
    raw->threadId = raw->thread.get_id();
  }
  {
    std::lock_guard<std::mutex> l(gTimersLock);
    gTimers.insert(t.release());
  }
  *timer = raw;
  SetLastError(0);
  return TRUE;
}

BOOL DeleteTimerQueueTimer(HANDLE timerQueue, HANDLE timer, HANDLE completionEvent) {
  if (timerQueue) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_ptr<QueueTimer> t;
  {
    std::lock_guard<std::mutex> l(gTimersLock);
    auto it = gTimers.find(static_cast<QueueTimer*>(timer));
    if (it == gTimers.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    t.reset(*it);
    gTimers.erase(it);
  }
  bool wasRunning;
  {
    std::lock_guard<std::mutex> l(t->lock);
    t->cancelled = true;
    wasRunning = t->running;
    t->changed.notify_all();
  }
  const bool wait = completionEvent == INVALID_HANDLE_VALUE;
  if (std::this_thread::get_id() == t->threadId || !wait) {
    // The thread ends by itself once the call in hand returns; it owns what is left.
    QueueTimer* raw = t.release();
    std::thread(
        [raw] {
          if (raw->thread.joinable()) raw->thread.join();
          delete raw;
        })
        .detach();
    if (wasRunning) {
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    SetLastError(0);
    return TRUE;
  }
  t->thread.join();
  SetLastError(0);
  return TRUE;
}

}  // namespace win
