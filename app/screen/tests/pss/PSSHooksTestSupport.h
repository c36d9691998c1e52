// The phone-screen hooks' tests: a recording link, phone-screen frames and a host as the slot
// registry and main window would give them, real windows of the window layer for the frames,
// and a hook of the test's own installed before the handler's, so that it sees exactly what the
// handler lets through to Windows.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/screen/PSSHookInterfaces.h"
#include "platform/input/Hooks.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

namespace pss_hooks_test {

class RecordingLink : public IPSSInputLink {
 public:
  int sendKeyboardEvent(int unused, int action, int reserved, char* keys) override {
    std::lock_guard<std::mutex> lock(_lock);
    EXPECT_EQ(0, reserved);
    EXPECT_EQ(0, keys[1] | keys[2] | keys[3]);
    _sent.push_back("k" + std::to_string(action) + ":" + std::to_string(int(uint8_t(keys[0]))));
    _unused.push_back(unused);
    return 0;
  }
  int sendMouseEvent(int unused, int action, int x, int y) override {
    std::lock_guard<std::mutex> lock(_lock);
    EXPECT_EQ(0, unused);
    _sent.push_back("m" + std::to_string(action) + "@" + std::to_string(x) + "," + std::to_string(y));
    return 0;
  }
  // What was sent since the last call, in order: "k<action>:<code>" and "m<action>@<x>,<y>".
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> out;
    out.swap(_sent);
    return out;
  }
  std::vector<int> TakeUnused() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<int> out;
    out.swap(_unused);
    return out;
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _sent;
  std::vector<int> _unused;
};

// A frame over a real top-level window; the display panel maps the window's client area onto
// a 1080 x 1920 phone picture at twice the scale, and answers 30000 outside it.
class FakeFrame : public IPSSHookFrame {
 public:
  explicit FakeFrame(HWND hwnd) : _hwnd(hwnd) {}
  HWND GetHwnd() override { return _hwnd; }
  bool IsResumePanelVisible() override { return resumeVisible; }
  bool IsResumeRequested() override { return resumeRequested; }
  void SetResumeRequested() override { resumeRequested = true; }
  void SendCommandToResume() override { ++resumes; }
  void HideFileTransferTips() override { ++tipsHidden; }
  bool HasPSSInterface() override { return hasInterface; }
  int GetSinkState() override { return sinkState; }
  void UibcControl_RaisedRightMouseDown(int x, int y) override { Note("uibc-down@" + Point(x, y)); }
  void UibcControl_RaisedRightMouseUp(int x, int y) override { Note("uibc-up@" + Point(x, y)); }
  POINT ConvertToDevicePoint(POINT screen) override {
    win::RECT r{};
    win::GetWindowRect(_hwnd, &r);
    if (screen.x < r.left || screen.y < r.top || screen.x >= r.right || screen.y >= r.bottom) return {30000, 30000};
    return POINT{(screen.x - r.left) * 2, (screen.y - r.top) * 2};
  }
  void SetRightButtonDown(bool down) override { Note(down ? "right-down" : "right-up"); }
  bool IsKMSMouseSupported() override { return kmsMouse; }
  void SetCursorRefreshPending() override { ++cursorRefreshes; }

  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::string> out;
    out.swap(_calls);
    return out;
  }

  std::atomic<bool> resumeVisible{false};
  std::atomic<bool> resumeRequested{false};
  std::atomic<bool> hasInterface{true};
  std::atomic<int> sinkState{3};
  std::atomic<bool> kmsMouse{true};
  std::atomic<int> resumes{0};
  std::atomic<int> tipsHidden{0};
  std::atomic<int> cursorRefreshes{0};

 private:
  static std::string Point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
  void Note(std::string call) {
    std::lock_guard<std::mutex> lock(_lock);
    _calls.push_back(std::move(call));
  }
  HWND _hwnd;
  std::mutex _lock;
  std::vector<std::string> _calls;
};

class FakeHost : public IPSSHookHost {
 public:
  std::shared_ptr<IPSSHookFrame> FindFrame(HWND hwnd) override {
    std::lock_guard<std::mutex> lock(_lock);
    for (const auto& f : frames)
      if (f->GetHwnd() == hwnd) return f;
    return nullptr;
  }
  std::shared_ptr<IPSSHookFrame> FirstFrame() override {
    std::lock_guard<std::mutex> lock(_lock);
    return frames.empty() ? nullptr : frames.front();
  }
  HWND GetMainWindow() override { return mainWindow; }
  bool IsSessionLocked() override { return sessionLocked; }
  bool IsSettingsPageVisible() override { return settingsVisible; }
  HWND GetDummyTitleBarWindow() override { return dummyTitleBar; }
  bool IsAppActivated() override { return appActivated; }
  void ClearAppActivated() override { appActivated = false; }
  SHotKeyManager* GetHotKeyManager() override { return hotKeys; }
  bool IsDropMonitoringOn() override { return dropMonitoring; }
  int GetKmsStateType() override { return kmsState; }
  int GetKmsKeyboardArgument() override { return 7; }

  void Add(std::shared_ptr<FakeFrame> frame) {
    std::lock_guard<std::mutex> lock(_lock);
    frames.push_back(std::move(frame));
  }

  std::vector<std::shared_ptr<FakeFrame>> frames;  // under _lock
  std::atomic<HWND> mainWindow{nullptr};
  std::atomic<HWND> dummyTitleBar{nullptr};
  std::atomic<bool> sessionLocked{false};
  std::atomic<bool> settingsVisible{false};
  std::atomic<bool> appActivated{false};
  std::atomic<bool> dropMonitoring{false};
  std::atomic<int> kmsState{2};
  std::atomic<SHotKeyManager*> hotKeys{nullptr};

 private:
  std::mutex _lock;
};

// What reached Windows past the handler's hook: "down:<vk>", "up:<vk>" (with "+injected" for
// SendInput's keys) and the mouse messages by number. The hook runs on the test's thread.
struct PassedEvents {
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  static LRESULT Keyboard(int code, WPARAM message, LPARAM lParam) {
    const auto* key = reinterpret_cast<const win::KBDLLHOOKSTRUCT*>(lParam);
    const bool up = message == win::WM_KEYUP || message == win::WM_SYSKEYUP;
    Log().push_back(std::string(up ? "up:" : "down:") + std::to_string(key->vkCode) +
                    (key->flags & win::LLKHF_INJECTED ? "+injected" : ""));
    return win::CallNextHookEx(nullptr, code, message, lParam);
  }
  static LRESULT Mouse(int code, WPARAM message, LPARAM lParam) {
    Log().push_back("mouse:" + std::to_string(message));
    return win::CallNextHookEx(nullptr, code, message, lParam);
  }
  static std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(Log());
    return out;
  }
};

inline std::string Down(UINT vk) { return "down:" + std::to_string(vk); }
inline std::string Up(UINT vk) { return "up:" + std::to_string(vk); }

// Waits up to 10 s for a condition of another thread. On real time: the process clock may be
// a test's fake one, on which the window layer's own waits would never end.
inline bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Real top-level windows of the window layer on the test's thread.
class Windows {
 public:
  Windows() {
    win::WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.lpfnWndProc = win::DefWindowProcW;
    cls.lpszClassName = L"Kelda PSS Hook Test";
    win::RegisterClassExW(&cls);
  }
  ~Windows() {
    for (HWND w : _made) win::DestroyWindow(w);
  }
  HWND Make(const wchar_t* title, int x, int y, int width, int height) {
    HWND w = win::CreateWindowExW(0, L"Kelda PSS Hook Test", title, win::WS_POPUP | win::WS_VISIBLE, x, y, width,
                                  height, nullptr, nullptr, nullptr, nullptr);
    _made.push_back(w);
    return w;
  }

 private:
  std::vector<HWND> _made;
};

// A phone-screen frame at (100, 100), 200 x 300, registered with the host, the recording link
// given to the hooks, and the test's own hook of one kind installed before the handler's.
class PSSHookFixture : public ::testing::Test {
 protected:
  void StartFixture(int observedKind) {
    win::test::ResetInput();
    PassedEvents::Take();
    _observer = win::SetWindowsHookExW(
        observedKind, observedKind == win::WH_KEYBOARD_LL ? &PassedEvents::Keyboard : &PassedEvents::Mouse, nullptr,
        0);
    ASSERT_NE(nullptr, _observer);
    _frameWindow = _windows.Make(L"Phone screen", 100, 100, 200, 300);
    _frame = std::make_shared<FakeFrame>(_frameWindow);
    _host.Add(_frame);
    SetPSSHookHost(&_host);
    SetPSSInputLink(&_link);
  }
  // After the handler has gone.
  void StopFixture() {
    SetPSSHookHost(nullptr);
    SetPSSInputLink(nullptr);
    if (_observer) win::UnhookWindowsHookEx(_observer);
    win::test::ResetInput();
  }

  Windows _windows;
  HWND _frameWindow = nullptr;
  std::shared_ptr<FakeFrame> _frame;
  FakeHost _host;
  RecordingLink _link;
  HHOOK _observer = nullptr;
};

}  // namespace pss_hooks_test
