// A one-slot signal that ignores repeated signals nobody waits for. A waiter calls
// prepareWait before the event it waits for can happen, then wait: a signal in between is
// kept, signals before prepareWait are not.
#pragma once

#include <mutex>

#include "pal/LinkClock.h"
#include "platform/win/WinDef.h"

namespace MorvaneKeldaNamespace {

class PalSemaphore {
 public:
  // id names the semaphore in its log lines.
  explicit PalSemaphore(int id, LinkClock& clock = systemLinkClock());
  ~PalSemaphore();
  PalSemaphore(const PalSemaphore&) = delete;
  PalSemaphore& operator=(const PalSemaphore&) = delete;

  void signal();
  void prepareWait();
  // True when signalled within timeoutMs on the semaphore's clock; the untimed form waits at
  // most 100000 ms.
  bool wait(win::DWORD timeoutMs);
  bool wait();

 private:
  int _id;
  bool _signalled = true;
  bool _waiting = false;
  win::HANDLE _semaphore;
  std::mutex _guard;
  LinkClock& _clock;
};

}  // namespace MorvaneKeldaNamespace
