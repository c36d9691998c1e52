// The gallery on a display of the test's own: its layered window read back against the
// surface it drew, dragged by its caption and sized by its corner with xdotool, and both tool
// tip looks where and as they should show. Screenshots go to test-screenshots/ of the build
// as PNG files. Skipped, saying why, where Xvfb or one of the tools is missing.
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

namespace {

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

class GalleryTest : public ::testing::Test {
 protected:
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
    _gallery = std::make_unique<kelda_test::ChildProcess>(
        std::vector<std::string>{KELDA_GALLERY, "--page", "frames"},
        std::map<std::string, std::string>{
            {"DISPLAY", _server->display()}, {"KELDA_X11_LAYERED", "argb"}, {"KELDA_DPI", "96"}});
    ASSERT_TRUE(_gallery->Started());
    ASSERT_TRUE(ReadNodes(_nodes)) << "the gallery did not say it was ready";
    _window = WindowId("Toolkit Gallery");
    ASSERT_NE(0u, _window);
  }

  void TearDown() override {
    if (_gallery) {
      _gallery->WriteLine("quit");
      EXPECT_EQ(0, _gallery->Wait(20s)) << "the gallery ends on quit";
    }
    if (_x) XCloseDisplay(_x);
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

TEST_F(GalleryTest, TheWindowHoldsExactlyTheSurfaceItDrew) {
  const Box g = _nodes.at("Gallery");
  EXPECT_EQ(640, g.Width());
  EXPECT_EQ(480, g.Height());
  const Box caption = _nodes.at("Caption");
  EXPECT_EQ(32, caption.Height()) << "the caption is the top 32 units";
  for (const char* name : {"Left", "Right", "TipTarget", "InfoTarget", "Page"})
    EXPECT_EQ(1u, _nodes.count(name)) << name;

  ASSERT_TRUE(_gallery->WriteLine("surface"));
  std::string line;
  ASSERT_TRUE(_gallery->WaitForPrefix("surface ", line));
  std::istringstream in(line.substr(8));
  int width = 0, height = 0;
  std::string hash;
  in >> width >> height >> hash;
  ASSERT_EQ(g.Width(), width);
  ASSERT_EQ(g.Height(), height);
  const std::vector<uint32_t> pixels = ReadBack(_window, width, height);
  ASSERT_EQ(size_t(width) * size_t(height), pixels.size());
  uint64_t h = 14695981039346656037ULL;
  for (uint32_t p : pixels) {
    h ^= p;
    h *= 1099511628211ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(h));
  EXPECT_EQ(hash, hex) << "the read-back differs from the drawn surface";
  SaveScreenshot(pixels, width, height, "gallery-frames");
}

TEST_F(GalleryTest, DraggingTheCaptionMovesTheWindowByTheTravel) {
  const XInfo before = Info(_window);
  const Box caption = _nodes.at("Caption");
  const int x = caption.CentreX(), y = caption.CentreY();
  MoveTo(x, y);
  Print();
  Xdo({"mousedown", "1"});
  Print();  // the press is handled: the drag starts where it was
  MoveTo(x + 60, y + 30);
  MoveTo(x + 150, y + 90);
  Xdo({"mouseup", "1"});
  Nodes nodes;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while ((nodes = Print()).at("Caption").left != caption.left + 150 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(caption.left + 150, nodes.at("Caption").left);
  EXPECT_EQ(caption.top + 90, nodes.at("Caption").top);
  const XInfo after = Info(_window);
  EXPECT_EQ(before.x + 150, after.x) << "the X window moved with the record";
  EXPECT_EQ(before.y + 90, after.y);
  EXPECT_EQ(before.width, after.width);
}

TEST_F(GalleryTest, DraggingTheBottomRightCornerSizesTheWindow) {
  const Box g = _nodes.at("Gallery");
  const int x = g.right - 5, y = g.bottom - 5;  // inside the 15-pixel corner zone
  MoveTo(x, y);
  Print();
  Xdo({"mousedown", "1"});
  Print();  // the sizing loop runs, and hands the command over from inside
  MoveTo(x + 80, y + 40);
  Xdo({"mouseup", "1"});
  EXPECT_TRUE(WaitForEvent("size 720 520"));
  const XInfo after = Info(_window);
  EXPECT_EQ(720, after.width);
  EXPECT_EQ(520, after.height);
  const Nodes nodes = Print();
  EXPECT_EQ(720, nodes.at("Gallery").Width()) << "the tree is laid out at the new size";
  EXPECT_EQ(720 - 16, nodes.at("Right").right - nodes.at("Gallery").left);
}

TEST_F(GalleryTest, TheDefaultTipShowsAfterItsDelayBesideTheCursorInsideTheMonitor) {
  const Box target = _nodes.at("TipTarget");
  const Box g = _nodes.at("Gallery");
  struct Case {
    const char* what;
    bool atEdge;  // the window is moved first so that the hover point near the corner is in the target
  } cases[] = {
      {"in the middle of the screen", false},
      {"near the bottom-right corner", true},
  };
  Box first;
  for (const Case& c : cases) {
    int x = target.CentreX(), y = target.CentreY();
    if (c.atEdge) {
      // Far enough up that the tip, moved up inside the monitor, does not come under the cursor
      // (which would leave the target for the tip, and that hides it).
      x = 1915;
      y = 1080 - first.Height() - 5;
      MoveTo(5, 5);  // off the target: the tip goes
      Nodes nodes;
      ASSERT_TRUE(PrintUntil("DefaultTooltip", nodes, false)) << c.what;
      const int left = x - (target.CentreX() - g.left), top = y - (target.CentreY() - g.top);
      char id[32];
      std::snprintf(id, sizeof(id), "%lu", static_cast<unsigned long>(_window));
      Xdo({"windowmove", id, std::to_string(left), std::to_string(top)});
      const auto deadline = std::chrono::steady_clock::now() + 15s;
      while (Print().at("Gallery").left != left && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    }
    MoveTo(x, y);
    const auto moved = std::chrono::steady_clock::now();
    Nodes nodes;
    ASSERT_TRUE(PrintUntil("DefaultTooltip", nodes)) << c.what;
    EXPECT_GE(std::chrono::steady_clock::now() - moved, 490ms) << c.what << ": shown before its delay";
    const Box tip = nodes.at("DefaultTooltip");
    if (!c.atEdge) {
      first = tip;
      EXPECT_EQ(x + 3, tip.left) << c.what;
      EXPECT_EQ(y + 15, tip.top) << c.what;
    } else {
      EXPECT_EQ(1920, tip.right) << c.what << ": moved left inside the monitor";
      EXPECT_EQ(1080, tip.bottom) << c.what << ": moved up inside the monitor";
      EXPECT_EQ(first.Width(), tip.Width()) << c.what;
      EXPECT_EQ(first.Height(), tip.Height()) << c.what;
    }
    const Window xid = WindowId("ToolTip");
    ASSERT_NE(0u, xid) << c.what;
    const XInfo info = Info(xid);
    EXPECT_TRUE(info.overrideRedirect) << c.what;
    EXPECT_TRUE(info.viewable) << c.what;
    EXPECT_EQ(tip.left, info.x) << c.what;
    EXPECT_EQ(tip.Width(), info.width) << c.what;
    const std::vector<uint32_t> pixels = ReadBack(xid, tip.Width(), tip.Height());
    ASSERT_EQ(size_t(tip.Width()) * size_t(tip.Height()), pixels.size()) << c.what;
    auto at = [&](int x, int y) { return pixels[size_t(y) * size_t(tip.Width()) + size_t(x)]; };
    const int w = tip.Width(), h = tip.Height();
    for (auto [x, y] : {std::pair{0, 0}, {w / 2, 0}, {w - 1, h / 2}, {w / 2, h - 1}, {0, h - 1}})
      EXPECT_EQ(0xFF000000u, at(x, y)) << c.what << ": the outline at " << x << "," << y;
    for (auto [x, y] : {std::pair{1, 1}, {w - 2, 1}, {1, h - 2}, {w - 2, h - 2}})
      EXPECT_EQ(0xFFFFFFE1u, at(x, y)) << c.what << ": pale yellow (255, 255, 225) at " << x << "," << y;
    if (!c.atEdge) SaveScreenshot(pixels, w, h, "gallery-tooltip");
  }
}

TEST_F(GalleryTest, TheInfoTipIs372WideAndStandsAboveTheCursor) {
  const Box target = _nodes.at("InfoTarget");
  const int x = target.CentreX(), y = target.CentreY();
  MoveTo(x, y);
  Nodes nodes;
  ASSERT_TRUE(PrintUntil("InfoToolTip", nodes));
  const Box tip = nodes.at("InfoToolTip");
  EXPECT_EQ(372, tip.Width());
  EXPECT_EQ(x + 16, tip.left);
  EXPECT_EQ(y + 16, tip.bottom) << "the box ends 16 below the cursor";
  EXPECT_LT(tip.top, y) << "and stands above it";
  const Window xid = WindowId("ToolTip");
  ASSERT_NE(0u, xid);
  const std::vector<uint32_t> pixels = ReadBack(xid, tip.Width(), tip.Height());
  ASSERT_EQ(size_t(tip.Width()) * size_t(tip.Height()), pixels.size());
  EXPECT_EQ(0xFF999999u, pixels[size_t(tip.Height() / 2) * size_t(tip.Width()) + 2]) << "the grey box";
  EXPECT_EQ(0u, pixels[0] >> 24) << "its rounded corner is transparent";
  SaveScreenshot(pixels, tip.Width(), tip.Height(), "gallery-infotooltip");
}

}  // namespace
