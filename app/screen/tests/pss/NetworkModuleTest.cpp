// The download module against the test HTTP server (tests/support/http_peer.py): the statuses
// of a download, its repeats after a short end, the proxy through the file-share port, a
// cancel, and the throttle on a clock of the test's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/link/Settings.h"
#include "app/screen/NetworkModule.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"

namespace {

using namespace std::chrono_literals;
using kelda_test::HttpPeer;

class StatusRecorder {
 public:
  DownloadStatusCallback Callback() {
    return [this](int status, const std::wstring&, int64_t transferred, int64_t total) {
      std::lock_guard<std::mutex> lock(_lock);
      _events.push_back(std::to_string(status) + " " + std::to_string(transferred) + " " + std::to_string(total));
      _changed.notify_all();
    };
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(_lock);
    return _events;
  }
  bool WaitFor(const std::string& event, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, limit, [&] {
      for (const std::string& e : _events)
        if (e == event) return true;
      return false;
    });
  }

 private:
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _events;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class NetworkModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kelda_test::UnsetProxies();
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    ASSERT_GT(_peer.Port(), 0);
    const char* root = std::getenv("KELDA_ROOT");
    _folder = std::string(root && *root ? root : "/tmp") + "/downloads";
    ::mkdir(_folder.c_str(), 0700);
  }
  std::wstring Url(const std::string& path) { return win::Utf8ToWide(_peer.Base() + path); }
  std::string Local(const std::string& name) { return _folder + "/" + name; }
  std::wstring LocalW(const std::string& name) { return win::Utf8ToWide(Local(name)); }

  HttpPeer _peer;
  std::string _folder;
};

TEST_F(NetworkModuleTest, AWholeFileReportsStartEveryChunkAndCompletion) {
  _peer.SetRoutes(R"({"/f.bin": {"size": 100000}, "/empty": {"size": 0}})");
  NetworkModule module;
  StatusRecorder recorder;
  ASSERT_TRUE(module.DownloadOneFile(Url("/f.bin"), LocalW("f.bin"), recorder.Callback()));
  // Two reads with data and the last one without.
  EXPECT_EQ(recorder.Events(), (std::vector<std::string>{"1 0 100000", "2 65536 100000", "2 100000 100000",
                                                         "2 100000 100000", "3 100000 100000"}));
  EXPECT_EQ(ReadFile(Local("f.bin")), kelda_test::Pattern(100000));
  EXPECT_EQ(NetworkModule::GetContentLength(Url("/f.bin")), 100000);

  StatusRecorder empty;
  ASSERT_TRUE(module.DownloadOneFile(Url("/empty"), LocalW("empty"), empty.Callback()));
  EXPECT_EQ(empty.Events(), (std::vector<std::string>{"1 0 0", "3 0 0"}));
  EXPECT_TRUE(Exists(Local("empty")));
  EXPECT_EQ(ReadFile(Local("empty")), "");
}

TEST_F(NetworkModuleTest, AShortEndRepeatsFiveTimesAndTheRepeatsLastUntilAFileCompletes) {
  _peer.SetRoutes(R"({"/short": {"size": 100000, "cut": 70000}, "/whole": {"size": 1000}})");
  NetworkModule module;
  StatusRecorder first;
  EXPECT_TRUE(module.DownloadOneFile(Url("/short"), LocalW("short"), first.Callback()));
  EXPECT_EQ(_peer.Requests().size(), 6u);
  EXPECT_EQ(first.Events().back(), "5 0 100000");
  EXPECT_EQ(module.GetRetryCount(), 5);

  // No repeats are left for the next short file.
  StatusRecorder second;
  module.DownloadOneFile(Url("/short"), LocalW("short2"), second.Callback());
  EXPECT_EQ(_peer.Requests().size(), 7u);
  EXPECT_EQ(second.Events().back(), "5 0 100000");

  StatusRecorder whole;
  module.DownloadOneFile(Url("/whole"), LocalW("whole"), whole.Callback());
  EXPECT_EQ(whole.Events().back(), "3 1000 1000");
  EXPECT_EQ(module.GetRetryCount(), 0);
}

TEST_F(NetworkModuleTest, FailuresReportStatusFiveAndMakeNoFileOfAnErrorPage) {
  _peer.SetRoutes(R"({"/missing": {"status": 404, "reason": "Not Found", "body": "no such file"}})");
  NetworkModule module;
  StatusRecorder page;
  EXPECT_TRUE(module.DownloadOneFile(Url("/missing"), LocalW("missing"), page.Callback()));
  EXPECT_EQ(page.Events(), (std::vector<std::string>{"5 0 0"}));
  EXPECT_FALSE(Exists(Local("missing")));

  // Nobody listens on the port once the server is gone: the address does not open.
  const std::wstring gone = L"http://127.0.0.1:1/x";
  StatusRecorder refused;
  EXPECT_FALSE(module.DownloadOneFile(gone, LocalW("gone"), refused.Callback()));
  EXPECT_EQ(refused.Events(), (std::vector<std::string>{"5 0 0"}));
  EXPECT_EQ(NetworkModule::GetContentLength(gone), 0);

  // A target that cannot be created.
  _peer.SetRoutes(R"({"/f": {"size": 10}})");
  StatusRecorder unwritable;
  module.DownloadOneFile(Url("/f"), LocalW("no-such-folder/f"), unwritable.Callback());
  EXPECT_EQ(unwritable.Events(), (std::vector<std::string>{"5 0 0"}));
}

TEST_F(NetworkModuleTest, AnAddressOnTheFileSharePortGoesThroughItAsProxy) {
  _peer.SetRoutes(R"({"/shared/a.txt": {"body": "hello"}})");
  NetworkModuleSettings settings;
  settings.fileSharePort = _peer.Port();
  NetworkModule module(settings);
  const std::wstring url = Url("/shared/a.txt");
  EXPECT_EQ(module.ProxyFor(url), win::Utf8ToWide("127.0.0.1:" + std::to_string(_peer.Port())));
  EXPECT_EQ(module.ProxyFor(L"http://10.0.0.2:8080/x"), L"");
  StatusRecorder recorder;
  ASSERT_TRUE(module.DownloadOneFile(url, LocalW("a.txt"), recorder.Callback()));
  EXPECT_EQ(ReadFile(Local("a.txt")), "hello");
  const std::vector<std::string> requests = _peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The request in proxy form names the whole address.
  EXPECT_EQ(requests[0].rfind("GET " + _peer.Base() + "/shared/a.txt HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST_F(NetworkModuleTest, ACancelEndsTheDownloadAfterTheRunningChunk) {
  _peer.SetRoutes(R"({"/big": {"size": 300000, "hold": 70000, "release": "go"}})");
  NetworkModuleSettings settings;
  settings.cancelPasses = 1000;  // the cancel is answered by the download, not by the pass limit
  settings.cancelPass = 10ms;
  NetworkModule module(settings);
  // Nothing runs yet: the last status is "completed" and nothing is asked of anyone.
  EXPECT_FALSE(module.RequestCancel());
  module.CancelCurrentFileDownloading();
  EXPECT_FALSE(module.IsCancelJobCompleted());

  StatusRecorder recorder;
  std::thread download([&] { module.DownloadOneFile(Url("/big"), LocalW("big"), recorder.Callback()); });
  ASSERT_TRUE(recorder.WaitFor("2 65536 300000"));
  // The download waits for the rest of its second chunk; the stop is asked before it comes.
  ASSERT_TRUE(module.RequestCancel());
  std::atomic<bool> cancelled{false};
  std::thread cancel([&] {
    module.CancelCurrentFileDownloading();
    cancelled = true;
  });
  _peer.Release("go");
  cancel.join();
  download.join();
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(module.IsCancelJobCompleted());
  EXPECT_EQ(module.GetLastDownloadStatus(), DOWNLOAD_STATUS_CANCELLED);
  EXPECT_EQ(recorder.Events().back(), "4 0 300000");
  // The partial file stays for the caller to delete.
  const std::string partial = ReadFile(Local("big"));
  EXPECT_GE(partial.size(), 65536u);
  EXPECT_LT(partial.size(), 300000u);
  EXPECT_EQ(partial, kelda_test::Pattern(partial.size()));
}

TEST(NetworkModuleThrottle, InputInTheLastTwoSecondsSlowsDownloadsDown) {
  std::atomic<int64_t> now{1000};
  NetworkModuleSettings settings;
  settings.nowSeconds = [&] { return now.load(); };
  NetworkModule module(settings);
  Settings* shared = Settings::GetInstance();
  shared->SetSlowDown(false);
  shared->SetLastInputTime(1000);
  struct Step {
    int64_t now;
    bool slow;
  };
  for (const Step& step : {Step{1000, true}, Step{1001, true}, Step{1002, true}, Step{1003, false},
                           Step{1010, true}, Step{1011, true}, Step{1012, false}}) {
    if (step.now == 1010) shared->SetLastInputTime(1009);
    now = step.now;
    module.SpeedMonitorPass();
    EXPECT_EQ(shared->IsSlowDown(), step.slow) << "at " << step.now;
  }
  shared->SetSlowDown(false);
}

}  // namespace
