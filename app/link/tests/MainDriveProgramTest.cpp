// maindrive, the program, against the simulated phone over its real interfaces: its command
// line and its output lines on one side, the main control channel on the other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/link/tests/SocketTestSupport.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

const std::string kProgram = KELDA_BINARY_DIR "/bin/maindrive";

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Over Wi-Fi the pass key is asked for even though the phone does not ask: the program shows
// the phone's digits, confirms, and the channel stays up on the keep-alive until the phone
// leaves.
TEST(MainDriveProgramTest, ConnectsShowsThePhonesPassKeyAndStaysUpOnTheKeepAlive) {
  link_test::Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/main_channel_phone.py"}};
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  kelda_test::ChildProcess drive({kProgram, "--port", std::to_string(port), "--confirm", "127.0.0.1"});
  ASSERT_TRUE(drive.Started());
  ASSERT_EQ(0u, phone.Command("accept", 60s).rfind("accepted", 0));
  const std::string authed = phone.Command("auth false", 60s);
  ASSERT_EQ(0u, authed.rfind("authed ", 0)) << authed;
  std::string line;
  ASSERT_TRUE(drive.WaitForPrefix("PASSKEY ", line, 60s));
  EXPECT_EQ("PASSKEY " + authed.substr(7), line);
  ASSERT_EQ(0u, phone.Command("terminfo", 60s).rfind("terminfo ok ", 0));
  ASSERT_EQ("sent", phone.Command("termresp ok"));
  ASSERT_TRUE(drive.WaitForPrefix("CONNECTED", line, 60s));
  // Two keep-alive cycles at the product's interval.
  const std::string answered = phone.Command("answer 2", 60s);
  EXPECT_EQ(0u, answered.rfind("answered ", 0)) << answered;
  ASSERT_EQ("done", phone.Command("close"));
  std::vector<std::string> rest;
  EXPECT_EQ(0, drive.Finish(rest, 60s));
  const std::vector<std::string>& lines = drive.Lines();
  EXPECT_EQ(1u, std::count(lines.begin(), lines.end(), std::string("EVENT 38")));
  EXPECT_TRUE(Has(lines, "EVENT 40"));
  EXPECT_FALSE(Has(lines, "FAILED"));
  EXPECT_TRUE(Has(rest, "IDevice_OnMainControlDisconnected"));
  EXPECT_TRUE(Has(rest, "EVENT 6"));
}

TEST(MainDriveProgramTest, ACancelledPassKeyFailsAndAWrongCommandLineIsRefused) {
  link_test::Peer phone{{}, {KELDA_SOURCE_DIR "/tests/phonesim/main_channel_phone.py"}};
  const int port = phone.Listen();
  ASSERT_GT(port, 0);
  kelda_test::ChildProcess drive({kProgram, "--usb", "--port", std::to_string(port), "--cancel", "127.0.0.1"});
  ASSERT_EQ(0u, phone.Command("accept", 60s).rfind("accepted", 0));
  // The phone asks for the pass key; the user cancels before the phone's last step.
  ASSERT_EQ(0u, phone.Command("auth true", 60s).rfind("authed ", 0));
  std::vector<std::string> lines;
  EXPECT_EQ(1, drive.Finish(lines, 60s));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("FAILED", lines.back());
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), std::string("EVENT 39")));

  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {kProgram}, {kProgram, "--port", "0", "127.0.0.1"}, {kProgram, "--bogus", "127.0.0.1"},
           {kProgram, "a", "b"}}) {
    kelda_test::ChildProcess wrong(argv);
    std::vector<std::string> out;
    EXPECT_EQ(2, wrong.Finish(out, 30s)) << argv.back();
    EXPECT_TRUE(out.empty());
  }
}

}  // namespace
