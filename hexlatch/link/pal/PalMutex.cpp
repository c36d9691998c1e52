#include "pal/PalMutex.h"

#include "framework/FrameworkLog.h"
#include "platform/sync/Clock.h"

namespace MorvaneKeldaNamespace {

PalMutex::PalMutex(const char* name) : _name(name ? name : "") {}

void PalMutex::lock() {
  const uint32_t me = win::GetCurrentThreadId();
  std::unique_lock<std::mutex> guard(_guard);
  if (_owner == me) {
    ++_depth;
    if (_trace) LINK_LOG_INFO("Thread [%u] is already locked the mutex", me);
    return;
  }
  _freed.wait(guard, [this] { return _owner == 0; });
  _owner = me;
  _depth = 1;
  if (_trace) LINK_LOG_INFO("[%s] lock() - threadID:%u", _name.c_str(), me);
}

void PalMutex::unlock() {
  const uint32_t me = win::GetCurrentThreadId();
  std::lock_guard<std::mutex> guard(_guard);
  if (_owner != me) return;
  if (_trace) LINK_LOG_INFO("[%s] unlock()- threadID:%u", _name.c_str(), me);
  if (--_depth > 0) return;
  _owner = 0;
  _freed.notify_one();
}

bool PalMutex::heldByCaller() {
  std::lock_guard<std::mutex> guard(_guard);
  return _owner == win::GetCurrentThreadId();
}

}  // namespace MorvaneKeldaNamespace
