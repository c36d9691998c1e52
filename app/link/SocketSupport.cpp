#include "app/link/SocketSupport.h"

#include <netinet/tcp.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace link_socket {

void JoinUnlessSelf(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

win::base::UniqueFd NewWake() { return win::base::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }

void Wake(const win::base::UniqueFd& wake) {
  const uint64_t one = 1;
  (void)!::write(wake.get(), &one, sizeof one);
}

void Drain(const win::base::UniqueFd& wake) {
  uint64_t n;
  while (::read(wake.get(), &n, sizeof n) > 0) {
  }
}

int WaitReady(int fd, int wake, short events, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int left = -1;
    if (timeoutMs >= 0) {
      left = int(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
              .count());
      if (left <= 0) return 0;
    }
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int n = ::poll(fds, 2, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || fds[1].revents) return -1;
    if (n > 0) return 1;
  }
}

void SetNoDelay(int fd) {
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

win::base::UniqueFd NewStreamSocket(int& code) {
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  code = 0;
  const int one = 1;
  if (!fd) {
    code = -1991;
  } else if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
             ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes) != 0 ||
             ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes) != 0) {
    code = -1990;
    fd.reset();
  } else {
    SetNoDelay(fd.get());
  }
  return fd;
}

}  // namespace link_socket
