#include "platform/win/Timers.h"

#include <algorithm>

#include "platform/win/core/LayerClock.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace {

// The queue that keeps a window's timers (its owner's), or the calling thread's for NULL.
std::shared_ptr<ThreadQueue> TimerQueue(HWND hwnd) {
  if (!hwnd) return CurrentQueueShared();
  WindowOwner owner;
  return FindOwner(hwnd, owner) ? owner.queue : nullptr;
}

// Thread timers get ids of their own, far from the small ids the system gives window timers.
constexpr UINT_PTR kFirstThreadTimerId = 0x7FFF0000;

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::shared_ptr<ThreadQueue> queue = TimerQueue(hwnd);
  if (!queue) return 0;
  const UINT elapse = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    auto same = [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; };
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(), same);
    if (it == queue->timers.end()) {
      if (!hwnd) {
        id = kFirstThreadTimerId;
        while (std::any_of(queue->timers.begin(), queue->timers.end(), same)) ++id;
      }
      queue->timers.push_back(Timer{hwnd, id});
      it = queue->timers.end() - 1;
    }
    it->elapse = elapse;
    it->due = NowMs() + elapse;
    it->proc = proc;
  }
  queue->Wake();
  // A window timer's answer is never 0, which would mean failure.
  return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<ThreadQueue> queue = TimerQueue(hwnd);
  if (!queue) return FALSE;
  std::lock_guard<std::mutex> lock(queue->lock);
  const size_t removed =
      std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return removed ? TRUE : FALSE;
}

}  // namespace win
