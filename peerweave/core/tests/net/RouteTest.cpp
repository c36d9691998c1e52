// Multi-hop discovery against a route-information service of the test's own.
#include <gtest/gtest.h>

#include <poll.h>

#include "peerweave/core/tests/net/NodeProcess.h"

namespace peerweave_test {
namespace {

// A UDP socket bound to address:port (reuse on, beside a node's wildcard socket).
int UdpBound(const char* address, int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, address, &a.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int BoundUdpPort(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// The next datagram within the time; its text and its sender.
bool Receive(int fd, std::string& text, sockaddr_in& from, int ms = 10000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return false;
  char buffer[2048];
  socklen_t length = sizeof(from);
  const ssize_t n = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return false;
  text.assign(buffer, size_t(n));
  return true;
}

TEST(RouteTest, TheServiceDecidesWhichPeersStayAndWhereBeaconsGo) {
  const int route = UdpBound("127.0.0.1", 0);
  ASSERT_GE(route, 0);
  const int udpA = FreeUdpPort();
  NodeProcess a(udpA, {"udp 0", "multihop 1", "routeport " + std::to_string(BoundUdpPort(route))});
  NodeProcess b(FreeUdpPort());
  ASSERT_TRUE(a.Start());
  ASSERT_TRUE(b.Start());
  const int beacons = UdpBound("127.0.0.2", udpA);
  ASSERT_GE(beacons, 0);

  // The service lists B's address and one more: B stays, the other address gets A's beacon.
  std::string text;
  sockaddr_in from{};
  ASSERT_TRUE(Receive(route, text, from));
  EXPECT_EQ("GETROUTEINFO", text);
  a.Send("discover 127.0.0.1 " + std::to_string(b.Port()));
  ASSERT_TRUE(a.Expect("APPEARED " + b.Name()));
  const std::string list = "127.0.0.1 node-b\n127.0.0.2 node-x\n";
  ASSERT_TRUE(Receive(route, text, from));
  ::sendto(route, list.data(), list.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
  sockaddr_in sender{};
  ASSERT_TRUE(Receive(beacons, text, sender));
  EXPECT_EQ(0u, text.rfind("02 " + a.Name() + " ", 0)) << text;

  // A service answer that is not from 127.0.0.1 counts for nothing.
  const int stranger = UdpBound("127.0.0.3", BoundUdpPort(route));
  ASSERT_GE(stranger, 0);
  ::sendto(stranger, "x", 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));

  // One byte: nobody is reachable any more.
  ASSERT_TRUE(Receive(route, text, from));
  ::sendto(route, "x", 1, 0, reinterpret_cast<sockaddr*>(&from), sizeof(from));
  std::string line;
  ASSERT_TRUE(a.Expect("DISAPPEARED " + b.Name(), &line));
  EXPECT_EQ("DISAPPEARED " + b.Name() + " 127.0.0.1 " + std::to_string(b.Port()) + " 8", line);
  // The stranger's byte came first and changed nothing: B went only once, on the service's word.
  size_t gone = 0;
  for (const std::string& l : a.Process().Lines()) gone += l.rfind("DISAPPEARED " + b.Name(), 0) == 0;
  EXPECT_EQ(1u, gone);

  ::close(stranger);
  ::close(beacons);
  ::close(route);
  EXPECT_EQ(0, a.Quit());
  EXPECT_EQ(0, b.Quit());
}

}  // namespace
}  // namespace peerweave_test
