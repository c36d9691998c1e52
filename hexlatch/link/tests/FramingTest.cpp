// Cutting the received byte stream into packets, and the reassembly of clipboard texts and
// common messages from their start, buffer and end packets.
#include <gtest/gtest.h>

#include "event/Reassembly.h"
#include "framework/LinkResult.h"
#include "packet/LinkPacket.h"
#include "socket/SocketBufferStream.h"

namespace {

using namespace MorvaneKeldaNamespace;
using Bytes = std::vector<uint8_t>;

Bytes packetOf(uint8_t type, size_t payload) {
  Bytes p(4 + payload, 0x5A);
  p[0] = 3;
  p[1] = type;
  p[2] = uint8_t((4 + payload) >> 8);
  p[3] = uint8_t(4 + payload);
  return p;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(FramingTest, DeliversWholePacketsWhateverTheReads) {
  const Bytes a = packetOf(21, 7), b = packetOf(30, 996);
  const Bytes stream = join({a, b});
  struct Case {
    const char* name;
    std::vector<size_t> reads;  // the sizes of the reads, in order
  };
  const Case cases[] = {
      {"two packets in one read", {stream.size()}},
      {"a byte at a time", std::vector<size_t>(stream.size(), 1)},
      {"a header split over two reads", {2, stream.size() - 2}},
      {"the second packet over three reads", {a.size() + 3, 500, stream.size() - a.size() - 503}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SocketBufferStream buffer;
    std::vector<Bytes> delivered;
    size_t at = 0;
    for (size_t read : c.reads) {
      buffer.write(stream.data() + at, read);
      at += read;
      ASSERT_TRUE(cutPackets(buffer, [&](Bytes p) { delivered.push_back(std::move(p)); }));
    }
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], a);
    EXPECT_EQ(delivered[1], b);
    EXPECT_EQ(buffer.available(), 0u);
  }
}

TEST(FramingTest, APartialPacketWaitsForTheRest) {
  const Bytes p = packetOf(30, 996);  // total 1000
  SocketBufferStream buffer;
  int delivered = 0;
  buffer.write(p.data(), 600);
  ASSERT_TRUE(cutPackets(buffer, [&](Bytes) { ++delivered; }));
  EXPECT_EQ(delivered, 0);
  EXPECT_EQ(buffer.available(), 600u);
  buffer.write(p.data() + 600, 400);
  ASSERT_TRUE(cutPackets(buffer, [&](Bytes q) {
    ++delivered;
    EXPECT_EQ(q, p);
  }));
  EXPECT_EQ(delivered, 1);
}

TEST(FramingTest, ATotalBelowTheHeaderStopsTheStream) {
  for (uint8_t total : {0, 1, 3}) {
    SCOPED_TRACE(int(total));
    SocketBufferStream buffer;
    const Bytes good = packetOf(1, 0);
    const Bytes bad = {3, 1, 0, total, 9, 9, 9, 9};
    const Bytes stream = join({good, bad});
    buffer.write(stream.data(), stream.size());
    int delivered = 0;
    EXPECT_FALSE(cutPackets(buffer, [&](Bytes) { ++delivered; }));
    EXPECT_EQ(delivered, 1) << "what came before is still delivered";
  }
}

template <size_t N>
Bytes be(uint64_t value) {
  Bytes out(N);
  for (size_t i = N; i-- > 0; value >>= 8) out[i] = uint8_t(value);
  return out;
}

TEST(ReassemblyTest, ClipboardStartBufferEnd) {
  ClipboardReassembly clipboard;
  Reassembled out;
  // Buffer and end without a start.
  const Bytes text = {'a', 'b', 'c'};
  EXPECT_EQ(clipboard.buffer(text.data(), text.size()), LINK_START_NOT_RECEIVED);
  EXPECT_EQ(clipboard.end(out), LINK_START_NOT_RECEIVED);
  // Announced nothing, or more than a clipboard holds: refused, and the next start works.
  for (uint64_t refused :
       {uint64_t(0), uint64_t(ClipboardReassembly::kMaxLength) + 1, uint64_t(0x7FFFFFFF)}) {
    const Bytes start = be<4>(refused);
    EXPECT_EQ(clipboard.start(start.data(), start.size()), LINK_BUFFER_REFUSED) << refused;
    EXPECT_EQ(clipboard.end(out), LINK_START_NOT_RECEIVED);
  }
  EXPECT_EQ(clipboard.start(nullptr, 0), LINK_EMPTY_BUFFER);
  // A start shorter than its length field is no start: it changes nothing.
  const Bytes three = be<4>(3);
  ASSERT_EQ(clipboard.start(three.data(), three.size()), LINK_OK);
  EXPECT_EQ(clipboard.start(three.data(), 2), 1);
  // Bytes beyond the announced length are not kept.
  const Bytes more = {'d', 'e'};
  EXPECT_EQ(clipboard.buffer(text.data(), 2), LINK_OK);
  EXPECT_EQ(clipboard.buffer(more.data(), more.size()), LINK_OK);
  ASSERT_EQ(clipboard.end(out), LINK_OK);
  EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "abd");
  EXPECT_EQ(clipboard.end(out), LINK_START_NOT_RECEIVED) << "one end per start";
}

TEST(ReassemblyTest, CommonMessageInTwoBuffers) {
  CommonMessageReassembly common;
  Bytes start = join({be<4>(77), be<8>(10), Bytes(4, 0)});
  ASSERT_EQ(common.start(start.data(), start.size()), LINK_OK);
  const Bytes six(6, 'x'), four(4, 'y');
  ASSERT_EQ(common.buffer(six.data(), six.size()), LINK_OK);
  ASSERT_EQ(common.buffer(four.data(), four.size()), LINK_OK);
  Reassembled out;
  ASSERT_EQ(common.end(out), LINK_OK);
  EXPECT_EQ(out.requestId, 77);
  EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "xxxxxxyyyy");

  // Above the limit: refused, and what follows is not taken as its data.
  start = join({be<4>(1), be<8>(CommonMessageReassembly::kMaxLength + 1), Bytes(4, 0)});
  EXPECT_EQ(common.start(start.data(), start.size()), LINK_BUFFER_REFUSED);
  EXPECT_EQ(common.buffer(six.data(), six.size()), LINK_START_NOT_RECEIVED);
  // Short: dropped without touching the state.
  EXPECT_EQ(common.start(start.data(), 4), 1);
  EXPECT_EQ(common.end(out), LINK_START_NOT_RECEIVED);
}

}  // namespace
