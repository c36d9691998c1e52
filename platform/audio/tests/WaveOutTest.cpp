// Wave output on a device the test holds: order and completion of blocks, reset, close,
// volume, and the null device's pacing.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/WaveOut.h"

using namespace win;

namespace {

// Plays a block only when the test releases one; records what it played.
class HeldOutput : public audio::OutputDevice {
 public:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    int releases = 0;
    bool aborted = false;
    std::vector<std::vector<uint8_t>> played;
  };
  explicit HeldOutput(std::shared_ptr<Shared> s) : _s(std::move(s)) {}
  void Play(const uint8_t* data, size_t length) override {
    std::unique_lock<std::mutex> lock(_s->lock);
    _s->changed.wait(lock, [this] { return _s->releases > 0 || _s->aborted; });
    if (_s->aborted) {
      _s->aborted = false;
      return;
    }
    --_s->releases;
    _s->played.emplace_back(data, data + length);
    _s->changed.notify_all();
  }
  void Abort() override {
    std::lock_guard<std::mutex> lock(_s->lock);
    _s->aborted = true;
    _s->changed.notify_all();
  }
  const char* Name() const override { return "held"; }

 private:
  std::shared_ptr<Shared> _s;
};

struct Done {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<WAVEHDR*> headers;
  std::vector<UINT> messages;
};

void Callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  Done* done = reinterpret_cast<Done*>(instance);
  std::lock_guard<std::mutex> lock(done->lock);
  done->messages.push_back(message);
  if (message == WOM_DONE) done->headers.push_back(reinterpret_cast<WAVEHDR*>(param1));
  done->changed.notify_all();
}

const WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};

class WaveOut : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::test::SetOutputFactory(
        [s = shared](const WAVEFORMATEX&) { return std::make_unique<HeldOutput>(s); });
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kFormat, DWORD_PTR(&Callback), DWORD_PTR(&done),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
  }
  void TearDown() override { audio::test::SetOutputFactory(nullptr); }
  void Release(int n) {
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->releases += n;
    shared->changed.notify_all();
  }
  bool WaitDone(size_t n) {
    std::unique_lock<std::mutex> lock(done.lock);
    return done.changed.wait_for(lock, std::chrono::seconds(10), [&] { return done.headers.size() >= n; });
  }

  std::shared_ptr<HeldOutput::Shared> shared = std::make_shared<HeldOutput::Shared>();
  Done done;
  HWAVEOUT device = nullptr;
};

TEST_F(WaveOut, PlaysBlocksInOrderAndReportsEachDone) {
  std::vector<std::vector<char>> data = {std::vector<char>(16, 1), std::vector<char>(8, 2),
                                         std::vector<char>(4, 3)};
  WAVEHDR headers[3] = {};
  for (int i = 0; i < 3; ++i) {
    headers[i].lpData = data[i].data();
    headers[i].dwBufferLength = DWORD(data[i].size());
    EXPECT_EQ(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  EXPECT_EQ(waveOutUnprepareHeader(device, &headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  Release(3);
  ASSERT_TRUE(WaitDone(3));
  EXPECT_EQ(done.headers, (std::vector<WAVEHDR*>{&headers[0], &headers[1], &headers[2]}));
  for (auto& h : headers) {
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(shared->played.size(), 3u);
  EXPECT_EQ(shared->played[1], std::vector<uint8_t>(8, 2));
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(done.messages.front(), WOM_OPEN);
  EXPECT_EQ(done.messages.back(), WOM_CLOSE);
}

TEST_F(WaveOut, ResetFinishesEveryQueuedBlock) {
  std::vector<char> data(64, 5);
  WAVEHDR headers[4] = {};
  for (auto& h : headers) {
    h.lpData = data.data();
    h.dwBufferLength = DWORD(data.size());
    waveOutPrepareHeader(device, &h, sizeof(WAVEHDR));
    waveOutWrite(device, &h, sizeof(WAVEHDR));
  }
  EXPECT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
  ASSERT_TRUE(WaitDone(4));
  EXPECT_TRUE(shared->played.empty());
  for (auto& h : headers) EXPECT_EQ(h.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, VolumeScalesEachChannel) {
  DWORD volume = 0;
  ASSERT_EQ(waveOutGetVolume(device, &volume), MMSYSERR_NOERROR);
  EXPECT_EQ(volume, 0xFFFFFFFFu);
  ASSERT_EQ(waveOutSetVolume(device, 0x0000FFFF), MMSYSERR_NOERROR);  // left full, right silent
  const int16_t samples[4] = {1000, 1000, -2000, -2000};
  WAVEHDR h = {};
  h.lpData = const_cast<char*>(reinterpret_cast<const char*>(samples));
  h.dwBufferLength = sizeof(samples);
  waveOutPrepareHeader(device, &h, sizeof(h));
  waveOutWrite(device, &h, sizeof(h));
  Release(1);
  ASSERT_TRUE(WaitDone(1));
  int16_t played[4];
  std::memcpy(played, shared->played[0].data(), sizeof(played));
  EXPECT_EQ(played[0], 1000);
  EXPECT_EQ(played[1], 0);
  EXPECT_EQ(played[2], -2000);
  EXPECT_EQ(played[3], 0);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOutOpen, RefusesWhatItCannotPlay) {
  HWAVEOUT device = nullptr;
  WAVEFORMATEX eightBit = kFormat;
  eightBit.wBitsPerSample = 8;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &eightBit, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(waveOutOpen(&device, 7, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

// Without a sound card the blocks still finish, one after the other, in order.
TEST(WaveOutOpen, NullDeviceFinishesBlocksInOrder) {
  audio::test::SetOutputFactory([](const WAVEFORMATEX& f) { return audio::OpenNullOutput(f); });
  Done done;
  HWAVEOUT device = nullptr;
  ASSERT_EQ(
      waveOutOpen(&device, WAVE_MAPPER, &kFormat, DWORD_PTR(&Callback), DWORD_PTR(&done), CALLBACK_FUNCTION),
      MMSYSERR_NOERROR);
  std::vector<char> data(1920, 0);  // 5 ms
  WAVEHDR headers[8] = {};
  for (auto& h : headers) {
    h.lpData = data.data();
    h.dwBufferLength = DWORD(data.size());
    waveOutPrepareHeader(device, &h, sizeof(h));
    waveOutWrite(device, &h, sizeof(h));
  }
  {
    std::unique_lock<std::mutex> lock(done.lock);
    ASSERT_TRUE(
        done.changed.wait_for(lock, std::chrono::seconds(10), [&] { return done.headers.size() == 8; }));
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(done.headers[size_t(i)], &headers[i]);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  audio::test::SetOutputFactory(nullptr);
}

}  // namespace
