// What the link's components wait with. A wait that is part of the link's behaviour (the
// handshake's 500 ms, the port forward's and the connect's 10 s, a transfer's one-second
// progress tick) goes through the clock its component was given, so a test can give it a
// simulated clock and reach a limit at once and at the exact millisecond. The system's clock
// is the platform's.
#pragma once

#include <poll.h>

#include <cstdint>

#include "platform/win/WinDef.h"

namespace MorvaneKeldaNamespace {

class LinkClock {
 public:
  virtual ~LinkClock() = default;
  virtual uint64_t nowMs() = 0;
  // WAIT_OBJECT_0 + i once object i (a platform handle) is signalled, WAIT_TIMEOUT when ms have
  // passed on this clock first, WAIT_FAILED for a handle that cannot be waited on.
  virtual win::DWORD waitForAny(const win::HANDLE* objects, win::DWORD count, win::DWORD ms) = 0;
  win::DWORD waitFor(win::HANDLE object, win::DWORD ms) { return waitForAny(&object, 1, ms); }
  virtual void sleep(win::DWORD ms) = 0;
  // poll(2) until one of the descriptors is ready (the count of ready ones), or ms have passed
  // on this clock (0); -1 with errno on an error.
  virtual int pollFor(pollfd* fds, nfds_t count, win::DWORD ms) = 0;
};

// The platform's clock (win::GetTickCount64 and the platform's waits). Any thread.
LinkClock& systemLinkClock();

}  // namespace MorvaneKeldaNamespace
