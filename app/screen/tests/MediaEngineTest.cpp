// The media engine on streams that ffmpeg made: the pictures and the sound that come out
// are those ffmpeg decodes itself.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <random>

#include "app/screen/media/CMediaEngine.h"
#include "app/screen/tests/MediaStreams.h"
#include "platform/audio/WaveOut.h"

using namespace MorvaneKeldaMain;
using namespace std::chrono_literals;

namespace {

// Compares every picture it is given with ffmpeg's picture of the same number, row by row,
// as it comes (quick enough that the decoder seldom has to replace a picture).
class ComparingSink : public IVideoFrameSink {
 public:
  explicit ComparingSink(const std::vector<uint8_t>* reference) : _reference(reference) {}
  void OnVideoFrame(const VideoFrame& f) override {
    const int cw = (f.width + 1) / 2, ch = (f.height + 1) / 2;
    const size_t frameBytes = size_t(f.width) * f.height + 2 * size_t(cw) * ch;
    bool same = _reference && (f.frameNumber + 1) * frameBytes <= _reference->size();
    const uint8_t* expected = same ? _reference->data() + f.frameNumber * frameBytes : nullptr;
    const int widths[3] = {f.width, cw, cw};
    const int heights[3] = {f.height, ch, ch};
    for (int p = 0; p < 3 && same; ++p) {
      for (int row = 0; row < heights[p] && same; ++row, expected += widths[p])
        same = std::memcmp(f.planes[p] + size_t(row) * f.strides[p], expected, size_t(widths[p])) == 0;
    }
    std::lock_guard<std::mutex> lock(_lock);
    frames[f.frameNumber] = same;
    width = f.width;
    height = f.height;
  }
  std::map<uint64_t, bool> frames;  // frame number: equal to ffmpeg's
  int width = 0, height = 0;

 private:
  const std::vector<uint8_t>* _reference;
  std::mutex _lock;
};

// Takes each block at once and keeps its bytes.
class RecordingOutput : public win::audio::OutputDevice {
 public:
  explicit RecordingOutput(std::shared_ptr<std::vector<uint8_t>> pcm) : _pcm(std::move(pcm)) {}
  void Play(const uint8_t* data, size_t length) override { _pcm->insert(_pcm->end(), data, data + length); }
  void Abort() override {}
  const char* Name() const override { return "recording"; }

 private:
  std::shared_ptr<std::vector<uint8_t>> _pcm;
};

struct Decoded {
  std::map<uint64_t, bool> frames;
  int width = 0, height = 0;
  uint64_t offered = 0, shown = 0, dropped = 0;
  uint64_t audioSkipped = 0, audioDropped = 0;
  int opens = 0;
  std::vector<uint8_t> pcm;
};

Decoded Decode(const std::vector<uint8_t>& input, bool raw, const std::vector<uint8_t>* reference,
               MediaEngineOptions options = {}) {
  auto pcm = std::make_shared<std::vector<uint8_t>>();
  win::audio::test::SetOutputFactory(
      [pcm](const win::WAVEFORMATEX&) { return std::make_unique<RecordingOutput>(pcm); });
  ComparingSink sink(reference);
  Decoded d;
  {
    options.receiving.useAllDecodedFrames =
        options.receiving.useAllDecodedFrames < 0 ? 1 : options.receiving.useAllDecodedFrames;
    CMediaEngine engine(&sink, options);
    const size_t step = raw ? 4096 : 1316;
    for (size_t at = 0; at < input.size(); at += step) {
      const int n = int(std::min(step, input.size() - at));
      raw ? engine.Receiving().Video_PacketDetection(input.data() + at, n)
          : engine.Receiving().PreTS_PacketDetection(input.data() + at, n);
    }
    engine.Receiving().EndOfInput();
    EXPECT_TRUE(engine.Receiving().WaitEnded(120s));
    EXPECT_TRUE(engine.Video().WaitIdle(30s));
    engine.Video().Stop();
    engine.Audio().Stop();
    d.offered = engine.Video().Offered();
    d.shown = engine.Video().Shown();
    d.dropped = engine.Video().Dropped();
    d.audioSkipped = engine.Audio().Skipped();
    d.audioDropped = engine.Audio().Dropped();
    d.opens = engine.Receiving().Opens();
  }
  win::audio::test::SetOutputFactory(nullptr);
  d.frames = std::move(sink.frames);
  d.width = sink.width;
  d.height = sink.height;
  d.pcm = *pcm;
  return d;
}

// The engine hands the sink only the newest picture when the sink falls behind, and on a
// loaded machine the sink's thread falls behind now and then: how many pictures it sees is up
// to the scheduler, so every picture it does see is compared, and a third of the stream's
// pictures is enough to say the decoder kept going.
void ExpectFramesAsFfmpeg(const Decoded& d, int width, int height) {
  ASSERT_GE(d.frames.size(), 25u);
  EXPECT_EQ(d.width, width);
  EXPECT_EQ(d.height, height);
  for (const auto& [number, same] : d.frames) EXPECT_TRUE(same) << "picture " << number;
  EXPECT_EQ(d.offered, d.shown + d.dropped);
}

class TransportStream : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TransportStream, PicturesAndSoundAreFfmpegs) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const auto [width, height] = GetParam();
  const std::string stream =
      kelda_test::MakeStream("av.ts", std::to_string(width) + "x" + std::to_string(height), 2.5);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> pictures = kelda_test::ReferencePictures(stream);
  const Decoded d = Decode(kelda_test::ReadBytes(stream), false, &pictures);
  ExpectFramesAsFfmpeg(d, width, height);

  // The sound: ffmpeg's, less the five blocks of 1024 samples that are skipped.
  const std::vector<uint8_t> reference = kelda_test::ReferencePcm(stream);
  EXPECT_EQ(d.audioSkipped, 5u);
  EXPECT_EQ(d.audioDropped, 0u);
  const size_t skipped = 5 * 1024 * 4;
  ASSERT_GT(d.pcm.size(), 48000u * 4);
  ASSERT_LE(skipped + d.pcm.size(), reference.size());
  EXPECT_TRUE(std::memcmp(d.pcm.data(), reference.data() + skipped, d.pcm.size()) == 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TransportStream,
                         ::testing::Values(std::make_pair(1920, 1080), std::make_pair(854, 480)),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

TEST(RawH264, PicturesAreFfmpegs) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string stream = kelda_test::MakeStream("video.h264", "854x480", 2.5, true);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> pictures = kelda_test::ReferencePictures(stream);
  const Decoded d = Decode(kelda_test::ReadBytes(stream), true, &pictures);
  ExpectFramesAsFfmpeg(d, 854, 480);
  EXPECT_TRUE(d.pcm.empty());
}

// Hardware decoding is asked for with the one value of the setting that means it; where no
// device opens (as here) the same pictures come from the software decoder.
TEST(HardwareSetting, FallsBackToSoftwareWithTheSamePictures) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string stream = kelda_test::MakeStream("hw.h264", "640x360", 2.5, true);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> pictures = kelda_test::ReferencePictures(stream);
  for (long setting : {7306582L, 1L}) {
    MediaEngineOptions options;
    options.receiving.useHwAcceleration = setting;
    const Decoded d = Decode(kelda_test::ReadBytes(stream), true, &pictures, options);
    ExpectFramesAsFfmpeg(d, 640, 360);
  }
}

// The Wi-Fi Display mode needs sound as well: without it, the stream is opened again.
TEST(TransportStreamWithoutAudio, IsOpenedAgainAndShowsNothing) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string stream = kelda_test::MakeStream("video.ts", "854x480", 3, false, true);
  ASSERT_FALSE(stream.empty());
  const Decoded d = Decode(kelda_test::ReadBytes(stream), false, nullptr);
  EXPECT_GT(d.opens, 1);
  EXPECT_EQ(d.offered, 0u);
}

// A stream cut inside a picture, with garbage after the cut and the stream going on further
// along: nothing breaks, and pictures come again.
TEST(DamagedTransportStream, PicturesComeAgainAfterTheDamage) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string stream = kelda_test::MakeStream("cut.ts", "854x480", 4);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> whole = kelda_test::ReadBytes(stream);
  const size_t cut = whole.size() / 3 + 1000;  // not on a packet boundary
  std::vector<uint8_t> damaged(whole.begin(), whole.begin() + long(cut));
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) damaged.push_back(uint8_t(random()));
  damaged.insert(damaged.end(), whole.begin() + long(whole.size() / 2), whole.end());
  MediaEngineOptions options;
  options.receiving.useAllDecodedFrames = 0;
  const std::vector<uint8_t> pictures = kelda_test::ReferencePictures(stream);
  const Decoded d = Decode(damaged, false, &pictures, options);
  ASSERT_FALSE(d.frames.empty());
  // Pictures from before the cut are shown (the newest wins the display slot, so on a loaded
  // machine the very first may already have been replaced by the next).
  const uint64_t before = d.frames.begin()->first;
  EXPECT_LT(before, 20u);
  // The last half of the stream is whole again: its pictures are shown.
  EXPECT_GE(d.frames.rbegin()->first, 60u);
  // Those before the cut are ffmpeg's own.
  EXPECT_TRUE(d.frames.begin()->second);
  EXPECT_EQ(d.offered, d.shown + d.dropped);
}

// A sink that is slow gets the newest picture when it is ready again.
TEST(SlowFrameSink, SeesOnlyTheNewestPicture) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string stream = kelda_test::MakeStream("slow.ts", "640x360", 2);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> input = kelda_test::ReadBytes(stream);
  const std::vector<uint8_t> reference = kelda_test::ReferencePictures(stream);
  class BlockingSink : public IVideoFrameSink {
   public:
    void OnVideoFrame(const VideoFrame& f) override {
      std::unique_lock<std::mutex> lock(lockMutex);
      numbers.push_back(f.frameNumber);
      last.assign(f.planes[0], f.planes[0] + size_t(f.width) * f.height);
      released.wait(lock, [this] { return open; });
    }
    void Release() {
      std::lock_guard<std::mutex> lock(lockMutex);
      open = true;
      released.notify_all();
    }
    std::mutex lockMutex;
    std::condition_variable released;
    bool open = false;
    std::vector<uint64_t> numbers;
    std::vector<uint8_t> last;
  } sink;
  MediaEngineOptions options;
  options.receiving.useAllDecodedFrames = 1;
  CMediaEngine engine(&sink, options);
  for (size_t at = 0; at < input.size(); at += 1316)
    engine.Receiving().PreTS_PacketDetection(input.data() + at,
                                             int(std::min<size_t>(1316, input.size() - at)));
  engine.Receiving().EndOfInput();
  ASSERT_TRUE(engine.Receiving().WaitEnded(120s));
  const uint64_t decoded = engine.Video().Offered();
  sink.Release();
  ASSERT_TRUE(engine.Video().WaitIdle(30s));
  engine.Video().Stop();
  ASSERT_EQ(sink.numbers.size(), 2u);
  EXPECT_EQ(sink.numbers[1], decoded - 1);
  EXPECT_EQ(engine.Video().Shown(), 2u);
  EXPECT_EQ(engine.Video().Dropped(), decoded - 2);
  const size_t frameBytes = 640 * 360 * 3 / 2;
  ASSERT_EQ(reference.size(), decoded * frameBytes);
  EXPECT_TRUE(std::memcmp(sink.last.data(), reference.data() + (decoded - 1) * frameBytes, 640 * 360) == 0);
}

}  // namespace
