// An owning file descriptor: closed exactly once, when its owner goes or is given another.
// Error paths need no hand-written close().
#pragma once

#include <unistd.h>

#include <utility>

namespace win::base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : _fd(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : _fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return _fd; }
  bool valid() const { return _fd >= 0; }
  explicit operator bool() const { return valid(); }

  // Gives the descriptor up without closing it.
  int release() { return std::exchange(_fd, -1); }

  // Closes what is held and takes fd. Answers the result of close(): Linux releases the
  // descriptor even when close reports an error, so it is never retried.
  int reset(int fd = -1) {
    int result = 0;
    if (_fd >= 0) result = ::close(_fd);
    _fd = fd;
    return result;
  }

 private:
  int _fd = -1;
};

}  // namespace win::base
