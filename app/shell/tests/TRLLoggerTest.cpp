// The test agent's event log on a process list and a clock of the test's own.
#include "app/shell/testagent/TRLLogger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/AppUtil.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/sync/Clock.h"

namespace {

namespace fsys = std::filesystem;

constexpr const wchar_t* kSettings = L"Software\\Morvane\\Morvane Kelda";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class TRLLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const win::SYSTEMTIME at{2024, 3, 2, 5, 14, 7, 9, 250};  // Tuesday 5 March 2024, 14:07:09.250
    win::FILETIME ft{};
    ASSERT_TRUE(win::SystemTimeToFileTime(&at, &ft));
    _clock =
        std::make_shared<win::test::FakeClock>(0, (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    win::test::SetClock(_clock);

    _proc = win::fs::Root() + "/proc";
    Process(1, "/usr/lib/systemd/systemd");
    Process(300, "/usr/bin/bash");
    win::process::test::SetProcRoot(_proc);

    ASSERT_TRUE(RegistryValueWrite(kSettings, L"TestAgentTrigger", L"qaagenttrigger"));
    ASSERT_TRUE(RegistryValueWrite(kSettings, L"TestAgent64", L"agentrunner64"));
    ASSERT_TRUE(RegistryValueWrite(kSettings, L"TestAgentFolder", L"QAAgent"));
    _folder = win::fs::FolderPath(win::fs::Folder::LocalAppData) + "/QAAgent";
  }
  void TearDown() override {
    win::process::test::SetProcRoot("");
    win::test::SetClock(nullptr);
  }

  // A process of the fake list, named by its executable.
  void Process(int pid, const std::string& executable) {
    const std::string folder = _proc + "/" + std::to_string(pid);
    fsys::create_directories(folder);
    std::ofstream(folder + "/stat") << pid << " (x) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0";
    fsys::create_symlink(executable, folder + "/exe");
  }

  static TRLLogger Logger() {
    return TRLLogger([] { return std::pair<CString, CString>(L"R5CT10ABC", L"Galaxy Tab"); });
  }

  std::shared_ptr<win::test::FakeClock> _clock;
  std::string _proc;
  std::string _folder;
};

TEST_F(TRLLoggerTest, WithoutTheAgentNothingIsMade) {
  TRLLogger logger = Logger();
  logger.setAndCreateTRLLogDirectory();
  logger.setLog(L"photo.jpg");
  EXPECT_FALSE(fsys::exists(_folder));
  // An empty program name matches nothing, though every name holds the empty text.
  EXPECT_FALSE(logger.IsAppRunning(CString()));
}

TEST_F(TRLLoggerTest, LinesOfOneSecondShareAFileAndTheNextSecondStartsAnother) {
  Process(4242, "/opt/qa/bin/QAAgentRunner64.exe");  // the setting's name inside it, case ignored
  TRLLogger logger = Logger();
  logger.setAndCreateTRLLogDirectory();
  logger.setLog(L"photo.jpg");
  logger.setLog(L"two\nlines.txt");
  _clock->Advance(1000);
  logger.setLog(L"next.mp4");

  const std::string first = _folder + "/Log/kelda_20240305140709.log";
  EXPECT_EQ(
      "KELDA_R5CT10ABC_Galaxy Tab|20240305|140709|MorvaneKelda|photo.jpg\n"
      "KELDA_R5CT10ABC_Galaxy Tab|20240305|140709|MorvaneKelda|two lines.txt\n",
      Read(first));
  EXPECT_EQ("KELDA_R5CT10ABC_Galaxy Tab|20240305|140710|MorvaneKelda|next.mp4\n",
            Read(_folder + "/Log/kelda_20240305140710.log"));
  EXPECT_EQ(0700, ModeOf(_folder + "/Log"));
  EXPECT_EQ(0600, ModeOf(first));
}

TEST_F(TRLLoggerTest, ConcurrentLinesStayWhole) {
  Process(77, "/opt/qa/QAAgentTrigger");
  TRLLogger logger = Logger();
  logger.setAndCreateTRLLogDirectory();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&logger, t] {
      for (int i = 0; i < 100; ++i) logger.setLog(CString(std::to_wstring(t * 1000 + i).c_str()));
    });
  for (auto& thread : threads) thread.join();

  std::istringstream lines(Read(_folder + "/Log/kelda_20240305140709.log"));
  const std::string prefix = "KELDA_R5CT10ABC_Galaxy Tab|20240305|140709|MorvaneKelda|";
  std::vector<bool> seen(8000, false);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(0u, line.rfind(prefix, 0)) << line;
    const std::string number = line.substr(prefix.size());
    ASSERT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) << line;
    seen[size_t(std::stoi(number))] = true;
  }
  EXPECT_EQ(800, count);
  for (int t = 0; t < 8; ++t)
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(seen[t * 1000 + i]) << t << "/" << i;
}

}  // namespace
