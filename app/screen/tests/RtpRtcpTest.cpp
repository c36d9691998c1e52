// The RTP receiver's unscrambling and the RTCP receiver's statistics and report packet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/screen/net/RTPSocket.h"
#include "app/screen/net/RtcpStatistics.h"
#include "app/screen/net/RtpWire.h"

using namespace MorvaneKeldaMain;

namespace {

class RecordingRtp : public IRTPSocketDelegate {
 public:
  void RTP_PacketReceived(const uint8_t* packet, const uint8_t* payload, int length) override {
    headers.emplace_back(packet, packet + RTPSocket::kHeaderSize);
    payloads.emplace_back(payload, payload + length);
  }
  std::vector<std::vector<uint8_t>> headers;
  std::vector<std::vector<uint8_t>> payloads;
};

std::vector<uint8_t> Datagram(size_t length) {
  std::vector<uint8_t> d(length);
  for (size_t i = 0; i < length; ++i) d[i] = uint8_t(i * 7 + 3);
  return d;
}

TEST(RtpReceiver, HandsOnThePayloadBehindTheHeader) {
  RTPSocket rtp;
  RecordingRtp delegate;
  rtp.SetDelegate(&delegate);
  std::vector<uint8_t> d = Datagram(200);
  const std::vector<uint8_t> original = d;
  rtp.UDP_ReceiveData(nullptr, d.data(), int(d.size()));
  std::vector<uint8_t> tooShort = Datagram(11);
  rtp.UDP_ReceiveData(nullptr, tooShort.data(), int(tooShort.size()));
  ASSERT_EQ(delegate.payloads.size(), 1u);
  EXPECT_EQ(delegate.payloads[0], std::vector<uint8_t>(original.begin() + 12, original.end()));
  EXPECT_EQ(delegate.headers[0], std::vector<uint8_t>(original.begin(), original.begin() + 12));
}

TEST(RtpReceiver, UnscramblesWithTheKeyAtTheDatagramsOffset) {
  const std::string key = "0123456789ABCDEF0123456789ABCDEF";  // 32 characters
  ASSERT_EQ(key.size(), 32u);
  RTPSocket rtp;
  RecordingRtp delegate;
  rtp.SetDelegate(&delegate);
  rtp.SetScramble(key, true);
  std::vector<uint8_t> d = Datagram(100);
  const std::vector<uint8_t> original = d;
  rtp.UDP_ReceiveData(nullptr, d.data(), int(d.size()));
  ASSERT_EQ(delegate.payloads.size(), 1u);
  const std::vector<uint8_t>& p = delegate.payloads[0];
  EXPECT_EQ(p[0], original[12] ^ uint8_t(key[12]));
  EXPECT_EQ(p[44 - 12], original[44] ^ uint8_t(key[12]));
  EXPECT_EQ(p[99 - 12], original[99] ^ uint8_t(key[99 % 32]));
  EXPECT_EQ(delegate.headers[0], std::vector<uint8_t>(original.begin(), original.begin() + 12));
  // Scrambling twice gives the datagram back.
  RTPSocket::Unscramble(d.data(), d.size(), key);
  EXPECT_EQ(d, original);
}

TEST(RtpReceiver, ScramblingWithoutKeyDropsAndCounts) {
  RTPSocket rtp;
  RecordingRtp delegate;
  rtp.SetDelegate(&delegate);
  rtp.SetScramble("", true);
  std::vector<uint8_t> d = Datagram(64);
  rtp.UDP_ReceiveData(nullptr, d.data(), int(d.size()));
  rtp.UDP_ReceiveData(nullptr, d.data(), int(d.size()));
  EXPECT_TRUE(delegate.payloads.empty());
  EXPECT_EQ(rtp.DroppedWithoutKey(), 2u);
}

// Sequences of RFC 3550 A.1: received count, cycles, and what a report says of them.
TEST(RtcpStatisticsTest, FollowsSequenceNumbersAsTheRfcDoes) {
  const struct {
    const char* name;
    std::vector<uint16_t> sequence;
    uint32_t received, cycles;
    uint16_t base, highest;
    int gaps;  // packets after which a gap was seen
  } cases[] = {
      {"wrap", {65534, 65535, 0, 1}, 4, 65536, 65534, 1, 0},
      {"jump, then a restart", {100, 5000, 5001}, 1, 0, 5001, 5001, 1},
      {"one jump alone", {100, 5000}, 1, 0, 100, 100, 1},
      {"reordered", {10, 12, 11, 13}, 4, 0, 10, 13, 2},
      {"duplicate", {10, 11, 11, 12}, 4, 0, 10, 12, 0},
      {"loss", {10, 11, 14, 15}, 4, 0, 10, 15, 1},
  };
  for (const auto& c : cases) {
    RtcpStatistics s;
    int gaps = 0;
    for (uint16_t seq : c.sequence)
      if (s.Update(seq, 0, 0x1234, 0)) ++gaps;
    EXPECT_EQ(s.Received(), c.received) << c.name;
    EXPECT_EQ(s.Cycles(), c.cycles) << c.name;
    EXPECT_EQ(s.BaseSequence(), c.base) << c.name;
    EXPECT_EQ(s.HighestSequence(), c.highest) << c.name;
    EXPECT_EQ(gaps, c.gaps) << c.name;
  }
}

TEST(RtcpStatisticsTest, ReportsLossPerIntervalAndInTotal) {
  RtcpStatistics s;
  // 100 packets of which 10 lost, then 50 without loss.
  uint16_t seq = 65500;
  for (int i = 0; i < 100; ++i, ++seq)
    if (i % 10 != 9) s.Update(seq, 0, 0xCAFEBABE, 0);
  RtcpReportFigures first = s.Report();
  EXPECT_EQ(first.sourceSsrc, 0xCAFEBABEu);
  EXPECT_EQ(first.expected, 99);  // the last lost one is not yet known
  EXPECT_EQ(first.cumulativeLost, 9);
  EXPECT_EQ(first.fractionLost, 9 * 256 / 99);
  EXPECT_EQ(first.extendedMax, 65536u + uint16_t(65500 + 98));
  for (int i = 0; i < 50; ++i, ++seq) s.Update(seq, 0, 0xCAFEBABE, 0);
  RtcpReportFigures second = s.Report();
  EXPECT_EQ(second.cumulativeLost, 10);
  EXPECT_EQ(second.expectedInterval, 51);
  EXPECT_EQ(second.lostInterval, 1);
  EXPECT_EQ(second.fractionLost, 256 / 51);
  // Nothing new: nothing lost in the interval.
  EXPECT_EQ(s.Report().fractionLost, 0);
  // Duplicates make the loss negative; it goes out as 24-bit two's complement.
  RtcpStatistics d;
  for (int i = 0; i < 3; ++i) d.Update(7, 0, 1, 0);
  const RtcpReportFigures dup = d.Report();
  EXPECT_EQ(dup.cumulativeLost, -2);
  EXPECT_EQ(dup.fractionLost, 0);
  const std::vector<uint8_t> packet = BuildReceiverReport(1, dup, "pc");
  EXPECT_EQ(packet[13], 0xFF);
  EXPECT_EQ(packet[14], 0xFF);
  EXPECT_EQ(packet[15], 0xFE);
}

TEST(RtcpStatisticsTest, JitterFollowsTransitDifferences) {
  RtcpStatistics s;
  // Packets 3000 ticks apart in RTP time arriving 3000 + 160 ticks apart: each difference 160.
  uint32_t arrival = 1000000;
  for (int i = 0; i < 200; ++i) s.Update(uint16_t(i), uint32_t(i * 3000), 5, arrival += 3160);
  const uint32_t jitter = s.Report().jitter;
  EXPECT_GE(jitter, 150u);
  EXPECT_LE(jitter, 160u);
}

TEST(RtcpReport, PacketFollowsTheRecordLayout) {
  const struct {
    std::string cname;
    size_t bytes;
    uint16_t sdesLength;
  } cases[] = {
      {"pc-01234", 32 + 20, 4},                               // 8 characters: 18 bytes, then two zero bytes
      {"pc-0123", 32 + 20, 4},    {"pc-012345", 32 + 20, 4},  // 9: its one ending zero byte fills the word
      {"pc-0123456", 32 + 24, 5}, {std::string(120, 'h'), 32 + 112, 27},  // cut at 100 characters
  };
  RtcpReportFigures f;
  f.sourceSsrc = 0x11223344;
  f.fractionLost = 25;
  f.cumulativeLost = 0x012345;
  f.extendedMax = 0x00010005;
  f.jitter = 77;
  for (const auto& c : cases) {
    const std::vector<uint8_t> p = BuildReceiverReport(0xA1B2C3D4, f, c.cname);
    ASSERT_EQ(p.size(), c.bytes) << c.cname;
    using namespace rtp_wire;
    EXPECT_EQ(p[0], 0x81);
    EXPECT_EQ(p[1], 201);
    EXPECT_EQ(LoadBe16(&p[2]), 7);
    EXPECT_EQ(LoadBe32(&p[4]), 0xA1B2C3D4u);
    EXPECT_EQ(LoadBe32(&p[8]), 0x11223344u);
    EXPECT_EQ(p[12], 25);
    EXPECT_EQ((uint32_t(p[13]) << 16) | (p[14] << 8) | p[15], 0x012345u);
    EXPECT_EQ(LoadBe32(&p[16]), 0x00010005u);
    EXPECT_EQ(LoadBe32(&p[20]), 77u);
    EXPECT_EQ(LoadBe32(&p[24]), 0u);
    EXPECT_EQ(LoadBe32(&p[28]), 0u);
    EXPECT_EQ(p[32], 0x81);
    EXPECT_EQ(p[33], 202);
    EXPECT_EQ(LoadBe16(&p[34]), c.sdesLength) << c.cname;
    EXPECT_EQ((LoadBe16(&p[34]) + 1) * 4u, p.size() - 32);
    EXPECT_EQ(LoadBe32(&p[36]), 0xA1B2C3D4u);
    EXPECT_EQ(p[40], 1);
    const size_t n = std::min<size_t>(c.cname.size(), 100);
    EXPECT_EQ(p[41], n);
    EXPECT_EQ(std::string(p.begin() + 42, p.begin() + 42 + long(n)), c.cname.substr(0, n));
    for (size_t i = 42 + n; i < p.size(); ++i) EXPECT_EQ(p[i], 0) << c.cname;
  }
}

}  // namespace
