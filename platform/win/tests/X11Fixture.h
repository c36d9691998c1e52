// Base of the tests of windows on a real X display. The process's Xvfb starts with the first
// such test and stays for the others; the test reads the server back through a connection of
// its own and through the desktop's tools. Skipped, saying why, where Xvfb or one of the
// tools is not installed.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

namespace win::test {

class X11Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): windows on X11 are not tested";
    for (const char* tool : {"xdotool", "xwininfo", "xprop", "xrandr", "xcompmgr"})
      if (kelda_test::FindProgram(tool).empty())
        GTEST_SKIP() << tool
                     << " is not installed (tools/packages.sh installs it): windows on X11 are not tested";
    if (!Server()) {
      Server() = std::make_unique<kelda_test::XvfbServer>();
      ASSERT_TRUE(Server()->Start()) << "Xvfb did not start";
    }
    setenv("DISPLAY", Server()->display().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    setenv("KELDA_X11_LAYERED", "argb", 1);
    unsetenv("KELDA_X11_NOSHM");
    ResetInput();
    _x = XOpenDisplay(Server()->display().c_str());
    ASSERT_NE(nullptr, _x);
  }
  void TearDown() override {
    if (_x) XCloseDisplay(_x);
    _x = nullptr;
  }

  static std::unique_ptr<kelda_test::XvfbServer>& Server() {
    static std::unique_ptr<kelda_test::XvfbServer> server;
    return server;
  }

  static kelda_test::RunResult Tool(std::vector<std::string> argv) {
    kelda_test::RunOptions options;
    options.env["DISPLAY"] = Server()->display();
    options.env["LC_ALL"] = "C.UTF-8";
    return kelda_test::Run(argv, options);
  }

  // Handles this thread's messages (the display's events among them) until done() holds;
  // false at the deadline.
  static bool PumpUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return win::test::PumpUntil(done, timeout);
  }
  // Handles what has come in by now: a round trip of our own connection to the server
  // first, so that the server has sent what the requests before it caused.
  void Settle() {
    XSync(_x, False);
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  }

  // The window's pixels as the server holds them; empty when it cannot be read.
  std::vector<uint32_t> ReadBack(Window xid, int width, int height) {
    XImage* image = XGetImage(_x, xid, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(uint32_t(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return out;
  }

  Display* _x = nullptr;
};

}  // namespace win::test
