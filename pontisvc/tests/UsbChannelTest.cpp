// The phone's byte stream as whole messages: the ring's resynchronisation, the send thread's
// packing into chunks (over a channel that holds each write until the test completes it),
// and the limits of what may be queued; the link settings that a phone's values give.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/usb/PhoneLink.h"
#include "pontisvc/usb/UsbChannel.h"
#include "pontisvc/usb/UsbRing.h"

namespace {

std::vector<uint8_t> Message(uint32_t type, uint32_t size, uint8_t fill = 0xAB) {
  std::vector<uint8_t> m(size, fill);
  ConnMsg_WriteHeader(m.data(), type, size, CONN_KIND_REQUEST);
  return m;
}

void Put(_CONNSVC_USB_RING& ring, const std::vector<uint8_t>& bytes) {
  std::atomic<uint32_t> state{STRUCT_STATE_STABLE};
  ASSERT_EQ(0, Connsvc_USB_RingPut(ring, bytes.data(), bytes.size(), state));
}

std::vector<uint8_t> Header(uint32_t type, uint32_t size) {
  std::vector<uint8_t> h(12);
  ConnMsg_PutU32(h.data(), CONN_MAGIC);
  ConnMsg_PutU32(h.data() + 4, type);
  ConnMsg_PutU32(h.data() + 8, size);
  return h;
}

TEST(UsbRingTest, BytesThatMakeNoMessageAreDroppedUpToTheNextMagic) {
  const std::vector<uint8_t> good = Message(CONN_TYPE_VERSION, 20);
  struct Case {
    const char* name;
    std::vector<uint8_t> before;
  } cases[] = {
      {"garbage", {'G', 'E', 'T', ' ', 0, 1, 'C', 'O', 'N'}},
      {"a size below 12", Header(2, 5)},
      {"a size above the limit", Header(2, 70000)},
      {"the send thread's pad byte", {0x5A}},
      {"nothing", {}},
  };
  for (const auto& c : cases) {
    _CONNSVC_USB_RING ring;
    Connsvc_USB_RingResize(ring, 65520);
    Put(ring, c.before);
    Put(ring, good);
    uint8_t out[4095];
    uint32_t length = 0;
    EXPECT_EQ(0, Connsvc_USB_RingTakeMessage(ring, out, sizeof out, 4095, length)) << c.name;
    EXPECT_EQ(20u, length) << c.name;
    EXPECT_EQ(0, std::memcmp(out, good.data(), 20)) << c.name;
    EXPECT_EQ(0u, Connsvc_USB_RingHeld(ring)) << c.name;
  }
}

TEST(UsbRingTest, AMessageIsTakenOnlyWholeAndAcrossTheWrapAround) {
  _CONNSVC_USB_RING ring;
  Connsvc_USB_RingResize(ring, 64);
  uint8_t out[64];
  uint32_t length = 0;
  // Move the start near the end, so the next message wraps.
  Put(ring, Message(7, 40));
  ASSERT_EQ(0, Connsvc_USB_RingTakeMessage(ring, out, sizeof out, 64, length));
  const auto m = Message(9, 48, 0x11);
  Put(ring, std::vector<uint8_t>(m.begin(), m.begin() + 30));
  EXPECT_EQ(CONNSVC_RING_INCOMPLETE, Connsvc_USB_RingTakeMessage(ring, out, sizeof out, 64, length));
  Put(ring, std::vector<uint8_t>(m.begin() + 30, m.end()));
  ASSERT_EQ(0, Connsvc_USB_RingTakeMessage(ring, out, sizeof out, 64, length));
  EXPECT_EQ(48u, length);
  EXPECT_EQ(0, std::memcmp(out, m.data(), m.size()));
}

TEST(UsbRingTest, AWholeMessageLargerThanTheRoomStaysForTheNextChunk) {
  _CONNSVC_USB_RING ring;
  Connsvc_USB_RingResize(ring, 8192);
  Put(ring, Message(5, 3000));
  uint8_t out[4095];
  uint32_t length = 0;
  EXPECT_EQ(-2, Connsvc_USB_RingTakeMessage(ring, out, 1095, 4095, length));
  EXPECT_EQ(3000u, Connsvc_USB_RingHeld(ring));
  EXPECT_EQ(0, Connsvc_USB_RingTakeMessage(ring, out, 4095, 4095, length));
}

TEST(UsbRingTest, NoRoomAndClosingAreRefused) {
  _CONNSVC_USB_RING ring;
  Connsvc_USB_RingResize(ring, 32);
  const auto m = Message(2, 20);
  std::atomic<uint32_t> state{STRUCT_STATE_STABLE};
  EXPECT_EQ(0, Connsvc_USB_RingPut(ring, m.data(), m.size(), state));
  EXPECT_EQ(CONNSVC_RING_NO_ROOM, Connsvc_USB_RingPut(ring, m.data(), m.size(), state));
  state = STRUCT_STATE_CLOSING;
  EXPECT_EQ(-1, Connsvc_USB_RingPut(ring, m.data(), 1, state));
}

// A channel whose writes complete only when the test says so.
class HeldChannel : public win::usb::Channel {
 public:
  void Read(uint8_t*, size_t, Completion) override {}
  void Write(const uint8_t* data, size_t size, Completion done) override {
    std::lock_guard<std::mutex> lock(_lock);
    _writes.emplace_back(data, data + size);
    _pending.push_back(std::move(done));
    _changed.notify_all();
  }
  void Close() override {}
  bool IsOpen() const override { return true; }

  // The writes made so far, once there are n of them (empty after 10 s).
  std::vector<std::vector<uint8_t>> WaitForWrites(size_t n) {
    std::unique_lock<std::mutex> lock(_lock);
    if (!_changed.wait_for(lock, std::chrono::seconds(10), [&] { return _writes.size() >= n; })) return {};
    return _writes;
  }
  void CompleteFirst() {
    Completion done;
    {
      std::lock_guard<std::mutex> lock(_lock);
      done = std::move(_pending.front());
      _pending.erase(_pending.begin());
    }
    done(0, 0);
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::vector<uint8_t>> _writes;
  std::vector<Completion> _pending;
};

class SendThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Connsvc_Config_SetDefaults();
    device = std::make_shared<_CONNSVC_USB_DEVICE>();
    Connsvc_USB_DefaultLinkSettings(device);
    Connsvc_USB_ResizeRings(device);
    device->state = STRUCT_STATE_STABLE;
    device->bulkOutPacketSize = 512;
    device->handle = channel;
    Connsvc_USB_StartThreads(device);
  }
  void TearDown() override {
    device->state = STRUCT_STATE_CLOSING;
    Connsvc_USB_StopThreads(device);
  }
  void Send(uint32_t size) {
    const auto m = Message(CONN_TYPE_DATA, size);
    ASSERT_EQ(0, Connsvc_USB_SendMessage(device, m.data(), size));
  }

  std::shared_ptr<HeldChannel> channel = std::make_shared<HeldChannel>();
  UsbDevicePtr device;
};

TEST_F(SendThreadTest, QueuedMessagesArePackedIntoChunksOfTheTransferSize) {
  struct Case {
    const char* name;
    std::vector<uint32_t> messages;
    uint32_t packet;
    std::vector<size_t> chunks;
    bool padded;
  } cases[] = {
      {"two of 2000 share a chunk", {2000, 2000}, 512, {4000}, false},
      {"two of 3000 take two", {3000, 3000}, 512, {3000, 3000}, false},
      {"4095 fills a chunk alone", {4095}, 512, {4095}, false},
      {"a chunk on a packet boundary gets one pad byte", {4032}, 64, {4033}, true},
      {"one byte short of it goes unchanged", {4031}, 64, {4031}, false},
      {"no packet size pads on 64 bytes", {128}, 0, {129}, true},
  };
  size_t writes = 0;
  for (const auto& c : cases) {
    device->bulkOutPacketSize = c.packet;
    // A write in flight: what comes meanwhile gathers until it completes.
    Send(20);
    ASSERT_EQ(writes + 1, channel->WaitForWrites(writes + 1).size()) << c.name;
    ++writes;
    for (uint32_t size : c.messages) Send(size);
    channel->CompleteFirst();
    const auto all = channel->WaitForWrites(writes + c.chunks.size());
    ASSERT_EQ(writes + c.chunks.size(), all.size()) << c.name;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      const auto& chunk = all[writes + i];
      EXPECT_EQ(c.chunks[i], chunk.size()) << c.name;
      EXPECT_EQ(c.padded ? 0x5A : 0xAB, chunk.back()) << c.name;
    }
    writes += c.chunks.size();
    for (size_t i = 0; i < c.chunks.size(); ++i) channel->CompleteFirst();
  }
}

TEST_F(SendThreadTest, AMessageAboveTheMaximumSizeOrAMalformedOneIsRefused) {
  const auto big = Message(CONN_TYPE_DATA, 4096);
  EXPECT_EQ(-1, Connsvc_USB_SendMessage(device, big.data(), 4096));
  auto lying = Message(CONN_TYPE_DATA, 100);
  EXPECT_EQ(conn::kInvalidArgument, Connsvc_USB_SendMessage(device, lying.data(), 99));
  EXPECT_EQ(0u, Connsvc_USB_RingHeld(device->sendRing));
}

TEST(SendMessageTest, ClosingWakesAProducerThatWaitsForRoomAndRefusesIt) {
  Connsvc_Config_SetDefaults();
  // No send thread drains this device's ring.
  auto device = std::make_shared<_CONNSVC_USB_DEVICE>();
  Connsvc_USB_DefaultLinkSettings(device);
  Connsvc_USB_ResizeRings(device);
  device->state = STRUCT_STATE_STABLE;
  const auto full = Message(CONN_TYPE_DATA, 4095);
  const size_t fits = Connsvc_USB_RingCapacity(device->sendRing) / 4095;
  for (size_t i = 0; i < fits; ++i) ASSERT_EQ(0, Connsvc_USB_SendMessage(device, full.data(), 4095));
  std::atomic<int32_t> result{1};
  std::thread producer([&] {
    const auto m = Message(CONN_TYPE_DATA, 4095);
    result = Connsvc_USB_SendMessage(device, m.data(), 4095);
  });
  device->state = STRUCT_STATE_CLOSING;
  device->sendRing.spaceEvent.NotifyAll();
  producer.join();
  EXPECT_EQ(-1, result.load());
}

TEST(LinkSettingsTest, ThePhonesValuesAreTakenWithinWhatTheServiceCarries) {
  Connsvc_Config_SetDefaults();
  struct Case {
    const char* name;
    uint32_t keepAlive, transfer, message, socket1, socket3;
    bool fromPhone;
    uint32_t wantKeepAlive, wantTransfer, wantMessage, wantTcpPause, wantTcpResume, wantUdpPause;
  } cases[] = {
      {"as offered", 3000, 4095, 4095, 1048576, 1048576, false, 3000, 4095, 4095, 524288, 262144, 524288},
      {"a smaller transfer size changes nothing", 200, 1024, 1024, 0, 0, false, 200, 4095, 4095, 524288,
       262144, 524288},
      {"a larger one grows", 3000, 65536, 65536, 0, 0, false, 3000, 65536, 65536, 524288, 262144, 524288},
      {"too large a transfer", 3000, 8000000, 8000000, 0, 0, false, 3000, 1048576, 1048576, 524288, 262144,
       524288},
      {"a message larger than the transfer", 3000, 8192, 65536, 0, 0, false, 3000, 8192, 8192, 524288, 262144,
       524288},
      {"too short a keep-alive", 5, 0, 0, 0, 0, false, 100, 4095, 4095, 524288, 262144, 524288},
      {"too long a keep-alive", 999999, 0, 0, 0, 0, false, 60000, 4095, 4095, 524288, 262144, 524288},
      {"windows of at least 8 messages", 3000, 4095, 4095, 100, 4096, false, 3000, 4095, 4095, 16380, 8190,
       16380},
      {"the phone's own exchange", 200, 65536, 65536, 2097152, 0, true, 3000, 4095, 4095, 1048576, 524288,
       524288},
  };
  for (const auto& c : cases) {
    auto device = std::make_shared<_CONNSVC_USB_DEVICE>();
    Connsvc_USB_DefaultLinkSettings(device);
    uint32_t values[13] = {c.keepAlive, c.transfer, c.message, 262080, 65520, c.socket1, 0,
                           c.socket3,   0,          0,         0,      0,     0};
    Connsvc_USB_AdoptLinkValues(device, 1, values, c.fromPhone);
    EXPECT_EQ(c.wantKeepAlive, device->link[LINK_KEEPALIVE_MS]) << c.name;
    EXPECT_EQ(c.wantTransfer, device->link[LINK_TRANSFER_SIZE]) << c.name;
    EXPECT_EQ(c.wantMessage, device->link[LINK_MAX_MESSAGE_SIZE]) << c.name;
    EXPECT_EQ(64 * c.wantTransfer, device->link[LINK_SEND_RING]) << c.name;
    EXPECT_EQ(16 * c.wantTransfer, device->link[LINK_RECEIVE_RING]) << c.name;
    EXPECT_EQ(c.wantTcpPause, device->link[LINK_TCP_PAUSE]) << c.name;
    EXPECT_EQ(c.wantTcpResume, device->link[LINK_TCP_RESUME]) << c.name;
    EXPECT_EQ(c.wantUdpPause, device->link[LINK_UDP_PAUSE]) << c.name;
  }
}

}  // namespace
