// tsdecode as a program: an ffmpeg-made stream in, from a file or from the simulated phone
// over the framed video socket, ffmpeg's own pictures out at their places in the output file.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <sstream>

#include "app/screen/tests/MediaStreams.h"
#include "app/screen/tests/VideoPhone.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace {

const std::string kTool = KELDA_BINARY_DIR "/bin/tsdecode";

// What the tool printed: the pictures shown, and its closing counts.
struct ToolReport {
  std::set<uint64_t> shown;
  uint64_t shownCount = 0;
  uint64_t droppedCount = 0;
};

ToolReport ParseReport(const std::vector<std::string>& lines) {
  ToolReport report;
  for (const std::string& line : lines) {
    unsigned long long a = 0, b = 0;
    if (std::sscanf(line.c_str(), "FRAMES %llu DROPPED %llu", &a, &b) == 2) {
      report.shownCount = a;
      report.droppedCount = b;
    } else if (std::sscanf(line.c_str(), "FRAME %llu", &a) == 1) {
      report.shown.insert(a);
    }
  }
  return report;
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every picture of the stream was shown or dropped, and each shown one is ffmpeg's own at its
// place in the output.
void ExpectReferencePictures(const ToolReport& report, const std::string& out,
                             const std::vector<uint8_t>& reference, size_t frameBytes, size_t pictures) {
  EXPECT_EQ(report.shownCount + report.droppedCount, pictures);
  EXPECT_EQ(report.shown.size(), report.shownCount);
  ASSERT_FALSE(report.shown.empty());
  const std::vector<uint8_t> written = kelda_test::ReadBytes(out);
  for (uint64_t n : report.shown) {
    ASSERT_LT(n, pictures);
    ASSERT_LE((n + 1) * frameBytes, written.size());
    ASSERT_LE((n + 1) * frameBytes, reference.size());
    EXPECT_TRUE(std::memcmp(written.data() + n * frameBytes, reference.data() + n * frameBytes, frameBytes) ==
                0)
        << "picture " << n;
  }
}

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
  const size_t frameBytes = 640 * 360 * 3 / 2;
  ASSERT_EQ(reference.size() % frameBytes, 0u);
  ExpectReferencePictures(ParseReport(Lines(r.out)), out, reference, frameBytes,
                          reference.size() / frameBytes);
}

INSTANTIATE_TEST_SUITE_P(Input, TsDecodeProgram, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RawH264" : "TransportStream"; });

// The phone sends its screen (ffmpeg's H.264 elementary stream) as video packets of varying
// size, whole, or up to a picture and then a packet that it leaves unfinished as it goes.
class TsDecodeFromPhone : public ::testing::TestWithParam<bool> {};

TEST_P(TsDecodeFromPhone, ShowsFfmpegsPicturesOfTheStreamItReceived) {
  if (!kelda_test::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const bool cut = GetParam();
  const std::string stream = kelda_test::MediaTempPath("phone.h264");
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(120);
  ASSERT_EQ(kelda_test::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                             "-i", "testsrc2=size=1280x720:rate=30", "-t", "3", "-c:v", "libx264", "-bsf:v",
                             "h264_mp4toannexb", "-f", "h264", stream},
                            options)
                .exitCode,
            0);
  const std::vector<uint8_t> reference = kelda_test::ReferencePictures(stream);
  const size_t frameBytes = 1280 * 720 * 3 / 2;
  ASSERT_EQ(reference.size() % frameBytes, 0u);

  kelda_test::VideoPhone phone;
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  const std::string out = kelda_test::MediaTempPath("phone.yuv");
  kelda_test::ChildProcess tool({kTool, "--connect", "127.0.0.1", std::to_string(port), out});
  ASSERT_TRUE(tool.Started());
  ASSERT_EQ(phone.Command("accept"), "accepted 127.0.0.1");
  size_t pictures = reference.size() / frameBytes;
  if (cut) {
    const std::string reply = phone.Command("streamcut " + stream + " 30", std::chrono::seconds(120));
    ASSERT_EQ(reply.rfind("cut ", 0), 0u) << reply;
    pictures = std::stoul(reply.substr(4));
    ASSERT_GT(pictures, 0u);
  } else {
    const std::string reply = phone.Command("stream " + stream + " 30", std::chrono::seconds(120));
    ASSERT_EQ(reply.rfind("sent ", 0), 0u) << reply;
    ASSERT_EQ(phone.Command("close"), "done");
  }
  std::vector<std::string> lines;
  ASSERT_EQ(tool.Finish(lines, std::chrono::seconds(300)), 0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "CONNECT 0");
  ExpectReferencePictures(ParseReport(lines), out, reference, frameBytes, pictures);
}

INSTANTIATE_TEST_SUITE_P(Stream, TsDecodeFromPhone, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ClosedMidPacket" : "Whole"; });

TEST(TsDecodeProgramArguments, RefusesWhatItCannotRead) {
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(120);  // a loaded machine starts a sanitized program slowly
  EXPECT_EQ(kelda_test::Run({kTool}, options).exitCode, 64);
  EXPECT_EQ(kelda_test::Run({kTool, "--pace", "0", "a", "b"}, options).exitCode, 64);
  EXPECT_EQ(kelda_test::Run({kTool, kelda_test::MediaTempPath("missing.ts"), kelda_test::MediaTempPath("o")},
                            options)
                .exitCode,
            1);
  const std::string out = kelda_test::MediaTempPath("o");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } bad[] = {
      {"no port", {"--connect", "127.0.0.1"}},
      {"port 0", {"--connect", "127.0.0.1", "0", out}},
      {"a port that is not a number", {"--connect", "127.0.0.1", "72x", out}},
      {"a file besides", {"--connect", "127.0.0.1", "7236", "in", out}},
      {"raw besides", {"--raw", "--connect", "127.0.0.1", "7236", out}},
  };
  for (const Case& k : bad) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), k.args.begin(), k.args.end());
    EXPECT_EQ(kelda_test::Run(argv, options).exitCode, 64);
  }
}

// A phone port where nobody listens: every try runs out, and the tool says so.
TEST(TsDecodeProgramArguments, AFailedConnectExitsOne) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size), 0);
  ::close(fd);
  kelda_test::RunOptions options;
  options.timeout = std::chrono::seconds(120);
  const kelda_test::RunResult r = kelda_test::Run(
      {kTool, "--connect", "127.0.0.1", std::to_string(ntohs(a.sin_port)), kelda_test::MediaTempPath("o")},
      options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(Lines(r.out).at(0), "CONNECT " + std::to_string(-1993));
}

}  // namespace
