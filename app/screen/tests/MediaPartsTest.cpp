// The media engine's parts on their own: the queue, the choice of pictures, the opens, the
// audio renderer on a device the test holds, and the recovery.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/screen/media/CAudioRendering.h"
#include "app/screen/media/CMediaEngine.h"
#include "app/screen/media/CReceiving.h"
#include "app/screen/media/FrameSkipRule.h"
#include "app/screen/media/PacketQueue.h"
#include "platform/audio/WaveOut.h"

using namespace MorvaneKeldaMain;
using namespace std::chrono_literals;

namespace {

TEST(PacketQueueTest, PopsInOrderFromItsThresholdOnAndStopsAfterShutdown) {
  PacketQueue q(100, 3);
  const uint8_t bytes[] = {1, 2, 3, 4};
  EXPECT_EQ(q.Push(bytes, 1, 10), 1);
  EXPECT_EQ(q.Push(bytes + 1, 2, 20), 2);
  PacketQueue::Entry e;
  EXPECT_EQ(q.Pop(e), 0);  // below the threshold
  EXPECT_EQ(q.PushPicture(bytes, 1, bytes + 1, 1, bytes + 2, 2, 30), 3);
  EXPECT_EQ(q.Pop(e), 3);
  EXPECT_EQ(e.data, std::vector<uint8_t>{1});
  EXPECT_EQ(e.extra, 10);
  EXPECT_EQ(q.Pop(e), 2);  // once started, until empty
  EXPECT_EQ(q.Pop(e), 1);
  EXPECT_EQ(e.data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(q.Push(bytes, 4), 1);
  EXPECT_EQ(q.Pop(e), 0);  // empty once: the threshold counts again
  std::atomic<bool> stop{false};
  std::thread waiter([&] { EXPECT_EQ(q.WaitPop(e, stop, 60s), -1); });
  q.Shutdown();
  waiter.join();
  EXPECT_EQ(q.Push(bytes, 1), -1);
}

// The pictures shown for each setting, after each sequence of decodes.
TEST(FrameSkipRuleTest, ShowsWhatEachSettingAllows) {
  using T = FrameSkipRule;
  struct Step {
    bool picture;  // false: a decode that gave none
    T::PictureType type;
    int number;
  };
  const std::vector<Step> afterLoss = {{true, T::kI, 0},  {true, T::kP, 1},  {false, T::kNone, 0},
                                       {true, T::kP, 3},  {true, T::kB, 4},  {true, T::kI, 5},
                                       {true, T::kP, 6},  {true, T::kP, 20}, {true, T::kNone, 21},
                                       {true, T::kP, 22}, {true, T::kI, 23}};
  const struct {
    int setting;
    bool renderFirst;
    std::vector<bool> shown;  // one per picture of afterLoss
  } cases[] = {
      {0, false, {true, true, false, false, true, true, true, false, false, true}},
      {1, false, {true, true, true, true, true, true, true, true, true, true}},
      {2, false, {true, true, true, true, true, true, false, false, true, true}},
      // The first five whole pictures are shown whatever came before.
      {0, true, {true, true, true, true, true, true, true, false, false, true}},
  };
  for (const auto& c : cases) {
    T rule(c.setting);
    rule.SetRenderFirstFrames(c.renderFirst);
    std::vector<bool> shown;
    for (const Step& s : afterLoss) {
      if (!s.picture) {
        rule.NoPicture();
        continue;
      }
      shown.push_back(rule.Picture(s.type, s.number));
    }
    EXPECT_EQ(shown, c.shown) << "setting " << c.setting << (c.renderFirst ? " with the first frames" : "");
  }
}

TEST(OpenRetryPolicyTest, GivesUpAtThe501stAttemptAndRecoversEveryTenSizelessOpens) {
  OpenRetryPolicy policy(500);
  bool recovery = false;
  int recoveries = 0, attempts = 0;
  OpenRetryPolicy::Next next = OpenRetryPolicy::Next::kRetry;
  while (next == OpenRetryPolicy::Next::kRetry) {
    ++attempts;
    next = policy.Opened(true, false, recovery);  // a stream, but no size
    if (recovery) ++recoveries;
  }
  EXPECT_EQ(next, OpenRetryPolicy::Next::kGiveUp);
  EXPECT_EQ(attempts, 501);
  EXPECT_EQ(recoveries, 50);

  // A size in between starts the count again; a usable open decodes.
  OpenRetryPolicy other(500);
  for (int i = 0; i < 9; ++i) other.Opened(true, false, recovery);
  EXPECT_EQ(other.Opened(false, true, recovery), OpenRetryPolicy::Next::kRetry);  // no sound: again
  EXPECT_FALSE(recovery);
  for (int i = 0; i < 9; ++i) {
    other.Opened(true, false, recovery);
    EXPECT_FALSE(recovery);
  }
  other.Opened(true, false, recovery);
  EXPECT_TRUE(recovery);
  EXPECT_EQ(other.Opened(true, true, recovery), OpenRetryPolicy::Next::kDecode);
}

// A device that plays a block only when released, and keeps what it played.
class HeldDevice : public win::audio::OutputDevice {
 public:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::vector<uint8_t>> played;
  };
  explicit HeldDevice(std::shared_ptr<State> s) : _s(std::move(s)) {}
  void Play(const uint8_t* data, size_t length) override {
    std::unique_lock<std::mutex> lock(_s->lock);
    _s->changed.wait(lock, [this] { return _s->open; });
    _s->played.emplace_back(data, data + length);
    _s->changed.notify_all();
  }
  void Abort() override {}
  const char* Name() const override { return "held"; }

 private:
  std::shared_ptr<State> _s;
};

template <typename Pred>
bool Eventually(Pred pred) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(AudioRendering, SkipsFiveBlocksAndDropsWhatFindsSixteenPending) {
  auto state = std::make_shared<HeldDevice::State>();
  win::audio::test::SetOutputFactory(
      [state](const win::WAVEFORMATEX&) { return std::make_unique<HeldDevice>(state); });
  {
    CAudioRendering audio;
    audio.SetSkipCount(5);
    std::vector<uint8_t> block(4096);
    for (int i = 0; i < 5 + 16; ++i) {
      block[0] = uint8_t(i);
      audio.Queue().Push(block.data(), block.size());
    }
    ASSERT_TRUE(Eventually([&] { return audio.Written() == 16; }));
    block[0] = 99;
    audio.Queue().Push(block.data(), block.size());
    ASSERT_TRUE(Eventually([&] { return audio.Dropped() == 1; }));
    EXPECT_EQ(audio.Skipped(), 5u);
    EXPECT_EQ(audio.Pending(), 16);
    {
      std::lock_guard<std::mutex> lock(state->lock);
      state->open = true;
      state->changed.notify_all();
    }
    ASSERT_TRUE(Eventually([&] { return audio.Pending() == 0; }));
    EXPECT_TRUE(audio.FirstBlockDone());
    audio.Stop();
  }
  win::audio::test::SetOutputFactory(nullptr);
  ASSERT_EQ(state->played.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(state->played[size_t(i)][0], uint8_t(5 + i));
}

// Without a sound card: the null device takes every block after the fifth, at its own pace.
TEST(AudioRendering, NullDeviceTakesEveryBlockAfterTheFifth) {
  auto played = std::make_shared<std::vector<int>>();
  auto lock = std::make_shared<std::mutex>();
  class CountingNull : public win::audio::OutputDevice {
   public:
    CountingNull(const win::WAVEFORMATEX& f, std::shared_ptr<std::vector<int>> p,
                 std::shared_ptr<std::mutex> l)
        : _null(win::audio::OpenNullOutput(f)), _played(std::move(p)), _lock(std::move(l)) {}
    void Play(const uint8_t* data, size_t length) override {
      {
        std::lock_guard<std::mutex> guard(*_lock);
        _played->push_back(data[0]);
      }
      _null->Play(data, length);
    }
    void Abort() override { _null->Abort(); }
    const char* Name() const override { return "counting null"; }

   private:
    std::unique_ptr<win::audio::OutputDevice> _null;
    std::shared_ptr<std::vector<int>> _played;
    std::shared_ptr<std::mutex> _lock;
  };
  win::audio::test::SetOutputFactory(
      [=](const win::WAVEFORMATEX& f) { return std::make_unique<CountingNull>(f, played, lock); });
  {
    CAudioRendering audio;
    audio.SetSkipCount(5);
    std::vector<uint8_t> block(1920);  // 10 ms
    for (int i = 0; i < 17; ++i) {
      block[0] = uint8_t(i);
      audio.Queue().Push(block.data(), block.size());
    }
    ASSERT_TRUE(Eventually([&] { return audio.Written() == 12 && audio.Pending() == 0; }));
    audio.Stop();
  }
  win::audio::test::SetOutputFactory(nullptr);
  std::vector<int> expected;
  for (int i = 5; i < 17; ++i) expected.push_back(i);
  EXPECT_EQ(*played, expected);
}

class CountingRecovery : public IStreamRecovery {
 public:
  int PauseStream() override { return Note("pause"); }
  int PlayStream() override { return Note("play"); }
  bool WaitFor(size_t n, std::chrono::milliseconds timeout = 20s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return calls.size() >= n; });
  }
  std::vector<std::string> calls;

 private:
  int Note(const char* what) {
    std::lock_guard<std::mutex> lock(_lock);
    calls.push_back(what);
    _changed.notify_all();
    return 0;
  }
  std::mutex _lock;
  std::condition_variable _changed;
};

TEST(ErrorRecovery, PausesAndResumesOnlyWhileNoFirstFrameCame) {
  MediaEngineOptions options;
  options.recoveryDelay = 1ms;
  auto target = std::make_shared<CountingRecovery>();
  {
    CMediaEngine engine(nullptr, options);
    engine.SetRecoveryTarget(target);
    engine.RTSPErrorRecoverThread();
    ASSERT_TRUE(target->WaitFor(2));
    EXPECT_EQ(target->calls, (std::vector<std::string>{"pause", "play"}));
  }
  // Once the engine is gone, a recovery that was under way does nothing.
  auto late = std::make_shared<CountingRecovery>();
  {
    MediaEngineOptions slow;
    slow.recoveryDelay = 200ms;
    CMediaEngine engine(nullptr, slow);
    engine.SetRecoveryTarget(late);
    engine.RTSPErrorRecoverThread();
  }
  // Well past both of its delays.
  EXPECT_FALSE(late->WaitFor(1, 1500ms));
}

}  // namespace
