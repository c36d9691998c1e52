#include "platform/base/Io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace win::base {

namespace {

// The loop of the whole writes: step is one write() or send() of what is left.
template <typename Step>
bool WriteWhole(const void* data, size_t length, Step step) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = step(p, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    length -= size_t(n);
  }
  return true;
}

// One read of the loops below: without a deadline (max) it blocks as the descriptor does.
ssize_t ReadOnce(int fd, void* data, size_t length, Deadline deadline) {
  return deadline == Deadline::max() ? ReadSome(fd, data, length)
                                     : ReadSomeBefore(fd, data, length, deadline);
}

size_t ReadAllUntil(int fd, void* data, size_t length, Deadline deadline) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ReadOnce(fd, p + done, length - done, deadline);
    if (n < 0) return done;
    if (n == 0) {
      errno = 0;
      return done;
    }
    done += size_t(n);
  }
  return done;
}

bool ReadToEndUntil(int fd, std::string& out, size_t limit, Deadline deadline) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadOnce(fd, buffer, sizeof buffer, deadline);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + size_t(n) > limit) {
      out.append(buffer, limit - out.size());
      return false;
    }
    out.append(buffer, size_t(n));
  }
}

}  // namespace

bool WriteAll(int fd, const void* data, size_t length) {
  return WriteWhole(data, length, [fd](const char* p, size_t n) { return ::write(fd, p, n); });
}

bool SendAll(int fd, const void* data, size_t length) {
  return WriteWhole(data, length, [fd](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

ssize_t ReadSome(int fd, void* data, size_t length) {
  for (;;) {
    const ssize_t n = ::read(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

size_t ReadAll(int fd, void* data, size_t length) { return ReadAllUntil(fd, data, length, Deadline::max()); }

bool ReadToEnd(int fd, std::string& out, size_t limit) {
  return ReadToEndUntil(fd, out, limit, Deadline::max());
}

ssize_t ReadSomeBefore(int fd, void* data, size_t length, Deadline deadline) {
  for (;;) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd, POLLIN, 0};
    // What is there already is read even once the deadline has passed.
    const int ready = ::poll(&p, 1, left > 1000000 ? 1000000 : int(left));
    if (ready < 0 && errno != EINTR) return -1;
    if (ready > 0) {
      // Readable, at its end or in error: the read tells which.
      const ssize_t n = ::read(fd, data, length);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
    }
    if (left == 0) {
      errno = ETIMEDOUT;
      return -1;
    }
  }
}

size_t ReadAllBefore(int fd, void* data, size_t length, Deadline deadline) {
  return ReadAllUntil(fd, data, length, deadline);
}

bool ReadToEndBefore(int fd, std::string& out, size_t limit, Deadline deadline) {
  return ReadToEndUntil(fd, out, limit, deadline);
}

}  // namespace win::base
