// Prints p50 and p99 of the time from sendKeyboardEvent / sendMouseEvent to the whole packet
// at a peer on the loopback (10,000 events each, one at a time), beside a direct write() of
// the same 11 and 14 bytes on a loopback TCP connection to the same kind of peer, in the same
// run. Goal: p99 below 1 ms.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "link_bench_support.h"
#include "MorvaneKeldaAPIManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 10000;

// The peer's side: cuts the stream into packets by their 4-byte header and stamps each.
class Peer {
 public:
  explicit Peer(int fd) : _fd(fd), _thread([this] { run(); }) {}
  ~Peer() {
    ::shutdown(_fd, SHUT_RDWR);
    _thread.join();
    ::close(_fd);
  }
  int fd() const { return _fd; }
  // Packets received so far, and the time of the last.
  int packets() const { return _packets.load(std::memory_order_acquire); }
  Clock::time_point last() const { return Clock::time_point(Clock::duration(_last.load())); }
  // Answers a confirm request with a confirm of version 3.
  bool confirms = false;

 private:
  void run() {
    std::vector<uint8_t> pending;
    uint8_t buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(_fd, buffer, sizeof(buffer), 0);
      if (n <= 0) return;
      pending.insert(pending.end(), buffer, buffer + n);
      size_t at = 0;
      while (pending.size() - at >= 4) {
        const size_t total = size_t(pending[at + 2]) << 8 | pending[at + 3];
        if (total < 4 || pending.size() - at < total) break;
        if (confirms && pending[at + 1] == 4) {
          const uint8_t confirm[] = {3, 4, 0, 5, 0};
          (void)!::write(_fd, confirm, sizeof(confirm));
        }
        at += total;
        _last.store(Clock::now().time_since_epoch().count());
        _packets.fetch_add(1, std::memory_order_release);
      }
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(at));
    }
  }
  int _fd;
  std::atomic<int> _packets{0};
  std::atomic<Clock::rep> _last{0};
  std::thread _thread;
};

struct Figures {
  double p50, p99;
};

Figures summarise(std::vector<double> us) {
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[size_t(0.99 * double(us.size() - 1))]};
}

// Times each send until the peer has one more packet.
template <typename Send>
Figures timeSends(Peer& peer, Send send) {
  std::vector<double> us;
  us.reserve(kEvents);
  for (int i = 0; i < kEvents; ++i) {
    const int before = peer.packets();
    const auto start = Clock::now();
    send(i);
    // Yielding: a spinning waiter would take the core the send thread needs.
    while (peer.packets() == before) std::this_thread::yield();
    us.push_back(std::chrono::duration<double, std::micro>(peer.last() - start).count());
  }
  return summarise(us);
}

void print(const char* what, Figures link, Figures direct) {
  std::printf(
      "%-22s link p50 %7.1f us  p99 %7.1f us | direct write p50 %7.1f us  p99 %7.1f us | goal p99 < 1000 us: "
      "%s\n",
      what, link.p50, link.p99, direct.p50, direct.p99, link.p99 < 1000 ? "met" : "NOT met");
}

}  // namespace

int main() {
  int eventPort = 0, filePort = 0;
  const int eventListener = listenLoopback(eventPort);
  const int fileListener = listenLoopback(filePort);
  ::setenv("KELDA_LINK_EVENT_PORT", std::to_string(eventPort).c_str(), 1);
  ::setenv("KELDA_LINK_FILE_PORT", std::to_string(filePort).c_str(), 1);
  const char* root = std::getenv("KELDA_ROOT");
  const std::string adb = quietAdb(std::string(root ? root : "/tmp") + "/bench-input-bin");
  MorvaneKeldaAPIManager api;
  api.connect(CString(L"127.0.0.1"), CString(L""), 0);
  Peer event(::accept4(eventListener, nullptr, nullptr, SOCK_CLOEXEC));
  event.confirms = true;
  const int file = ::accept4(fileListener, nullptr, nullptr, SOCK_CLOEXEC);
  char keys[4] = {0, 0, 0, 0x1E};
  while (api.sendKeyboardEvent(0, 1, 0, keys) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  const Figures keyboard = timeSends(event, [&](int) { api.sendKeyboardEvent(0, 1, 0, keys); });
  const Figures mouse = timeSends(event, [&](int i) { api.sendMouseEvent(0, 0, i % 1920, i % 1080); });

  int directPort = 0;
  const int directListener = listenLoopback(directPort);
  const int writer = connectLoopback(directPort);
  Peer direct(::accept4(directListener, nullptr, nullptr, SOCK_CLOEXEC));
  const uint8_t keyPacket[11] = {3, 0x15, 0, 11, 0, 1, 0, 0, 0, 0, 0x1E};
  const uint8_t mousePacket[14] = {3, 0x14, 0, 14, 0, 0, 0, 0, 0, 100, 0, 0, 0, 200};
  const Figures directKey =
      timeSends(direct, [&](int) { (void)!::write(writer, keyPacket, sizeof(keyPacket)); });
  const Figures directMouse =
      timeSends(direct, [&](int) { (void)!::write(writer, mousePacket, sizeof(mousePacket)); });

  print("sendKeyboardEvent", keyboard, directKey);
  print("sendMouseEvent", mouse, directMouse);

  api.destroy();
  ::close(writer);
  ::close(directListener);
  ::close(file);
  ::close(eventListener);
  ::close(fileListener);
  ::unlink(adb.c_str());
  return 0;
}
