#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "peerweave/core/tests/net/NodeProcess.h"

namespace peerweave_test {
namespace {

const std::string kStub = "STUBSTUBSTUBC001";

std::string Text(const std::string& hex) {
  const std::vector<uint8_t> bytes = lattix::hex_decode(hex);
  return std::string(bytes.begin(), bytes.end());
}

std::string Now() {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count());
}

// A beacon text with a channel table of the given raw bytes.
std::string BeaconHex(const std::string& name, const std::string& ports, const std::string& table) {
  return Hex("02 " + name + " " + ports + " S0 T" + Now() + " " + table);
}

class StubNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _udp = FreeUdpPort();
    _node = std::make_unique<NodeProcess>(_udp);
    ASSERT_TRUE(_node->Start());
    _node->Send("join games");
    _stub = std::make_unique<kelda_test::ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", PySim("stub_node.py"), "--name", kStub, "--udp-port", std::to_string(_udp)});
    std::string line;
    ASSERT_TRUE(_stub->WaitForPrefix("PORTS ", line, 30s));
    const std::vector<std::string> w = Words(line);
    _stubPub = w[1];
    _stubPull = w[2];
  }
  void TearDown() override {
    if (_stub) _stub->WriteLine("quit");
    if (_node) _node->Quit();
  }
  std::string Ports() const {
    char text[32];
    std::snprintf(text, sizeof(text), "%05d 100001 %05d", std::atoi(_stubPub.c_str()),
                  std::atoi(_stubPull.c_str()));
    return text;
  }
  // The beacon of the stub, found by the node.
  void Found() {
    _stub->WriteLine("beacon 100001 Lattix,games");
    ASSERT_TRUE(_node->Expect("APPEARED " + kStub));
    ASSERT_TRUE(_node->Expect("JOINED " + kStub + " games 127.0.0.1"));
  }

  int _udp = 0;
  std::unique_ptr<NodeProcess> _node;
  std::unique_ptr<kelda_test::ChildProcess> _stub;
  std::string _stubPub, _stubPull;
};

TEST_F(StubNodeTest, AHandMadeBeaconMakesTheCoreSubscribeAndAnswerWithItsHeartbeat) {
  _stub->WriteLine("beacon 100001 Lattix,games");
  ASSERT_TRUE(_node->Expect("APPEARED " + kStub));
  // The core's SUB subscribes to what is addressed to it, the public channel and "games".
  std::set<std::string> subscriptions;
  std::vector<std::string> heartbeat;
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((subscriptions.size() < 3 || heartbeat.empty()) && std::chrono::steady_clock::now() < deadline) {
    if (!_stub->ReadLine(line, 1s)) continue;
    const std::vector<std::string> w = Words(line);
    if (w[0] == "SUB") subscriptions.insert(Text(w[1]));
    if (w[0] == "MSG")
      for (size_t i = 1; i < w.size(); ++i) heartbeat.push_back(Text(w[i]));
  }
  EXPECT_EQ((std::set<std::string>{"\x01@" + _node->Name(), "\x01Lattix", "\x01games"}), subscriptions);

  ASSERT_GE(heartbeat.size(), 14u);
  EXPECT_EQ("@" + kStub, heartbeat[0]);
  EXPECT_EQ("Lattix", heartbeat[1]);
  EXPECT_EQ(_node->Name(), heartbeat[2]);
  EXPECT_EQ("DATA", heartbeat[3]);
  EXPECT_EQ(0u, heartbeat[4].rfind("application/lattix-internal", 0));
  EXPECT_EQ(32u, heartbeat[4].size());
  EXPECT_EQ("HB_RESP", heartbeat[5]);
  EXPECT_EQ("02", heartbeat[6]);
  EXPECT_EQ(_node->Name(), heartbeat[7]);
  EXPECT_EQ("127.0.0.1", heartbeat[8]);
  EXPECT_EQ(std::to_string(_node->Port()), heartbeat[9]);
  EXPECT_EQ(100000, std::atoi(heartbeat[10].c_str()) / 100000 * 100000);
  EXPECT_EQ(std::to_string(_node->Port() + 1), heartbeat[11]);
  EXPECT_EQ("0", heartbeat[12]);
  EXPECT_EQ("1", heartbeat[13]);
  EXPECT_EQ((std::vector<std::string>{"Lattix", "games"}),
            std::vector<std::string>(heartbeat.begin() + 14, heartbeat.end()));
  EXPECT_TRUE(_node->Expect("JOINED " + kStub + " Lattix 127.0.0.1"));
}

TEST_F(StubNodeTest, GarbageBeaconsChangeNothing) {
  Found();
  const std::string g = "GARBAGEGARBAGE00";
  const std::string ports = Ports();
  const std::string bigger = "02 " + kStub + " " + ports.substr(0, 6) + "100009" + ports.substr(12);
  const std::vector<std::string> garbage = {
      Hex("02 " + g + " 50000 100001"),                                 // four fields
      Hex("02 " + g + " 5000x 100001 50001 S0 T1 F"),                   // a letter in a port
      BeaconHex(g, ports, std::string("F\x01\x80\x64", 4) + "short"),   // an entry past the end
      BeaconHex(g, ports, std::string("F\x80\x80\x06", 4) + "Lattix"),  // 128 entries announced, one there
      BeaconHex(g, ports,
                "F" + std::string(1, '\x01') + std::string("\x80\x06", 2) + "Lattix" +
                    std::string(1400, ' ')),  // 1401 bytes and more
      // The stub's own name with a higher checksum but a broken table: its channels stay.
      Hex(bigger + " S0 T" + Now() + " " + std::string("F\x02\x80\x06", 4) + "Lattix" +
          std::string("\x80\x40", 2)),
  };
  for (const std::string& hex : garbage) ASSERT_TRUE(_stub->WriteLine("raw " + hex));
  _stub->WriteLine("beacon 100001 Lattix MARKERMARKERC002");
  ASSERT_TRUE(_node->Expect("APPEARED MARKERMARKERC002"));
  EXPECT_FALSE(_node->Seen("APPEARED " + g));
  EXPECT_FALSE(_node->Seen("PARTED " + kStub));
  EXPECT_FALSE(_node->Seen("DISAPPEARED " + kStub));
}

TEST_F(StubNodeTest, AHaltPushedFromAnotherAddressLeavesThePeerARealOneRemovesIt) {
  Found();
  const std::string nodePull = std::to_string(_node->Port() + 1);
  _stub->WriteLine("connect " + nodePull + " 127.0.0.2");
  _stub->WriteLine("halt " + Now());
  _stub->WriteLine("data games text/plain after-forged-halt");
  // The DATA from 127.0.0.2 counts no more than the HALT; the same from the stub's address does.
  _stub->WriteLine("connect " + nodePull);
  _stub->WriteLine("data games text/plain hi");
  std::string line;
  ASSERT_TRUE(_node->Expect("DATA ", &line));
  EXPECT_EQ("DATA " + kStub + " games text/plain " + Hex("hi"), line);
  EXPECT_FALSE(_node->Seen("DISAPPEARED " + kStub));

  const std::string halted = Now();
  _stub->WriteLine("halt " + halted);
  ASSERT_TRUE(_node->Expect("DISAPPEARED " + kStub + " 127.0.0.1 " +
                            std::to_string(std::atoi(_stubPub.c_str())) + " 5"));
  // A beacon from before the HALT that arrives late is ignored.
  _stub->WriteLine("beacon 100002 Lattix,games " + kStub + " " + std::to_string(std::stoll(halted) - 1000));
  _stub->WriteLine("beacon 100001 Lattix MARKERMARKERC002");
  ASSERT_TRUE(_node->Expect("APPEARED MARKERMARKERC002"));
  size_t appeared = 0;
  for (const std::string& l : _node->Process().Lines()) appeared += l == "APPEARED " + kStub;
  EXPECT_EQ(1u, appeared);
}

}  // namespace
}  // namespace peerweave_test
