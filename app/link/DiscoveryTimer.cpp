#include "app/link/DiscoveryTimer.h"

DiscoveryTimer::DiscoveryTimer(ITimerDelegate* delegate, std::shared_ptr<win::Clock> clock)
    : _delegate(delegate),
      _clock(std::move(clock)),
      _stopEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

DiscoveryTimer::~DiscoveryTimer() {
  Stop();
  win::CloseHandle(_stopEvent);
}

void DiscoveryTimer::Start(DWORD periodMs) {
  std::lock_guard<std::mutex> lock(_controlLock);
  _running = false;
  win::SetEvent(_stopEvent);
  if (_thread.joinable()) _thread.join();
  win::ResetEvent(_stopEvent);
  // Armed here, so the first period counts from the call, not from when the thread runs.
  HANDLE timer = win::CreateWaitableTimerW(nullptr, FALSE, nullptr, _clock);
  LARGE_INTEGER due;
  due.QuadPart = -LONGLONG(periodMs) * 10000;
  win::SetWaitableTimer(timer, &due, LONG(periodMs), nullptr, nullptr, FALSE);
  _running = true;
  _thread = std::thread([this, timer] { ThreadMain(timer); });
}

void DiscoveryTimer::Stop() {
  std::lock_guard<std::mutex> lock(_controlLock);
  _running = false;
  win::SetEvent(_stopEvent);
  if (_thread.joinable()) _thread.join();
}

// One waitable timer for the thread's whole life, due one period after Start and every period
// after that.
void DiscoveryTimer::ThreadMain(HANDLE timer) {
  const HANDLE handles[2] = {_stopEvent, timer};
  while (_running) {
    const DWORD r = win::WaitForMultipleObjects(2, handles, FALSE, win::INFINITE);
    if (r != win::WAIT_OBJECT_0 + 1 || !_running) break;
    if (_delegate) _delegate->OnTimer(this);
  }
  win::CancelWaitableTimer(timer);
  win::CloseHandle(timer);
}
