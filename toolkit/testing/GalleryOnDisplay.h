// The gallery on a display of the test's own: a fixture that starts an Xvfb and the gallery on
// it with a page, reads its node lines, drives the pointer with xdotool, asks xwininfo about
// windows and reads their pixels back; screenshots go to test-screenshots/ of the build as PNG
// files. Skipped, saying why, where Xvfb or one of the tools is missing. The test target
// defines KELDA_GALLERY as the program's path.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RunProgram.h"
#include "tests/support/XvfbServer.h"

namespace gallery_test {

using namespace std::chrono_literals;

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  int CentreX() const { return (left + right) / 2; }
  int CentreY() const { return (top + bottom) / 2; }
};

using Nodes = std::map<std::string, Box>;

struct XInfo {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
  bool overrideRedirect = false;
};

class GalleryOnDisplay : public ::testing::Test {
 protected:
  // The gallery's arguments: which page, and whatever else the fixture wants.
  virtual std::vector<std::string> Arguments() { return {"--page", "frames"}; }

  void SetUp() override {
    if (!kelda_test::XvfbServer::Installed())
      GTEST_SKIP()
          << "Xvfb is not installed (tools/packages.sh installs it): the gallery is not tested on a display";
    for (const char* tool : {"xdotool", "xwininfo"})
      if (kelda_test::FindProgram(tool).empty())
        GTEST_SKIP() << tool
                     << " is not installed (tools/packages.sh installs it): the gallery is not tested";
    _server = std::make_unique<kelda_test::XvfbServer>();
    ASSERT_TRUE(_server->Start()) << "Xvfb did not start";
    unsetenv("KELDA_HEADLESS");
    _x = XOpenDisplay(_server->display().c_str());
    ASSERT_NE(nullptr, _x);
    ASSERT_NO_FATAL_FAILURE(StartGallery(Arguments()));
  }

  void TearDown() override {
    StopGallery();
    if (_x) XCloseDisplay(_x);
  }

  // Starts the gallery with these arguments and reads its first node lines.
  void StartGallery(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{KELDA_GALLERY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    events.clear();
    _gallery = std::make_unique<kelda_test::ChildProcess>(
        argv, std::map<std::string, std::string>{
                  {"DISPLAY", _server->display()}, {"KELDA_X11_LAYERED", "argb"}, {"KELDA_DPI", "96"}});
    ASSERT_TRUE(_gallery->Started());
    ASSERT_TRUE(ReadNodes(_nodes)) << "the gallery did not say it was ready";
    _window = WindowId("Toolkit Gallery");
    ASSERT_NE(0u, _window);
  }

  // Quits the gallery and waits for its end.
  void StopGallery() {
    if (!_gallery) return;
    _gallery->WriteLine("quit");
    EXPECT_EQ(0, _gallery->Wait(20s)) << "the gallery ends on quit";
    _gallery.reset();
  }

  // Node lines until "ready"; other lines (events) are kept in `events`.
  bool ReadNodes(Nodes& out) {
    out.clear();
    for (;;) {
      std::string line;
      if (!_gallery->ReadLine(line, 20s)) return false;
      if (line == "ready") return true;
      std::istringstream in(line);
      std::string word, name;
      in >> word;
      Box b;
      if (word == "node" && in >> name >> b.left >> b.top >> b.right >> b.bottom)
        out[name] = b;
      else
        events.push_back(line);
    }
  }

  Nodes Print() {
    Nodes nodes;
    EXPECT_TRUE(_gallery->WriteLine("print"));
    EXPECT_TRUE(ReadNodes(nodes));
    return nodes;
  }

  // Prints until the node is there (or, with present false, gone); false at the deadline.
  bool PrintUntil(const std::string& name, Nodes& nodes, bool present = true) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      nodes = Print();
      if (nodes.count(name) == (present ? 1u : 0u)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // An event line of this beginning, among those read already or still to come.
  bool WaitForEvent(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    for (;;) {
      for (const std::string& e : events)
        if (e == line) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      Print();
    }
  }

  kelda_test::RunResult Tool(std::vector<std::string> argv) {
    kelda_test::RunOptions options;
    options.env["DISPLAY"] = _server->display();
    options.env["LC_ALL"] = "C.UTF-8";
    return kelda_test::Run(argv, options);
  }

  void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(0, Tool(args).exitCode) << args[1];
  }
  void MoveTo(int x, int y) { Xdo({"mousemove", std::to_string(x), std::to_string(y)}); }

  Window WindowId(const std::string& name) {
    const auto info = Tool({"xwininfo", "-name", name});
    const size_t at = info.out.find("Window id: ");
    return at == std::string::npos ? 0 : Window(std::strtoul(info.out.c_str() + at + 11, nullptr, 16));
  }

  XInfo Info(Window xid) {
    char id[32];
    std::snprintf(id, sizeof(id), "0x%lx", static_cast<unsigned long>(xid));
    const std::string out = Tool({"xwininfo", "-id", id}).out;
    auto number = [&](const char* key) {
      const size_t at = out.find(key);
      return at == std::string::npos ? -99999 : std::atoi(out.c_str() + at + std::strlen(key));
    };
    XInfo info;
    info.x = number("Absolute upper-left X:");
    info.y = number("Absolute upper-left Y:");
    info.width = number("Width:");
    info.height = number("Height:");
    info.viewable = out.find("Map State: IsViewable") != std::string::npos;
    info.overrideRedirect = out.find("Override Redirect State: yes") != std::string::npos;
    return info;
  }

  // The window's pixels as the server holds them (ARGB, row by row); empty when unreadable.
  std::vector<uint32_t> ReadBack(Window xid, int width, int height) {
    XImage* image = XGetImage(_x, xid, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(uint32_t(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return pixels;
  }

  static void SaveScreenshot(const std::vector<uint32_t>& pixels, int width, int height,
                             const std::string& name) {
    const std::string folder = KELDA_BINARY_DIR "/test-screenshots";
    mkdir(folder.c_str(), 0755);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
      std::memcpy(data + y * stride, pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(s);
    EXPECT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(s, (folder + "/" + name + ".png").c_str()));
    cairo_surface_destroy(s);
  }

  std::unique_ptr<kelda_test::XvfbServer> _server;
  Display* _x = nullptr;
  std::unique_ptr<kelda_test::ChildProcess> _gallery;
  Nodes _nodes;
  Window _window = 0;
  std::vector<std::string> events;
};

}  // namespace gallery_test
