// The datagram path of a network link, in a pair of network namespaces of the test's own: the
// phone's datagrams cut into packets whatever their boundaries, another sender's ignored.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "LinkPhoneFixture.h"
#include "socket/ISocketManagerListener.h"
#include "socket/SocketManagerUDP.h"
#include "tests/support/NetNamespacePair.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace MorvaneKeldaNamespace;
using namespace std::chrono_literals;
using kelda_test::NetNamespacePair;

class PacketRecorder : public ISocketManagerListener {
 public:
  void onAcceptListener(int, const char*) override {}
  void onConnectedListener(int, const char*) override {}
  void onConnectionFailedListener() override {}
  void onReceiveListener(int socketId, const char* peer, std::vector<uint8_t> packet) override {
    std::lock_guard<std::mutex> lock(_lock);
    EXPECT_EQ(socketId, SocketManagerUDP::kSocketId);
    EXPECT_STREQ(peer, NetNamespacePair::kPhoneAddress);
    _packets.push_back(link_test::hexOf(std::string(packet.begin(), packet.end())));
    _changed.notify_all();
  }
  void onClientCloseListener(int, const char*) override {}
  void onSocketDestroy() override {}
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock<std::mutex> lock(_lock);
    _changed.wait_for(lock, 10s, [&] { return _packets.size() >= count; });
    return _packets;
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _packets;
};

// The phone side: sends each hex datagram from the address given, 20 ms apart.
const char kSender[] = R"(
import socket, sys, time
port = int(sys.argv[1])
for item in sys.argv[2:]:
    source, data = item.split("=")
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((source, 0))
    s.sendto(bytes.fromhex(data), ("10.207.0.1", port))
    s.close()
    time.sleep(0.02)
)";

TEST(UdpPathTest, DatagramsFromThePhoneAreCutIntoPackets) {
  NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  const std::string other = "10.207.0.3";
  ASSERT_EQ(kelda_test::Run(
                {"ip", "-n", pair.PhoneNamespace(), "addr", "add", other + "/24", "dev", pair.PhoneLink()})
                .exitCode,
            0);
  const std::string a = link_test::phonePacket(3, 30, "00000001" + link_test::hexOf("one"));
  const std::string b = link_test::phonePacket(3, 30, "00000002" + link_test::hexOf("two"));
  const std::string c = link_test::phonePacket(3, 30, "00000003" + link_test::hexOf("three"));
  const std::string d = link_test::phonePacket(3, 20, "0000000000640000 00c8");
  const std::string stranger = link_test::phonePacket(3, 30, "00000063" + link_test::hexOf("no"));
  const std::string phone = NetNamespacePair::kPhoneAddress;
  PacketRecorder recorder;
  std::vector<std::string> packets;
  ASSERT_TRUE(pair.RunOnPcSide([&] {
    SocketManagerUDP udp(&recorder, phone.c_str(), false, nullptr);
    ASSERT_EQ(udp.createSocket(phone.c_str()), 0);
    for (int i = 0; i < 500 && !udp.isReceiving(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(udp.isReceiving());
    std::string mouse = d;
    std::erase(mouse, ' ');
    const kelda_test::RunResult sent = kelda_test::Run(
        {"ip", "netns", "exec", pair.PhoneNamespace(), "/usr/bin/python3", "-c", kSender,
         std::to_string(SocketManagerUDP::kPort), phone + "=" + a + b,  // two packets in one datagram
         phone + "=" + c.substr(0, 10), other + "=" + stranger,  // a packet over two, a stranger between
         phone + "=" + c.substr(10), phone + "=" + mouse.substr(0, 4),  // a header split
         phone + "=" + mouse.substr(4)});
    ASSERT_EQ(sent.exitCode, 0) << sent.out;
    packets = recorder.waitFor(4);
    udp.closeSocket();
  }));
  std::string mouse = d;
  std::erase(mouse, ' ');
  const std::vector<std::string> expected = {a, b, c, mouse};
  EXPECT_EQ(packets, expected);
}

}  // namespace
