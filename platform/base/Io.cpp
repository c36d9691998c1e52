#include "platform/base/Io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace win::base {

bool WriteAll(int fd, const void* data, size_t length) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::write(fd, p, length);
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

bool SendAll(int fd, const void* data, size_t length) {
  const auto* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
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

ssize_t ReadSome(int fd, void* data, size_t length) {
  for (;;) {
    const ssize_t n = ::read(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

size_t ReadAll(int fd, void* data, size_t length) {
  auto* p = static_cast<char*>(data);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ReadSome(fd, p + done, length - done);
    if (n < 0) return done;
    if (n == 0) {
      errno = 0;
      return done;
    }
    done += size_t(n);
  }
  return done;
}

bool ReadToEnd(int fd, std::string& out, size_t limit) {
  out.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
    if (n < 0) return false;
    if (n == 0) return true;
    if (out.size() + size_t(n) > limit) {
      out.append(buffer, limit - out.size());
      return false;
    }
    out.append(buffer, size_t(n));
  }
}

}  // namespace win::base
