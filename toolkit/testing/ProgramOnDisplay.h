// A program with a skinned window on a display of the test's own: the gallery's display
// fixture (its Xvfb, tools, read-back and screenshots) without the gallery. The test starts
// the program as a process on that display, finds its windows by name with xwininfo, clicks
// with xdotool and reads what the program logged. Skipped, saying why, where Xvfb, xdotool or
// xwininfo is missing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "toolkit/testing/GalleryOnDisplay.h"

namespace gallery_test {

class ProgramOnDisplay : public GalleryOnDisplay {
 protected:
  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP() << "Xvfb is not installed (tools/packages.sh installs it): the window is not shown";
    for (const char* tool : {"xdotool", "xwininfo"})
      if (kelda_test::FindProgram(tool).empty())
        GTEST_SKIP() << tool << " is not installed (tools/packages.sh installs it): the window is not shown";
    _server = std::make_unique<kelda_test::XvfbServer>();
    ASSERT_TRUE(_server->Start()) << "Xvfb did not start";
    _x = XOpenDisplay(_server->display().c_str());
    ASSERT_NE(nullptr, _x);
  }

  void TearDown() override {
    program.reset();
    if (_x) XCloseDisplay(_x);
    _x = nullptr;
  }

  // The program on the display, its pictures read back exactly as drawn.
  void StartProgram(const std::vector<std::string>& argv) {
    program = std::make_unique<kelda_test::ChildProcess>(
        argv, std::map<std::string, std::string>{
                  {"DISPLAY", _server->display()}, {"KELDA_X11_LAYERED", "argb"}, {"KELDA_DPI", "96"}});
    ASSERT_TRUE(program->Started());
  }

  // The geometry of the viewable window of that name once the condition holds for it; false at
  // the deadline.
  bool WaitForWindow(const std::string& name, XInfo& info,
                     const std::function<bool(const XInfo&)>& condition = nullptr,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (const Window xid = WindowId(name)) {
        info = Info(xid);
        if (info.viewable && (!condition || condition(info))) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The top-level windows of that width and height, as xwininfo lists them.
  std::vector<Window> WindowsOfSize(int width, int height) {
    std::vector<Window> found;
    std::istringstream in(Tool({"xwininfo", "-root", "-children"}).out);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("0x");
      if (at == std::string::npos) continue;
      const Window xid = Window(std::strtoul(line.c_str() + at, nullptr, 16));
      const XInfo i = Info(xid);
      if (i.viewable && i.width == width && i.height == height) found.push_back(xid);
    }
    return found;
  }

  void ClickAt(int x, int y) { Xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "1"}); }

  // The window's picture as test-screenshots/<name>.png.
  void Screenshot(Window xid, const std::string& name) {
    const XInfo i = Info(xid);
    const std::vector<uint32_t> pixels = ReadBack(xid, i.width, i.height);
    ASSERT_EQ(size_t(i.width) * size_t(i.height), pixels.size()) << name;
    SaveScreenshot(pixels, i.width, i.height, name);
  }

  // A pixel of the window (0xAARRGGBB), 0 when unreadable.
  uint32_t Pixel(Window xid, int x, int y) {
    XImage* image = XGetImage(_x, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return pixel;
  }

  // Whether a log file in the folder holds the text, waiting for it up to the deadline.
  static bool WaitForLog(const std::string& folder, const std::string& text,
                         std::chrono::milliseconds timeout = std::chrono::milliseconds(60000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (std::filesystem::exists(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
          if (entry.path().extension() != ".log") continue;
          std::ifstream in(entry.path(), std::ios::binary);
          std::stringstream s;
          s << in.rdbuf();
          if (s.str().find(text) != std::string::npos) return true;
        }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::unique_ptr<kelda_test::ChildProcess> program;
};

}  // namespace gallery_test
