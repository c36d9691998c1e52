// The program as a user starts it in a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include "faultcast/SGUIMain.h"
#include "faultcast/tests/ReportTestSupport.h"
#include "platform/sync/Sync.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace faultcast_test;

const std::string kFaultcast = std::string(KELDA_BINARY_DIR) + "/bin/faultcast";

std::vector<std::string> Archives(const std::string& desktop) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(desktop)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(desktop))
    if (entry.path().extension() == ".zip") found.push_back(entry.path());
  return found;
}

TEST(FaultcastProgramTest, LeavesTheArchiveOnTheDesktop) {
  ReportWorld world;
  world.FillSources();
  world.WriteStubs();
  const kelda_test::RunResult run = kelda_test::Run({kFaultcast});
  ASSERT_EQ(0, run.exitCode) << run.out;
  const std::vector<std::string> archives = Archives(world.desktop);
  ASSERT_EQ(1u, archives.size());
  // The percent as it goes, then where the archive is.
  EXPECT_NE(std::string::npos, run.out.find("\n6%\n")) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("\n100%\n" + archives[0] + "\n")) << run.out;
  const std::vector<std::string> entries = ReportWorld::Entries(archives[0]);
  EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), "crash.dmp"));
  EXPECT_NE(entries.end(), std::find(entries.begin(), entries.end(), "NetworkReport.txt"));
  EXPECT_EQ(std::string::npos, ReportWorld::Entry(archives[0], "NetworkReport.txt").find(kAddress));
  EXPECT_TRUE(world.TemporaryFolderGone());
}

TEST(FaultcastProgramTest, SignalCancelsAndLeavesNothing) {
  ReportWorld world;
  world.FillSources();
  // The network report never ends: the signal comes while it runs.
  world.Stub("nmcli", "exec sleep 600");
  kelda_test::ChildProcess faultcast({kFaultcast, "/s", "1"});
  std::string line;
  ASSERT_TRUE(faultcast.WaitForLine([](const std::string& l) { return l == "62%"; }, line,
                                    std::chrono::milliseconds(60000)));
  faultcast.Signal(SIGTERM);
  std::vector<std::string> lines;
  EXPECT_EQ(1, faultcast.Finish(lines, std::chrono::milliseconds(30000)));
  EXPECT_TRUE(Archives(world.desktop).empty());
  EXPECT_TRUE(world.TemporaryFolderGone());
}

TEST(FaultcastProgramTest, SecondInstanceEndsAtOnce) {
  ReportWorld world;
  HANDLE other = win::CreateMutexW(nullptr, FALSE, SGUIMain::kMutexName);
  ASSERT_NE(nullptr, other);
  const kelda_test::RunResult run = kelda_test::Run({kFaultcast});
  win::CloseHandle(other);
  EXPECT_EQ(0, run.exitCode);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_TRUE(Archives(world.desktop).empty());
}

}  // namespace
