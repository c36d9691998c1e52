// What the renderer's and the player's tests share: pictures of flat colour blocks, ffmpeg's
// conversion of them, the log lines written while a capture lives, and a window of the
// headless window layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/screen/media/IVideoFrameSink.h"
#include "app/screen/tests/MediaStreams.h"
#include "platform/text/DebugOutput.h"

namespace render_test {

// A packed I420 picture of 16 x 16 blocks, each of one random Y, U and V (video range).
struct BlockPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> data;

  BlockPicture(int w, int h, unsigned seed) : width(w), height(h) {
    std::mt19937 random(seed);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    data.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    const int bw = (w + 15) / 16, bh = (h + 15) / 16;
    std::vector<uint8_t> ys, us, vs;
    for (int i = 0; i < bw * bh; ++i) {
      ys.push_back(uint8_t(16 + random() % 220));
      us.push_back(uint8_t(16 + random() % 225));
      vs.push_back(uint8_t(16 + random() % 225));
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) data[size_t(y) * w + x] = ys[size_t(y / 16) * bw + x / 16];
    uint8_t* u = data.data() + size_t(w) * h;
    uint8_t* v = u + size_t(cw) * ch;
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        u[size_t(y) * cw + x] = us[size_t(y / 8) * bw + x / 8];
        v[size_t(y) * cw + x] = vs[size_t(y / 8) * bw + x / 8];
      }
  }

  MorvaneKeldaMain::VideoFrame Frame(uint64_t number = 0) const {
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const uint8_t* y = data.data();
    return {{y, y + size_t(width) * height, y + size_t(width) * height + size_t(cw) * ch},
            {width, cw, cw},
            width,
            height,
            0,
            number};
  }
};

// ffmpeg's BGRA of a packed I420 picture (byte order B, G, R, A), empty on failure.
inline std::vector<uint8_t> FfmpegBgra(const std::vector<uint8_t>& i420, int width, int height) {
  const std::string in = kelda_test::MediaTempPath("blocks.yuv"),
                    out = kelda_test::MediaTempPath("blocks.bgra");
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(i420.data()), std::streamsize(i420.size()));
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(60);
  const auto run =
      kelda_test::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                       "-pix_fmt", "yuv420p", "-s", std::to_string(width) + "x" + std::to_string(height),
                       "-i", in, "-f", "rawvideo", "-pix_fmt", "bgra", out},
                      options);
  return run.exitCode == 0 ? kelda_test::ReadBytes(out) : std::vector<uint8_t>();
}

// The log lines written while it lives.
class LogCapture {
 public:
  LogCapture() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> guard(_lock);
      _lines.push_back(line);
    });
  }
  ~LogCapture() { win::test::SetDebugOutputSink({}); }
  int Count(const std::wstring& text) {
    std::lock_guard<std::mutex> guard(_lock);
    int n = 0;
    for (const std::wstring& l : _lines) n += l.find(text) != std::wstring::npos;
    return n;
  }

 private:
  std::mutex _lock;
  std::vector<std::wstring> _lines;
};

}  // namespace render_test
