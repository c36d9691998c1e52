// The favourite-app download against the simulated phone (tests/phonesim/favorite_apps.py):
// the favapps tool as a process, and the worker in the test's process where the clock or a
// stop decides.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FeatureFakes.h"
#include "app/features/SFavoriteAppSubLogic.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/RunProgram.h"

namespace fs = std::filesystem;

namespace {

constexpr char kMac[] = "a1:b2:c3:d4:e5:f6";
constexpr char kInfo[] = "http://ipaddr:6007/info.data";
constexpr char kIcon[] = "http://ipaddr:6007/icon.data?ver=3";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

std::string Favorites() { return win::WideToUtf8(SUtil::GetUserTempFolder(L"Favorites/A1B2C3D4E5F6").str()); }

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& e : fs::directory_iterator(folder, error))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The phone on port 6007 of a loopback address of its own.
class Phone {
 public:
  explicit Phone(const std::string& scenario) {
    const char* root = std::getenv("KELDA_ROOT");
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 8; ++attempt) {
      _dir = std::string(root ? root : "/tmp") + "/phone-" + std::to_string(random());
      fs::create_directories(_dir);
      _host = "127." + std::to_string(1 + random() % 250) + "." + std::to_string(random() % 250) + "." +
              std::to_string(1 + random() % 250);
      _process = std::make_unique<kelda_test::ChildProcess>(
          std::vector<std::string>{"/usr/bin/python3", KELDA_SOURCE_DIR "/tests/phonesim/favorite_apps.py",
                                   "--host", _host, "--dir", _dir, "--scenario", scenario});
      const auto line = _process->ReadLine(std::chrono::seconds(30));
      if (line && *line == "READY") return;
    }
    _process.reset();
  }
  bool Ready() const { return _process != nullptr; }
  const std::string& Host() const { return _host; }
  std::vector<std::string> Requests() const { return Lines(Slurp(_dir + "/requests.log")); }
  std::string Request(const char* name) const {
    return "GET http://" + _host + ":6007/" + name + " HTTP/1.1";
  }
  // The icons as the PC is to cache them, by file name.
  std::vector<std::string> IconNames() const { return FilesIn(_dir + "/icons"); }
  std::string Icon(const std::string& name) const { return Slurp(_dir + "/icons/" + name); }
  bool WaitForRequestLog(const std::string& line) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      for (const std::string& l : Requests())
        if (l == line) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::string _dir, _host;
  std::unique_ptr<kelda_test::ChildProcess> _process;
};

struct Outcome {
  int exitCode;
  std::vector<std::string> lines;
};

Outcome Favapps(const Phone& phone, const std::string& info = kInfo, const std::string& icon = kIcon) {
  kelda_test::UnsetProxies();
  const kelda_test::RunResult r =
      kelda_test::Run({KELDA_BINARY_DIR "/bin/favapps", "--phone", phone.Host(), "--mac", kMac, info, icon});
  return Outcome{r.exitCode, Lines(r.out)};
}

#define REQUIRE_PHONE(phone) \
  if (!(phone).Ready()) GTEST_SKIP() << "no loopback address could take port 6007"

TEST(FavoriteAppWorkerTest, TheAppsAreListedTheirIconsCachedAndTheDefaultsSelected) {
  Phone phone("apps");
  REQUIRE_PHONE(phone);
  const Outcome out = Favapps(phone);
  ASSERT_EQ(0, out.exitCode);
  EXPECT_EQ((std::vector<std::string>{"COMPLETED 1"}), Starting(out.lines, "COMPLETED"));
  const std::vector<std::string> apps = Starting(out.lines, "APP ");
  ASSERT_EQ(13u, apps.size());
  EXPECT_EQ("APP   -", apps[4]);  // the line of four fields: no texts, no icon
  ASSERT_EQ(12u, phone.IconNames().size());
  for (const std::string& name : phone.IconNames()) {
    EXPECT_EQ(phone.Icon(name), Slurp(Favorites() + "/" + name)) << name;
    const std::string package = name.substr(0, name.rfind('.', name.size() - 5));
    bool listed = false;
    for (const std::string& app : apps)
      listed = listed || app.find(" " + Favorites() + "/" + name) != std::string::npos;
    EXPECT_TRUE(listed) << name;
  }
  EXPECT_EQ(
      (std::vector<std::string>{"SELECTED com.wyq.android.app.myfiles", "SELECTED com.wyq.android.app.music",
                                "SELECTED com.wyq.android.gallery3d"}),
      Starting(out.lines, "SELECTED"));
  EXPECT_EQ(
      (std::vector<std::string>{
          "REGISTRY com.wyq.android.app.myfiles/,/My Files/,/com.wyq.android.app.myfiles.MainActivity///"
          "com.wyq.android.app.music/,/Musik \u266a/,/com.wyq.android.app.music.MusicBrowserActivity///"
          "com.wyq.android.gallery3d/,/Gallery/,/com.wyq.android.gallery3d.GalleryActivity///"}),
      Starting(out.lines, "REGISTRY"));
  // icon.data is asked for without its query.
  EXPECT_EQ((std::vector<std::string>{phone.Request("info.data"), phone.Request("icon.data")}),
            phone.Requests());
  EXPECT_EQ(L"A1B2C3D4E5F6", EnvironVar::GetFavoriteRegistryRecentDevice().str());
}

TEST(FavoriteAppWorkerTest, ValidCachedIconsSpareTheIconDownload) {
  Phone phone("clean");
  REQUIRE_PHONE(phone);
  const std::string clock = "com.wyq.android.app.clockpackage.ClockActivity.jpg";
  const std::string app1 = "com.example.app1.MainActivity.jpg";
  const std::string other = phone.Icon("com.example.app2.MainActivity.jpg");
  const struct {
    const char* what;
    std::function<void()> before;
    const char* completed;
    bool iconsAsked;
  } runs[] = {
      {"first", [] {}, "COMPLETED 1", true},
      {"again", [] {}, "COMPLETED 0", false},
      // A picture of another size stays in use for the clock only.
      {"clock of another size", [&] { std::ofstream(Favorites() + "/" + clock, std::ios::binary) << other; },
       "COMPLETED 0", false},
      {"an app's icon of another size",
       [&] { std::ofstream(Favorites() + "/" + app1, std::ios::binary) << other; }, "COMPLETED 1", true},
  };
  size_t requests = 0;
  for (const auto& run : runs) {
    run.before();
    const Outcome out = Favapps(phone);
    EXPECT_EQ(0, out.exitCode) << run.what;
    EXPECT_EQ((std::vector<std::string>{run.completed}), Starting(out.lines, "COMPLETED")) << run.what;
    const std::vector<std::string> sent = phone.Requests();
    ASSERT_EQ(requests + (run.iconsAsked ? 2 : 1), sent.size()) << run.what;
    EXPECT_EQ(phone.Request("info.data"), sent[requests]) << run.what;
    requests = sent.size();
    if (std::string(run.what) == "clock of another size") {
      EXPECT_EQ(other, Slurp(Favorites() + "/" + clock));
      EXPECT_EQ(1u, Starting(out.lines,
                             "APP com.wyq.android.app.clockpackage com.wyq.android.app.clockpackage."
                             "ClockActivity " +
                                 Favorites() + "/" + clock)
                        .size());
    }
  }
  EXPECT_EQ(phone.Icon(app1), Slurp(Favorites() + "/" + app1));
}

TEST(FavoriteAppWorkerTest, FailuresAreRetriedFiveTimesAndLeaveNoFile) {
  const struct {
    const char* what;
    const char* scenario;
    std::string info;
    std::vector<const char*> eachTry;  // the requests of one try
  } cases[] = {
      {"nine lines", "nine", kInfo, {"info.data"}},
      {"no info.data in the address", "apps", "http://ipaddr:6007/list.data", {}},
      {"not the phone's address", "apps", "http://127.0.0.1:6007/info.data", {}},
      {"404", "missing", kInfo, {"info.data"}},
      {"a body cut short", "cut", kInfo, {"info.data"}},
      {"icons that do not fit their sizes", "short", kInfo, {"info.data", "icon.data"}},
  };
  for (const auto& c : cases) {
    Phone phone(c.scenario);
    REQUIRE_PHONE(phone);
    const Outcome out = Favapps(phone, c.info);
    EXPECT_EQ(1, out.exitCode) << c.what;
    EXPECT_EQ((std::vector<std::string>{"RETRY 1", "RETRY 2", "RETRY 3", "RETRY 4"}),
              Starting(out.lines, "RETRY"))
        << c.what;
    EXPECT_EQ((std::vector<std::string>{"FAILED"}), Starting(out.lines, "FAILED")) << c.what;
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i)
      for (const char* name : c.eachTry) expected.push_back(phone.Request(name));
    EXPECT_EQ(expected, phone.Requests()) << c.what;
    EXPECT_EQ(std::vector<std::string>{}, FilesIn(Favorites())) << c.what;
  }
}

TEST(FavoriteAppWorkerTest, NamesThatWouldLeaveTheFolderGetNoFile) {
  Phone phone("badnames");
  REQUIRE_PHONE(phone);
  const Outcome out = Favapps(phone);
  ASSERT_EQ(0, out.exitCode);
  for (const char* bad :
       {"APP ../x x.Main -", "APP com.example.ok a/../../evil -", "APP .hidden com.example.Hidden -"})
    EXPECT_EQ(1u, Starting(out.lines, bad).size()) << bad;
  std::vector<std::string> expected = phone.IconNames();
  expected.push_back("icon.data");
  expected.push_back("info.data");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, FilesIn(Favorites()));
  // Nothing anywhere else below the temporary folder.
  const std::string temp = win::WideToUtf8(SUtil::GetUserTempFolder().str());
  for (const auto& e : fs::recursive_directory_iterator(fs::path(temp).parent_path()))
    if (e.is_regular_file()) {
      EXPECT_EQ(0u, e.path().string().find(Favorites() + "/")) << e.path();
    }
}

// The worker in this process, with the recording owner and events.
class FavoriteAppWorkerInProcessTest : public ::testing::Test {
 protected:
  void Start(const Phone& phone) {
    kelda_test::UnsetProxies();
    ASSERT_TRUE(logic.SetPhoneAddress(win::Utf8ToWide(phone.Host()).c_str()));
    ASSERT_TRUE(logic.SetDeviceMacAddr(L"a1:b2:c3:d4:e5:f6"));
    list.SetDeviceKey(logic.GetDeviceKey());
    logic.FAProcess(SFavoriteAppSubLogic::START_THREAD);
    logic.AddFTaskItem({win::Utf8ToWide(kInfo).c_str(), win::Utf8ToWide(kIcon).c_str()});
  }
  features_test::RecordingEvents events;
  features_test::RecordingOwner owner;
  SRSharedItemListCtrl list;
  SRemoteSharedItemController controller{list, events};
  SFavoriteAppSubLogic logic{nullptr, owner, controller, events};
};

TEST_F(FavoriteAppWorkerInProcessTest, ASilentPhoneFailsAfterTenSecondsOfSilence) {
  Phone phone("silent");
  REQUIRE_PHONE(phone);
  auto clock = std::make_shared<win::test::FakeClock>(1000000);
  win::test::SetClock(clock);
  Start(phone);
  ASSERT_TRUE(phone.WaitForRequestLog(phone.Request("info.data")));
  clock->Advance(SFavoriteAppSubLogic::kSilenceTimeoutMs - 1);
  EXPECT_FALSE(logic.WaitIdle(std::chrono::milliseconds(200)));
  EXPECT_EQ(0, logic.GetDownloadFailureCount());
  clock->Advance(1);
  EXPECT_TRUE(logic.WaitIdle(std::chrono::seconds(30)));
  EXPECT_EQ(1, logic.GetDownloadFailureCount());
  EXPECT_EQ(1, owner.retries);
  logic.Stop();
  logic.WaitIdle(std::chrono::seconds(30));
  win::test::SetClock(nullptr);
}

TEST_F(FavoriteAppWorkerInProcessTest, StopEndsADownloadMidBody) {
  Phone phone("stall");
  REQUIRE_PHONE(phone);
  Start(phone);
  ASSERT_TRUE(phone.WaitForRequestLog("STALLED"));
  const auto stopped = std::chrono::steady_clock::now();
  logic.FAProcess(SFavoriteAppSubLogic::STOP_THREAD);
  // Well inside the phone's ten seconds of silence: the read was cut, not timed out.
  EXPECT_TRUE(logic.WaitIdle(std::chrono::seconds(2)));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(2));
  EXPECT_FALSE(logic.IsRunningThread());
  EXPECT_EQ(0, owner.retries);
  EXPECT_EQ(std::vector<std::string>{}, FilesIn(Favorites()));
  EXPECT_TRUE(events.Take().empty());
}

}  // namespace
