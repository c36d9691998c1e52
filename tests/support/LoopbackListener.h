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
  ~LoopbackListener() { Close(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // 0 when the socket could not be set up.
  uint16_t Port() const { return _port; }
  // Stops listening: the port then refuses connections.
  void Close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }

 private:
  int _fd = -1;
  uint16_t _port = 0;
};

}  // namespace kelda_test
