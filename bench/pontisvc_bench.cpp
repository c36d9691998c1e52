// Prints the VERSION requests per second that the connectivity service answers to 8 clients,
// each sending one request and waiting for its answer, and the 99th percentile of their round
// trips, beside the same figures of a minimal server measured in the same run: one thread,
// epoll, one read and one write per request over the same loopback sockets, answering the
// 20-byte request with a 96-byte answer. Run through tools/bench.sh.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "pontisvc/service/Config.h"
#include "pontisvc/service/Requests.h"
#include "pontisvc/service/Server.h"

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr auto kRun = std::chrono::seconds(2);
constexpr double kGoalRate = 150000;
constexpr double kGoalP99Us = 50;

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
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

bool Exact(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

struct Figures {
  double rate;
  double p99Us;
};

// kClients threads, each a request and its answer at a time, for kRun.
Figures Measure(uint16_t port) {
  std::vector<std::vector<double>> rounds(kClients);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  const auto until = Clock::now() + std::chrono::milliseconds(200) + kRun;
  for (int c = 0; c < kClients; ++c) {
    threads.emplace_back([&, c] {
      const int fd = Connect(port);
      uint8_t request[20] = {'C', 'O', 'N', 'N', 2, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0};
      uint8_t answer[96];
      auto& mine = rounds[c];
      mine.reserve(1 << 20);
      while (!go) std::this_thread::yield();
      for (uint32_t seq = 1; Clock::now() < until; ++seq) {
        std::memcpy(request + 16, &seq, 4);
        const auto start = Clock::now();
        if (send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request) ||
            !Exact(fd, answer, sizeof answer)) {
          std::fprintf(stderr, "a round trip failed\n");
          std::exit(1);
        }
        mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      }
      close(fd);
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& r : rounds) all.insert(all.end(), r.begin(), r.end());
  std::sort(all.begin(), all.end());
  const double seconds = std::chrono::duration<double>(kRun).count();
  return {double(all.size()) / seconds, all.empty() ? 0 : all[all.size() * 99 / 100]};
}

// The reference: accept, then for every 20 bytes read one 96-byte answer written.
class MinimalServer {
 public:
  MinimalServer() {
    _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(_listener, 64);
    socklen_t len = sizeof a;
    getsockname(_listener, reinterpret_cast<sockaddr*>(&a), &len);
    _port = ntohs(a.sin_port);
    _epoll = epoll_create1(EPOLL_CLOEXEC);
    Watch(_listener);
    _thread = std::thread([this] { Run(); });
  }
  ~MinimalServer() {
    _stop = true;
    _thread.join();
    close(_epoll);
    close(_listener);
  }
  uint16_t Port() const { return _port; }

 private:
  void Watch(int fd) {
    epoll_event e = {};
    e.events = EPOLLIN;
    e.data.fd = fd;
    epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &e);
  }
  void Run() {
    epoll_event events[64];
    uint8_t buffer[4096];
    uint8_t answer[96] = {'C', 'O', 'N', 'N', 2, 0, 0, 0, 96, 0, 0, 0, 2, 0, 0, 0};
    while (!_stop) {
      const int n = epoll_wait(_epoll, events, 64, 100);
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == _listener) {
          const int client = accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
          const int one = 1;
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          Watch(client);
          continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
          close(fd);
          continue;
        }
        for (ssize_t at = 0; at + 20 <= got; at += 20) {
          std::memcpy(answer + 16, buffer + at + 16, 4);
          if (write(fd, answer, sizeof answer) < 0) break;
        }
      }
    }
  }
  int _listener = -1;
  int _epoll = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

void Print(const char* what, const Figures& f) {
  std::printf("%-44s %10.0f requests/s  p99 %6.1f us\n", what, f.rate, f.p99Us);
}

}  // namespace

int main() {
  if (!std::getenv("KELDA_ROOT")) {
    std::fprintf(stderr, "bench_pontisvc: set KELDA_ROOT to a scratch folder (tools/bench.sh does)\n");
    return 2;
  }
  Connsvc_Config_SetDefaults();
  asio::io_context io;
  auto work = asio::make_work_guard(io);
  ConnsvcRequests requests;
  connsvc::Server server(io.get_executor(), win::DefaultClock(),
                         asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0), requests);
  if (server.Start() != 0) {
    std::fprintf(stderr, "bench_pontisvc: the service could not listen\n");
    return 1;
  }
  std::thread ioThread([&] { io.run(); });
  const Figures service = Measure(server.Endpoint().port());
  server.Stop();
  work.reset();
  io.stop();
  ioThread.join();

  Figures reference;
  {
    MinimalServer minimal;
    reference = Measure(minimal.Port());
  }
  std::printf("VERSION round trips, %d clients one request at a time, %lld s each:\n", kClients,
              static_cast<long long>(kRun.count()));
  Print("connectivity service", service);
  Print("minimal server, same socket calls", reference);
  std::printf("%-44s %10.2f of the minimal server's rate\n", "", service.rate / reference.rate);
  std::printf("goal: at least %.0f requests/s: %s; p99 under %.0f us: %s\n", kGoalRate,
              service.rate >= kGoalRate ? "met" : "NOT met", kGoalP99Us,
              service.p99Us < kGoalP99Us ? "met" : "NOT met");
  return 0;
}
