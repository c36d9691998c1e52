// The library server built on a context, a fake clock and port 0 of its own: its deadlines at
// the exact millisecond, its bound on a client's unread output, its client limit and its
// socket options, with real loopback clients.
#include <gtest/gtest.h>

#include <netinet/tcp.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <future>
#include <memory>
#include <thread>

#include "platform/sync/Clock.h"
#include "pontisvc/service/Requests.h"
#include "pontisvc/service/Server.h"
#include "pontisvc/tests/TestClient.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using conntest::Client;
using conntest::Request;
using conntest::U32;

constexpr auto kDeadline = std::chrono::seconds(20);  // for anything that must happen

class ServerTest : public ::testing::Test {
 protected:
  void Start(connsvc::ServerLimits limits = {}) {
    _server = std::make_unique<connsvc::Server>(
        _io.get_executor(), _clock, tcp::endpoint(asio::ip::address_v4::loopback(), 0), _requests, limits);
    ASSERT_EQ(0, _server->Start());
    _thread = std::thread([this] { _io.run(); });
  }
  void TearDown() override {
    if (!_server) return;
    _server->Stop();
    _work.reset();
    _io.stop();
    _thread.join();
    _io.restart();
    _io.poll();
  }
  uint16_t Port() const { return _server->Endpoint().port(); }

  // Runs f on the server's I/O thread and waits for it.
  template <typename F>
  auto OnIo(F f) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    asio::post(_io, [&task] { task(); });
    EXPECT_EQ(std::future_status::ready, result.wait_for(kDeadline));
    return result.get();
  }
  size_t Clients() {
    return OnIo([this] {
      size_t n = 0;
      for (const auto& c : _server->Clients())
        n += c->connectionState == _CONNSVC_SERVICE_CONNECTION::StateReading;
      return n;
    });
  }
  // Waits until the server has accepted n clients.
  void AwaitClients(size_t n) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (Clients() != n && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_EQ(n, Clients());
  }
  // Moves the server's clock once every answer sent so far has been written: a client that
  // has its answer may still be ahead of the completion that tells the server so.
  void Advance(uint64_t ms) {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    auto drained = [this] {
      return OnIo([this] {
        for (const auto& c : _server->Clients())
          if (c->QueuedBytes() > 0) return false;
        return true;
      });
    };
    while (!drained() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    _clock.Advance(ms);
    OnIo([this] { _server->CheckDeadlines(); });
  }

  asio::io_context _io;
  asio::executor_work_guard<asio::io_context::executor_type> _work{_io.get_executor()};
  win::test::FakeClock _clock{5000};
  ConnsvcRequests _requests;
  std::unique_ptr<connsvc::Server> _server;
  std::thread _thread;
};

TEST_F(ServerTest, PortZeroBindsAPortOfTheSystemsChoosing) {
  Start();
  ASSERT_NE(0, Port());
  Client c(Port());
  c.ExpectNothingQueued(1);
}

// Each case: what the client does after connecting, and whether it is closed once 30000 ms of
// the server's clock have passed (it stays open at 29999 in every case).
TEST_F(ServerTest, IdleAndHalfSentClientsAreClosedAtTheDeadline) {
  struct Case {
    const char* name;
    uint32_t mode;                  // 0: none set
    uint64_t before;                // ms that pass before the trailing bytes come
    std::vector<uint8_t> trailing;  // bytes of a message that never becomes whole
    bool closed;
  };
  const std::vector<uint8_t> half = {'C', 'O', 'N', 'N', 2, 0, 0};
  // The deadline of a message begun runs from its first byte, whatever came before.
  const Case cases[] = {
      {"connects and says nothing", 0, 0, {}, true},
      {"begins a message and stops", 0, 0, half, true},
      {"notice connection, idle", 1, 0, {}, false},
      {"stack connection, idle", 2, 0, {}, false},
      {"notice connection, half a header", 1, 40000, half, true},
      {"stack connection, a header without its body",
       2,
       10000,
       {'C', 'O', 'N', 'N', 2, 0, 0, 0, 20, 0, 0, 0},
       true},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AwaitClients(0);  // the client of the case before has gone
    Client client(Port());
    AwaitClients(1);
    if (c.mode) client.SetMode(c.mode);
    if (!c.trailing.empty()) {
      Advance(c.before);
      client.Send(c.trailing);
      const auto until = std::chrono::steady_clock::now() + kDeadline;
      while (OnIo([this] { return _server->Clients().front()->BufferedBytes(); }) != c.trailing.size() &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    }
    Advance(29999);
    EXPECT_TRUE(client.Quiet());
    EXPECT_EQ(1u, Clients());
    Advance(1);
    if (c.closed) {
      EXPECT_TRUE(client.Closed());
      AwaitClients(0);
    } else {
      client.ExpectNothingQueued(7);
      EXPECT_EQ(1u, Clients());
    }
  }
}

TEST_F(ServerTest, AClientThatSendsAWholeMessageInTimeStaysOpen) {
  Start();
  Client client(Port());
  AwaitClients(1);
  Advance(29999);
  client.ExpectNothingQueued(1);
  Advance(29999);
  EXPECT_EQ(1u, Clients());
  Advance(1);
  EXPECT_TRUE(client.Closed());
}

// A client that sends requests and never reads: the service stops reading it once its unread
// answers pass the limit, answers another client meanwhile, and closes it when it has read
// nothing for the deadline.
TEST_F(ServerTest, AClientThatNeverReadsIsBoundedAndClosedWhenStuck) {
  connsvc::ServerLimits limits;
  limits.outputLimit = 64 * 1024;
  Start(limits);
  Client hog(Port(), 4096);
  hog.SetMode(2);
  std::vector<uint8_t> burst;
  for (uint32_t i = 0; i < 100000; ++i) {
    const auto r = Request(2, i);
    burst.insert(burst.end(), r.begin(), r.end());
  }
  // 2 MB of requests ask for 9.6 MB of answers, more than the socket buffers and the limit
  // together hold; the sending ends when the service closes the connection.
  auto sending = std::async(std::launch::async, [&] {
    for (size_t done = 0; done < burst.size();) {
      const ssize_t n = send(hog.Fd(), burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += size_t(n);
    }
  });
  std::shared_ptr<_CONNSVC_SERVICE_CONNECTION> session;
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  while (!session && std::chrono::steady_clock::now() < until) {
    session = OnIo([this]() -> std::shared_ptr<_CONNSVC_SERVICE_CONNECTION> {
      for (const auto& c : _server->Clients())
        if (c->ReadingPaused()) return c;
      return nullptr;
    });
  }
  ASSERT_TRUE(session) << "reading never paused";
  const size_t queued = OnIo([&] { return session->QueuedBytes(); });
  EXPECT_GT(queued, limits.outputLimit / 2) << "reading resumes only below half the limit";
  EXPECT_LE(queued, limits.outputLimit + 96) << "at most the answer of one request past the limit";

  Client other(Port());
  other.SetMode(1);
  other.ExpectNothingQueued(1);

  // The socket buffers may still take a few bytes after the pause: the deadline runs from the
  // last byte that went, so the clock is set from that moment until no byte goes any more.
  bool closed = false;
  for (int tries = 0; tries < 1000 && !closed; ++tries) {
    const uint64_t progress = OnIo([&] { return session->LastOutputProgress(); });
    _clock.SetTick(progress + 29999);
    OnIo([this] { _server->CheckDeadlines(); });
    ASSERT_EQ(2u, Clients());
    _clock.SetTick(progress + 30000);
    OnIo([this] { _server->CheckDeadlines(); });
    closed = OnIo([&] { return session->LastOutputProgress(); }) == progress && Clients() == 1;
  }
  EXPECT_TRUE(closed);
  EXPECT_TRUE(hog.Closed());
  sending.get();
  other.ExpectNothingQueued(2);
}

// A client that reads slowly gets every answer, in order, however far it fell behind.
TEST_F(ServerTest, ReadingResumesOnceTheClientHasReadItsAnswers) {
  connsvc::ServerLimits limits;
  limits.outputLimit = 8 * 1024;
  Start(limits);
  Client client(Port(), 4096);
  std::vector<uint8_t> burst;
  constexpr uint32_t kCount = 3000;
  for (uint32_t i = 0; i < kCount; ++i) {
    const auto r = Request(2, i);
    burst.insert(burst.end(), r.begin(), r.end());
  }
  auto sending = std::async(std::launch::async, [&] { client.Send(burst); });
  for (uint32_t i = 0; i < kCount; ++i) {
    const auto m = client.Message();
    ASSERT_EQ(96u, m.size()) << i;
    ASSERT_EQ(i, U32(m, 16));
  }
  sending.get();
}

TEST_F(ServerTest, ClientsPastTheLimitAreClosedAtOnceAndRoomIsMadeWhenOneLeaves) {
  connsvc::ServerLimits limits;
  limits.clientLimit = 2;
  Start(limits);
  auto a = std::make_unique<Client>(Port());
  Client b(Port());
  AwaitClients(2);
  Client refused(Port());
  EXPECT_TRUE(refused.Closed());
  EXPECT_EQ(2u, Clients());
  a.reset();
  AwaitClients(1);
  Client c(Port());
  c.ExpectNothingQueued(1);
  b.ExpectNothingQueued(2);
}

TEST_F(ServerTest, AcceptedSocketsSendWithoutDelay) {
  Start();
  Client c(Port());
  AwaitClients(1);
  const int option = OnIo([this] {
    int value = 0;
    socklen_t size = sizeof value;
    getsockopt(_server->Clients().front()->socket->native_handle(), IPPROTO_TCP, TCP_NODELAY, &value, &size);
    return value;
  });
  EXPECT_NE(0, option);
}

TEST_F(ServerTest, StopClosesEveryClientAndTheListener) {
  Start();
  Client a(Port()), b(Port());
  a.SetMode(1);
  AwaitClients(2);
  const uint16_t port = Port();
  _server->Stop();
  EXPECT_TRUE(a.Closed());
  EXPECT_TRUE(b.Closed());
  EXPECT_FALSE(_server->IsListening());
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  close(fd);
}

}  // namespace
