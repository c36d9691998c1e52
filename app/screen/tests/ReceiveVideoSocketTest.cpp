// The raw screen stream's receiver against the simulated phone: what ends Connect's wait for
// the first video packet, the tries and their disconnects, one connect at a time across
// receivers, the packets of a running stream, and the engine feed's two slots.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/screen/SReceiveVideoSocket.h"
#include "app/screen/media/CMediaEngine.h"
#include "app/screen/media/RawVideoFeed.h"
#include "app/screen/tests/VideoPhone.h"

namespace {

using namespace MorvaneKeldaMain;
using namespace std::chrono_literals;
using kelda_test::VideoPhone;

std::string Hex(const unsigned char* data, int length) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < length; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

// Every packet as "video HEX" or "response HEX", in the order of arrival.
class RecordingPlayer : public IReceiveVideoSocketDelegate {
 public:
  void ReceiveVideo_VideoPacket(const unsigned char* data, int length) override {
    Add("video " + Hex(data, length));
  }
  void ReceiveVideo_ResponsePacket(const unsigned char* data, int length) override {
    Add("response " + Hex(data, length));
  }
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return _packets.size() >= count; });
  }
  std::vector<std::string> Packets() {
    std::lock_guard<std::mutex> lock(_lock);
    return _packets;
  }
  size_t Count(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& p : Packets()) n += p.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  void Add(std::string packet) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      _packets.push_back(std::move(packet));
    }
    _changed.notify_all();
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _packets;
};

const std::string kResponseFrame =
    "01000000"
    "02000000"
    "aabb";

TEST(ReceiveVideoSocketTest, WithoutAVideoPacketEveryTryIsDisconnected) {
  struct Case {
    const char* name;
    std::string sent;  // at once on each connection
    std::chrono::milliseconds wait;
    bool responses;
  } cases[] = {
      {"a phone that sends nothing", "", 200ms, false},
      {"a phone that sends response data only", kResponseFrame, 1000ms, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VideoPhone phone;
    const int port = phone.Listen();
    ASSERT_GT(port, 0);
    RecordingPlayer player;
    SReceiveVideoSocket receiver({3, k.wait});
    receiver.SetDelegate(&player);
    std::future<int> result =
        std::async(std::launch::async, [&] { return receiver.Connect("127.0.0.1", port); });
    EXPECT_EQ(phone.Command("serve 3 " + k.sent, 60s), "served 3 closed 3");
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    EXPECT_EQ(result.get(), RECEIVE_VIDEO_NO_FIRST_FRAME);
    // No fourth try.
    EXPECT_EQ(phone.Command("pending"), "pending 0");
    EXPECT_EQ(player.Count("video "), 0u);
    if (k.responses) {
      EXPECT_GE(player.Count("response "), 1u);
      EXPECT_EQ(player.Packets()[0], "response aabb");
    } else {
      EXPECT_TRUE(player.Packets().empty());
    }
    receiver.Close();
  }
}

TEST(ReceiveVideoSocketTest, TheFirstVideoPacketEndsTheWaitAndTheStreamFollows) {
  VideoPhone phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  RecordingPlayer player;
  SReceiveVideoSocket receiver({3, 60s});
  receiver.SetDelegate(&player);
  std::future<int> result =
      std::async(std::launch::async, [&] { return receiver.Connect("127.0.0.1", port); });
  ASSERT_EQ(phone.Command("accept"), "accepted 127.0.0.1");
  ASSERT_EQ(phone.Command("frame 01000000 aabb"), "sent");
  ASSERT_TRUE(player.WaitForCount(1));
  ASSERT_EQ(phone.Command("frame 00000000 00000001674d"), "sent");
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(result.get(), RECEIVE_VIDEO_CONNECT_OK);
  ASSERT_EQ(phone.Command("frame 00000000 65888840"), "sent");
  ASSERT_EQ(phone.Command("frame 00010000 cc"), "sent");
  ASSERT_TRUE(player.WaitForCount(4));
  EXPECT_EQ(player.Packets(), (std::vector<std::string>{"response aabb", "video 00000001674d",
                                                        "video 65888840", "response cc"}));
  EXPECT_EQ(phone.Command("pending"), "pending 0");
  EXPECT_FALSE(receiver.WaitDisconnected(0ms));

  // The phone goes in the middle of a packet: what it began is not delivered.
  ASSERT_EQ(phone.Command("frame 00000000 00"), "sent");
  ASSERT_TRUE(player.WaitForCount(5));
  // 4096 bytes announced, three sent.
  ASSERT_EQ(phone.Command("raw 0000000000100000010203"), "sent");
  ASSERT_EQ(phone.Command("close"), "done");
  EXPECT_TRUE(receiver.WaitDisconnected(20s));
  EXPECT_EQ(player.Packets().size(), 5u);
  receiver.Close();
}

TEST(ReceiveVideoSocketTest, ConnectAnswersTheSocketsOwnFailures) {
  SReceiveVideoSocket receiver({3, 100ms});
  // The socket refuses an empty address at once: no tries are waited out.
  EXPECT_EQ(receiver.Connect("", 7236), SOCKET_ERROR_GENERAL);
  // Made once and not closed: the second connect cannot make it again.
  EXPECT_EQ(receiver.Connect("127.0.0.1", 7236), SOCKET_ERROR_ALREADY_CREATED);
  receiver.Close();
  EXPECT_EQ(receiver.Connect("", 7236), SOCKET_ERROR_GENERAL);
  receiver.Close();
}

TEST(ReceiveVideoSocketTest, ConnectsRunOneAtATimeWhileReceiversComeAndGo) {
  VideoPhone silent, talking;
  const int silentPort = silent.Listen(), talkingPort = talking.Listen();
  ASSERT_GT(silentPort, 0);
  ASSERT_GT(talkingPort, 0);
  std::mutex orderLock;
  std::vector<int> finished;
  SReceiveVideoSocket first({1, 1000ms});
  std::future<int> firstResult = std::async(std::launch::async, [&] {
    const int r = first.Connect("127.0.0.1", silentPort);
    std::lock_guard<std::mutex> lock(orderLock);
    finished.push_back(1);
    return r;
  });
  // The first holds the connect lock now, and is waiting.
  ASSERT_EQ(silent.Command("accept"), "accepted 127.0.0.1");
  // A receiver made and gone meanwhile leaves the lock as it is.
  { SReceiveVideoSocket passing; }
  SReceiveVideoSocket second({1, 60s});
  std::future<int> secondResult = std::async(std::launch::async, [&] {
    const int r = second.Connect("127.0.0.1", talkingPort);
    std::lock_guard<std::mutex> lock(orderLock);
    finished.push_back(2);
    return r;
  });
  ASSERT_EQ(talking.Command("accept"), "accepted 127.0.0.1");
  ASSERT_EQ(talking.Command("frame 00000000 01"), "sent");
  ASSERT_EQ(firstResult.wait_for(60s), std::future_status::ready);
  ASSERT_EQ(secondResult.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(firstResult.get(), RECEIVE_VIDEO_NO_FIRST_FRAME);
  EXPECT_EQ(secondResult.get(), RECEIVE_VIDEO_CONNECT_OK);
  EXPECT_EQ(finished, (std::vector<int>{1, 2}));
  first.Close();
  second.Close();
}

TEST(RawVideoFeedTest, VideoPacketsMarkTheStreamRawAndResponsesLeaveTheMark) {
  RawVideoFeed feed;
  const unsigned char bytes[] = {0, 0, 0, 1, 0x67};
  // Without an engine both are dropped.
  feed.ReceiveVideo_VideoPacket(bytes, int(sizeof bytes));
  feed.ReceiveVideo_ResponsePacket(bytes, int(sizeof bytes));

  CMediaEngine engine(nullptr);
  feed.SetMediaEngine(&engine);
  struct Step {
    const char* name;
    bool video;
    int length;
    bool rawAfter;
  } steps[] = {
      {"a response first", false, int(sizeof bytes), false},
      {"an empty video packet is dropped", true, 0, false},
      {"a video packet", true, int(sizeof bytes), true},
      {"a response after it", false, int(sizeof bytes), true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.video)
      feed.ReceiveVideo_VideoPacket(bytes, s.length);
    else
      feed.ReceiveVideo_ResponsePacket(bytes, s.length);
    EXPECT_EQ(engine.Receiving().RawVideo(), s.rawAfter);
  }
  feed.SetMediaEngine(nullptr);
}

}  // namespace
