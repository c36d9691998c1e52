#include "pontisvc/common/SignalEvent.h"

void SignalEvent::Wait() {
  std::unique_lock<std::mutex> lock(_lock);
  if (_state.exchange(Waiting) != Signalled) {
    const uint64_t round = _round;
    ++_waiters;
    _wake.wait(lock, [&] { return _state.load() == Signalled || _round != round; });
    --_waiters;
  }
  _state = Idle;
}

void SignalEvent::Notify() {
  std::lock_guard<std::mutex> lock(_lock);
  _state = Signalled;
  _wake.notify_one();
}

void SignalEvent::NotifyAll() {
  std::lock_guard<std::mutex> lock(_lock);
  _state = Signalled;
  ++_round;
  _wake.notify_all();
}
