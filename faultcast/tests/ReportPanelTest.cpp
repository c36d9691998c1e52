#include "faultcast/SReportErrorPanel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "faultcast/SGUIMain.h"
#include "faultcast/tests/ReportTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace faultcast_test;

constexpr const wchar_t* kUserKey = L"Software\\Morvane\\Morvane Kelda";

void PutDword(const wchar_t* name, DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegCreateKeyExW(win::HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0,
                                                     win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  win::RegSetValueExW(key, name, 0, win::REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  win::RegCloseKey(key);
}

// A text value as the wide registry functions store it: UTF-16 with its terminator.
void PutText(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegCreateKeyExW(win::HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0,
                                                     win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string bytes = win::WideToUtf16LeBytes(value, true);
  win::RegSetValueExW(key, name, 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      DWORD(bytes.size()));
  win::RegCloseKey(key);
}

// Every log line of the process while the test runs.
class LogLines {
 public:
  LogLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> guard(_lock);
      _lines.push_back(win::WideToUtf8(line));
    });
  }
  ~LogLines() { win::test::SetDebugOutputSink({}); }
  size_t Count(const std::string& text) {
    std::lock_guard<std::mutex> guard(_lock);
    return size_t(std::count_if(_lines.begin(), _lines.end(),
                                [&](const std::string& l) { return l.find(text) != std::string::npos; }));
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _lines;
};

// The window around the panel, the test being its UI thread: completions are handed over
// when the test asks, messages and percent texts recorded.
class RecordingHost : public IReportPanelHost {
 public:
  void Attach(SReportErrorPanel* panel) { _panel = panel; }
  void SendUserMessage(int code) override {
    Note([&] { messages.push_back(code); });
  }
  void Invoke(std::unique_ptr<ReportCompletion> record) override {
    Note([&] { records.push_back(std::move(record)); });
  }
  void Invalidate() override {
    const CString text = _panel->Snapshot().percentText;
    Note([&] {
      if (texts.empty() || texts.back() != text) texts.push_back(text);
    });
  }

  // Waits until the condition holds, moving the fake clock on meanwhile.
  bool DriveUntil(win::test::FakeClock& clock, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock<std::mutex> lock(_lock);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lock.unlock();
      clock.Advance(100);
      lock.lock();
      _changed.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
  }
  // The records so far, delivered as the UI thread delivers them.
  void Deliver() {
    std::deque<std::unique_ptr<ReportCompletion>> taken;
    {
      std::lock_guard<std::mutex> guard(_lock);
      taken.swap(records);
    }
    for (auto& r : taken) {
      ++delivered;
      lastFailed = r->failed;
      r->target->Dispatcher_Invoked(*r);
    }
  }

  std::deque<std::unique_ptr<ReportCompletion>> records;
  std::vector<int> messages;
  std::vector<CString> texts;
  int delivered = 0;
  int lastFailed = -1;

 private:
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> guard(_lock);
      change();
    }
    _changed.notify_all();
  }
  SReportErrorPanel* _panel = nullptr;
  std::mutex _lock;
  std::condition_variable _changed;
};

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// 2024-03-05 14:07:09 in the test's time zone (UTC).
uint64_t ReportTime() {
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 3;
  st.wDay = 5;
  st.wHour = 14;
  st.wMinute = 7;
  st.wSecond = 9;
  win::FILETIME ft{};
  win::SystemTimeToFileTime(&st, &ft);
  return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

class ReportPanelTest : public ::testing::Test {
 protected:
  ReportPanelTest() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  // A panel on the fake clock; settings as given.
  std::unique_ptr<SReportErrorPanel> MakePanel(SReportErrorPanel::Settings settings = {}) {
    auto panel = std::make_unique<SReportErrorPanel>(host, clock, settings);
    host.Attach(panel.get());
    return panel;
  }
  // Runs a collection to its completion and delivers it.
  void RunToCompletion(SReportErrorPanel& panel) {
    panel.OnLoad();
    ASSERT_TRUE(host.DriveUntil(*clock, [&] { return !host.records.empty(); }));
    host.Deliver();
    ASSERT_TRUE(panel.WaitForWorker(60000));
  }
  std::string Archive() const { return world.desktop + "MorvaneKeldaLog_2024-03-05_14-07-09.zip"; }

  ReportWorld world;
  LogLines log;
  std::shared_ptr<win::test::FakeClock> clock = std::make_shared<win::test::FakeClock>(1000, ReportTime());
  RecordingHost host;
};

TEST_F(ReportPanelTest, EverySourceIntoOneArchiveWithPrivateValuesMasked) {
  world.FillSources();
  world.WriteStubs();
  auto panel = MakePanel();
  RunToCompletion(*panel);

  EXPECT_EQ(1, host.delivered);
  EXPECT_EQ(0, host.lastFailed);
  EXPECT_EQ(std::vector<int>{UM_SHOW_ISSUE_PANEL}, host.messages);
  EXPECT_EQ(CString(win::Utf8ToWide(Archive())), panel->Snapshot().archivePath);
  EXPECT_EQ(world.ExpectedNames(), ReportWorld::Entries(Archive()));
  EXPECT_EQ(0, kelda_test::Run({"unzip", "-t", Archive()}).exitCode);
  // Each entry deflated ("defN"/"defX" in zipinfo's listing).
  const std::string listing = kelda_test::Run({"zipinfo", "-s", Archive()}).out;
  size_t deflated = 0;
  for (size_t at = listing.find(" def"); at != std::string::npos; at = listing.find(" def", at + 1))
    ++deflated;
  EXPECT_EQ(world.ExpectedNames().size(), deflated) << listing;
  struct stat st {};
  ASSERT_EQ(0, ::stat(Archive().c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_TRUE(world.TemporaryFolderGone());

  for (const char* report : {"Journal.log", "NetworkReport.txt", "DisplayReport.txt"}) {
    SCOPED_TRACE(report);
    const std::string text = ReportWorld::Entry(Archive(), report);
    EXPECT_NE(std::string::npos, text.find("********")) << text;
    for (const std::string& secret :
         {std::string(kMac), ReportWorld::Escaped(kMac), std::string(kAddress), std::string(kSerial)})
      EXPECT_EQ(std::string::npos, text.find(secret)) << text;
  }
  // Logs and dumps go as they were written.
  EXPECT_EQ(std::string(5000, 'd'), ReportWorld::Entry(Archive(), "crash.dmp"));

  std::vector<CString> expected;
  for (const char* p : {"0%", "6%", "12%", "18%", "25%", "31%", "37%", "43%", "50%", "56%", "62%", "68%",
                        "75%", "81%", "87%", "93%", "100%"})
    expected.emplace_back(win::Utf8ToWide(p));
  EXPECT_EQ(expected, host.texts);
}

TEST_F(ReportPanelTest, NothingToCollectStillGivesAnArchive) {
  auto panel = MakePanel();
  RunToCompletion(*panel);
  EXPECT_EQ(0, host.lastFailed);
  std::vector<std::string> expected = {"ComputerInfo.txt"};
  for (const std::string& log : world.ProductLogs()) expected.push_back(log);
  // The programs are not on PATH here, or write nothing of use; the systems' own may exist.
  std::vector<std::string> entries = ReportWorld::Entries(Archive());
  std::erase_if(entries, [](const std::string& e) {
    return e == "Journal.log" || e == "NetworkReport.txt" || e == "DisplayReport.txt";
  });
  EXPECT_EQ(expected, entries);
}

// A failed copy, a link and a program that never ends each cost only their own file.
TEST_F(ReportPanelTest, FaultsInOneSourceLeaveTheRest) {
  world.FillSources();
  world.WriteStubs();
  world.Stub("glxinfo", "exec sleep 600");
  ASSERT_EQ(0, ::symlink("/etc/hostname", (world.common + "Relaxis/elsewhere.log").c_str()));
  SReportErrorPanel::Settings settings;
  settings.programTimeoutMs = 200;
  auto panel = MakePanel(settings);
  panel->copyFile = [](const wchar_t* from, const wchar_t* to, BOOL failIfExists) -> BOOL {
    if (std::wstring(from).ends_with(L"Kelda_earlier.log")) {
      win::SetLastError(5);
      return FALSE;
    }
    return win::CopyFileW(from, to, failIfExists);
  };
  RunToCompletion(*panel);
  EXPECT_EQ(0, host.lastFailed);
  std::vector<std::string> expected = world.ExpectedNames();
  std::erase(expected, "Kelda_earlier.log");
  std::erase(expected, "DisplayReport.txt");
  EXPECT_EQ(expected, ReportWorld::Entries(Archive()));
  EXPECT_EQ(1u, log.Count("Error: ErrorCode = 5"));
  EXPECT_TRUE(world.TemporaryFolderGone());
}

TEST_F(ReportPanelTest, ArchiveThatCannotBeMadeFailsAndCleansUp) {
  world.FillSources();
  // The desktop is a file: nothing can be made inside it.
  std::filesystem::remove_all(world.desktop);
  Put(world.desktop.substr(0, world.desktop.size() - 1), "not a folder");
  auto panel = MakePanel();
  panel->OnLoad();
  ASSERT_TRUE(host.DriveUntil(*clock, [&] { return !host.records.empty(); }));
  host.Deliver();
  EXPECT_EQ(1, host.lastFailed);
  EXPECT_EQ(std::vector<int>{UM_SHOW_FAILED_PANEL}, host.messages);
  ASSERT_TRUE(panel->WaitForWorker(60000));
  EXPECT_TRUE(world.TemporaryFolderGone());
}

// Cancel before the end: no archive, no completion, nothing left behind. At 100 it is too late.
TEST_F(ReportPanelTest, CancelStopsTheCollectionBeforeTheEndOnly) {
  world.FillSources();
  {
    auto panel = MakePanel();
    panel->OnLoad();
    ASSERT_TRUE(host.DriveUntil(*clock, [&] { return !host.texts.empty() && host.texts.back() == L"31%"; }));
    panel->CancelClicked();
    EXPECT_EQ(std::vector<int>{UM_CLOSE_REPORT_WINDOW}, host.messages);
    ASSERT_TRUE(panel->WaitForWorker(60000));
    EXPECT_EQ(1, panel->Snapshot().cancelled);
    EXPECT_TRUE(host.records.empty());
    EXPECT_FALSE(std::filesystem::exists(Archive()));
    EXPECT_TRUE(world.TemporaryFolderGone());
  }
  host.messages.clear();
  host.texts.clear();
  auto panel = MakePanel();
  panel->OnLoad();
  ASSERT_TRUE(host.DriveUntil(*clock, [&] { return !host.texts.empty() && host.texts.back() == L"100%"; }));
  panel->CancelClicked();
  EXPECT_TRUE(host.messages.empty());
  ASSERT_TRUE(host.DriveUntil(*clock, [&] { return !host.records.empty(); }));
  host.Deliver();
  EXPECT_EQ(0, host.lastFailed);
  EXPECT_TRUE(std::filesystem::exists(win::WideToUtf8(panel->Snapshot().archivePath.str())));
}

// The support app's answer is waited for 5 s of the panel's clock, checked every 100 ms.
TEST_F(ReportPanelTest, SupportAppCheckWaitsFiveSeconds) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered);
    PutDword(L"QuorvelSupport", 0);
    const size_t waitsBefore = log.Count("Waiting for Morvane Quorvel Support...");
    const size_t timeoutsBefore = log.Count("Timeout! Morvane Quorvel is NOT supported.");
    auto panel = MakePanel();
    panel->SetQuorvelSupported();
    auto waits = [&] { return log.Count("Waiting for Morvane Quorvel Support...") - waitsBefore; };
    // Up to 4,800 ms: each check seen before the clock moves on.
    for (size_t step = 1; step <= 48; ++step) {
      clock->Advance(100);
      ASSERT_TRUE(WaitFor([&] { return waits() >= step; })) << step;
    }
    if (answered) PutDword(L"QuorvelSupport", 1);
    clock->Advance(100);  // 4,900 ms
    if (answered) {
      ASSERT_TRUE(WaitFor([&] { return panel->Snapshot().quorvelSupported == 1; }));
      panel->StopQuorvelCheck();
      EXPECT_EQ(1u, log.Count("Morvane Quorvel is supported."));
      continue;
    }
    ASSERT_TRUE(WaitFor([&] { return waits() >= 49; }));
    EXPECT_EQ(timeoutsBefore, log.Count("Timeout! Morvane Quorvel is NOT supported."));
    clock->Advance(100);  // 5,000 ms
    ASSERT_TRUE(WaitFor(
        [&] { return log.Count("Timeout! Morvane Quorvel is NOT supported.") == timeoutsBefore + 1; }));
    panel->StopQuorvelCheck();
    EXPECT_EQ(0, panel->Snapshot().quorvelSupported);
  }
}

// The user's settings key: the program time-out and the viewer's log folder as stored; a
// folder name that could lead out of the product's folder, or one too long, gives the default.
TEST(ReportSettingsTest, TheSettingsKeyGivesTheTimeoutAndOnePlainFolderName) {
  const SReportErrorPanel::Settings builtIn;
  struct Case {
    const wchar_t* folder;
    const wchar_t* expected;
  } cases[] = {
      {L"Viewer Logs", L"Viewer Logs"},
      {L"..", builtIn.licenseViewerLogFolder},
      {L"../Elsewhere", builtIn.licenseViewerLogFolder},
      {L"a\\b", builtIn.licenseViewerLogFolder},
      {L"", builtIn.licenseViewerLogFolder},
  };
  PutDword(L"ReportProgramTimeoutMs", 4500);
  for (const Case& c : cases) {
    SCOPED_TRACE(win::WideToUtf8(c.folder));
    PutText(L"LicenseViewerLogFolder", c.folder);
    const SReportErrorPanel::Settings read = SReportErrorPanel::ReadSettings();
    EXPECT_EQ(4500u, read.programTimeoutMs);
    EXPECT_EQ(std::wstring(c.expected), read.licenseViewerLogFolder.str());
  }
  PutText(L"LicenseViewerLogFolder", std::wstring(300, L'x'));
  EXPECT_EQ(builtIn.licenseViewerLogFolder.str(),
            SReportErrorPanel::ReadSettings().licenseViewerLogFolder.str());
  PutDword(L"ReportProgramTimeoutMs", 0);
  EXPECT_EQ(builtIn.programTimeoutMs, SReportErrorPanel::ReadSettings().programTimeoutMs);
}

TEST(ReportCommandLineTest, OnlyTheValueOneAsksForTheSupportAppCheck) {
  const struct {
    const wchar_t* line;
    bool check;
  } cases[] = {{L"/s 1", true}, {L"/s \"1\"", true}, {L"/s 1 /x", true}, {L"/s 0", false},
               {L"/s", false},  {L"", false},        {L"/s 11", false}};
  for (const auto& c : cases)
    EXPECT_EQ(c.check, SGUIMain::WantsQuorvelCheck(CString(c.line))) << win::WideToUtf8(c.line);
}

}  // namespace
