// Base of the input area's tests on a real X display: the process's Xvfb, xdotool as the
// user's devices, x11_peer as another program, and a hook thread like the system's own (a
// thread that installs its hook and pumps messages). Skipped, saying why, where Xvfb, xdotool
// or the peer is missing.
#pragma once

// GoogleTest and the layer before Xlib, whose macros (None, KeyPress) would clash with them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/input/Hooks.h"
#include "platform/input/InputTest.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>

namespace win::test {

class X11InputFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): input on X11 is not tested";
    if (kelda_test::FindProgram("xdotool").empty())
      GTEST_SKIP() << "xdotool is not installed (tools/packages.sh installs it): input on X11 is not tested";
    if (access(PeerPath().c_str(), X_OK) != 0)
      GTEST_SKIP() << "x11_peer is not built beside the tests: input on X11 is not tested";
    ASSERT_NE(nullptr, kelda_test::ProcessXvfb()) << "Xvfb did not start";
    setenv("DISPLAY", Display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    _x = XOpenDisplay(Display().c_str());
    ASSERT_NE(nullptr, _x);
  }
  void TearDown() override {
    if (_x) XCloseDisplay(_x);
    _x = nullptr;
  }

  static std::string Display() { return kelda_test::ProcessXvfb()->display(); }

  static std::string PeerPath() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    const std::string path(self, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/')) + "/x11_peer";
  }

  // A desktop tool (xdotool, xclip) on the test's display.
  static kelda_test::RunResult Tool(std::vector<std::string> argv, const std::string& input = {}) {
    kelda_test::RunOptions options;
    options.env["DISPLAY"] = Display();
    options.input = input;
    options.captureOutput = input.empty();
    return kelda_test::Run(argv, options);
  }
  static void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const auto r = Tool(args);
    ASSERT_EQ(0, r.exitCode) << args[1];
  }

  std::unique_ptr<kelda_test::ChildProcess> Peer(std::vector<std::string> args,
                                                 std::string* ready = nullptr) {
    args.insert(args.begin(), PeerPath());
    auto peer = std::make_unique<kelda_test::ChildProcess>(
        args, std::map<std::string, std::string>{{"DISPLAY", Display()}});
    std::string line;
    EXPECT_TRUE(peer->WaitForLine([](const std::string& l) { return l.rfind("ready", 0) == 0; }, line))
        << "x11_peer " << args[1] << " did not start";
    if (ready) *ready = line.size() > 6 ? line.substr(6) : "";
    return peer;
  }

  // Handles this thread's messages until done() holds; false at the deadline.
  static bool PumpUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return win::test::PumpUntil(done, timeout);
  }

  // The peer's next line, while this thread handles its messages.
  static std::optional<std::string> NextLine(kelda_test::ChildProcess& peer,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::optional<std::string> line;
    PumpUntil([&] { return (line = peer.ReadLine(std::chrono::milliseconds(5))).has_value(); }, timeout);
    return line;
  }

  // The hooks' time-out as a user would set it.
  static void SetHookTimeout(DWORD ms) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, L"LowLevelHooksTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ms),
                   sizeof(ms));
    RegCloseKey(key);
  }

  ::Display* _x = nullptr;
};

// A thread of its own that installs one hook and pumps, as the system's hook threads do. It can
// be made to stop pumping, as a hung one would.
class HookThread {
 public:
  HookThread(int kind, HOOKPROC proc) {
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    _thread = std::thread([&, kind, proc] {
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here on
      HHOOK hook = SetWindowsHookExW(kind, proc, nullptr, 0);
      {
        // Told under the lock: the constructor returns, and its cv goes, once it sees ready.
        std::lock_guard<std::mutex> lock(m);
        _id = GetCurrentThreadId();
        _installed = hook != nullptr;
        ready = true;
        cv.notify_all();
      }
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == kStall) {
          std::unique_lock<std::mutex> lock(_stallLock);
          _stalled = true;
          _stallCv.notify_all();
          _stallCv.wait(lock, [this] { return !_stall; });
          _stalled = false;
          continue;
        }
        DispatchMessageW(&msg);
      }
      UnhookWindowsHookEx(hook);
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return ready; });
  }
  ~HookThread() {
    Resume();
    PostThreadMessageW(_id, WM_QUIT, 0, 0);
    _thread.join();
  }
  bool Installed() const { return _installed; }
  // The thread stops handling messages (its hook with them) until Resume.
  void Stall() {
    {
      std::lock_guard<std::mutex> lock(_stallLock);
      _stall = true;
    }
    PostThreadMessageW(_id, kStall, 0, 0);
    std::unique_lock<std::mutex> lock(_stallLock);
    _stallCv.wait(lock, [this] { return _stalled; });
  }
  void Resume() {
    std::lock_guard<std::mutex> lock(_stallLock);
    _stall = false;
    _stallCv.notify_all();
  }

 private:
  static constexpr UINT kStall = WM_APP + 77;
  std::thread _thread;
  DWORD _id = 0;
  bool _installed = false;
  std::mutex _stallLock;
  std::condition_variable _stallCv;
  bool _stall = false, _stalled = false;
};

}  // namespace win::test
