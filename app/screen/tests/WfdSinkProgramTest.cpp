// wfdsink against the simulated phone's Wi-Fi Display source (tests/phonesim/wfd_source.py),
// which checks every message of the sink byte for byte, and with ffmpeg as the stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"

namespace {

using namespace std::chrono_literals;

const std::string kSink = KELDA_BINARY_DIR "/bin/wfdsink";
const std::string kPhone = KELDA_SOURCE_DIR "/tests/phonesim/wfd_source.py";

struct Session {
  std::vector<std::string> sink;
  int sinkExit = -1;
  std::vector<std::string> phone;
  int phoneExit = -1;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

Session RunSession(const std::vector<std::string>& phoneArgs, const std::vector<std::string>& sinkArgs) {
  Session s;
  std::vector<std::string> phoneArgv = {"/usr/bin/python3", kPhone};
  phoneArgv.insert(phoneArgv.end(), phoneArgs.begin(), phoneArgs.end());
  kelda_test::ChildProcess phone(phoneArgv);
  const std::optional<std::string> ports = phone.ReadLine(20s);
  if (!ports) return s;
  std::istringstream in(*ports);
  std::string word, rtspPort, rtcpPort;
  in >> word >> rtspPort >> rtcpPort;
  std::vector<std::string> argv = {kSink, "--rtp-port",         "0",     "--rtcp-port",
                                   "0",   "--source-rtcp-port", rtcpPort};
  argv.insert(argv.end(), sinkArgs.begin(), sinkArgs.end());
  argv.push_back("127.0.0.1");
  argv.push_back(rtspPort);
  kelda_test::RunOptions options;
  options.timeout = 120s;
  const kelda_test::RunResult sink = kelda_test::Run(argv, options);
  s.sink = Lines(sink.out);
  s.sinkExit = sink.exitCode;
  s.phoneExit = phone.Finish(s.phone, 30s);
  return s;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> f;
  std::istringstream in(line);
  std::string word;
  in >> word;
  while (in >> word) {
    const size_t eq = word.find('=');
    if (eq != std::string::npos) f[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return f;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string TempPath(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

class WfdSinkProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(WfdSinkProgram, CompletesTheExchangeWithThePhone) {
  const Session s = RunSession({"--writes", GetParam()}, {});
  EXPECT_EQ(s.sink, (std::vector<std::string>{"CONNECT 0", "UIBC 7239 1", "SETUP 1920 1080", "TEARDOWN",
                                              "DISCONNECTED"}))
      << Joined(s.phone);
  EXPECT_EQ(s.sinkExit, 0);
  EXPECT_EQ(s.phone, std::vector<std::string>{"RESULT OK"});
  EXPECT_EQ(s.phoneExit, 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, WfdSinkProgram, ::testing::Values("coalesced", "split"));

TEST(WfdSinkProgramConnect, SilentPhoneFailsTheConnect) {
  const Session s = RunSession({"--silent"}, {});
  EXPECT_EQ(s.sink, std::vector<std::string>{"CONNECT -1993"});
  EXPECT_EQ(s.sinkExit, 1);
}

// ffmpeg's stream through a relay that drops every 10th datagram and swaps a pair: the sink
// writes exactly what was forwarded, and its receiver reports tell the loss.
class WfdSinkStream : public ::testing::TestWithParam<bool> {};

TEST_P(WfdSinkStream, WritesTheStreamAndReportsTheLoss) {
  if (kelda_test::FindProgram("ffmpeg").empty() || kelda_test::FindProgram("ffprobe").empty())
    GTEST_SKIP() << "ffmpeg is not installed";
  const bool scrambled = GetParam();
  const std::string key = "00112233445566778899aabbccddeeff";
  const std::string recorded = TempPath("forwarded.ts");
  const std::string written = TempPath("written.ts");
  std::vector<std::string> phoneArgs = {"--stream", "5", "--ts-record", recorded};
  std::vector<std::string> sinkArgs = {"--ts-out", written};
  if (scrambled) {
    phoneArgs.insert(phoneArgs.end(), {"--scramble-key", key});
    sinkArgs.insert(sinkArgs.end(), {"--session-key", key});
  }
  const Session s = RunSession(phoneArgs, sinkArgs);
  ASSERT_EQ(s.phoneExit, 0) << Joined(s.phone);
  ASSERT_EQ(s.sinkExit, 0) << Joined(s.sink);
  ASSERT_FALSE(s.sink.empty());
  EXPECT_EQ(s.sink.front(), "CONNECT 0");
  EXPECT_EQ(s.phone.back(), "RESULT OK");

  const std::string forwarded = ReadFile(recorded);
  ASSERT_GT(forwarded.size(), 100000u);
  EXPECT_TRUE(ReadFile(written) == forwarded) << "the payloads written differ from those forwarded";
  kelda_test::RunOptions probeOptions;
  probeOptions.timeout = 120s;
  const kelda_test::RunResult probe =
      kelda_test::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                       "stream=codec_name,width,height", "-of", "csv=p=0", written},
                      probeOptions);
  const std::vector<std::string> probed = Lines(probe.out);
  ASSERT_FALSE(probed.empty());
  EXPECT_EQ(probed.front(), "h264,1920,1080");

  std::map<std::string, std::string> stream;
  std::vector<std::map<std::string, std::string>> reports;
  for (const std::string& line : s.phone) {
    if (line.rfind("STREAM ", 0) == 0) stream = Fields(line);
    if (line.rfind("REPORT ", 0) == 0) reports.push_back(Fields(line));
  }
  ASSERT_GE(reports.size(), 3u);
  char host[256] = {};
  gethostname(host, sizeof(host) - 1);
  for (const auto& r : reports) {
    EXPECT_EQ(r.at("valid"), "1");
    EXPECT_EQ(r.at("source_ssrc"), stream.at("ssrc"));
    EXPECT_EQ(r.at("cname"), std::string(host).substr(0, 100));
  }
  const long maxForwarded = std::stol(stream.at("max_forwarded"));
  long droppedBelow = 0;
  std::istringstream dropped(stream.at("dropped"));
  for (std::string d; std::getline(dropped, d, ',');)
    if (!d.empty() && std::stol(d) < maxForwarded) ++droppedBelow;
  ASSERT_GT(droppedBelow, 0);
  EXPECT_EQ(std::stol(reports.back().at("ext_max")), maxForwarded);
  EXPECT_EQ(std::stol(reports.back().at("cumulative")), droppedBelow);
  // Each full interval lost a tenth: 25 of 256.
  // The first report's interval runs from the first packet on.
  int fullIntervals = 0;
  long previous = std::stol(stream.at("first_forwarded")) - 1;
  for (const auto& r : reports) {
    const long extMax = std::stol(r.at("ext_max"));
    if (extMax - previous >= 128) {
      ++fullIntervals;
      const int fraction = std::stoi(r.at("fraction"));
      EXPECT_GE(fraction, 23) << extMax;
      EXPECT_LE(fraction, 27) << extMax;
    }
    previous = extMax;
  }
  // A loaded machine may send the 5 s of stream in fewer seconds than that.
  EXPECT_GE(fullIntervals, 2);
  const long weak = std::count_if(s.sink.begin(), s.sink.end(),
                                  [](const std::string& l) { return l.rfind("WEAK ", 0) == 0; });
  EXPECT_GE(weak, 2);
}

INSTANTIATE_TEST_SUITE_P(Scrambling, WfdSinkStream, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scrambled" : "Plain"; });

}  // namespace
