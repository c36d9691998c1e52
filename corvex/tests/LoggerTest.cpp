#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/log/FileLogger.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"

using namespace corvex_test;
using win::HKEY_CURRENT_USER;

namespace {

const wchar_t* const kKey = L"Software\\Morvane\\Morvane Kelda";

std::string LogFolder() {
  return win::fs::FolderPath(win::fs::Folder::RoamingAppData) + "/Morvane/Morvane Kelda";
}

std::string CloseAndRead() {
  const std::string path = FileLogger::getInstance().currentPath();
  FileLogger::getInstance().shutdown();
  return Slurp(path);
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnvironVar::CreateSettingRegistryKey();
    corvex::ReloadLogSettings();
  }
};

TEST_F(LoggerTest, LineHasItsExactFormInUtf8WithCrLf) {
  _Log(1, L"SWebApi::GetUpdateVersion", 120, L"[MorvaneKelda Util] %s %d %S", L"Gr\u00fc\u00dfe \u4e2d\u6587",
       5, "narrow");
  _Log(1, L"A::B", 2, L"ends with lf\n");
  _Log(1, L"A::B", 3, L"ends with crlf\r\n");
  const std::string file = CloseAndRead();
  const std::regex line(
      R"(^\[MorvaneKelda\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \[SWebApi::GetUpdateVersion-\(120\)\] )"
      R"(\[MorvaneKelda Util\] Gr\xc3\xbc\xc3\x9fe \xe4\xb8\xad\xe6\x96\x87 5 narrow\r\n)"
      R"(\[MorvaneKelda\] [-0-9: ]{23} \[A::B-\(2\)\] ends with lf\r\n)"
      R"(\[MorvaneKelda\] [-0-9: ]{23} \[A::B-\(3\)\] ends with crlf\r\r\n$)");
  EXPECT_TRUE(std::regex_match(file, line)) << file;
  const std::string name = FileLogger::getInstance().currentPath();
  EXPECT_TRUE(std::regex_search(
      name, std::regex(R"(/Morvane/Morvane Kelda/MorvaneKeldaLog_\d{4}_\d{2}_\d{2}_\d{6}_)" +
                       std::to_string(getpid()) + R"(_\.log$)")))
      << name;
}

TEST_F(LoggerTest, TheCrashHandlersLineHasTheSameFormAndKeepsItsPlace) {
  corvex::PrepareSignalSafeLog();
  _Log(1, L"A::B", 1, L"before");
  corvex::SignalSafeLog(1, "CreateDumpMMF", 236, "[MiniDump] szDebugMsg = one\ntwo \xc3\xbc\n");
  corvex::SignalSafeLog(1, "GenerateDump", 7, "no line feed");
  corvex::SignalSafeLog(LOG_PRIVATE | 1, "GenerateDump", 8, "private, and private logging is off");
  corvex::SignalSafeLog(1, "GenerateDump", 9, std::string(16384, 'x').c_str());
  corvex::SignalSafeLog(1, "GenerateDump", 10, "");
  _Log(1, L"A::B", 2, L"after");
  const std::string file = CloseAndRead();
  const std::regex lines(
      R"(^\[MorvaneKelda\] [-0-9: ]{23} \[A::B-\(1\)\] before\r\n)"
      R"(\[MorvaneKelda\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3} \[CreateDumpMMF-\(236\)\] )"
      R"(\[MiniDump\] szDebugMsg = one\r\ntwo \xc3\xbc\r\n)"
      R"(\[MorvaneKelda\] [-0-9: ]{23} \[GenerateDump-\(7\)\] no line feed\r\n)"
      R"(\[MorvaneKelda\] [-0-9: ]{23} \[A::B-\(2\)\] after\r\n$)");
  EXPECT_TRUE(std::regex_match(file, lines)) << file;
  // Both clocks say the same minute (or the next one, when it turned in between).
  const std::regex stamp(R"(\[MorvaneKelda\] (\d{4}-\d{2}-\d{2} \d{2}:\d{2}))");
  std::vector<std::string> minutes;
  for (auto it = std::sregex_iterator(file.begin(), file.end(), stamp); it != std::sregex_iterator(); ++it)
    minutes.push_back((*it)[1]);
  ASSERT_EQ(minutes.size(), 4u);
  EXPECT_TRUE(minutes[1] == minutes[0] || minutes[1] == minutes[3]) << file;
}

TEST_F(LoggerTest, PrivateLinesNeedExactlyTrue) {
  DebugCapture debug;
  struct {
    const wchar_t* value;  // null: missing
    bool written;
  } cases[] = {{L"TRUE", true}, {L"true", false}, {L"TRUE ", false}, {nullptr, false}, {L" TRUE", false}};
  int n = 0;
  for (const auto& c : cases) {
    DeleteValue(HKEY_CURRENT_USER, kKey, L"IsLoggerRunning");
    if (c.value) PutText(HKEY_CURRENT_USER, kKey, L"IsLoggerRunning", c.value);
    corvex::ReloadLogSettings();
    debug.Take();
    const std::wstring text = L"secret-" + std::to_wstring(n++);
    _Log(int(0x80000000u), L"T::Private", 1, L"%s", text.c_str());
    EXPECT_EQ(c.written, debug.Saw(text)) << (c.value ? c.value : L"(missing)");
  }
  const std::string file = CloseAndRead();
  EXPECT_NE(std::string::npos, file.find("secret-0"));
  for (const char* absent : {"secret-1", "secret-2", "secret-3", "secret-4"})
    EXPECT_EQ(std::string::npos, file.find(absent)) << absent;
}

TEST_F(LoggerTest, ThresholdAndTextLimits) {
  DebugCapture debug;
  struct {
    bool set;
    DWORD logLevel;
    int level;
    bool passes;
  } cases[] = {{false, 0, 0, true},
               {true, 2, 1, false},
               {true, 2, 2, true},
               {true, 2, 3, true},
               {true, 0xFFFFFFFF, 0, true}};
  for (const auto& c : cases) {
    DeleteValue(HKEY_CURRENT_USER, kKey, L"LogLevel");
    if (c.set) PutDword(HKEY_CURRENT_USER, kKey, L"LogLevel", c.logLevel);
    corvex::ReloadLogSettings();
    debug.Take();
    _Log(c.level, L"T::Level", 1, L"level line");
    EXPECT_EQ(c.passes, debug.Saw(L"level line")) << c.logLevel << "/" << c.level;
  }
  DeleteValue(HKEY_CURRENT_USER, kKey, L"LogLevel");
  corvex::ReloadLogSettings();
  debug.Take();
  _Log(1, L"T::Len", 1, L"%s", std::wstring(8191, L'x').c_str());
  EXPECT_TRUE(debug.Saw(std::wstring(8191, L'x')));
  _Log(1, L"T::Len", 1, L"%s", std::wstring(8192, L'y').c_str());
  _Log(1, L"T::Len", 1, L"%s", L"");
  _Log(1, L"T::Len", 1, L"bad %y format");
  EXPECT_TRUE(debug.Take().empty());
}

TEST_F(LoggerTest, LoadTimeThresholdFiltersTheFirstLine) {
  PutDword(HKEY_CURRENT_USER, kKey, L"LogLevel", 2);
  const std::string path = Probe({"log", "1", "dropped-at-load"});
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::string::npos, Slurp(path).find("dropped-at-load"));
  const std::string path2 = Probe({"log", "2", "kept-at-load"});
  EXPECT_NE(std::string::npos, Slurp(path2).find("kept-at-load"));
}

// A line logged while the logger builds itself (its file name reads a setting, whose failed
// write-back logs) reaches the debugger only, and the process goes on.
TEST_F(LoggerTest, LineLoggedWhileTheLoggerIsBuiltDoesNotStopTheProcess) {
  RunOptions deadline;
  deadline.timeout = std::chrono::seconds(20);
  const RunResult r = kelda_test::Run(
      {std::string(KELDA_BINARY_DIR) + "/bin/corvex_probe", "log-while-building", "outer-line"}, deadline);
  ASSERT_EQ(0, r.exitCode) << "the probe did not end by itself";
  std::string path = r.out;
  while (!path.empty() && path.back() == '\n') path.pop_back();
  const std::string file = Slurp(path);
  EXPECT_NE(std::string::npos, file.find("outer-line")) << path;
  EXPECT_EQ(std::string::npos, file.find("inner line"));
}

TEST_F(LoggerTest, RotatesPastTenMebibytesToADistinctFile) {
  const std::wstring chunk(8000, L'r');
  FileLogger& logger = FileLogger::getInstance();
  const std::string first = logger.currentPath();
  int lines = 0;
  while (logger.getFileSize() <= FileLogger::kRotateBytes && lines < 2000) {
    _Log(1, L"T::Rotate", 1, L"%s", chunk.c_str());
    ++lines;
  }
  ASSERT_GT(logger.getFileSize(), FileLogger::kRotateBytes);
  _Log(1, L"T::Rotate", 1, L"first line of the new file");
  const std::string second = logger.currentPath();
  EXPECT_NE(first, second);
  const std::string text = CloseAndRead();
  EXPECT_NE(std::string::npos, text.find("first line of the new file"));
  EXPECT_LT(text.size(), 200u);
  EXPECT_GT(win::fs::FileSize(first), FileLogger::kRotateBytes);
}

// With the clock standing still every new file is started within the same second: each gets
// a name of its own instead of reopening the full one.
TEST_F(LoggerTest, NewFilesWithinOneSecondGetDistinctNames) {
  // Now, so that the clean-up at each new file finds the files it just made young.
  FILETIME now;
  win::GetSystemTimeAsFileTime(&now);
  auto clock = std::make_shared<win::test::FakeClock>(0, FileTimeToU64(now));
  win::test::SetClock(clock);
  FileLogger& logger = FileLogger::getInstance();
  const std::wstring chunk(8000, L'f');
  std::vector<std::string> paths;
  for (const char* text : {"line one", "line two", "line three"}) {
    _Log(1, L"T::Second", 1, L"%S", text);
    paths.push_back(logger.currentPath());
    // Full, as far as the logger's count goes.
    for (int lines = 0; logger.getFileSize() <= FileLogger::kRotateBytes && lines < 2000; ++lines)
      _Log(1, L"T::Fill", 1, L"%s", chunk.c_str());
    ASSERT_GT(logger.getFileSize(), FileLogger::kRotateBytes) << paths.back();
  }
  const std::string last = paths.back();
  logger.shutdown();
  EXPECT_EQ(3u, std::set<std::string>(paths.begin(), paths.end()).size());
  EXPECT_EQ(std::string::npos, Slurp(paths[0]).find("line two"));
  EXPECT_EQ(std::string::npos, Slurp(paths[1]).find("line three"));
  EXPECT_NE(std::string::npos, Slurp(last).find("line three"));
  win::test::SetClock(nullptr);
}

TEST_F(LoggerTest, CleanUpDeletesFilesOlderThanADay) {
  auto clock = std::make_shared<win::test::FakeClock>(0, win::fs::FileTimeFromUnix(1800000000, 0));
  win::test::SetClock(clock);
  const uint64_t now = clock->NowFileTime();
  const std::string dumps = win::fs::FolderPath(win::fs::Folder::Temp) + "/MorvaneKeldaDumpFile";
  win::fs::MakeDirectories(dumps);
  win::fs::MakeDirectories(LogFolder());
  struct {
    std::string path;
    uint64_t age;
    bool stays;
  } files[] = {
      {LogFolder() + "/MorvaneKeldaLog_old_1_.log", FileLogger::kMaxAge100ns + 10000000, false},
      {LogFolder() + "/MorvaneKeldaLog_edge_1_.log", FileLogger::kMaxAge100ns, true},
      {LogFolder() + "/MorvaneKeldaLog_new_1_.log", 0, true},
      {LogFolder() + "/Other_old.log", FileLogger::kMaxAge100ns * 3, true},
      {dumps + "/MorvaneKelda_1.dmp", FileLogger::kMaxAge100ns + 1, false},
      {dumps + "/MorvaneKelda_2.dmp", FileLogger::kMaxAge100ns - 1, true},
      {dumps + "/notes.txt", FileLogger::kMaxAge100ns * 3, true},
  };
  for (const auto& f : files) {
    std::ofstream(f.path) << "x";
    ASSERT_TRUE(win::fs::SetLastWriteTime(f.path, now - f.age));
  }
  FileLogger::getInstance().removeOldFiles();
  for (const auto& f : files) EXPECT_EQ(f.stays, win::fs::FileSize(f.path) >= 0) << f.path;
  win::test::SetClock(nullptr);
}

TEST_F(LoggerTest, HexDumpRowsAreAlignedAndGoToTheDebuggerOnly) {
  DebugCapture debug;
  unsigned char data[17];
  for (int i = 0; i < 17; ++i) data[i] = static_cast<unsigned char>('A' + i);
  data[1] = 0;
  data[2] = '\n';
  SLogBin(1, data, 0, 1);
  EXPECT_EQ((std::vector<std::wstring>{L"[PELLOW3]Request: 0 Bytes\n"}), debug.Take());
  SLogBin(1, data, 17, 0);
  const auto lines = debug.Take();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(L"[PELLOW3]Answer: 17 Bytes\n", lines[0]);
  EXPECT_EQ(L"[PELLOW3]<--  41 00 0a 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50   \tA..DEFGHIJKLMNOP\n",
            lines[1]);
  EXPECT_EQ(L"[PELLOW3]<--  51" + std::wstring(45, L' ') + L"   \tQ\n", lines[2]);
  SLogBin(int(0x80000000u), data, 4, 1);  // private, and private logging is off
  EXPECT_TRUE(debug.Take().empty());
  EXPECT_EQ(std::string::npos, CloseAndRead().find("PELLOW3"));
}

// Every thread logs while a settings reload changes the level and the private switch: each
// line that passes at every level reaches the file whole and once (under ThreadSanitizer this
// also shows that the two settings are read and written without a race).
TEST_F(LoggerTest, SettingsReloadWhileEightThreadsLog) {
  constexpr int kThreads = 8;
  constexpr int kLines = 100;
  std::atomic<int> running{kThreads};
  std::thread reloader([&] {
    for (DWORD round = 0; running.load() > 0; ++round) {
      PutDword(HKEY_CURRENT_USER, kKey, L"LogLevel", round % 2 ? 5 : 0);
      if (round % 3) {
        PutText(HKEY_CURRENT_USER, kKey, L"IsLoggerRunning", L"TRUE");
      } else {
        DeleteValue(HKEY_CURRENT_USER, kKey, L"IsLoggerRunning");
      }
      corvex::ReloadLogSettings();
    }
  });
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t) {
    loggers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        _Log(9, L"T::Always", 1, L"always %d.%d", t, i);
        _Log(1, L"T::Sometimes", 2, L"sometimes %d.%d", t, i);
        _Log(int(0x80000000u) | 9, L"T::Private", 3, L"private %d.%d", t, i);
      }
      running.fetch_sub(1);
    });
  }
  for (auto& thread : loggers) thread.join();
  reloader.join();

  const std::string file = CloseAndRead();
  std::set<std::string> seen;
  const std::regex always(R"(\[T::Always-\(1\)\] always (\d+\.\d+)\r\n)");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), always); it != std::sregex_iterator(); ++it)
    EXPECT_TRUE(seen.insert((*it)[1]).second) << "twice: " << (*it)[1];
  EXPECT_EQ(size_t(kThreads * kLines), seen.size());
  // Whole lines only: every line starts with the logger's tag and ends with CR LF.
  ASSERT_TRUE(file.size() >= 2 && file.compare(file.size() - 2, 2, "\r\n") == 0);
  for (size_t start = 0; start < file.size();) {
    const size_t end = file.find("\r\n", start);
    ASSERT_NE(std::string::npos, end);
    EXPECT_EQ(0u, file.compare(start, 15, "[MorvaneKelda] ")) << file.substr(start, end - start);
    EXPECT_EQ(std::string::npos, file.substr(start, end - start).find('\n'));
    start = end + 2;
  }
}

}  // namespace
