// The messaging layer over a real core on loopback, its events through the queue to a
// recorder.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "peerweave/agent/MeshMessaging.h"
#include "peerweave/agent/tests/Recorder.h"
#include "peerweave/core/LattixSecurity.h"
#include "platform/net/Net.h"

namespace lattix {
namespace {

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

class MeshMessagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messaging.setUsingInterface("lo:127.0.0.1");
    messaging.core()->set_udpPort(FreeUdpPort());
  }
  void TearDown() override {
    messaging.stop();
    messaging.release();
    win::net::test::SetSource(nullptr);
  }
  // The node name of the n-th "the core listens" notice, waited for; empty when none came.
  std::string Listening(size_t n = 1) {
    const std::string line = recorder.WaitCount(
        [](const std::string& l) {
          return l.rfind("event ", 0) == 0 && l.size() == 33 && l.substr(22) == " 0 Lattix 0";
        },
        n);
    return line.empty() ? line : line.substr(6, 16);
  }

  std::string Deliveries() {
    std::string all;
    for (const std::string& l : recorder.Lines()) all += l + "; ";
    return all + " state " + std::to_string(messaging.state()) + " listening " +
           std::to_string(messaging.isListening());
  }

  Recorder recorder;
  MeshMessageReceiver receiver{&recorder};
  MeshMessaging messaging{&receiver};
};

TEST_F(MeshMessagingTest, SendsAreRefusedUntilTheCoreRuns) {
  EXPECT_EQ(kSendStopped, messaging.sendData("", "", "", {}));
  EXPECT_EQ(-1, messaging.getDiscoveryPortNumber());
  EXPECT_EQ("", messaging.getDiscoveryIP());
  EXPECT_EQ(-1, messaging.shareFile("", "games", "t", "/x", "id", 1, 1));
  EXPECT_FALSE(messaging.stop());
  messaging.start(false);
  EXPECT_EQ(kSendChannelEmpty, messaging.sendData("", "", "", {}));
  EXPECT_EQ(kSendTypeEmpty, messaging.sendData("", "games", "", {}));
  EXPECT_EQ(-1, messaging.shareFile("", "", "t", "/x", "id", 1, 1));
  EXPECT_EQ(-1, messaging.shareFile("NODE", "games", "t", "/x", "", 1, 1));
  ASSERT_FALSE(Listening().empty());
  EXPECT_TRUE(messaging.stop());
  EXPECT_FALSE(messaging.stop());
  EXPECT_EQ(STATE_MESH_STOPPED, messaging.state());
}

TEST_F(MeshMessagingTest, SettingsGoIntoTheCoreBeforeAndAsCommandsWhileItListens) {
  // Before the start, into the core: the first start takes its port from the range.
  EXPECT_EQ(0, messaging.setPortRange(50100, 50110));
  EXPECT_EQ(0, messaging.useUdpDiscovery(true));
  EXPECT_TRUE(messaging.core()->use_udp_discovery);
  messaging.start(false);
  ASSERT_FALSE(Listening().empty());
  const int firstPort = messaging.getDiscoveryPortNumber();
  EXPECT_GE(firstPort, 50100);
  EXPECT_LT(firstPort, 50110);
  EXPECT_EQ("127.0.0.1", messaging.getDiscoveryIP());
  EXPECT_EQ("lo", messaging.getActiveInterface());
  // While it listens, secure settings are refused and others travel as commands.
  EXPECT_EQ(-1, messaging.set_useScure(true));
  EXPECT_EQ(-1, messaging.useSecurityPublicChannel(true));
  EXPECT_EQ(0, messaging.setPortRange(50200, 50210));
  // The command reaches the core thread before its HALT.
  ASSERT_TRUE(messaging.stop());
  ASSERT_TRUE(recorder.WaitFor("event  5 Lattix 0"));
  EXPECT_EQ(50200, messaging.core()->port_low);
  EXPECT_EQ(50210, messaging.core()->port_high);
  messaging.start(true);
  ASSERT_FALSE(Listening(2).empty());
  EXPECT_EQ(firstPort, messaging.getDiscoveryPortNumber()) << "a restart tries its last port first";
}

TEST_F(MeshMessagingTest, AStartWithoutInterfaceFailsAndTheNextStartWorks) {
  auto empty = std::make_shared<win::net::test::FixedSource>();
  win::net::test::SetSource(empty);
  messaging.start(false);
  ASSERT_TRUE(recorder.WaitFor("service-error 1001"));
  EXPECT_FALSE(messaging.isListening());
  EXPECT_FALSE(messaging.stop());  // joins the ended core thread
  win::net::test::SetSource(nullptr);
  messaging.start(true);
  EXPECT_FALSE(Listening().empty());
  EXPECT_TRUE(messaging.isListening());
}

TEST_F(MeshMessagingTest, AHundredStartsAndStopsThenRelease) {
  size_t listened = 0;
  for (int i = 0; i < 100; ++i) {
    messaging.start(true);
    // Some cycles stop before the core listens, some after.
    if (i % 2) {
      ASSERT_FALSE(Listening(++listened).empty()) << i << ": " << Deliveries();
    }
    messaging.stop();
    ASSERT_EQ(STATE_MESH_STOPPED, messaging.state()) << i;
  }
  messaging.start(true);
  messaging.release();
  EXPECT_EQ(nullptr, messaging.core());
}

}  // namespace
}  // namespace lattix
