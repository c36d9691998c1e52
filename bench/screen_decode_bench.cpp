// The media engine on a 10 s 1080p30 transport stream that ffmpeg makes: its decode time with
// the stream pushed as fast as it is taken, beside ffmpeg decoding the same file with the same
// decoder setting (low delay) and with its own defaults; then, pushed at 30 pictures a
// second, the time from the push that completes a picture for the demultiplexer (the next
// picture's PES start) to the picture at the frame sink.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "app/screen/media/CMediaEngine.h"
#include "app/screen/media/PictureStarts.h"
#include "platform/audio/WaveOut.h"
#include "tests/support/RunProgram.h"

using namespace MorvaneKeldaMain;
using Clock = std::chrono::steady_clock;

namespace {

class TimingSink : public IVideoFrameSink {
 public:
  void OnVideoFrame(const VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(_lock);
    arrivals.emplace_back(frame.frameNumber, Clock::now());
  }
  std::vector<std::pair<uint64_t, Clock::time_point>> arrivals;

 private:
  std::mutex _lock;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double TimeFfmpeg(const std::vector<std::string>& argv) {
  kelda_test::RunOptions options;
  options.timeout = std::chrono::minutes(5);
  const auto start = Clock::now();
  const kelda_test::RunResult r = kelda_test::Run(argv, options);
  const double s = Seconds(Clock::now() - start);
  return r.exitCode == 0 ? s : -1;
}

}  // namespace

int main() {
  const char* root = std::getenv("KELDA_ROOT");
  if (!root || !*root) {
    std::fprintf(stderr, "bench_screen_decode: set KELDA_ROOT to a scratch folder (tools/bench.sh does)\n");
    return 1;
  }
  const std::string ts = std::string(root) + "/bench.ts";
  kelda_test::RunOptions make;
  make.timeout = std::chrono::minutes(5);
  // No B-pictures, as a phone's screen stream: each picture leaves the decoder in the order it came.
  if (kelda_test::Run({"ffmpeg",    "-hide_banner",
                       "-loglevel", "error",
                       "-nostdin",  "-y",
                       "-f",        "lavfi",
                       "-i",        "testsrc2=size=1920x1080:rate=30",
                       "-f",        "lavfi",
                       "-i",        "sine=frequency=440:sample_rate=48000",
                       "-t",        "10",
                       "-c:v",      "libx264",
                       "-preset",   "veryfast",
                       "-g",        "30",
                       "-bf",       "0",
                       "-pix_fmt",  "yuv420p",
                       "-c:a",      "aac",
                       "-ac",       "2",
                       "-ar",       "48000",
                       "-f",        "mpegts",
                       ts},
                      make)
          .exitCode != 0) {
    std::fprintf(stderr, "bench_screen_decode: ffmpeg could not make the stream\n");
    return 1;
  }
  std::ifstream in(ts, std::ios::binary);
  const std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  win::audio::test::SetOutputFactory(
      [](const win::WAVEFORMATEX& f) { return win::audio::OpenNullOutput(f); });
  MediaEngineOptions options;
  options.receiving.useAllDecodedFrames = 1;

  // As fast as the engine takes it.
  double engineSeconds = 0;
  uint64_t decoded = 0;
  {
    TimingSink sink;
    const auto start = Clock::now();
    CMediaEngine engine(&sink, options);
    for (size_t at = 0; at < input.size(); at += 1316) {
      engine.Receiving().WaitForRoom(std::chrono::seconds(10));
      engine.Receiving().PreTS_PacketDetection(input.data() + at, int(std::min<size_t>(1316, input.size() - at)));
    }
    engine.Receiving().EndOfInput();
    engine.Receiving().WaitEnded(std::chrono::minutes(5));
    engine.Video().WaitIdle(std::chrono::seconds(30));
    engineSeconds = Seconds(Clock::now() - start);
    decoded = engine.Video().Offered();
  }
  const double lowDelay = TimeFfmpeg({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-flags",
                                      "low_delay", "-i", ts, "-f", "null", "-"});
  const double plain =
      TimeFfmpeg({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-i", ts, "-f", "null", "-"});
  std::printf("engine decode of 10 s 1080p30 (%llu pictures): %8.3f s\n", (unsigned long long)decoded,
              engineSeconds);
  std::printf(
      "ffmpeg -flags low_delay -f null:                 %8.3f s   engine / this: %.2f (goal: at most 1.2)\n",
      lowDelay, lowDelay > 0 ? engineSeconds / lowDelay : 0.0);
  std::printf("ffmpeg -f null (its defaults):                   %8.3f s   engine / this: %.2f\n", plain,
              plain > 0 ? engineSeconds / plain : 0.0);

  // Paced at 30 pictures a second.
  std::vector<Clock::time_point> completed;  // by picture: the push of the next one's start
  TimingSink sink;
  {
    CMediaEngine engine(&sink, options);
    const auto start = Clock::now();
    int pictures = 0;
    for (size_t at = 0; at < input.size(); at += 1316) {
      const size_t n = std::min<size_t>(1316, input.size() - at);
      const int starts = PictureStarts(input.data() + at, n, false);
      if (starts > 0 && pictures > 0)
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(pictures * 1e6 / 30)));
      engine.Receiving().PreTS_PacketDetection(input.data() + at, int(n));
      for (int k = 0; k < starts; ++k) {
        completed.push_back(Clock::now());  // completes the picture before this start
        ++pictures;
      }
    }
    engine.Receiving().EndOfInput();
    engine.Receiving().WaitEnded(std::chrono::minutes(5));
    engine.Video().WaitIdle(std::chrono::seconds(30));
  }
  // The first pictures also wait for the stream's analysis at the start (half a second of
  // it); the steady figures leave the first second out.
  std::vector<double> all, steady;
  for (const auto& [number, at] : sink.arrivals) {
    // Picture n is complete with the start of picture n + 1.
    if (number + 1 >= completed.size()) continue;
    const double ms = std::chrono::duration<double, std::milli>(at - completed[number + 1]).count();
    all.push_back(ms);
    if (number >= 30) steady.push_back(ms);
  }
  if (all.empty()) {
    std::printf("paced at 30 fps: no pictures\n");
    return 1;
  }
  auto print = [](const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    std::printf("paced at 30 fps, %s (%zu pictures): p50 %7.2f ms  p99 %7.2f ms (goal: p99 under 33 ms)\n", what,
                v.size(), v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 99 / 100)]);
  };
  print("push completing a picture to the sink, after the first second", steady);
  print("the same, every picture", all);
  win::audio::test::SetOutputFactory(nullptr);
  return 0;
}
