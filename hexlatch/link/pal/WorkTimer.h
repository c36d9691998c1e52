// A thread that calls its listener once per period until it is stopped. A stop ends the
// period at once, without a last tick.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "pal/LinkClock.h"
#include "platform/win/WinDef.h"

namespace MorvaneKeldaNamespace {

class IWorkTimerTickListener {
 public:
  virtual ~IWorkTimerTickListener() = default;
  // On the timer's own thread, without the owner's locks.
  virtual void onTick(int timerId) = 0;
};

class WorkTimer {
 public:
  // id is passed to onTick and logged (0 a send, 1 a receive); period in seconds.
  WorkTimer(int id, int periodSeconds, IWorkTimerTickListener* listener,
            LinkClock& clock = systemLinkClock());
  ~WorkTimer();
  WorkTimer(const WorkTimer&) = delete;
  WorkTimer& operator=(const WorkTimer&) = delete;

  // Starts the thread (once it runs, a further start changes nothing). Any thread but the
  // timer's own.
  void start();
  // Any thread, the timer's own included.
  void stop();
  bool isRunning() const { return _running; }

 private:
  void threadMain();

  int _id;
  int _periodSeconds;
  std::atomic<bool> _running{false};
  std::atomic<bool> _active{false};
  bool _stopRequested = false;  // guarded
  std::thread _thread;
  std::mutex _guard;
  win::HANDLE _stopEvent;
  IWorkTimerTickListener* _listener;
  LinkClock& _clock;
};

}  // namespace MorvaneKeldaNamespace
