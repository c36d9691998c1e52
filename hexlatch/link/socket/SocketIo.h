// Writes on the link's sockets.
#pragma once

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

namespace MorvaneKeldaNamespace {

// All of data, resumed after a signal and after a short send; a peer that has gone fails the
// write (EPIPE) instead of raising SIGPIPE in the host's process.
inline bool sendAll(int fd, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    length -= size_t(n);
  }
  return true;
}

}  // namespace MorvaneKeldaNamespace
