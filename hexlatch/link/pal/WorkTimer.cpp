#include "pal/WorkTimer.h"

#include "framework/FrameworkLog.h"
#include "platform/sync/Sync.h"

namespace MorvaneKeldaNamespace {

WorkTimer::WorkTimer(int id, int periodSeconds, IWorkTimerTickListener* listener, LinkClock& clock)
    : _id(id),
      _periodSeconds(periodSeconds),
      _stopEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _listener(listener),
      _clock(clock) {}

WorkTimer::~WorkTimer() {
  stop();
  if (_thread.joinable()) {
    if (_thread.get_id() == std::this_thread::get_id())
      _thread.detach();  // a listener that deletes its timer from its own tick
    else
      _thread.join();
  }
  win::CloseHandle(_stopEvent);
  if (_id == 0) LINK_LOG_INFO("Delete workTimer");
}

void WorkTimer::start() {
  std::lock_guard<std::mutex> guard(_guard);
  if (_running && !_stopRequested) {
    LINK_LOG_INFO("WorkTimer is running");
    return;
  }
  // A thread that an earlier stop ended, or is ending: it leaves without another tick.
  if (_thread.joinable()) _thread.join();
  _stopRequested = false;
  _active = true;
  win::ResetEvent(_stopEvent);
  LINK_LOG_INFO("Create work thread");
  _running = true;
  _thread = std::thread(&WorkTimer::threadMain, this);
}

void WorkTimer::stop() {
  std::lock_guard<std::mutex> guard(_guard);
  _active = false;
  _stopRequested = true;
  win::SetEvent(_stopEvent);
}

void WorkTimer::threadMain() {
  LINK_LOG_INFO("threadMain() - IN");
  while (_active) {
    if (_clock.waitFor(_stopEvent, win::DWORD(_periodSeconds) * 1000) != win::WAIT_TIMEOUT) break;
    LINK_LOG_INFO("Working [%d].....", _id);
    if (_active && _listener) _listener->onTick(_id);
  }
  _running = false;
  LINK_LOG_INFO("threadMain() - OUT ret = %d", 0);
}

}  // namespace MorvaneKeldaNamespace
