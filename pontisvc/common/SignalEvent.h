// An event that remembers one signal: a signal given while nobody waits is kept and taken by
// the next wait, so a stop request that comes before the stopping thread begins to wait is
// not lost.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class SignalEvent {
 public:
  // Blocks until the event is signalled (or returns at once when a signal is kept) and takes
  // the signal. A spurious wake-up does not end the wait. Any thread.
  void Wait();
  // Signals and wakes one waiter. Any thread.
  void Notify();
  // Signals and wakes every thread that waits now. Any thread.
  void NotifyAll();

  enum : uint32_t { Idle = 0, Waiting = 1, Signalled = 2 };
  uint32_t State() const { return _state.load(); }
  // Threads blocked in Wait now.
  uint32_t Waiters() {
    std::lock_guard<std::mutex> lock(_lock);
    return _waiters;
  }

 private:
  std::mutex _lock;
  std::condition_variable _wake;
  std::atomic<uint32_t> _state{Idle};
  // A notify-all wakes every waiter of its round, also those that find the signal already
  // taken by a waiter that ran first.
  uint64_t _round = 0;
  uint32_t _waiters = 0;
};
