// Prints the MB/s of one TCP stream forwarded through the connectivity service to a phone
// peer on the simulated channel (the peer acknowledges every DATA at once and discards it), at
// the default 4095-byte transfer size and at a negotiated 65536, beside a direct loopback TCP
// copy of the same bytes in the same run and the ratio; then the p50 and p99 of a one-byte
// round trip through the forward (the peer echoes) beside a direct loopback echo. Run through
// tools/bench.sh, which gives it a KELDA_ROOT of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/service/ServiceProcess.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kStreamBytes = 64u << 20;
constexpr int kRoundTrips = 2000;
constexpr double kGoalRatio = 0.5;
constexpr auto kDeadline = std::chrono::seconds(60);

void Put32(std::vector<uint8_t>& m, size_t at, uint32_t v) { ConnMsg_PutU32(m.data() + at, v); }

std::vector<uint8_t> Header(uint32_t type, uint32_t size, uint32_t kind, uint32_t seq) {
  std::vector<uint8_t> m(size, 0);
  Put32(m, 0, CONN_MAGIC);
  Put32(m, 4, type);
  Put32(m, 8, size);
  Put32(m, 12, kind);
  Put32(m, 16, seq);
  return m;
}

bool ReadExact(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = read(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool WriteExact(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// The phone's side of the link, as small as the measurement allows.
class PhonePeer {
 public:
  PhonePeer(const std::string& folder, uint32_t transfer) : _transfer(transfer) {
    mkdir(folder.c_str(), 0700);
    const uint8_t descriptors[] = {18, 1, 0,    2, 0, 0,    0,    64,   0xE8, 4,    0x60, 0x68, 0, 4,
                                   1,  2, 0,    1,                           //
                                   9,  2, 32,   0, 1, 1,    0,    0x80, 50,  //
                                   9,  4, 0,    0, 2, 0xFF, 0x40, 2,    0,   //
                                   7,  5, 0x81, 2, 0, 2,    0,    7,    5,    0x02, 2,    0,    2, 0};
    std::ofstream(folder + "/descriptors", std::ios::binary)
        .write(reinterpret_cast<const char*>(descriptors), sizeof descriptors);
    std::ofstream(folder + "/speed") << "480\n";
    _listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s/link", folder.c_str());
    if (bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(_listener, 4) != 0) {
      std::perror("phone link");
      std::exit(1);
    }
    _thread = std::thread([this] {
      for (;;) {
        const int fd = accept(_listener, nullptr, nullptr);
        if (fd < 0) return;
        std::thread([this, fd] { Serve(fd); }).detach();
      }
    });
  }
  ~PhonePeer() {
    shutdown(_listener, SHUT_RDWR);
    close(_listener);
    _thread.join();
  }

  void Echo(bool on) { _echo = on; }
  void Expect(size_t bytes) {
    std::lock_guard<std::mutex> lock(_lock);
    _received = 0;
    _expected = bytes;
  }
  // False when the stream did not arrive whole within the deadline (a lost message).
  bool WaitReceived() {
    std::unique_lock<std::mutex> lock(_lock);
    return _done.wait_for(lock, kDeadline, [&] { return _received >= _expected; });
  }

 private:
  void Send(int fd, const std::vector<uint8_t>& m) {
    std::lock_guard<std::mutex> lock(_writeLock);
    WriteExact(fd, m.data(), m.size());
  }

  void Serve(int fd) {
    std::vector<uint8_t> m(2 << 20);
    for (;;) {
      // Pad bytes and strays before a message are skipped one at a time.
      if (!ReadExact(fd, m.data(), 4)) return;
      while (ConnMsg_GetU32(m.data()) != CONN_MAGIC) {
        std::memmove(m.data(), m.data() + 1, 3);
        if (!ReadExact(fd, m.data() + 3, 1)) return;
      }
      if (!ReadExact(fd, m.data() + 4, 8)) return;
      const uint32_t size = ConnMsg_GetU32(m.data() + 8);
      if (size < 16 || size > m.size() || !ReadExact(fd, m.data() + 12, size - 12)) return;
      Handle(fd, m.data(), size);
    }
  }

  void Handle(int fd, const uint8_t* m, uint32_t size) {
    const uint32_t type = ConnMsg_GetU32(m + 4), kind = ConnMsg_GetU32(m + 12), seq = ConnMsg_GetU32(m + 16);
    if (kind != CONN_KIND_REQUEST) return;
    switch (type) {
      case CONN_TYPE_VERSION: {
        auto r = Header(type, 96, CONN_KIND_RESPONSE, seq);
        Put32(r, 24, 2);
        return Send(fd, r);
      }
      case CONN_TYPE_DEVICEINFO: {
        auto r = Header(type, 216, CONN_KIND_RESPONSE, seq);
        std::memcpy(r.data() + 24, "BENCH", 5);
        return Send(fd, r);
      }
      case CONN_TYPE_LINKCONFIG: {
        auto r = Header(type, 78, CONN_KIND_RESPONSE, seq);
        const uint32_t values[13] = {3000,    _transfer, _transfer, 64 * _transfer, 16 * _transfer,
                                     1048576, 1048576,   1048576,   1048576,        524288,
                                     262144,  524288,    262144};
        r[24] = 1;
        for (int i = 0; i < 13; ++i) Put32(r, 26 + 4 * size_t(i), values[i]);
        return Send(fd, r);
      }
      case CONN_TYPE_CONNECTIONOPEN: {
        auto r = Header(type, 36, CONN_KIND_RESPONSE, seq);
        Put32(r, 24, ConnMsg_GetU32(m + 20));
        return Send(fd, r);
      }
      case CONN_TYPE_TCPCONNECT: {
        auto r = Header(type, 52, CONN_KIND_RESPONSE, seq);
        Put32(r, 28, ConnMsg_GetU32(m + 20));
        std::memcpy(r.data() + 32, "127.0.0.1", 9);
        Put32(r, 48, 40000);
        return Send(fd, r);
      }
      case CONN_TYPE_DATA: {
        auto ack = Header(type, 32, CONN_KIND_RESPONSE, seq);
        Put32(ack, 24, size);
        Send(fd, ack);
        const uint32_t length = ConnMsg_GetU32(m + 52);
        if (_echo) {
          std::vector<uint8_t> back = Header(type, 56 + length, CONN_KIND_REQUEST, ++_seq);
          std::memcpy(back.data() + 20, m + 20, 8);  // protocol, rule
          Put32(back, 32, 40000);
          Put32(back, 36, ConnMsg_GetU32(m + 32));
          Put32(back, 40, ConnMsg_GetU32(m + 40));
          Put32(back, 48, 56);
          Put32(back, 52, length);
          std::memcpy(back.data() + 56, m + 56, length);
          Send(fd, back);
        }
        std::lock_guard<std::mutex> lock(_lock);
        _received += length;
        if (_received >= _expected) _done.notify_all();
        return;
      }
      default: {
        // LINKSTART, LINKCONFIGDONE, KEEPALIVE, TCPDISCONNECT and the rest: status 0.
        return Send(fd, Header(type, 24, CONN_KIND_RESPONSE, seq));
      }
    }
  }

  const uint32_t _transfer;
  int _listener = -1;
  std::thread _thread;
  std::atomic<bool> _echo{false};
  std::atomic<uint32_t> _seq{0x40000000};
  std::mutex _writeLock;
  std::mutex _lock;
  std::condition_variable _done;
  size_t _received = 0, _expected = 0;
};

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const timeval wait = {60, 0};  // a lost echo ends the run instead of hanging it
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

// A loopback listener whose connections a thread serves: discarding (counting) or echoing.
struct Direct {
  int listener;
  uint16_t port;
  std::thread thread;
  std::atomic<size_t> received{0};
  explicit Direct(bool echo) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 4);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    thread = std::thread([this, echo] {
      const int fd = accept(listener, nullptr, nullptr);
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      std::vector<uint8_t> buffer(1 << 16);
      for (ssize_t r; (r = read(fd, buffer.data(), buffer.size())) > 0;) {
        received += size_t(r);
        if (echo) WriteExact(fd, buffer.data(), size_t(r));
      }
      close(fd);
    });
  }
  ~Direct() {
    thread.join();
    close(listener);
  }
};

// The seconds from the first byte written to the last one received; exits when they never are.
double StreamSeconds(int fd, const std::function<bool()>& waitDone) {
  std::vector<uint8_t> chunk(1 << 16, 0x42);
  const auto start = Clock::now();
  for (size_t sent = 0; sent < kStreamBytes; sent += chunk.size()) WriteExact(fd, chunk.data(), chunk.size());
  if (!waitDone()) {
    std::fprintf(stderr, "the stream did not arrive whole within %lld s\n", (long long)kDeadline.count());
    std::exit(1);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::pair<double, double> RoundTrips(int fd) {
  std::vector<double> us;
  uint8_t byte = 1;
  for (int i = 0; i < kRoundTrips; ++i) {
    const auto start = Clock::now();
    WriteExact(fd, &byte, 1);
    ReadExact(fd, &byte, 1);
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[us.size() * 99 / 100]};
}

// A forwarded TCP port of the phone, asked for as the library does.
uint16_t OpenForward(uint16_t servicePort) {
  const int fd = Connect(servicePort);
  auto mode = Header(CONN_TYPE_SERVICEMODE, 24, CONN_KIND_REQUEST, 1);
  Put32(mode, 20, 2);
  auto open = Header(CONN_TYPE_CONNECTIONOPEN, 116, CONN_KIND_REQUEST, 2);
  std::memcpy(open.data() + 24, "BENCH", 5);
  const uint32_t param[] = {0x001C0101, 2, 2, 6, 15000, 1, 0};
  for (int i = 0; i < 7; ++i) Put32(open, 88 + 4 * size_t(i), param[i]);
  WriteExact(fd, mode.data(), mode.size());
  uint8_t answer[36];
  ReadExact(fd, answer, 24);
  WriteExact(fd, open.data(), open.size());
  ReadExact(fd, answer, 36);
  if (ConnMsg_GetU32(answer + 20) != 0) {
    std::fprintf(stderr, "CONNECTIONOPEN status %u\n", ConnMsg_GetU32(answer + 20));
    std::exit(1);
  }
  return uint16_t(ConnMsg_GetU32(answer + 28));  // the stack connection stays open with the rule
}

}  // namespace

int main() {
  const char* root = std::getenv("KELDA_ROOT");
  if (!root) {
    std::fprintf(stderr, "run through tools/bench.sh: KELDA_ROOT must name a folder of its own\n");
    return 1;
  }
  const std::string sim = std::string(root) + "/usbsim";
  mkdir(sim.c_str(), 0700);
  setenv("KELDA_USBSIM_DIR", sim.c_str(), 1);
  setenv("KELDA_PONTIS_PORT", "0", 1);

  std::printf("one TCP stream of %zu MiB, forwarded to a phone peer on the simulated channel:\n",
              kStreamBytes >> 20);
  double direct = 0;
  {
    Direct sink(false);
    const int fd = Connect(sink.port);
    direct = kStreamBytes / 1e6 / StreamSeconds(fd, [&] {
               const auto end = Clock::now() + kDeadline;
               while (sink.received < kStreamBytes && Clock::now() < end) std::this_thread::yield();
               return sink.received >= kStreamBytes;
             });
    close(fd);
  }
  std::printf("  direct loopback TCP copy        %8.1f MB/s\n", direct);
  for (uint32_t transfer : {4095u, 65536u}) {
    PhonePeer phone(sim + "/phone-" + std::to_string(transfer), transfer);
    if (Connsvc_Start() < 0) return 1;
    const uint16_t port = OpenForward(Connsvc_Service_Server()->Endpoint().port());
    phone.Expect(kStreamBytes);
    const int fd = Connect(port);
    const double rate = kStreamBytes / 1e6 / StreamSeconds(fd, [&] { return phone.WaitReceived(); });
    close(fd);
    std::printf(
        "  through the service at %5u   %8.1f MB/s  (%.2f of direct%s)\n", transfer, rate, rate / direct,
        transfer == 65536 ? (rate / direct >= kGoalRatio ? "; goal 0.5 met" : "; goal 0.5 not met") : "");
    if (transfer == 65536) {
      phone.Echo(true);
      const int echo = Connect(port);
      const auto [p50, p99] = RoundTrips(echo);
      close(echo);
      Direct loop(true);
      const int d = Connect(loop.port);
      const auto [d50, d99] = RoundTrips(d);
      close(d);
      std::printf("one-byte round trips (%d):\n  through the forward  p50 %7.1f us  p99 %7.1f us\n",
                  kRoundTrips, p50, p99);
      std::printf("  direct loopback echo p50 %7.1f us  p99 %7.1f us\n", d50, d99);
    }
    Connsvc_Stop();
    unlink((sim + "/phone-" + std::to_string(transfer) + "/link").c_str());
  }
  return 0;
}
