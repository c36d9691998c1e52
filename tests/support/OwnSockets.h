// The test process's own TCP sockets, found through /proc/self/fd, for tests that check the
// options a library set on sockets it keeps to itself.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kelda_test {

// The connected IPv4 TCP sockets with `port` at either end.
inline std::vector<int> OwnConnectedTcpSockets(uint16_t port) {
  std::vector<int> found;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return found;
  while (dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
    sockaddr_in own{}, peer{};
    socklen_t ownLength = sizeof own;
    length = sizeof peer;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
        ::getsockname(int(fd), reinterpret_cast<sockaddr*>(&own), &ownLength) != 0)
      continue;
    if (ntohs(peer.sin_port) != port && ntohs(own.sin_port) != port) continue;
    found.push_back(int(fd));
  }
  ::closedir(dir);
  return found;
}

inline bool SendsWithoutDelay(int fd) {
  int value = 0;
  socklen_t length = sizeof value;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) == 0 && value != 0;
}

}  // namespace kelda_test
