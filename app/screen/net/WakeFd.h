// The wake-up of a socket thread: an eventfd beside the socket, so that a thread waiting for
// the socket (to connect, or to read) also returns when its owner closes it.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/base/UniqueFd.h"

namespace MorvaneKeldaMain::wake_fd {

inline win::base::UniqueFd Make() { return win::base::UniqueFd(eventfd(0, EFD_CLOEXEC)); }

inline void Signal(int wake) {
  const uint64_t one = 1;
  if (::write(wake, &one, sizeof(one)) < 0) {
    // An eventfd refuses a write only at its limit, and then it is signalled already.
  }
}

enum class Ready { kSocket, kWoken, kError };

// Waits until the socket has one of events (or an error) or wake is signalled.
inline Ready Wait(int socket, short events, int wake) {
  for (;;) {
    pollfd fds[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Ready::kError;
    }
    if (fds[1].revents) return Ready::kWoken;
    if (fds[0].revents) return Ready::kSocket;
  }
}

}  // namespace MorvaneKeldaMain::wake_fd
