#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/net/Arp.h"
#include "platform/net/Net.h"
#include "tests/support/NetNamespacePair.h"

namespace {

win::IPAddr Ip(const char* text) { return inet_addr(text); }

std::string MacText(const BYTE* b, ULONG n) {
  std::string s;
  char part[4];
  for (ULONG i = 0; i < n; ++i) {
    std::snprintf(part, sizeof(part), i ? ":%02x" : "%02x", b[i]);
    s += part;
  }
  return s;
}

// A table that knows one neighbour and counts the questions.
class OneNeighbour : public win::net::Neighbours {
 public:
  bool Resolve(DWORD index, uint32_t source, uint32_t destination, std::vector<BYTE>& address) override {
    ++asked;
    lastIndex = index;
    lastSource = source;
    if (destination != Ip("192.168.5.9")) return false;
    address = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    return true;
  }
  std::atomic<int> asked{0};
  DWORD lastIndex = 0;
  uint32_t lastSource = 0;
};

class SendArpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto source = std::make_shared<win::net::test::FixedSource>();
    win::net::Interface wired;
    wired.name = "eth0";
    wired.index = 3;
    wired.type = win::MIB_IF_TYPE_ETHERNET;
    wired.up = true;
    wired.hardwareAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    wired.ipv4 = {{"192.168.5.20", "255.255.255.0"}};
    source->interfaces = {wired};
    win::net::test::SetSource(source);
    neighbours = std::make_shared<OneNeighbour>();
    win::net::test::SetNeighbours(neighbours);
  }
  void TearDown() override {
    win::net::test::SetSource(nullptr);
    win::net::test::SetNeighbours(nullptr);
  }
  std::shared_ptr<OneNeighbour> neighbours;
};

TEST_F(SendArpTest, AnswersAndRefusals) {
  BYTE mac[8] = {};
  ULONG length = 6;
  ASSERT_EQ(0u, win::SendARP(Ip("192.168.5.9"), Ip("192.168.5.20"), mac, &length));
  EXPECT_EQ("02:11:22:33:44:55", MacText(mac, length));
  EXPECT_EQ(3u, neighbours->lastIndex);
  EXPECT_EQ(Ip("192.168.5.20"), neighbours->lastSource);

  // Source 0: the PC address on the neighbour's link asks; a short buffer takes what fits.
  length = 4;
  ASSERT_EQ(0u, win::SendARP(Ip("192.168.5.9"), 0, mac, &length));
  EXPECT_EQ(4u, length);
  EXPECT_EQ(Ip("192.168.5.20"), neighbours->lastSource);

  length = 6;
  ASSERT_EQ(0u, win::SendARP(Ip("192.168.5.20"), Ip("192.168.5.20"), mac, &length));
  EXPECT_EQ("00:1a:2b:3c:4d:5e", MacText(mac, length));

  const int before = neighbours->asked;
  const struct {
    const char* what;
    win::IPAddr destination, source;
    ULONG length;
    DWORD error;
  } refusals[] = {
      {"silent neighbour", Ip("192.168.5.10"), Ip("192.168.5.20"), 6, win::ERROR_BAD_NET_NAME},
      {"across a router", Ip("10.1.1.1"), Ip("192.168.5.20"), 6, win::ERROR_BAD_NET_NAME},
      {"no such link for source 0", Ip("10.1.1.1"), 0, 6, win::ERROR_BAD_NET_NAME},
      {"source is not the PC's", Ip("192.168.5.9"), Ip("192.168.5.21"), 6, win::ERROR_NOT_FOUND},
      {"no room", Ip("192.168.5.9"), Ip("192.168.5.20"), 0, win::ERROR_INVALID_USER_BUFFER},
  };
  for (const auto& r : refusals) {
    length = r.length;
    EXPECT_EQ(r.error, win::SendARP(r.destination, r.source, mac, &length)) << r.what;
    EXPECT_EQ(0u, length) << r.what;
  }
  EXPECT_EQ(before + 1, neighbours->asked);  // only the silent neighbour was asked about
  EXPECT_EQ(DWORD(win::ERROR_INVALID_PARAMETER), win::SendARP(Ip("192.168.5.9"), 0, nullptr, &length));
  EXPECT_EQ(DWORD(win::ERROR_INVALID_PARAMETER), win::SendARP(Ip("192.168.5.9"), 0, mac, nullptr));
}

TEST(KernelNeighbourTest, PeerOfAVethPairAnswersThroughTheNeighbourTable) {
  kelda_test::NetNamespacePair pair;
  std::string whyNot;
  if (!pair.Make(whyNot)) GTEST_SKIP() << whyNot;
  const std::string expected = pair.PhoneHardwareAddress();
  ASSERT_EQ(17u, expected.size());
  DWORD found = 1, silent = 0;
  std::string mac;
  ULONG silentLength = 1;
  ASSERT_TRUE(pair.RunOnPcSide([&] {
    BYTE bytes[6] = {};
    ULONG length = 6;
    found = win::SendARP(Ip(kelda_test::NetNamespacePair::kPhoneAddress),
                         Ip(kelda_test::NetNamespacePair::kPcAddress), bytes, &length);
    mac = MacText(bytes, length);
    silentLength = 6;
    silent = win::SendARP(Ip(kelda_test::NetNamespacePair::kSilentAddress), 0, bytes, &silentLength);
  }));
  EXPECT_EQ(0u, found);
  EXPECT_EQ(expected, mac);
  EXPECT_EQ(win::ERROR_BAD_NET_NAME, silent);
  EXPECT_EQ(0u, silentLength);
}

}  // namespace
