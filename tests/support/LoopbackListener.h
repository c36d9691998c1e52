// A listening TCP socket on 127.0.0.1 with a port of the system's choosing, for tests that
// need a server that accepts (or, with a backlog of 0 and nobody accepting, one that stops
// answering once its queue is full).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kelda_test {

class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 8) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(_fd, backlog) != 0)
      return;
    socklen_t length = sizeof(a);
    if (::getsockname(_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) _port = ntohs(a.sin_port);
  }
  ~LoopbackListener() { Release(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // 0 when the socket could not be set up.
  uint16_t Port() const { return _port; }
  // Stops listening: the port then refuses connections. It stays bound (a socket that does not
  // listen) until the listener goes, so no other test's server can take it meanwhile.
  void Close() {
    if (_fd < 0) return;
    ::close(_fd);
    _fd = -1;
    if (_port == 0 || _held >= 0) return;
    _held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(_port);
    if (_held >= 0 && ::bind(_held, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      ::close(_held);
      _held = -1;
    }
  }

 private:
  void Release() {
    Close();
    if (_held >= 0) ::close(_held);
    _held = -1;
  }
  int _fd = -1;
  int _held = -1;
  uint16_t _port = 0;
};

}  // namespace kelda_test
