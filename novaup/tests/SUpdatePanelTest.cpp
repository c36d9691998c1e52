#include "novaup/SUpdatePanel.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "corvex/Log.h"
#include "novaup/tests/UpdateTestSupport.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace novaup_test;

// The window around the panel, with the test as its user: answers the popups as told and
// runs the retries that the worker posts on the test's thread, as the UI thread would.
class RecordingHost : public IUpdatePanelHost {
 public:
  void Attach(SUpdatePanel* panel) { _panel = panel; }

  void Close() override {
    Note([&] { ++closes; });
  }
  void Quit() override {
    Note([&] { ++quits; });
  }
  int AskRetry() override {
    std::function<int()> answer;
    Note([&] {
      ++asks;
      if (!retryAnswers.empty()) {
        answer = retryAnswers.front();
        retryAnswers.pop_front();
      }
    });
    return answer ? answer() : UPDATE_POPUP_CANCEL;
  }
  void PostRetry() override {
    Note([&] { ++retriesPosted; });
  }
  void Invalidate() override {
    if (!_panel) return;
    const SUpdatePanel::View view = _panel->Snapshot();
    Note([&] {
      if (views.empty() || views.back().percentText != view.percentText ||
          views.back().barPosition != view.barPosition)
        views.push_back(view);
    });
  }
  int ConfirmCancel() override { return cancelAnswer; }

  // The UI loop until the program ends: posted retries start the download again.
  bool RunUntilClosed() {
    std::unique_lock<std::mutex> lock(_lock);
    for (;;) {
      const bool woke = _changed.wait_for(lock, std::chrono::seconds(60),
                                          [&] { return closes + quits > 0 || retriesPosted > retriesRun; });
      if (!woke) return false;
      if (closes + quits > 0) return true;
      ++retriesRun;
      lock.unlock();
      _panel->ChangePhase(SUpdatePanel::PHASE_DOWNLOAD);
      lock.lock();
    }
  }

  bool WaitForPercent() {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, std::chrono::seconds(60),
                             [&] { return !views.empty() && views.back().percentText != L" "; });
  }

  std::deque<std::function<int()>> retryAnswers;
  int cancelAnswer = UPDATE_POPUP_OK;
  int closes = 0, quits = 0, asks = 0, retriesPosted = 0, retriesRun = 0;
  std::vector<SUpdatePanel::View> views;

 private:
  void Note(const std::function<void()>& change) {
    {
      std::lock_guard<std::mutex> guard(_lock);
      change();
    }
    _changed.notify_all();
  }

  SUpdatePanel* _panel = nullptr;
  std::mutex _lock;
  std::condition_variable _changed;
};

struct Update {
  explicit Update(const std::wstring& url) : panel(std::make_unique<SUpdatePanel>(host, CString(url))) {
    host.Attach(panel.get());
    panel->OnCreate();
  }
  RecordingHost host;
  std::unique_ptr<SUpdatePanel> panel;
};

// Every log line of the process while the test runs.
class LogLines {
 public:
  LogLines() {
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> guard(_lock);
      _text += win::WideToUtf8(line) + "\n";
    });
  }
  ~LogLines() { win::test::SetDebugOutputSink({}); }
  std::string Text() {
    std::lock_guard<std::mutex> guard(_lock);
    return _text;
  }

 private:
  std::mutex _lock;
  std::string _text;
};

std::wstring W(const std::string& text) { return win::Utf8ToWide(text); }

class UpdatePanelTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(0, peer.Port()); }
  std::wstring Url(const std::string& path) { return W(peer.Base() + path); }

  std::string LogText() { return log.Text(); }

  UpdateWorld world;
  kelda_test::HttpPeer peer;
  LogLines log;
};

TEST_F(UpdatePanelTest, FileNamesComeFromTheAddressOrNothingIsWritten) {
  const struct {
    const char* url;
    const char* temporary;  // empty: the address names no file of ours
    const char* installer;
  } cases[] = {
      {"http://h/d/Setup_2.1.exe?x=1", "Setup_2.1.temp", "Setup_2.1.exe"},
      {"http://h/d/Setup", "Setup.temp", "Setup"},
      {"http://h/a.b/v1.2.3.tar.gz", "v1.2.3.tar.temp", "v1.2.3.tar.gz"},
      {"http://h/d/", "", ""},
      {"http://h/d/..", "", ""},
      {"http://h/d/.", "", ""},
      {"http://h/d/a%0Ab\x01", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    RecordingHost host;
    SUpdatePanel panel(host, CString(W(c.url)));
    const std::string folder = *c.temporary ? world.userFolder + "/" : "";
    EXPECT_EQ(*c.temporary ? folder + c.temporary : "",
              win::WideToUtf8(panel.GetDownLoadFilePath(true).str()));
    EXPECT_EQ(*c.installer ? folder + c.installer : "",
              win::WideToUtf8(panel.GetDownLoadFilePath(false).str()));
  }
  RecordingHost host;
  SUpdatePanel tooLong(host, CString(W("http://h/" + std::string(256, 'a'))));
  EXPECT_TRUE(tooLong.GetDownLoadFilePath(false).IsEmpty());
  SUpdatePanel longest(host, CString(W("http://h/" + std::string(255, 'a'))));
  EXPECT_FALSE(longest.GetDownLoadFilePath(false).IsEmpty());

  const struct {
    const wchar_t* url;
    const wchar_t* signature;
  } signatures[] = {
      {L"http://h/d/Setup.exe", L"http://h/d/Setup.exe.sig"},
      {L"http://h/d/Setup.exe?x=1&y=2", L"http://h/d/Setup.exe.sig?x=1&y=2"},
      {L"http://h/d/Setup.exe#part", L"http://h/d/Setup.exe.sig#part"},
  };
  for (const auto& s : signatures)
    EXPECT_EQ(CString(s.signature), SUpdatePanel::SignatureUrl(CString(s.url)));
}

// A signed installer, big enough for several progress reports, replaces one of an earlier
// run and runs once with the installer argument; the main program stays closed.
TEST_F(UpdatePanelTest, SignedInstallerIsFetchedReplacedAndRun) {
  const std::string installer = world.Installer(300000);
  peer.SetRoutes(UpdateWorld::Routes("/d/Setup_2.1.exe", installer, world.Signature(installer, "maker")));
  std::filesystem::create_directories(world.userFolder);
  std::ofstream(world.userFolder + "/Setup_2.1.exe") << "old installer";

  Update update(Url("/d/Setup_2.1.exe?x=1"));
  update.panel->OnLoad();
  ASSERT_TRUE(update.host.RunUntilClosed());
  ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"/Liveupdate=1|"}, world.InstallerRuns());
  EXPECT_EQ(installer, Slurp(world.userFolder + "/Setup_2.1.exe"));
  EXPECT_FALSE(world.Exists("Setup_2.1.temp"));
  EXPECT_EQ(1, update.host.closes);
  EXPECT_EQ(0, update.host.asks);
  EXPECT_TRUE(world.MainRuns().empty());

  // The signature first, then the installer, each with its query.
  const std::vector<std::string> requests = peer.Requests();
  ASSERT_EQ(2u, requests.size());
  EXPECT_EQ(0u, requests[0].find("GET /d/Setup_2.1.exe.sig?x=1 HTTP/1.1\r\n"));
  EXPECT_EQ(0u, requests[1].find("GET /d/Setup_2.1.exe?x=1 HTTP/1.1\r\n"));

  // Percent texts as reported, rising; on completion the bar reaches 100 and the text keeps
  // the last percent.
  std::vector<SUpdatePanel::View> views = update.host.views;
  std::erase_if(views, [](const SUpdatePanel::View& v) { return v.percentText == L" "; });
  ASSERT_GE(views.size(), 3u);
  int last = -1;
  for (size_t i = 0; i + 1 < views.size(); ++i) {
    const std::string text = win::WideToUtf8(views[i].percentText.str());
    ASSERT_EQ('%', text.back()) << text;
    const int percent = std::stoi(text);
    EXPECT_GE(percent, last);
    EXPECT_EQ(percent, views[i].barPosition);
    last = percent;
  }
  EXPECT_EQ(100, views.back().barPosition);
}

// Without a length the reports say 0 percent; completion fills the bar but leaves the text.
TEST_F(UpdatePanelTest, CompletionFillsTheBarAndKeepsTheLastPercentText) {
  const std::string installer = world.Installer(20000);
  peer.SetRoutes(
      UpdateWorld::Routes("/d/Setup", installer, world.Signature(installer, "maker"), ", \"chunked\": true"));
  Update update(Url("/d/Setup"));
  update.panel->OnLoad();
  ASSERT_TRUE(update.host.RunUntilClosed());
  const SUpdatePanel::View view = update.panel->Snapshot();
  EXPECT_EQ(CString(L"0%"), view.percentText);
  EXPECT_EQ(100, view.barPosition);
  EXPECT_EQ(SUpdatePanel::PHASE_INSTALL, view.phase);
  ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == 1; }));
  EXPECT_TRUE(world.Exists("Setup"));
  EXPECT_FALSE(world.Exists("Setup.temp"));
}

// Whatever keeps the installer from running starts the main program again, once, and gives
// the live-update flag back.
TEST_F(UpdatePanelTest, RefusedOrFailedInstallersStartTheMainProgram) {
  const std::string installer = world.Installer();
  std::string changed = installer;
  changed[changed.size() / 2] ^= 1;
  const struct {
    const char* name;
    std::string routes;
    bool signatureLine;  // the refusal of an unsigned installer is logged
    int asks;            // failed downloads put to the user
  } cases[] = {
      {"another key", UpdateWorld::Routes("/d/Setup.exe", installer, world.Signature(installer, "other")),
       true, 0},
      {"a changed byte", UpdateWorld::Routes("/d/Setup.exe", changed, world.Signature(installer, "maker")),
       true, 0},
      {"no signature", "{\"/d/Setup.exe\": {\"body_hex\": \"" + Hex(installer) + "\"}}", false, 1},
      {"a dropped connection",
       "{\"/d/Setup.exe\": {\"drop\": true}, \"/d/Setup.exe.sig\": {\"body_hex\": \"" +
           Hex(world.Signature(installer, "maker")) + "\"}}",
       false, 1},
  };
  size_t mainRuns = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer.SetRoutes(c.routes);
    PutDword(win::HKEY_CURRENT_USER, kUserKey, L"LiveUpdating", 1);
    const size_t logBefore = LogText().size();
    {
      Update update(Url("/d/Setup.exe"));
      update.panel->OnLoad();
      ASSERT_TRUE(update.host.RunUntilClosed());
      EXPECT_EQ(c.asks, update.host.asks);
    }
    ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == mainRuns + 1; }));
    mainRuns = world.MainRuns().size();
    EXPECT_EQ("started 0", world.MainRuns().back());
    EXPECT_EQ(0, UserDword(L"LiveUpdating"));
    const std::string log = LogText().substr(logBefore);
    EXPECT_EQ(c.signatureLine,
              log.find("ShellExecute can not run because Installer Signature verification failed") !=
                  std::string::npos);
  }
  EXPECT_TRUE(world.InstallerRuns().empty());
}

// OK downloads again; every other answer gives up.
TEST_F(UpdatePanelTest, FailedDownloadIsRetriedOnlyOnOk) {
  const std::string installer = world.Installer();
  const std::string good =
      UpdateWorld::Routes("/d/Setup.exe", installer, world.Signature(installer, "maker"));
  const std::string broken = "{\"/d/Setup.exe.sig\": {\"drop\": true}}";
  const struct {
    int answer;
    bool installed;
  } cases[] = {{UPDATE_POPUP_OK, true},
               {UPDATE_POPUP_CANCEL, false},
               {UPDATE_POPUP_CLOSED, false},
               {UPDATE_POPUP_NONE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const size_t installs = world.InstallerRuns().size(), mains = world.MainRuns().size();
    peer.SetRoutes(broken);
    Update update(Url("/d/Setup.exe"));
    // The network mends while the user reads the question.
    update.host.retryAnswers.push_back([&, answer = c.answer] {
      peer.SetRoutes(good);
      return answer;
    });
    update.panel->OnLoad();
    ASSERT_TRUE(update.host.RunUntilClosed());
    EXPECT_EQ(1, update.host.asks);
    EXPECT_EQ(c.installed ? 1 : 0, update.host.retriesRun);
    ASSERT_TRUE(WaitFor(
        [&] { return world.InstallerRuns().size() + world.MainRuns().size() == installs + mains + 1; }));
    EXPECT_EQ(installs + (c.installed ? 1 : 0), world.InstallerRuns().size());
  }
}

// A confirmed Cancel ends the update at once, though the stalled server sends nothing more;
// a Cancel taken back lets the download finish.
TEST_F(UpdatePanelTest, CancelDuringAStalledTransfer) {
  const std::string installer = world.Installer(100000);
  const struct {
    int answer;
    bool installed;
  } cases[] = {{UPDATE_POPUP_OK, false}, {UPDATE_POPUP_CANCEL, true}, {UPDATE_POPUP_CLOSED, true}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const std::string release = "go" + std::to_string(round++);
    peer.SetRoutes(UpdateWorld::Routes("/d/Setup.exe", installer, world.Signature(installer, "maker"),
                                       ", \"hold\": 5000, \"release\": \"" + release + "\""));
    const size_t installs = world.InstallerRuns().size(), mains = world.MainRuns().size();
    Update update(Url("/d/Setup.exe"));
    update.panel->OnLoad();
    ASSERT_TRUE(update.host.WaitForPercent());
    update.host.cancelAnswer = c.answer;
    update.panel->CancelClicked();
    if (!c.installed) {
      EXPECT_EQ(1, update.host.closes);
      ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == mains + 1; }));
      // What the server sends after the Cancel changes nothing.
      peer.Release(release);
      update.panel.reset();
      EXPECT_EQ(1, update.host.closes);
      EXPECT_EQ(installs, world.InstallerRuns().size());
      continue;
    }
    EXPECT_EQ(0, update.host.closes);
    peer.Release(release);
    ASSERT_TRUE(update.host.RunUntilClosed());
    ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == installs + 1; }));
    EXPECT_EQ(mains, world.MainRuns().size());
  }
}

// An installer of an earlier run that cannot be deleted: logged as an error, nothing runs
// but the main program.
TEST_F(UpdatePanelTest, InstallerPathThatCannotBeDeleted) {
  const std::string installer = world.Installer();
  peer.SetRoutes(UpdateWorld::Routes("/d/Setup.exe", installer, world.Signature(installer, "maker")));
  std::filesystem::create_directories(world.userFolder + "/Setup.exe/inside");
  // Errors only: the line is written at the error level.
  PutDword(win::HKEY_CURRENT_USER, kUserKey, L"LogLevel", 3);
  corvex::ReloadLogSettings();
  const size_t logBefore = LogText().size();
  {
    Update update(Url("/d/Setup.exe"));
    update.panel->OnLoad();
    ASSERT_TRUE(update.host.RunUntilClosed());
    EXPECT_EQ(1, update.host.closes);
  }
  PutDword(win::HKEY_CURRENT_USER, kUserKey, L"LogLevel", 0);
  corvex::ReloadLogSettings();
  EXPECT_NE(std::string::npos, LogText().substr(logBefore).find("DeleteFile fail - ("));
  ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == 1; }));
  EXPECT_TRUE(world.InstallerRuns().empty());
  EXPECT_TRUE(std::filesystem::is_directory(world.userFolder + "/Setup.exe/inside"));
}

// The address names no file: nothing is requested, the update is given up.
TEST_F(UpdatePanelTest, AddressWithoutAFileNameRequestsNothing) {
  for (const char* path : {"/d/", "/d/.."}) {
    SCOPED_TRACE(path);
    const size_t mains = world.MainRuns().size();
    Update update(Url(path));
    update.panel->OnLoad();
    ASSERT_TRUE(update.host.RunUntilClosed());
    ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == mains + 1; }));
  }
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
