// The app-start indication against a connectivity service written from the byte layout
// (app/link/tests/conn_listener.py): what goes out, how many, and stops that do not wait on a
// service that never answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using device_test::DeviceLog;

// The listener, and the library's port set to its own.
struct Listener {
  explicit Listener(const char* mode)
      : process({"/usr/bin/python3", KELDA_SOURCE_DIR "/app/link/tests/conn_listener.py", mode}) {
    std::string line;
    if (process.WaitForPrefix("port ", line, 20s)) {
      port = std::stoi(line.substr(5));
      setenv("KELDA_PONTIS_PORT", std::to_string(port).c_str(), 1);
    }
  }
  // The next n lines that start with prefix (fewer at the deadline).
  std::vector<std::string> Lines(const std::string& prefix, size_t n,
                                 std::chrono::milliseconds timeout = 30s) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (lines.size() < n) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !process.WaitForPrefix(prefix, line, left)) break;
      lines.push_back(line);
    }
    return lines;
  }
  kelda_test::ChildProcess process;
  int port = 0;
};

size_t CountContaining(const std::vector<std::string>& texts, const std::string& part) {
  size_t n = 0;
  for (const std::string& t : texts) n += t.find(part) != std::string::npos;
  return n;
}

TEST(ASIUtilTest, SixtyIndicationsWithTheirTagsGoOutThenTheThresholdLineAndNoMore) {
  Listener service("answer");
  ASSERT_GT(service.port, 0);
  DeviceLog log;
  ASIUtil& asi = ASIUtil::GetMutex();
  EXPECT_EQ(&asi, &ASIUtil::GetMutex());
  asi.SetTimingForTest(5ms, 2000ms);
  std::atomic<bool> listening{false};
  asi.StartSending(&listening);
  asi.StartSending();  // a second start goes on with the same sender and count
  EXPECT_TRUE(listening);

  const std::vector<std::string> seen = service.Lines("indication ", 60);
  ASSERT_EQ(60u, seen.size());
  for (const std::string& line : seen)
    EXPECT_NE(std::string::npos, line.find(" ok vesk pc app start | ")) << line;
  ASSERT_TRUE(log.WaitFor("Reached threshold! No more indication will be sent."));
  EXPECT_TRUE(service.Lines("indication ", 1, 1500ms).empty()) << "a 61st indication";

  const std::vector<std::string> texts = log.Texts();
  EXPECT_EQ(2u, CountContaining(texts, "Starting App Start Indication Thread"));
  EXPECT_EQ(60u, CountContaining(texts, "[MorvaneKelda Connection] Protocol Version: 2.0"));
  EXPECT_EQ(
      1u, CountContaining(
              texts, "[MorvaneKelda Connection] [  1] Sent APP_ATTACHED_IND. AppTag: vesk pc app start | "));
  EXPECT_EQ(1u, CountContaining(texts, "[MorvaneKelda Connection] [ 60] Sent APP_ATTACHED_IND. AppTag: "));
  EXPECT_EQ(60u, CountContaining(texts, "Sent APP_ATTACHED_IND"));
  EXPECT_EQ(1u, CountContaining(texts, "Reached threshold!"));

  // A start after the 60th begins a new count on a new sender.
  asi.StartSending();
  EXPECT_EQ(3u, service.Lines("indication ", 3).size());
  asi.StopSending(&listening);
  EXPECT_FALSE(listening);
  EXPECT_EQ(2u, CountContaining(log.Texts(), "[  1] Sent APP_ATTACHED_IND"));
  EXPECT_EQ(1u, CountContaining(log.Texts(), "Stopping any ongoing App Start Indication Thread"));
}

TEST(ASIUtilTest, AStopReturnsAtOnceFromAServiceThatNeverAnswersOrIsNotThere) {
  DeviceLog log;
  ASIUtil& asi = ASIUtil::GetMutex();
  // The product's own timing: 2 s for the answer, a second between indications.
  asi.SetTimingForTest(1000ms, 2000ms);
  {
    Listener silent("silent");
    ASSERT_GT(silent.port, 0);
    asi.StartSending();
    ASSERT_EQ(1u, silent.Lines("accepted ", 1).size());
    const auto begin = std::chrono::steady_clock::now();
    asi.StopSending();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
    ASSERT_TRUE(log.WaitFor("Boost System Exception : "));
    EXPECT_EQ(0u, CountContaining(log.Texts(), "Sent APP_ATTACHED_IND"));
  }
  {
    // A service that answers nothing in time: the exchange gives up after its 2 s and the next
    // one follows with the next number.
    Listener silent("silent");
    ASSERT_GT(silent.port, 0);
    asi.SetTimingForTest(10ms, 200ms);
    asi.StartSending();
    EXPECT_EQ(3u, silent.Lines("accepted ", 3).size());
    asi.StopSending();
  }
  // Nothing listens: each attempt fails at once and is logged; the stop needs no time either.
  setenv("KELDA_PONTIS_PORT", "1", 1);
  const size_t before = CountContaining(log.Texts(), "Boost System Exception : ");
  asi.SetTimingForTest(1000ms, 2000ms);
  asi.StartSending();
  ASSERT_TRUE(log.WaitFor("Connection refused"));
  const auto begin = std::chrono::steady_clock::now();
  asi.StopSending();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
  EXPECT_GT(CountContaining(log.Texts(), "Boost System Exception : "), before);
  // A stop without a sender only logs.
  asi.StopSending();
}

}  // namespace
