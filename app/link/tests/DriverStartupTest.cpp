// The device controller's start of the connectivity library on a scripted library and a
// recording process runner: when the service is restarted, when the driver is installed, and
// what a second start closes first.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/link/VexaDeviceController.h"
#include "app/link/tests/DeviceTestSupport.h"
#include "app/link/tests/ScriptedConnlib.h"

namespace {

using namespace std::chrono_literals;
using device_test::DeviceLog;
using device_test::ScriptedConnlib;

// Records each program it is asked to start ("kelda-net stop pontisvc") and hands back a
// handle that is signalled at once (the program ended), one never signalled (it hangs), or
// none (it cannot be started).
class RecordingRunner {
 public:
  enum Outcome { ENDS, HANGS, CANNOT_START };
  Outcome outcome = ENDS;

  std::function<HANDLE(const std::string&, const std::vector<std::string>&)> Function() {
    return [this](const std::string& program, const std::vector<std::string>& args) -> HANDLE {
      std::string call = program;
      for (const std::string& a : args) call += " " + a;
      {
        std::lock_guard<std::mutex> hold(_lock);
        _calls.push_back(call);
      }
      if (outcome == CANNOT_START) {
        win::SetLastError(win::ERROR_FILE_NOT_FOUND);
        return nullptr;
      }
      return win::CreateEventW(nullptr, TRUE, outcome == ENDS, nullptr);
    };
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(_lock);
    return _calls;
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _calls;
};

// The main window's side of a driver installation: it is told app event 0 and reports the
// end of the installation (or never does).
class Installer : public AppEventDelegate {
 public:
  enum Answer { SUCCEEDS, FAILS, NEVER };
  Answer answer = SUCCEEDS;
  VexaDeviceController* controller = nullptr;
  std::vector<int> events;
  void OnAppEvent(int appEvent) override {
    events.push_back(appEvent);
    if (answer != NEVER) controller->DriverInstallComplete(answer == SUCCEEDS ? TRUE : FALSE);
  }
};

struct Machine {
  int driverInstalled = 1;
  int latestDriver = 1;
  int serviceInstalled = 1;
};

DriverStartupEnvironment Environment(const Machine& machine, RecordingRunner& runner) {
  DriverStartupEnvironment e;
  e.isUsbDriverInstalled = [&machine] { return machine.driverInstalled; };
  e.isLatestDriver = [&machine] { return machine.latestDriver; };
  e.isConnServiceInstalled = [&machine] { return machine.serviceInstalled; };
  e.startProcess = runner.Function();
  e.serviceCommandWaitMs = 200;
  e.installWaitMs = 200;
  return e;
}

TEST(DriverStartupTest, TheLibraryStartsAfterTheRestartsAndInstallationsItNeeds) {
  const std::vector<std::string> restart = {"kelda-net stop pontisvc", "kelda-net start pontisvc"};
  const std::vector<std::string> twoRestarts = {"kelda-net stop pontisvc", "kelda-net start pontisvc",
                                                "kelda-net stop pontisvc", "kelda-net start pontisvc"};
  struct Case {
    const char* name;
    Machine machine;
    std::vector<int32_t> startups;  // ConnlibStartup's results in order
    RecordingRunner::Outcome runner;
    Installer::Answer installer;
    BOOL result;
    size_t startupCalls;
    std::vector<std::string> programs;
    std::vector<int> appEvents;
    std::vector<std::string> lines;
  } cases[] = {
      {"started at once",
       {},
       {0},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       TRUE,
       1,
       {},
       {},
       {"ConnlibStartup success"}},
      {"already started counts as started",
       {},
       {4},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       TRUE,
       1,
       {},
       {},
       {}},
      {"another protocol version ends it without a restart",
       {},
       {-18, 0},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       FALSE,
       1,
       {},
       {},
       {"Please check Driver Service's Version and Device's Daemon Version"}},
      {"two failures with the service installed restart it twice",
       {},
       {-1},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       FALSE,
       2,
       twoRestarts,
       {},
       {"ConnlibStartup Error = -1", "pontisvc was stopped", "pontisvc was restarted"}},
      {"a failure, a restart and a start",
       {},
       {-14, 0},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       TRUE,
       2,
       restart,
       {},
       {"ConnlibStartup Error = -14", "ConnlibStartup success"}},
      {"a stop that hangs ends that round's restart",
       {},
       {-1},
       RecordingRunner::HANGS,
       Installer::SUCCEEDS,
       FALSE,
       2,
       {"kelda-net stop pontisvc", "kelda-net stop pontisvc"},
       {},
       {"pontisvc stop fail(timeout)"}},
      {"a stop that cannot be started still leaves the start to try",
       {},
       {-1, 0},
       RecordingRunner::CANNOT_START,
       Installer::SUCCEEDS,
       TRUE,
       2,
       restart,
       {},
       {}},
      {"no service: the driver is installed between the rounds",
       {1, 1, 0},
       {-1, 0},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       TRUE,
       2,
       {},
       {0},
       {"Driver Install success", "Driver install success"}},
      {"no service and a failed installation",
       {1, 1, 0},
       {-1, 0},
       RecordingRunner::ENDS,
       Installer::FAILS,
       FALSE,
       1,
       {},
       {0},
       {"Driver Install fail", "Driver install fail"}},
      {"a missing driver is installed first",
       {0, 1, 1},
       {0},
       RecordingRunner::ENDS,
       Installer::SUCCEEDS,
       TRUE,
       1,
       {},
       {0},
       {"Driver install success"}},
      {"an outdated driver whose installation never ends",
       {1, 0, 1},
       {0},
       RecordingRunner::ENDS,
       Installer::NEVER,
       FALSE,
       0,
       {},
       {0},
       {"Driver install Timeout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedConnlib library;
    library.SetStartupResults(c.startups);
    RecordingRunner runner;
    runner.outcome = c.runner;
    DeviceLog log;
    Installer installer;
    installer.answer = c.installer;
    {
      VexaDeviceController controller(Environment(c.machine, runner));
      installer.controller = &controller;
      controller.SetAppEventDelegate(&installer);
      EXPECT_EQ(c.result, controller.DriverStartup());
    }
    EXPECT_EQ(c.startupCalls, library.Count("Startup"));
    EXPECT_EQ(c.programs, runner.Calls());
    EXPECT_EQ(c.appEvents, installer.events);
    for (const std::string& line : c.lines) EXPECT_FALSE(log.Containing(line).empty()) << line;
  }
}

TEST(DriverStartupTest, InitDriverOpensAStackAndASecondOneClosesAndCleansUpFirst) {
  ScriptedConnlib library;
  RecordingRunner runner;
  Machine machine;
  DeviceLog log;
  {
    VexaDeviceController controller(Environment(machine, runner));
    ASSERT_TRUE(controller.InitDriver());
    EXPECT_EQ(7, controller.GetStackHandle());
    EXPECT_TRUE(controller.DriverStackOpen());  // open already: nothing asked of the library
    EXPECT_EQ(1u, log.Containing("ConnlibStack is already opened").size());
    library.stackHandle = 9;
    ASSERT_TRUE(controller.InitDriver());
    EXPECT_EQ(9, controller.GetStackHandle());
    EXPECT_EQ(
        (std::vector<std::string>{"Startup", "StackOpen", "StackClose 7", "Cleanup", "Startup", "StackOpen"}),
        library.Calls());
    EXPECT_EQ(1u, log.Containing("ConnlibStackClose finished, error code = 0").size());

    // A stack that cannot be opened leaves the driver not initialised.
    library.stackOpenResult = -12;
    library.stackHandle = 0;
    EXPECT_FALSE(controller.InitDriver());
    EXPECT_FALSE(controller.IsDriverInited());
    EXPECT_EQ(1u, log.Containing("ConnlibStackOpen Error(-12)").size());
    EXPECT_EQ(1u, log.Containing("DriverStackOpen failed").size());
  }
  // Its end closes what is open and cleans up: here only the clean-up, the last open failed.
  EXPECT_EQ("Cleanup", library.Calls().back());
  EXPECT_EQ(1u, log.Containing("Connlib Cleaned up").size());
  EXPECT_TRUE(runner.Calls().empty());
}

TEST(DriverStartupTest, TheServiceCommandsRunAsProgramsAndAreWaitedFor) {
  // The product's runner: a program from the install folder or PATH, with its arguments.
  const DriverStartupEnvironment product = DefaultDriverStartupEnvironment();
  const HANDLE ended = product.startProcess("true", {});
  ASSERT_NE(nullptr, ended);
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(ended, 10000));
  win::CloseHandle(ended);
  const HANDLE running = product.startProcess("sleep", {"1"});
  ASSERT_NE(nullptr, running);
  EXPECT_EQ(win::WAIT_TIMEOUT, win::WaitForSingleObject(running, 50));
  win::CloseHandle(running);
  EXPECT_EQ(nullptr, product.startProcess("no-such-program-here", {}));
  EXPECT_EQ(DWORD(win::ERROR_FILE_NOT_FOUND), win::GetLastError());
}

}  // namespace
