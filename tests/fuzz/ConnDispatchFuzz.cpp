// The connectivity service's reader and request dispatch, fed over a real loopback
// connection: each input is the byte stream of one client, sent whole and followed by the end
// of its stream, while everything the service answers is read until it closes. A crash, a
// sanitizer report or a service that stops answering (no end within the deadline) is a find.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/sync/Clock.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/Requests.h"
#include "pontisvc/service/Server.h"

namespace {

namespace asio = boost::asio;

constexpr int kDeadlineMs = 10000;

// One service for the whole run, on a clock that never moves, so that no deadline of its own
// ends a client early.
struct Service {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  win::test::FakeClock clock{1000};
  ConnsvcRequests requests;
  connsvc::Server server{io.get_executor(), clock,
                         asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0), requests};
  std::thread thread;

  Service() {
    Connsvc_Config_SetDefaults();
    if (server.Start() != 0) {
      std::fprintf(stderr, "the service could not listen\n");
      std::abort();
    }
    thread = std::thread([this] { io.run(); });
  }
};

Service& TheService() {
  static auto* service = new Service();  // runs until the process ends
  return *service;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Service& service = TheService();
  const int fd = Connect(service.server.Endpoint().port());
  size_t sent = 0;
  bool ended = false;
  if (size == 0) shutdown(fd, SHUT_WR);
  while (!ended) {
    pollfd p = {fd, short(POLLIN | (sent < size ? POLLOUT : 0)), 0};
    if (poll(&p, 1, kDeadlineMs) <= 0) {
      std::fprintf(stderr, "the service neither answered nor closed within %d ms\n", kDeadlineMs);
      std::abort();
    }
    if (p.revents & POLLOUT) {
      const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
      if (n > 0) sent += size_t(n);
      if (n < 0 || sent == size) {
        shutdown(fd, SHUT_WR);
        sent = size;
      }
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t answer[65536];
      ended = recv(fd, answer, sizeof answer, 0) <= 0;
    }
  }
  close(fd);
  return 0;
}
