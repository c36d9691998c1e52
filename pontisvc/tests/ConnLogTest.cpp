#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Convert.h"
#include "pontisvc/common/ConnLog.h"

namespace {

std::string LogFolder() { return win::fs::FolderPath(win::fs::Folder::CommonAppData) + "/Morvane/Relaxis"; }
std::string LogFile(int n) { return LogFolder() + "/ptsvc2-" + std::to_string(n) + ".log"; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A file of the given size whose first bytes are a marker, last written at the given time.
void Prefill(int n, int64_t size, uint64_t fileTime) {
  win::fs::MakeDirectories(LogFolder());
  chmod(LogFolder().c_str(), 0700);
  {
    std::ofstream out(LogFile(n), std::ios::binary | std::ios::trunc);
    out << "old-" << n;
  }
  ASSERT_EQ(0, truncate(LogFile(n).c_str(), size));
  ASSERT_TRUE(win::fs::SetLastWriteTime(LogFile(n), fileTime));
}

class ConnLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // 2024-03-05 06:07:08.009 UTC
    _clock = std::make_shared<win::test::FakeClock>(0, 133540924280090000ULL);
    win::test::SetClock(_clock);
    win::test::SetDebugOutputSink([this](const std::wstring& line) { _debug.push_back(line); });
    ConnLog_Init();
  }
  void TearDown() override {
    win::test::SetDebugOutputSink(nullptr);
    win::test::SetClock(nullptr);
  }
  std::shared_ptr<win::test::FakeClock> _clock;
  std::vector<std::wstring> _debug;
};

TEST_F(ConnLogTest, LineGoesToDebugOutputAndFileWithTimeStamp) {
  ConnLog_Print(CONNLOG_CATEGORY_PROCESS, 2, "ServiceMain", 42, true, L"ServiceMain %hs", "Start");
  ASSERT_EQ(1u, _debug.size());
  EXPECT_EQ(L"[PTSVC\t][ServiceMain:42\t] ServiceMain Start\n", _debug[0]);
  EXPECT_EQ("[2024/03/05 06:07:08.0009\t][PTSVC\t][ServiceMain:42\t] ServiceMain Start\r\n",
            Read(LogFile(0)));
  struct stat st;
  ASSERT_EQ(0, stat(LogFolder().c_str(), &st));
  EXPECT_EQ(0700u, st.st_mode & 0777) << "the log folder is the service's own";
}

TEST_F(ConnLogTest, FileFlagLevelAndTagDecideWhatIsWritten) {
  ConnLog_Print(CONNLOG_CATEGORY_SERVER, 2, "f", 1, false, L"trace only");
  ConnLog_Print(CONNLOG_CATEGORY_SERVER, 3, "f", 2, true, L"below the threshold");
  ConnLog_Print(CONNLOG_CATEGORY_SERVER, 1, "f", 3, true, L"failure");
  ASSERT_EQ(2u, _debug.size());
  EXPECT_NE(std::wstring::npos, _debug[0].find(L"trace only"));
  EXPECT_NE(std::wstring::npos, _debug[1].find(L"failure"));
  const std::string file = Read(LogFile(0));
  EXPECT_EQ(std::string::npos, file.find("trace only"));
  EXPECT_EQ(std::string::npos, file.find("below the threshold"));
  EXPECT_NE(std::string::npos, file.find("failure"));

  ConnLog_Init(ConnLogIdentity{"", "ptsvc2"});
  ConnLog_Print(CONNLOG_CATEGORY_SERVER, 2, "f", 4, false, L"untagged");
  EXPECT_EQ(L"[empty\t][f:4\t] untagged\n", _debug.back());
}

TEST_F(ConnLogTest, RotationFollowsSizesAndAges) {
  constexpr int64_t kFull = CONNLOG_FILE_SIZE_LIMIT + 1;
  constexpr int64_t kLimit = CONNLOG_FILE_SIZE_LIMIT;  // at the limit is not full yet
  constexpr uint64_t kOld = 133000000000000000ULL, kNew = 133100000000000000ULL;
  struct Case {
    const char* name;
    int64_t size0;
    uint64_t time0;
    int64_t size1;
    uint64_t time1;
    int target;    // file that takes the line
    bool emptied;  // the target starts anew with the line
  } cases[] = {
      {"file 0 below the limit wins even when file 1 is newer", 100, kOld, 100, kNew, 0, false},
      {"file 0 at the limit is not full", kLimit, kNew, 100, kOld, 0, false},
      {"file 0 full: file 1", kFull, kNew, 100, kOld, 1, false},
      {"both full, file 0 older: file 0 is emptied", kFull, kOld, kFull, kNew, 0, true},
      {"both full, file 1 older: file 1 is emptied", kFull, kNew, kFull, kOld, 1, true},
      {"both full, same age: file 1 is emptied", kFull, kOld, kFull, kOld, 1, true},
  };
  for (const auto& c : cases) {
    Prefill(0, c.size0, c.time0);
    Prefill(1, c.size1, c.time1);
    ConnLog_Print(CONNLOG_CATEGORY_PROCESS, 2, "f", 1, true, L"new line");
    const std::string target = Read(LogFile(c.target));
    const std::string other = Read(LogFile(1 - c.target));
    const int64_t otherSize = c.target == 0 ? c.size1 : c.size0;
    if (c.emptied) {
      EXPECT_EQ(0u, target.find("[2024/03/05")) << c.name;
      EXPECT_EQ(std::string::npos, target.find("old-")) << c.name;
    } else {
      EXPECT_EQ(0u, target.find("old-")) << c.name;
    }
    EXPECT_NE(std::string::npos, target.find("new line\r\n")) << c.name;
    EXPECT_EQ(otherSize, int64_t(other.size())) << c.name << ": the other file is untouched";
  }
}

TEST_F(ConnLogTest, LinksAreNotFollowed) {
  const std::string outside = win::fs::Root() + "/outside.txt";
  std::ofstream(outside) << "keep";
  win::fs::MakeDirectories(LogFolder());
  chmod(LogFolder().c_str(), 0700);
  ASSERT_EQ(0, symlink(outside.c_str(), LogFile(0).c_str()));
  ConnLog_Print(CONNLOG_CATEGORY_PROCESS, 2, "f", 1, true, L"through a link");
  EXPECT_EQ("keep", Read(outside));
  EXPECT_EQ(1u, _debug.size()) << "the debugger output is still written";

  // A log folder that is a link to somewhere else is not used either.
  ASSERT_EQ(0, unlink(LogFile(0).c_str()));
  const std::string elsewhere = win::fs::Root() + "/elsewhere";
  win::fs::MakeDirectories(elsewhere);
  chmod(elsewhere.c_str(), 0700);
  const std::string relaxis = LogFolder();
  ASSERT_EQ(0, rmdir(relaxis.c_str()));
  ASSERT_EQ(0, symlink(elsewhere.c_str(), relaxis.c_str()));
  ConnLog_Print(CONNLOG_CATEGORY_PROCESS, 2, "f", 2, true, L"into a linked folder");
  EXPECT_FALSE(win::PathFileExistsW(win::Utf8ToWide(elsewhere + "/ptsvc2-0.log").c_str()));
}

TEST_F(ConnLogTest, FolderWritableByOthersIsNotUsed) {
  win::fs::MakeDirectories(LogFolder());
  ASSERT_EQ(0, chmod(LogFolder().c_str(), 0777));
  ConnLog_Print(CONNLOG_CATEGORY_PROCESS, 2, "f", 1, true, L"line");
  EXPECT_FALSE(win::PathFileExistsW(win::Utf8ToWide(LogFile(0)).c_str()));
}

}  // namespace

namespace {

// A line that no output takes is never formed: trace points cost nothing while no debugger
// output is taken, and lines above the threshold nothing at all.
TEST(ConnLogFormatting, OnlyLinesThatSomeOutputTakesAreFormatted) {
  ConnLog_Init();
  std::vector<std::wstring> seen;
  struct Case {
    const char* name;
    bool debugger;  // a sink takes the debugger output
    bool toFile;
    uint32_t level;
    bool formatted;
  } cases[] = {
      {"trace point, no debugger output", false, false, 2, false},
      {"failure trace point, no debugger output", false, false, 1, false},
      {"file line, no debugger output", false, true, 2, true},
      {"trace point, debugger output taken", true, false, 2, true},
      {"trace point above the threshold", true, false, 3, false},
      {"file line above the threshold", false, true, 3, false},
  };
  for (const auto& c : cases) {
    if (c.debugger)
      win::test::SetDebugOutputSink([&](const std::wstring& line) { seen.push_back(line); });
    else
      win::test::SetDebugOutputSink(nullptr);
    const uint64_t before = ConnLog_FormattedLines();
    ConnLog_Print(CONNLOG_CATEGORY_SERVER, c.level, "Case", 1, c.toFile, L"%hs", c.name);
    EXPECT_EQ(c.formatted ? 1u : 0u, ConnLog_FormattedLines() - before) << c.name;
  }
  win::test::SetDebugOutputSink(nullptr);
  EXPECT_EQ(1u, seen.size());
}

}  // namespace
