// A period and a thread that calls its delegate once per period, on a waitable timer of the
// clock it is given (a test's fake clock moves it).
//
// Threads: Start and Stop from the owner's threads (never from OnTimer); OnTimer on the
// timer's thread. No OnTimer starts after Stop has returned.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync/Sync.h"

class DiscoveryTimer;

class ITimerDelegate {
 public:
  virtual void OnTimer(DiscoveryTimer* timer) = 0;

 protected:
  ~ITimerDelegate() = default;
};

class DiscoveryTimer {
 public:
  explicit DiscoveryTimer(ITimerDelegate* delegate = nullptr, std::shared_ptr<win::Clock> clock = nullptr);
  ~DiscoveryTimer();
  DiscoveryTimer(const DiscoveryTimer&) = delete;
  DiscoveryTimer& operator=(const DiscoveryTimer&) = delete;

  void SetDelegate(ITimerDelegate* delegate) { _delegate = delegate; }
  // Stops, then calls OnTimer every periodMs, the first time one period from now.
  void Start(DWORD periodMs);
  // Ends the thread at once (it is not left to finish its period) and waits for it.
  void Stop();
  bool IsRunning() const { return _running; }

 private:
  void ThreadMain(HANDLE timer);

  std::atomic<bool> _running{false};
  std::thread _thread;
  ITimerDelegate* _delegate;
  std::shared_ptr<win::Clock> _clock;
  HANDLE _stopEvent;
  std::mutex _controlLock;
};
