// Prints how long two peer-to-peer cores on loopback take from their start until each has
// the other joined on the public channel, beside the gap between the first two beacons of a
// lone node measured in the same run (the ratio is the figure to watch; its goal is at most 2).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/core/LattixCore.h"

namespace {

using Clock = std::chrono::steady_clock;

class Watcher : public lattix::CoreListener {
 public:
  void recvData(const std::string&, const std::string&, const std::string&,
                std::vector<std::string>) override {}
  void recvFileNotify(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, const std::string&, uint64_t, const std::string&) override {}
  void recvFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::string&, uint64_t, uint64_t) override {}
  void recvFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, uint64_t, const std::string&) override {}
  void recvFileFailed(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string&, int) override {}
  void sendFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&, const std::string&, uint64_t, uint64_t, int) override {}
  void sendFileComplete(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&, const std::string&, uint64_t) override {}
  void onCoreListening() override {}
  void onCoreStopped() override {}
  void onCoreStartFailure(int) override { Mark(); }
  void onActiveIface(const std::string&, const std::string&, const std::string&) override {}
  void onNodeAppeared(const std::string&) override {}
  void onNodeDisappeared(const std::string&, const std::string&, int, int) override {}
  void onNodeJoined(const std::string&, const std::string& channel, const std::string&) override {
    if (channel == lattix::kPublicChannel) Mark();
  }
  void onNodeParted(const std::string&, const std::string&, int) override {}

  bool Wait(Clock::time_point deadline, Clock::time_point& when) {
    std::unique_lock<std::mutex> lock(_lock);
    if (!_changed.wait_until(lock, deadline, [&] { return _done; })) return false;
    when = _when;
    return true;
  }

 private:
  void Mark() {
    std::lock_guard<std::mutex> lock(_lock);
    if (_done) return;
    _done = true;
    _when = Clock::now();
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
  bool _done = false;
  Clock::time_point _when;
};

int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t length = sizeof(a);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

int ListenForBeacons(int port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  return fd;
}

// The gap between the first two beacons of a core that is alone on its UDP port.
double LoneInterval() {
  const int udp = FreeUdpPort();
  const int listener = ListenForBeacons(udp);
  lattix::lattix_core_t core;
  Watcher watch;
  core.init();
  core.setUsingInterface("lo:127.0.0.1");
  core.set_udpPort(udp);
  core.set_useUdpDiscovery(true);
  core.set_listener(&watch);
  std::thread t([&] { core.start(); });
  std::vector<Clock::time_point> times;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (times.size() < 2 && Clock::now() < deadline) {
    pollfd p{listener, POLLIN, 0};
    char text[1500];
    if (::poll(&p, 1, 1000) == 1 && ::recv(listener, text, sizeof(text), 0) > 0)
      times.push_back(Clock::now());
  }
  core.stop();
  t.join();
  core.release();
  ::close(listener);
  return times.size() == 2 ? std::chrono::duration<double, std::milli>(times[1] - times[0]).count() : 0;
}

}  // namespace

int main() {
  const double interval = LoneInterval();
  const int udp = FreeUdpPort();
  lattix::lattix_core_t a, b;
  Watcher watchA, watchB;
  for (auto [core, watch] : {std::pair{&a, &watchA}, std::pair{&b, &watchB}}) {
    core->init();
    core->setUsingInterface("lo:127.0.0.1");
    core->set_udpPort(udp);
    core->set_useUdpDiscovery(true);
    core->set_listener(watch);
  }
  const Clock::time_point started = Clock::now();
  std::thread ta([&] { a.start(); }), tb([&] { b.start(); });
  const Clock::time_point deadline = started + std::chrono::seconds(30);
  Clock::time_point whenA, whenB;
  const bool found = watchA.Wait(deadline, whenA) && watchB.Wait(deadline, whenB);
  a.stop();
  b.stop();
  ta.join();
  tb.join();
  a.release();
  b.release();
  if (!found || interval == 0) {
    std::printf("discovery on loopback: the nodes did not find each other within 30 s\n");
    return 1;
  }
  const double discovery =
      std::chrono::duration<double, std::milli>(std::max(whenA, whenB) - started).count();
  std::printf("%-44s %10.0f ms\n", "discovery of two nodes (both joined Lattix)", discovery);
  std::printf("%-44s %10.0f ms\n", "first beacon interval of a lone node", interval);
  std::printf("%-44s %10.2f (goal at most 2)\n", "ratio", discovery / interval);
  return 0;
}
