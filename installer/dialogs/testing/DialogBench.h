// The dialogs' test bench without a display: a dialog of the library's own classes runs its
// modal loop on the test's thread, and steps that run inside that loop click its nodes, press
// keys and type characters as the window's messages. The animations are off, so a dialog opens
// and closes at once. A dialog still open after the deadline is closed from outside, so that a
// loop that would not end fails its test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "installer/dialogs/DialogTemplate.h"
#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/WinApp.h"
#include "platform/text/DebugOutput.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace installer_test {

using namespace win;

// Runs the steps inside the loop of the dialog, one per pass of its queued calls, and closes
// it from outside once the deadline has passed.
class InLoop : public IDispatcherInvokeDelegate {
 public:
  InLoop(CTemplateDialog& dialog, std::vector<std::function<void()>> steps,
         std::chrono::seconds deadline = std::chrono::seconds(20))
      : _dialog(dialog), _steps(std::move(steps)), _deadline(deadline) {}
  ~InLoop() override {
    {
      std::lock_guard<std::mutex> hold(_lock);
      _done = true;
    }
    _wake.notify_all();
    if (_watchdog.joinable()) _watchdog.join();
  }

  // The dialog's result, or -1 when its window could not be made.
  int Run() {
    _watchdog = std::thread([this] {
      std::unique_lock<std::mutex> hold(_lock);
      if (_wake.wait_for(hold, _deadline, [this] { return _done; })) return;
      _timedOut = true;
      if (_window) PostMessageW(_window, WM_CLOSE, 0, 0);
    });
    Post();
    const int result = _dialog.ShowModal();
    {
      std::lock_guard<std::mutex> hold(_lock);
      _done = true;
      _window = nullptr;
    }
    _wake.notify_all();
    _watchdog.join();
    return result;
  }
  bool TimedOut() const { return _timedOut; }

  void Dispatcher_Invoked(SInvokeArgument*) override {
    {
      std::lock_guard<std::mutex> hold(_lock);
      _window = _dialog.m_hWnd;
    }
    if (_next >= _steps.size()) return;
    std::function<void()> step = _steps[_next++];
    Post();
    step();
  }

 private:
  void Post() {
    if (SDispatcher* d = SDispatcher::GetInstance())
      d->PostInvoke(std::make_unique<SInvokeArgument>(1), this);
  }

  CTemplateDialog& _dialog;
  std::vector<std::function<void()>> _steps;
  size_t _next = 0;
  std::chrono::seconds _deadline;
  std::thread _watchdog;
  std::mutex _lock;
  std::condition_variable _wake;
  bool _done = false;
  bool _timedOut = false;
  HWND _window = nullptr;
};

// What the dialogs' tests drive them with. Begin before a dialog is made, End afterwards.
class DialogDriving {
 public:
  void Begin() {
    SetDisplayValuesFromDpi(96, 96);
    SAnimationEngine::SetEnabled(0);
    test::SetMessageBoxAnswer(IDOK);
    test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_linesLock);
      _lines.push_back(line);
    });
  }
  void End() {
    test::SetDebugOutputSink(nullptr);
    test::SetMessageBoxAnswer(IDOK);
    SAnimationEngine::SetEnabled(0);
  }

  // The texts of the message boxes shown since the last call, in order.
  std::vector<std::wstring> TakeMessages() {
    static const std::wstring kBox = L"MessageBox: ";
    std::lock_guard<std::mutex> hold(_linesLock);
    std::vector<std::wstring> boxes;
    for (const std::wstring& line : _lines) {
      if (line.compare(0, kBox.size(), kBox) != 0) continue;
      // "MessageBox: <caption>: <text>\n"; the captions hold no ": ".
      const size_t text = line.find(L": ", kBox.size());
      std::wstring shown = text == std::wstring::npos ? line : line.substr(text + 2);
      if (!shown.empty() && shown.back() == L'\n') shown.pop_back();
      boxes.push_back(shown);
    }
    _lines.clear();
    return boxes;
  }

  // A click at the node's centre, as its window's messages.
  static void Click(SWindowBase* node) {
    ASSERT_NE(nullptr, node);
    SRect r;
    node->GetRect(r, kSurfacePixels, 1);
    CWnd* frame = node->GetFrame();
    ASSERT_NE(nullptr, frame);
    const LPARAM at = MAKELPARAM(int(r.left + r.Width() / 2), int(r.top + r.Height() / 2));
    frame->SendMessage(WM_MOUSEMOVE, 0, at);
    frame->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    frame->SendMessage(WM_LBUTTONUP, 0, at);
  }
  // A key pressed in the window, through the loop's pre-translation as a person's would be.
  static void Key(CWnd* frame, UINT key) { Deliver(frame, WM_KEYDOWN, key); }
  // Characters typed into the window's focused node, one WM_CHAR per UTF-16 unit.
  static void Type(CWnd* frame, const std::u16string& text) {
    for (char16_t unit : text) Deliver(frame, WM_CHAR, unit);
  }
  // Runs the dialog with the actions, one per pass of its loop after a first empty one: its
  // result. A dialog the actions leave open fails the test at the loop's deadline.
  using Act = std::function<void(CTemplateDialog&)>;
  static int Drive(CTemplateDialog& dialog, std::vector<Act> acts) {
    std::vector<std::function<void()>> steps = {[] {}};
    for (Act& act : acts) steps.push_back([&dialog, act] { act(dialog); });
    InLoop loop(dialog, steps);
    const int result = loop.Run();
    EXPECT_FALSE(loop.TimedOut());
    return result;
  }
  static Act ClickOn(int id) {
    return [id](CTemplateDialog& d) { Click(d.panel.Node(id)); };
  }
  static std::wstring WindowText(HWND hwnd) {
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
  }

  SDispatcher dispatcher;

 private:
  static void Deliver(CWnd* frame, UINT message, WPARAM wParam) {
    MSG m{};
    m.hwnd = frame->m_hWnd;
    m.message = message;
    m.wParam = wParam;
    if (!AfxPreTranslateMessage(&m)) frame->SendMessage(message, wParam, 0);
  }

  std::mutex _linesLock;
  std::vector<std::wstring> _lines;
};

class DialogBench : public ::testing::Test, public DialogDriving {
 protected:
  void SetUp() override { Begin(); }
  void TearDown() override { End(); }
};

}  // namespace installer_test
