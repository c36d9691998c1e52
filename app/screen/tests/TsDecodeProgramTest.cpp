// tsdecode as a program: an ffmpeg-made stream in, ffmpeg's own pictures out at their
// places in the output file.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "app/screen/tests/MediaStreams.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kTool = KELDA_BINARY_DIR "/bin/tsdecode";

class TsDecodeProgram : public ::testing::TestWithParam<bool> {};

TEST_P(TsDecodeProgram, WritesEveryShownPictureAtItsPlace) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const bool raw = GetParam();
  const std::string stream = kelda_test::MakeStream(raw ? "tool.h264" : "tool.ts", "640x360", 2, raw);
  ASSERT_FALSE(stream.empty());
  const std::vector<uint8_t> reference = kelda_test::ReferencePictures(stream);
  const std::string out = kelda_test::MediaTempPath("tool.yuv");
  std::vector<std::string> argv = {kTool};
  if (raw) argv.push_back("--raw");
  argv.insert(argv.end(), {"--pace", "120", stream, out});
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(120);
  const kelda_test::RunResult r = kelda_test::Run(argv, options);
  ASSERT_EQ(r.exitCode, 0) << r.out;

  std::istringstream lines(r.out);
  std::set<uint64_t> shown;
  uint64_t shownCount = 0, droppedCount = 0;
  for (std::string line; std::getline(lines, line);) {
    unsigned long long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "FRAMES %llu DROPPED %llu", &a, &b) == 2) {
      shownCount = a;
      droppedCount = b;
    } else if (std::sscanf(line.c_str(), "FRAME %llu", &a) == 1) {
      shown.insert(a);
    }
  }
  const size_t frameBytes = 640 * 360 * 3 / 2;
  ASSERT_EQ(reference.size() % frameBytes, 0u);
  EXPECT_EQ(shownCount + droppedCount, reference.size() / frameBytes);
  EXPECT_EQ(shown.size(), shownCount);
  ASSERT_FALSE(shown.empty());
  const std::vector<uint8_t> written = kelda_test::ReadBytes(out);
  for (uint64_t n : shown) {
    ASSERT_LE((n + 1) * frameBytes, written.size());
    EXPECT_TRUE(std::memcmp(written.data() + n * frameBytes, reference.data() + n * frameBytes, frameBytes) ==
                0)
        << "picture " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Input, TsDecodeProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RawH264" : "TransportStream"; });

TEST(TsDecodeProgramArguments, RefusesWhatItCannotRead) {
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(120);  // a loaded machine starts a sanitized program slowly
  EXPECT_EQ(kelda_test::Run({kTool}, options).exitCode, 64);
  EXPECT_EQ(kelda_test::Run({kTool, "--pace", "0", "a", "b"}, options).exitCode, 64);
  EXPECT_EQ(kelda_test::Run({kTool, kelda_test::MediaTempPath("missing.ts"), kelda_test::MediaTempPath("o")},
                            options)
                .exitCode,
            1);
}

}  // namespace
