// The gallery's popups page on a display of the test's own, driven with xdotool as a person
// would: the common popup's size, a click during its opening zoom (dropped) and after it, a
// second popup while one shows, and the message dialog's buttons. Screenshots go to
// test-screenshots/ of the build. Skipped, saying why, where Xvfb or one of the tools is
// missing.
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/testing/GalleryOnDisplay.h"

namespace {

using namespace gallery_test;
using Clock = std::chrono::steady_clock;

class PopupsGalleryTest : public GalleryOnDisplay {
 protected:
  std::vector<std::string> Arguments() override { return {"--page", "popups"}; }

  void Send(const std::string& command) { ASSERT_TRUE(_gallery->WriteLine(command)) << command; }
  void ClickAt(const Box& b) {
    MoveTo(b.CentreX(), b.CentreY());
    Xdo({"click", "1"});
  }
  size_t Results() {
    return size_t(std::count_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("result ", 0) == 0; }));
  }
  // Prints until the line has come, for at most `wait`.
  bool Within(const std::string& line, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
      if (std::find(events.begin(), events.end(), line) != events.end()) return true;
      if (Clock::now() >= deadline) return false;
      Print();
    }
  }
  // Clicks the node until the line comes (a click during an animation may be dropped).
  bool ClickUntil(const Box& b, const std::string& line) {
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline) {
      ClickAt(b);
      if (Within(line, 500ms)) return true;
    }
    return false;
  }
  // The window's pixels once they no longer change (an opening zoom has ended).
  std::vector<uint32_t> Settled(Window xid, int width, int height) {
    std::vector<uint32_t> last = ReadBack(xid, width, height);
    const auto deadline = Clock::now() + 5s;
    while (Clock::now() < deadline) {
      Print();
      std::this_thread::sleep_for(50ms);
      std::vector<uint32_t> now = ReadBack(xid, width, height);
      if (now == last) break;
      last = std::move(now);
    }
    return last;
  }
  // A viewable top-level window of that name, asked on the test's own connection, which is
  // quicker than a tool.
  bool Viewable(const char* name) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(_x, DefaultRootWindow(_x), &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
      char* title = nullptr;
      if (XFetchName(_x, children[i], &title) && title) {
        XWindowAttributes a{};
        found = std::string(title) == name && XGetWindowAttributes(_x, children[i], &a) &&
                a.map_state == IsViewable;
        XFree(title);
      }
    }
    if (children) XFree(children);
    return found;
  }
};

TEST_F(PopupsGalleryTest, TheMessagePopupTakesAClickOnlyAfterItsZoom) {
  // Opened once to see where it stands: 400 x 200 at scale 1, its buttons named.
  Send("open message 3 0 0");
  Nodes nodes;
  ASSERT_TRUE(PrintUntil("ButtonRight", nodes));
  const Window popup = WindowId("Modal Popup");
  ASSERT_NE(0u, popup);
  const XInfo info = Info(popup);
  EXPECT_EQ(400, info.width);
  EXPECT_EQ(200, info.height);
  const Box right = nodes.at("ButtonRight"), left = nodes.at("ButtonLeft");
  EXPECT_EQ(155, right.Width());
  EXPECT_EQ(36, right.Height());
  SaveScreenshot(Settled(popup, info.width, info.height), info.width, info.height, "gallery-popup");

  // One at a time: a second one answers 8 at once, and the first stays.
  Send("open message 3 1 0");
  EXPECT_TRUE(Within("result 8", 15s));
  ASSERT_TRUE(ClickUntil(right, "result 1"));
  EXPECT_EQ(2u, Results()) << "one answer each";
  ASSERT_TRUE(PrintUntil("ButtonRight", nodes, false)) << "the popup has gone";

  // A click as soon as it shows, well inside the 250 ms of the zoom, does nothing.
  bool concluded = false;
  for (int attempt = 0; attempt < 5 && !concluded; ++attempt) {
    MoveTo(right.CentreX(), right.CentreY());
    const size_t before = Results();
    const auto opened = Clock::now();
    Send("open message 3 0 0");
    while (!Viewable("Modal Popup") && Clock::now() - opened < 15s) std::this_thread::sleep_for(1ms);
    Xdo({"click", "1"});
    const auto clicked = Clock::now();
    concluded = clicked - opened < 150ms;
    // Well past the zoom, no answer has come and the popup still shows.
    while (Clock::now() - clicked < 600ms) Print();
    if (concluded) {
      EXPECT_EQ(before, Results()) << "the click during the zoom was dropped";
      ASSERT_TRUE(PrintUntil("ButtonRight", nodes));
    }
    if (Results() == before) {
      ASSERT_TRUE(ClickUntil(left, "result 2"));
    }
    ASSERT_TRUE(PrintUntil("ButtonRight", nodes, false));
  }
  if (!concluded) GTEST_SKIP() << "the display never took a click within 150 ms of the command";
}

TEST_F(PopupsGalleryTest, TheMessageDialogAnswersItsButtons) {
  struct Case {
    const char* command;
    const char* node;
    const char* result;  // "result <dialog> <buttons>"
  } cases[] = {
      {"open dialog 3", "No", "result 0 7"},
      {"open dialog 1", "Confirm", "result 0 1"},
      {"open dialog 4", "CloseButton", "result 1 8"},
  };
  for (const Case& c : cases) {
    Send(c.command);
    Nodes nodes;
    ASSERT_TRUE(PrintUntil(c.node, nodes)) << c.command;
    ASSERT_EQ(1u, nodes.count("SMessageButtonPanel")) << c.command;
    if (std::string(c.command) == "open dialog 3") {
      const Window dialog = WindowId("Gallery");
      const XInfo info = Info(dialog);
      EXPECT_EQ(460, info.width) << "360 units and the transparent strip of 100";
      EXPECT_EQ(180, info.height);
      SaveScreenshot(Settled(dialog, info.width, info.height), info.width, info.height, "gallery-dialog");
    }
    EXPECT_TRUE(ClickUntil(nodes.at(c.node), c.result)) << c.command;
    ASSERT_TRUE(PrintUntil("SMessageButtonPanel", nodes, false)) << c.command << ": the dialog has gone";
  }
}

}  // namespace
