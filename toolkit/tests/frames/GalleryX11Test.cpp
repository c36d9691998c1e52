// The gallery on a display of the test's own: its layered window read back against the
// surface it drew, dragged by its caption and sized by its corner with xdotool, and both tool
// tip looks where and as they should show. Screenshots go to test-screenshots/ of the build
// as PNG files. Skipped, saying why, where Xvfb or one of the tools is missing.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/GalleryOnDisplay.h"

namespace {

using namespace gallery_test;

class GalleryTest : public GalleryOnDisplay {};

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
