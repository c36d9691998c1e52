// The discovery's sockets and timer: datagrams both ways on the loopback, the handshake socket
// as server and as client against the simulated phone, and the timer on a fake clock.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "app/link/DiscoveryTimer.h"
#include "app/link/WLanSockets.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "app/link/tests/SocketTestSupport.h"

namespace {

using namespace link_test;

struct Recorder : RecordingOwner, IWLanUdpSocketDelegate, IWLanTcpSocketDelegate, ITimerDelegate {
  std::vector<std::string> locals = {"127.0.0.1"};
  std::atomic<int> ticks{0};
  std::atomic<size_t> received{0};
  void UDP_ReceiveData(WLanUdpSocket*, const char* data, int length) override {
    Add("udp " + Hex(data, size_t(length)));
  }
  void TCP_Connected(WLanTcpSocket*) override { Add("tcp connected"); }
  void TCP_ConnectFailed(WLanTcpSocket*) override { Add("tcp failed"); }
  void TCP_Disconnected(WLanTcpSocket*) override { Add("tcp disconnected"); }
  void TCP_ReceiveData(WLanTcpSocket*, const char* data, int length) override {
    received += size_t(length);
    Add("tcp data " + std::to_string(length) + " " + Hex(data, size_t(length)));
  }
  void GetLocalIpList(std::vector<std::string>& out) override { out = locals; }
  void OnTimer(DiscoveryTimer*) override {
    ++ticks;
    Add("tick");
  }
};

TEST(DiscoverySocketsTest, DatagramsReachTheReceiver) {
  Recorder r;
  WLanUdpSocket receiver(&r, true), sender(nullptr, false);
  receiver.CreateSocket(0);
  ASSERT_TRUE(receiver.WaitCreated());
  ASSERT_NE(receiver.BoundPort(), 0);
  sender.CreateSocket(0);
  ASSERT_TRUE(sender.WaitCreated());
  sender.SetDestination("127.0.0.1", receiver.BoundPort());
  EXPECT_EQ(sender.SendData("\x01\x02\x03", 3), 3);
  EXPECT_TRUE(r.WaitForPrefix("udp 010203"));
  receiver.CloseSocket();
  EXPECT_EQ(receiver.SendData("x", 1), -1);
}

TEST(DiscoverySocketsTest, TheServerTakesAPhoneAndHearsItGo) {
  Recorder r;
  WLanTcpSocket server(&r, true);
  ASSERT_EQ(server.connectSocket(nullptr, 0), 0);
  EXPECT_EQ(server.connectSocket(nullptr, 0), -1);  // a connect runs already
  Peer phone;
  for (int i = 0; i < 500 && server.ListeningPort() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(server.ListeningPort(), 0);
  ASSERT_EQ(phone.Command("connect 127.0.0.1 " + std::to_string(server.ListeningPort())), "connected");
  ASSERT_TRUE(r.WaitForPrefix("tcp connected"));
  EXPECT_EQ(server.PeerIpText(), "127.0.0.1");
  EXPECT_EQ(server.LocalIpText(), "127.0.0.1");
  // 5000 bytes come as chunks of at most 4096, every byte once.
  const std::string burst(5000, 'b');
  ASSERT_EQ(phone.Command("raw " + Hex(burst)), "sent");
  ASSERT_TRUE(r.WaitFor([&](const std::string&) { return r.received >= burst.size(); }));
  EXPECT_EQ(r.received, burst.size());
  for (const std::string& e : r.EventsWithPrefix("tcp data ")) EXPECT_LE(std::stoul(e.substr(9)), 4096u);
  EXPECT_EQ(server.sendToClient("ok", 2), 2);
  EXPECT_EQ(phone.Command("readraw 2"), "raw 6f6b");
  ASSERT_EQ(phone.Command("close"), "done");
  ASSERT_TRUE(r.WaitForPrefix("tcp disconnected"));
  EXPECT_EQ(server.PeerIpText(), "");
  server.closeSocket();
  EXPECT_EQ(r.EventsWithPrefix("tcp disconnected").size(), 1u);
}

// With no descriptor left for the phone's connection, the server pauses between its tries
// instead of spinning on the listening socket, and takes the phone once descriptors come free.
TEST(DiscoverySocketsTest, AServerOutOfDescriptorsWaitsAndThenTakesThePhone) {
  Recorder r;
  device_test::DeviceLog log;
  WLanTcpSocket server(&r, true);
  ASSERT_EQ(server.connectSocket(nullptr, 0), 0);
  Peer phone;
  for (int i = 0; i < 500 && server.ListeningPort() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_NE(server.ListeningPort(), 0);
  rlimit limits{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
  // The lowest free descriptor becomes the limit: the next accept has none.
  const int probe = ::dup(0);
  ASSERT_GE(probe, 0);
  ::close(probe);
  rlimit tight = limits;
  tight.rlim_cur = rlim_t(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  ASSERT_EQ(phone.Command("connect 127.0.0.1 " + std::to_string(server.ListeningPort())), "connected");
  ASSERT_TRUE(log.WaitFor("CANNOT ACCEPT CLIENT SOCKET : " + std::to_string(EMFILE)));
  std::this_thread::sleep_for(500ms);
  const size_t tries = log.Containing("CANNOT ACCEPT CLIENT SOCKET").size();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);
  // A pause of 100 ms between tries: a handful in half a second, where a spin makes thousands.
  EXPECT_LE(tries, 12u);
  ASSERT_TRUE(r.WaitForPrefix("tcp connected"));
  server.closeSocket();
}

TEST(DiscoverySocketsTest, TheClientConnectsFromALocalAddressAndRefusesLongAddresses) {
  Recorder r;
  WLanTcpSocket client(&r, false);
  EXPECT_EQ(client.connectSocket(std::string(65, '1').c_str(), 1), -1);
  Peer phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  ASSERT_EQ(client.connectSocket("127.0.0.1", port), 0);
  ASSERT_EQ(phone.Command("accept").rfind("accepted", 0), 0u);
  ASSERT_TRUE(r.WaitForPrefix("tcp connected"));
  EXPECT_EQ(client.sendSocket("hi", 2), 2);
  EXPECT_EQ(phone.Command("readraw 2"), "raw 6869");
  ASSERT_EQ(phone.Command("raw 4f4b"), "sent");
  EXPECT_TRUE(r.WaitForPrefix("tcp data 2 4f4b"));
  client.closeSocket();
  EXPECT_EQ(r.EventsWithPrefix("tcp disconnected").size(), 1u);
  EXPECT_EQ(phone.Command("waitclose"), "closed");
}

TEST(DiscoverySocketsTest, TheTimerFiresEachPeriodOnItsClockAndNotAfterStop) {
  auto clock = std::make_shared<win::test::FakeClock>(1000);
  Recorder r;
  DiscoveryTimer timer(&r, clock);
  timer.Start(3000);
  clock->SetTick(3999);
  r.WaitForPrefix("tick", 100ms);
  EXPECT_EQ(r.ticks, 0);
  clock->SetTick(4000);
  ASSERT_TRUE(r.WaitForCount("tick", 1));
  clock->SetTick(7000);
  ASSERT_TRUE(r.WaitForCount("tick", 2));
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  clock->SetTick(20000);
  r.WaitForPrefix("never", 100ms);
  EXPECT_EQ(r.ticks, 2);
}

}  // namespace
