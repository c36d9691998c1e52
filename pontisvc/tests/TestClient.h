// A blocking loopback client of the library server for the C++ tests, reading and writing
// the bytes by their offsets.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace conntest {

inline uint32_t U32(const std::vector<uint8_t>& m, size_t at) {
  return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 | uint32_t(m[at + 3]) << 24;
}

inline std::vector<uint8_t> Request(uint32_t type, uint32_t seq, std::vector<uint32_t> words = {}) {
  std::vector<uint32_t> all = {0x4E4E4F43, type, uint32_t(20 + 4 * words.size()), 1, seq};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<uint8_t> bytes(all.size() * 4);
  for (size_t i = 0; i < all.size(); ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = uint8_t(all[i] >> (8 * b));
  return bytes;
}

class Client {
 public:
  // receiveBuffer > 0 shrinks the socket's receive buffer, for a client that is to fall behind.
  explicit Client(uint16_t port, int receiveBuffer = 0) {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval tv = {20, 0};
    setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    if (receiveBuffer > 0) setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof(receiveBuffer));
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)));
  }
  ~Client() { close(_fd); }
  int Fd() const { return _fd; }
  void Send(const std::vector<uint8_t>& m) {
    ASSERT_EQ(ssize_t(m.size()), send(_fd, m.data(), m.size(), MSG_NOSIGNAL));
  }
  std::vector<uint8_t> Message() {
    std::vector<uint8_t> m = Exact(12);
    if (m.size() < 12) return m;
    std::vector<uint8_t> rest = Exact(U32(m, 8) - 12);
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
  }
  // Answered in order: what the next message is shows that nothing else was queued before it.
  void ExpectNothingQueued(uint32_t seq) {
    Send(Request(2, seq));
    auto m = Message();
    ASSERT_EQ(96u, m.size());
    EXPECT_EQ(2u, U32(m, 4)) << "a notice came before the VERSION response";
    EXPECT_EQ(seq, U32(m, 16));
  }
  void SetMode(uint32_t mode) {
    Send(Request(1, 100 + mode, {mode}));
    EXPECT_EQ(0u, U32(Message(), 20));
  }
  // True when the service has closed the connection (end of stream or reset) within the
  // receive time-out; data that is still queued is read past.
  bool Closed() {
    uint8_t b[4096];
    for (;;) {
      const ssize_t n = recv(_fd, b, sizeof b, 0);
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;
    }
  }
  // True when nothing has come and the connection is open, without waiting.
  bool Quiet() {
    pollfd p = {_fd, POLLIN, 0};
    return poll(&p, 1, 0) == 0;
  }

 private:
  std::vector<uint8_t> Exact(size_t n) {
    std::vector<uint8_t> m(n);
    size_t done = 0;
    while (done < n) {
      const ssize_t r = recv(_fd, m.data() + done, n - done, 0);
      if (r <= 0) break;
      done += size_t(r);
    }
    m.resize(done);
    return m;
  }
  int _fd;
};

}  // namespace conntest
