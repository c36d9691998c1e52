// Base of the tests that use the clipboard on a real X display. The process's Xvfb starts
// with the first such test and stays until the process ends (ProcessXvfb); each test starts
// with a fresh clipboard on it. The test is skipped, saying why, where Xvfb or xclip (the other program of
// the desktop) is not installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinTest.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

namespace kelda_test {

class X11ClipboardFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbServer::Installed())
      GTEST_SKIP()
          << "Xvfb is not installed (tools/packages.sh installs it): the X11 clipboard is not tested";
    if (FindProgram("xclip").empty())
      GTEST_SKIP()
          << "xclip is not installed (tools/packages.sh installs it): the X11 clipboard is not tested";
    ASSERT_NE(nullptr, ProcessXvfb()) << "Xvfb did not start";
    setenv("DISPLAY", DisplayName().c_str(), 1);
    unsetenv("KELDA_HEADLESS");
    win::test::ResetClipboard(std::chrono::milliseconds(500));
  }
  void TearDown() override { win::test::ResetClipboard(); }

  static void TearDownTestSuite() { win::test::ResetClipboard(); }

  static std::string DisplayName() { return ProcessXvfb()->display(); }

  // xclip on the CLIPBOARD selection. With input it places that data and stays behind in the
  // background to serve it; it owns the clipboard once this returns.
  static RunResult Xclip(std::vector<std::string> args, const std::string& input = {}) {
    std::vector<std::string> argv = {"xclip", "-selection", "clipboard"};
    argv.insert(argv.end(), args.begin(), args.end());
    RunOptions options;
    options.env["DISPLAY"] = DisplayName();
    options.input = input;
    options.captureOutput = input.empty();
    return kelda_test::Run(argv, options);
  }

  // Another program (xclip) places the data. xclip -i returns before the copy it leaves
  // behind has taken the clipboard, so this waits, with a deadline, for the server's notice
  // that the clipboard changed hands.
  static ::testing::AssertionResult ForeignPlaces(const std::string& target, const std::string& data) {
    ::Display* d = XOpenDisplay(DisplayName().c_str());
    if (!d) return ::testing::AssertionFailure() << "cannot open " << DisplayName();
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(d, &eventBase, &errorBase)) {
      XCloseDisplay(d);
      return ::testing::AssertionFailure() << "the X server has no XFIXES";
    }
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), clipboard, XFixesSetSelectionOwnerNotifyMask);
    XSync(d, False);
    const RunResult r = Xclip({"-t", target, "-i"}, data);
    bool changed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.exitCode == 0 && !changed) {
      while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        changed = changed || e.type == eventBase + XFixesSelectionNotify;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (changed || left.count() <= 0) break;
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      poll(&fd, 1, int(left.count()) + 1);
    }
    XCloseDisplay(d);
    if (r.exitCode != 0) return ::testing::AssertionFailure() << "xclip -i failed: " << r.exitCode;
    if (!changed) return ::testing::AssertionFailure() << "xclip did not take the clipboard";
    return ::testing::AssertionSuccess();
  }
};

}  // namespace kelda_test
