// The main control channel against the simulated phone: the packet layout both ways, packets
// however they arrive, a length the PC refuses, the results of the socket operations,
// descriptors closed exactly once, and a close that a peer which stopped reading cannot hold.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "app/link/MorvaneKeldaMainSocket.h"
#include "app/link/tests/SocketTestSupport.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/OwnSockets.h"

namespace {

using namespace link_test;

struct Connected {
  Peer peer;
  RecordingOwner owner;
  MorvaneKeldaMainSocket socket;

  bool Open() { return ConnectToPeer(peer, socket, owner) && owner.WaitForPrefix("connected 0 127.0.0.1"); }
};

TEST(MainSocketTest, RequestsAndResponsesAreFramedWithLengthAndId) {
  Connected c;
  ASSERT_TRUE(c.Open());
  std::string payload(300, '\0');
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
  ASSERT_EQ(c.socket.SendRequest(0, 7, payload.data(), int(payload.size())), 0);
  EXPECT_EQ(c.peer.Command("readraw 308"), "raw 0000012c00000007" + Hex(payload));
  ASSERT_EQ(c.socket.SendResponse(0, 0x01020304, "ok", 2), 0);
  EXPECT_EQ(c.peer.Command("readmain"), "main 16909060 6f6b");
  // A raw packet goes unchanged.
  ASSERT_EQ(c.socket.SendPacket("\x01\x02", 2), 0);
  EXPECT_EQ(c.peer.Command("readraw 2"), "raw 0102");
}

// A request waiting behind the acknowledgement of the one before would cost the phone tens of
// milliseconds per answer.
TEST(MainSocketTest, TheConnectionSendsWithoutDelay) {
  Peer peer;
  RecordingOwner owner;
  MorvaneKeldaMainSocket socket;
  const int port = peer.Listen();
  ASSERT_GT(port, 0);
  socket.SetListener(&owner);
  ASSERT_EQ(socket.Initialize(port, 0), 0);
  ASSERT_EQ(socket.Connect(L"127.0.0.1"), 0);
  ASSERT_EQ(peer.Command("accept").rfind("accepted", 0), 0u);
  ASSERT_TRUE(owner.WaitForPrefix("connected"));
  const std::vector<int> sockets = kelda_test::OwnConnectedTcpSockets(uint16_t(port));
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_TRUE(kelda_test::SendsWithoutDelay(sockets[0]));
}

TEST(MainSocketTest, PacketsArriveWholeHoweverTheStreamIsCut) {
  Connected c;
  ASSERT_TRUE(c.Open());
  const std::string big(65536, 'k');
  struct Case {
    const char* name;
    std::string command;
    std::vector<std::string> payloads;
  } cases[] = {
      {"the two bytes after the header", "raw 0000000200000005abcd", {"abcd"}},
      {"a byte at a time", "raw 0000000300000001616263 1", {"616263"}},
      {"two packets in one write", "raw 00000001000000017a00000002000000027a7a", {"7a", "7a7a"}},
      {"a header split over two writes", "raw 000000040000000901020304 5", {"01020304"}},
      {"an empty payload", "raw 0000000000000004", {""}},
      {"a 64 KiB payload", "main 3 " + Hex(big), {Hex(big)}},
  };
  size_t seen = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(c.peer.Command(k.command), "sent");
    seen += k.payloads.size();
    ASSERT_TRUE(c.owner.WaitForCount("request ", seen));
    const std::vector<std::string> requests = c.owner.EventsWithPrefix("request ");
    ASSERT_EQ(requests.size(), seen);
    for (size_t i = 0; i < k.payloads.size(); ++i)
      EXPECT_EQ(requests[seen - k.payloads.size() + i], "request " + k.payloads[i]);
  }
}

TEST(MainSocketTest, ALengthAboveTheCapClosesWithOnError) {
  Connected c;
  ASSERT_TRUE(c.Open());
  ASSERT_EQ(c.peer.Command("raw fffffff000000001"), "sent");
  ASSERT_TRUE(c.owner.WaitForPrefix("error "));
  EXPECT_EQ(c.owner.EventsWithPrefix("error ")[0],
            "error " + std::to_string(SOCKET_ERROR_PACKET_LENGTH) + " 0");
  EXPECT_EQ(c.peer.Command("waitclose"), "closed");
  EXPECT_TRUE(c.owner.EventsWithPrefix("request ").empty());
  EXPECT_EQ(c.socket.SendRequest(0, 1, "x", 1), SOCKET_ERROR_NO_PEER);
}

TEST(MainSocketTest, OperationsAnswerTheirResultCodes) {
  MorvaneKeldaMainSocket fresh;
  EXPECT_EQ(fresh.Connect(L"127.0.0.1"), SOCKET_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(fresh.SendRequest(0, 1, "x", 1), SOCKET_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(fresh.Disconnect(), SOCKET_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(fresh.Destroy(), 0);

  // A listener that nobody serves: once its queue is full, a connect waits for an answer.
  kelda_test::LoopbackListener full(0);
  ASSERT_NE(full.Port(), 0);
  std::vector<win::base::UniqueFd> fillers;
  for (int i = 0; i < 4; ++i) {
    win::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(full.Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(std::move(fd));
  }
  RecordingOwner owner;
  MorvaneKeldaMainSocket client;
  client.SetListener(&owner);
  ASSERT_EQ(client.Initialize(full.Port(), 0), 0);
  EXPECT_EQ(client.Initialize(full.Port(), 0), SOCKET_ERROR_ALREADY_CREATED);
  EXPECT_EQ(client.Connect(L""), SOCKET_ERROR_GENERAL);
  EXPECT_EQ(client.Connect(nullptr), SOCKET_ERROR_GENERAL);
  EXPECT_EQ(client.SendRequest(0, 1, "x", 1), SOCKET_ERROR_NO_PEER);
  ASSERT_EQ(client.Connect(L"127.0.0.1"), 0);
  EXPECT_EQ(client.Connect(L"127.0.0.1"), SOCKET_ERROR_CLIENT_BUSY);
  // Disconnect ends the waiting connect at once; a new attempt may start.
  EXPECT_EQ(client.Disconnect(), 0);
  client.SetConnectTimeout(200ms);
  ASSERT_EQ(client.Connect(L"127.0.0.1"), 0);
  // The attempt gives up at its limit (ETIMEDOUT) and says so in the log.
  EXPECT_TRUE(owner.WaitForLogs([](const std::vector<std::string>& logs) {
    for (const std::string& line : logs)
      if (line.find("__clientFd == -1") != std::string::npos && line.find("Err = 110") != std::string::npos)
        return true;
    return false;
  }));
  EXPECT_TRUE(owner.Events().empty());

  MorvaneKeldaMainSocket server;
  ASSERT_EQ(server.Initialize(0, 1), 0);
  ASSERT_EQ(server.Connect(L"127.0.0.1"), 0);
  EXPECT_EQ(server.Connect(L"127.0.0.1"), SOCKET_ERROR_SERVER_BUSY);
  EXPECT_EQ(server.Destroy(), 0);
}

// An owner that ends the connection from inside its own onDisconnected, as a device does.
class DisconnectingOwner : public RecordingOwner {
 public:
  MorvaneKeldaMainSocket* socket = nullptr;
  void onDisconnected(int type, const wchar_t* peer) override {
    socket->Disconnect();
    RecordingOwner::onDisconnected(type, peer);
  }
};

TEST(MainSocketTest, EachDescriptorIsClosedOnce) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Peer peer;
    DisconnectingOwner owner;
    MorvaneKeldaMainSocket socket;
    owner.socket = &socket;
    ASSERT_TRUE(ConnectToPeer(peer, socket, owner));
    ASSERT_EQ(peer.Command("close"), "done");
    ASSERT_TRUE(owner.WaitForPrefix("disconnected 0"));
    // The descriptor numbers the socket gave up are free again: a pipe may take them, and
    // nothing of the socket may close them afterwards.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    EXPECT_EQ(socket.Destroy(), 0);
    EXPECT_EQ(socket.Connect(L"127.0.0.1"), SOCKET_ERROR_NOT_INITIALIZED);
    EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_NE(::fcntl(fds[1], F_GETFD), -1);
    char c = 0;
    EXPECT_EQ(::write(fds[1], "p", 1), 1);
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'p');
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// The phone ends its side of the connection and reads no more while a packet far larger than
// the socket buffers is being written to it: the send thread is blocked in the kernel when the
// PC hears of the close. The owner's close afterwards must not wait for that send.
TEST(MainSocketTest, APeerThatStopsReadingCannotHoldTheClose) {
  win::base::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  // A small window, taken over by the accepted socket: little of the packet fits on the way.
  const int small = 4096;
  ASSERT_EQ(0, ::setsockopt(listener.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small));
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof at;
  ASSERT_EQ(0, ::bind(listener.get(), reinterpret_cast<sockaddr*>(&at), sizeof at));
  ASSERT_EQ(0, ::listen(listener.get(), 1));
  ASSERT_EQ(0, ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&at), &length));

  RecordingOwner owner;
  MorvaneKeldaMainSocket socket;
  socket.SetListener(&owner);
  ASSERT_EQ(socket.Initialize(ntohs(at.sin_port), 0), 0);
  ASSERT_EQ(socket.Connect(L"127.0.0.1"), 0);
  win::base::UniqueFd peer(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(peer);
  ASSERT_TRUE(owner.WaitForPrefix("connected"));

  const std::string packet(16 << 20, 'k');
  ASSERT_EQ(socket.SendPacket(packet.data(), int(packet.size())), 0);
  // Its first bytes have arrived: the rest can only wait in the send.
  pollfd arrived{peer.get(), POLLIN, 0};
  ASSERT_EQ(1, ::poll(&arrived, 1, 10000));
  ASSERT_EQ(0, ::shutdown(peer.get(), SHUT_WR));
  ASSERT_TRUE(owner.WaitForPrefix("disconnected"));

  auto closing = std::async(std::launch::async, [&socket] { return socket.Disconnect(); });
  const bool closed = closing.wait_for(10s) == std::future_status::ready;
  // Else a reset from the peer ends the blocked send, so that the test itself can end.
  if (!closed) peer.reset();
  EXPECT_TRUE(closed) << "the close waited for a send the peer would never take";
  EXPECT_EQ(closing.get(), 0);
}

}  // namespace
