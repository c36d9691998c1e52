// The installer libraries' dialogs on a display of the test's own: an installer's thread that
// makes the library's calls one after another, and a fixture with an Xvfb, xdotool clicks on
// the places the templates give, pixels read back and screenshots in test-screenshots/ of the
// build. Skipped, saying why, without Xvfb, xdotool or xwininfo, or when the process chose its
// windows without a display before (run the test alone, as CTest does).
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "installer/dialogs/DialogTemplate.h"
#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "platform/win/WinIpc.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"
#include "toolkit/testing/GalleryOnDisplay.h"

namespace installer_test {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using win::WideToUtf8;

// The installer's thread: the calls run on it one after another, as an installer makes them.
class InstallerThread {
 public:
  InstallerThread() : _thread([this] { Run(); }) {}
  ~InstallerThread() {
    {
      std::lock_guard<std::mutex> hold(_lock);
      _stop = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  std::future<int> Call(std::function<int()> call) {
    std::packaged_task<int()> task(std::move(call));
    std::future<int> result = task.get_future();
    {
      std::lock_guard<std::mutex> hold(_lock);
      _tasks.push_back(std::move(task));
    }
    _wake.notify_all();
    return result;
  }

 private:
  void Run() {
    for (;;) {
      std::packaged_task<int()> task;
      {
        std::unique_lock<std::mutex> hold(_lock);
        _wake.wait(hold, [this] { return _stop || !_tasks.empty(); });
        if (_tasks.empty()) return;
        task = std::move(_tasks.front());
        _tasks.pop_front();
      }
      task();
    }
  }

  std::mutex _lock;
  std::condition_variable _wake;
  std::deque<std::packaged_task<int()>> _tasks;
  bool _stop = false;
  std::thread _thread;
};

// The gallery's display fixture without the gallery: its Xvfb, tools, read-back and screenshots,
// for the dialogs of a library with these window titles and this message box caption.
class DialogsOnDisplay : public gallery_test::GalleryOnDisplay {
 protected:
  DialogsOnDisplay(std::vector<std::wstring> titles, std::wstring caption)
      : _titles(std::move(titles)), _caption(std::move(caption)) {}
  // Whether the library under test could be loaded.
  virtual bool LibraryLoaded() = 0;

  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): the dialogs are not shown";
    for (const char* tool : {"xdotool", "xwininfo"})
      if (kelda_test::FindProgram(tool).empty())
        GTEST_SKIP() << tool
                     << " is not installed (tools/packages.sh installs it): the dialogs are not shown";
    _server = std::make_unique<kelda_test::XvfbServer>();
    ASSERT_TRUE(_server->Start()) << "Xvfb did not start";
    setenv("DISPLAY", _server->display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    setenv("KELDA_X11_LAYERED", "argb", 1);
    setenv("KELDA_DPI", "96", 1);
    if (win::backend::Chosen() != win::backend::Kind::X11)
      GTEST_SKIP()
          << "this process chose its windows without a display before; run the test alone, as CTest does";
    ASSERT_TRUE(LibraryLoaded()) << dlerror();
    _x = XOpenDisplay(_server->display().c_str());
    ASSERT_NE(nullptr, _x);
    win::test::SetDebugOutputSink([this](const std::wstring& line) {
      std::lock_guard<std::mutex> hold(_linesLock);
      _lines.push_back(line);
    });
  }
  void TearDown() override {
    CloseLeftovers();
    win::test::SetDebugOutputSink(nullptr);
    GalleryOnDisplay::TearDown();
  }

  // A test that failed midway leaves a dialog or message box open on the installer's thread:
  // they are closed, so that the thread can end.
  void CloseLeftovers() {
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
      RECT button{};
      HWND box = nullptr;
      std::vector<HWND> open;
      if (win::test::MessageBoxButton(win::IDOK, &button, &box)) open.push_back(box);
      for (const std::wstring& title : _titles)
        if (HWND dialog = win::FindWindowW(nullptr, title.c_str())) open.push_back(dialog);
      if (open.empty()) return;
      for (HWND hwnd : open) win::PostMessageW(hwnd, win::WM_CLOSE, 0, 0);
      std::this_thread::sleep_for(50ms);
    }
  }

  // The shown window of that title once its caption strip (white above the caption's text) is
  // drawn, else null at the deadline.
  HWND WaitForDialog(const wchar_t* title) {
    const auto deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
      HWND hwnd = win::FindWindowW(nullptr, title);
      if (hwnd && win::IsWindowVisible(hwnd) && Pixel(title, 20, 7) == 0xFFFFFFFFu) return hwnd;
      std::this_thread::sleep_for(20ms);
    }
    return nullptr;
  }

  // The answer of a call once it is there; a dialog still open at the deadline is closed.
  int Answer(std::future<int>& call, HWND dialog) {
    if (call.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog did not end";
      win::PostMessageW(dialog, win::WM_CLOSE, 0, 0);
    }
    return call.get();
  }

  // The screen point in the middle of a control of the template.
  static POINT ControlCentre(HWND dialog, const std::vector<DialogControl>& controls, int id) {
    RECT window{};
    win::GetWindowRect(dialog, &window);
    for (const DialogControl& c : controls) {
      if (c.id != id) continue;
      // At 96 dots per inch a logical unit is a pixel.
      const SRect r = CTemplateDialog::ControlRectInWindow(c);
      return POINT{LONG(window.left + (r.left + r.right) / 2), LONG(window.top + (r.top + r.bottom) / 2)};
    }
    ADD_FAILURE() << "no control " << id;
    return POINT{};
  }

  void ClickAt(POINT p) { Xdo({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}); }

  // The message boxes' texts shown so far.
  std::vector<std::wstring> Messages() {
    const std::wstring kBox = L"MessageBox: " + _caption + L": ";
    std::lock_guard<std::mutex> hold(_linesLock);
    std::vector<std::wstring> texts;
    for (std::wstring line : _lines)
      if (line.compare(0, kBox.size(), kBox) == 0) {
        if (!line.empty() && line.back() == L'\n') line.pop_back();
        texts.push_back(line.substr(kBox.size()));
      }
    return texts;
  }

  // A pixel of the window of that title as the server holds it (0xAARRGGBB), 0 when unreadable.
  uint32_t Pixel(const wchar_t* title, int x, int y) {
    const Window xid = WindowId(WideToUtf8(title));
    XImage* image = xid ? XGetImage(_x, xid, x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
    if (!image) return 0;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel;
  }
  // The window's picture as test-screenshots/<name>.png.
  void Screenshot(HWND dialog, const wchar_t* title, const std::string& name) {
    RECT r{};
    win::GetWindowRect(dialog, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    const std::vector<uint32_t> pixels = ReadBack(WindowId(WideToUtf8(title)), width, height);
    ASSERT_EQ(size_t(width) * size_t(height), pixels.size()) << name;
    SaveScreenshot(pixels, width, height, name);
  }

  InstallerThread installer;

 private:
  const std::vector<std::wstring> _titles;
  const std::wstring _caption;
  std::mutex _linesLock;
  std::vector<std::wstring> _lines;
};

}  // namespace installer_test
