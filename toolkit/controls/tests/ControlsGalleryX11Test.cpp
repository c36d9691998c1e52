// The gallery's controls page on a display of the test's own, driven with xdotool as a person
// would: clicks and their events, the check box's box, the repeat button held, the scroll
// view's wheel, arrow and thumb, the wrapped label's tooltip, the progress bar's value and the
// link's opener. Screenshots go to test-screenshots/ of the build. Skipped, saying why, where
// Xvfb or one of the tools is missing.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/RecordingOpener.h"
#include "toolkit/testing/GalleryOnDisplay.h"

namespace {

using namespace gallery_test;

class ControlsGalleryTest : public GalleryOnDisplay {
 protected:
  std::vector<std::string> Arguments() override { return {"--page", "controls"}; }

  // A click at the node's centre, or this far from its left edge.
  void Click(const std::string& node, int fromLeft = -1) {
    const Box b = _nodes.at(node);
    MoveTo(fromLeft < 0 ? b.CentreX() : b.left + fromLeft, b.CentreY());
    Xdo({"click", "1"});
  }
  // Two presses on a node closer in time than this count as a double click.
  static constexpr std::chrono::milliseconds kDoubleClickTime = 500ms;
  // Lines read so far that are exactly this one.
  size_t Count(const std::string& line) { return size_t(std::count(events.begin(), events.end(), line)); }
  // One pixel of the gallery window, in screen pixels, as the server holds it (ARGB).
  uint32_t Pixel(int x, int y) {
    const Box g = _nodes.at("Gallery");
    XImage* image = XGetImage(_x, _window, x - g.left, y - g.top, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t p = uint32_t(XGetPixel(image, 0, 0));
    XDestroyImage(image);
    return p;
  }
  // What is drawn is on the screen once a print has come back.
  uint32_t DrawnPixel(int x, int y) {
    Print();
    return Pixel(x, y);
  }
  // The pixel once it has become what the test expects (looks cross-fade), or what it still is
  // at the deadline.
  uint32_t PixelBecomes(int x, int y, uint32_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    uint32_t p = DrawnPixel(x, y);
    while (p != expected && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
      p = DrawnPixel(x, y);
    }
    return p;
  }
  std::string Surface() {
    std::string line;
    EXPECT_TRUE(_gallery->WriteLine("surface"));
    EXPECT_TRUE(_gallery->WaitForPrefix("surface ", line));
    return line;
  }
};

bool Bluish(uint32_t p) { return int(p & 0xff) > int((p >> 16) & 0xff) + 60; }
bool Greyish(uint32_t p) {
  const int r = int((p >> 16) & 0xff), g = int((p >> 8) & 0xff), b = int(p & 0xff);
  return std::abs(r - g) < 8 && std::abs(g - b) < 8;
}

TEST_F(ControlsGalleryTest, ThePageShowsEveryControlAtItsSizeAndKeepsAnimating) {
  for (const char* name :
       {"PushButton", "RepeatButton", "ToggleButton", "GroupA",      "GroupB",     "GroupC",
        "RawButton",  "CycleButton",  "ImageButton",  "ColorButton", "TextButton", "BlueButton",
        "CheckBox",   "Link",         "Label",        "WrapLabel",   "Separator",  "StaticImage",
        "Progress",   "Busy",         "Loading",      "ScrollView",  "SScrollBar"})
    EXPECT_EQ(1u, _nodes.count(name)) << name;
  struct Size {
    const char* node;
    int width, height;
  } sizes[] = {
      {"PushButton", 180, 28}, {"CycleButton", 32, 32},  {"WrapLabel", 200, 34},
      {"Progress", 200, 10},   {"ScrollView", 184, 420}, {"SScrollBar", 14, 420},
  };
  for (const Size& s : sizes) {
    EXPECT_EQ(s.width, _nodes.at(s.node).Width()) << s.node;
    EXPECT_EQ(s.height, _nodes.at(s.node).Height()) << s.node;
  }
  EXPECT_EQ(_nodes.at("ScrollView").right, _nodes.at("SScrollBar").right)
      << "the bar stands at the view's right";
  EXPECT_EQ(0u, Count("scrolled ScrollView 0 0")) << "laying out does not report a scroll";

  const Box g = _nodes.at("Gallery");
  Print();
  const std::vector<uint32_t> pixels = ReadBack(_window, g.Width(), g.Height());
  ASSERT_EQ(size_t(g.Width()) * size_t(g.Height()), pixels.size());
  SaveScreenshot(pixels, g.Width(), g.Height(), "gallery-controls");

  // The busy bar and the loading view run endlessly: the surface changes by itself.
  const std::string first = Surface();
  std::string later = first;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (later == first && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    later = Surface();
  }
  EXPECT_NE(first, later);
}

TEST_F(ControlsGalleryTest, EachClickReportsWhatTheKindOfButtonDoes) {
  struct Case {
    const char* node;
    const char* command;  // sent first, or null
    bool doubleClick;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  } cases[] = {
      {"PushButton", nullptr, false, {"clicked PushButton"}, {}},
      {"PushButton",
       nullptr,
       true,
       {"clicked PushButton"},
       {}},  // the second press of a double click is none
      {"ToggleButton", nullptr, true, {"checked ToggleButton 1"}, {"checked ToggleButton 0"}},
      {"ToggleButton", nullptr, false, {"checked ToggleButton 0"}, {}},
      {"CycleButton", nullptr, false, {"clicked CycleButton 1"}, {}},
      {"CycleButton", nullptr, false, {"clicked CycleButton 2"}, {}},
      {"CycleButton", nullptr, false, {"clicked CycleButton 0"}, {}},  // three looks, round again
      {"GroupB",
       nullptr,
       false,
       {"checked GroupB 1"},
       {"checked GroupA 0"}},  // the others are unchecked quietly
      {"GroupB",
       nullptr,
       false,
       {"checked GroupB 1"},
       {"checked GroupB 0"}},  // a checked member stays checked
      {"RawButton", nullptr, false, {"down RawButton", "up RawButton"}, {"clicked RawButton"}},
      {"ImageButton", nullptr, false, {"clicked ImageButton"}, {}},
      {"ColorButton", nullptr, false, {"clicked ColorButton"}, {}},
      {"TextButton", nullptr, false, {"clicked TextButton"}, {}},
      {"BlueButton", nullptr, false, {"clicked BlueButton"}, {}},
      {"PushButton", "enable PushButton 0", false, {}, {"clicked PushButton"}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.node) + (c.command ? std::string(" after ") + c.command : "");
    if (c.command) {
      ASSERT_TRUE(_gallery->WriteLine(c.command));
    }
    std::this_thread::sleep_for(kDoubleClickTime + 100ms);  // each case a click of its own
    Print();
    events.clear();
    if (c.doubleClick) {
      const Box b = _nodes.at(c.node);
      MoveTo(b.CentreX(), b.CentreY());
      Xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    } else {
      Click(c.node);
    }
    for (const std::string& line : c.expected) EXPECT_TRUE(WaitForEvent(line)) << what << ": " << line;
    std::this_thread::sleep_for(200ms);  // what should not come has had its time
    Print();
    for (const std::string& line : c.expected) EXPECT_EQ(1u, Count(line)) << what << ": " << line;
    for (const std::string& line : c.absent) EXPECT_EQ(0u, Count(line)) << what << ": " << line;
    if (c.expected.empty()) {
      EXPECT_TRUE(events.empty()) << what << ": " << (events.empty() ? "" : events[0]);
    }
    MoveTo(5, 5);  // off the page: the next case starts unhovered
  }
}

TEST_F(ControlsGalleryTest, AGroupChecksThePressedMemberAndKeepsExactlyOneChecked) {
  // The page fills a checked caption toggle in light blue, an unchecked one in white.
  const uint32_t checked = 0xFFA8C8E8, unchecked = 0xFFFFFFFF;
  struct Step {
    const char* press;     // pressed and released, or null
    const char* passOver;  // without a press, or null
    uint32_t a, b, c;
  } steps[] = {
      {nullptr, nullptr, checked, unchecked, unchecked},  // as the page starts
      {"GroupB", nullptr, unchecked, checked, unchecked}, {"GroupC", nullptr, unchecked, unchecked, checked},
      {"GroupC", nullptr, unchecked, unchecked, checked},  // checked stays checked
      {nullptr, "GroupA", unchecked, unchecked, checked},  // once released, passing over selects nothing
      {"GroupA", nullptr, checked, unchecked, unchecked},
  };
  for (const Step& s : steps) {
    const std::string what = s.press ? std::string("press ") + s.press : s.passOver ? s.passOver : "start";
    std::this_thread::sleep_for(kDoubleClickTime + 100ms);
    events.clear();
    if (s.press) {
      const Box m = _nodes.at(s.press);
      MoveTo(m.CentreX(), m.CentreY());
      Xdo({"mousedown", "1"});
      // Select on press: the member is checked before the release.
      EXPECT_TRUE(WaitForEvent(std::string("checked ") + s.press + " 1")) << what;
      Xdo({"mouseup", "1"});
    }
    if (s.passOver) {
      const Box m = _nodes.at(s.passOver);
      MoveTo(m.CentreX(), m.CentreY());
      Print();
    }
    MoveTo(5, 5);
    const char* members[3] = {"GroupA", "GroupB", "GroupC"};
    const uint32_t expected[3] = {s.a, s.b, s.c};
    for (int i = 0; i < 3; ++i) {
      const Box m = _nodes.at(members[i]);
      EXPECT_EQ(expected[i], PixelBecomes(m.right - 8, m.CentreY(), expected[i]))
          << what << ": " << members[i];
    }
    if (!s.press) {
      Print();
      EXPECT_TRUE(events.empty()) << what << ": " << (events.empty() ? "" : events[0]);
    }
  }
}

TEST_F(ControlsGalleryTest, TheCheckBoxTogglesItsStateAndItsBox) {
  const Box box = _nodes.at("CheckBox");
  // Inside the box (drawn at 0, 2, 16 x 16), clear of the tick.
  const int x = box.left + 3, y = box.top + 2 + 13;
  EXPECT_TRUE(Greyish(DrawnPixel(x, y))) << std::hex << DrawnPixel(x, y);
  for (int state : {1, 0}) {
    std::this_thread::sleep_for(kDoubleClickTime + 100ms);
    events.clear();
    Click("CheckBox");
    const std::string line = "checked CheckBox " + std::to_string(state);
    EXPECT_TRUE(WaitForEvent(line)) << line;
    const uint32_t p = DrawnPixel(x, y);
    if (state)
      EXPECT_TRUE(Bluish(p)) << "the checked box is blue: " << std::hex << p;
    else
      EXPECT_TRUE(Greyish(p)) << "the unchecked box is grey: " << std::hex << p;
  }
}

TEST_F(ControlsGalleryTest, HeldTheRepeatButtonTicksEvery50MsAfter500AndAfter30TicksCountsAsTheClick) {
  // The press reports at once, the ticks at 500 ms and every 50 ms after. On a loaded machine a
  // display's timers run late and the release comes late, so the counts of a hold that ends
  // before the limit are bounds here; the fake-clock tests hold the exact figures.
  struct Case {
    const char* what;
    std::chrono::milliseconds hold;
    size_t fewestDowns, mostDowns;
    bool clickedWhileHeld;  // the 30th tick's click, at 2000 ms
  } cases[] = {
      {"a short press", 150ms, 1, 3, false},
      {"a hold of 1 s", 1000ms, 4, 20, false},  // about 12: the press and 11 ticks
      {"a hold past the limit", 3000ms, 31, 31, true},
  };
  for (const Case& c : cases) {
    std::this_thread::sleep_for(kDoubleClickTime + 100ms);  // a press of its own, not a double click
    Print();
    events.clear();
    const Box b = _nodes.at("RepeatButton");
    MoveTo(b.CentreX(), b.CentreY());
    Xdo({"mousedown", "1"});
    const auto pressed = std::chrono::steady_clock::now();
    if (c.clickedWhileHeld) {
      EXPECT_TRUE(WaitForEvent("clicked RepeatButton")) << c.what;
      EXPECT_GE(std::chrono::steady_clock::now() - pressed, 1900ms)
          << c.what << ": 500 ms, then 30 ticks of 50 ms";
    }
    std::this_thread::sleep_until(pressed + c.hold);
    Print();
    const size_t clicksHeld = Count("clicked RepeatButton");
    Xdo({"mouseup", "1"});
    if (!c.clickedWhileHeld) {
      EXPECT_TRUE(WaitForEvent("clicked RepeatButton")) << c.what << ": the release clicks";
    }
    std::this_thread::sleep_for(200ms);  // what should not come has had its time
    Print();
    const size_t downs = Count("down RepeatButton");
    EXPECT_GE(downs, c.fewestDowns) << c.what;
    EXPECT_LE(downs, c.mostDowns) << c.what;
    EXPECT_EQ(c.clickedWhileHeld ? 1u : 0u, clicksHeld) << c.what;
    EXPECT_EQ(1u, Count("clicked RepeatButton")) << c.what << ": one click in all";
    MoveTo(5, 5);
  }
}

TEST_F(ControlsGalleryTest, TheWheelArrowAndThumbScrollTheViewByTheirSteps) {
  const Box view = _nodes.at("ScrollView"), bar = _nodes.at("SScrollBar");
  const int cx = view.left + 60, cy = view.CentreY();
  struct Step {
    const char* what;
    std::vector<std::vector<std::string>> actions;  // xdotool arguments, one run each
    std::string expected;
  } steps[] = {
      {"a notch down: 3 lines of 25",
       {{"mousemove", std::to_string(cx), std::to_string(cy)}, {"click", "5"}},
       "scrolled ScrollView 0 75"},
      {"another notch down", {{"click", "5"}}, "scrolled ScrollView 0 150"},
      {"a notch up", {{"click", "4"}}, "scrolled ScrollView 0 75"},
      {"the bottom arrow: one line step of 50",
       {{"mousemove", std::to_string(bar.CentreX()), std::to_string(bar.bottom - 5)}, {"click", "1"}},
       "scrolled ScrollView 0 125"},
      {"the top arrow",
       {{"mousemove", std::to_string(bar.CentreX()), std::to_string(bar.top + 5)}, {"click", "1"}},
       "scrolled ScrollView 0 75"},
      {"a notch up past the top stops at 0",
       {{"mousemove", std::to_string(cx), std::to_string(cy)}, {"click", "4"}, {"click", "4"}},
       "scrolled ScrollView 0 0"},
  };
  for (const Step& s : steps) {
    events.clear();
    for (const auto& action : s.actions) Xdo(action);
    EXPECT_TRUE(WaitForEvent(s.expected)) << s.what;
  }

  // The thumb, at the top, dragged far below the bar: the end, 3000 less the page of 420.
  events.clear();
  const int grabY = bar.top + 22 + 10;  // below the arrow area, inside the thumb
  MoveTo(bar.CentreX(), grabY);
  Print();
  Xdo({"mousedown", "1"});
  Print();
  MoveTo(bar.CentreX(), grabY + 100);
  MoveTo(bar.CentreX(), bar.bottom + 150);
  EXPECT_TRUE(WaitForEvent("scrolled ScrollView 0 2580"));
  MoveTo(bar.CentreX(), bar.top - 100);
  Xdo({"mouseup", "1"});
  EXPECT_TRUE(WaitForEvent("scrolled ScrollView 0 0")) << "and back above it, the start";
}

TEST_F(ControlsGalleryTest, OnlyTheWrappedLabelThatOverflowsOffersItsWholeTextInATooltip) {
  struct Case {
    const char* node;
    bool tip;
  } cases[] = {{"WrapLabel", true}, {"Label", false}};
  for (const Case& c : cases) {
    MoveTo(5, 5);
    Nodes nodes;
    ASSERT_TRUE(PrintUntil("DefaultTooltip", nodes, false)) << c.node;
    const Box label = _nodes.at(c.node);
    MoveTo(label.CentreX(), label.CentreY());
    if (c.tip) {
      ASSERT_TRUE(PrintUntil("DefaultTooltip", nodes)) << c.node;
      EXPECT_GT(nodes.at("DefaultTooltip").Width(), label.Width()) << "the whole text on one line";
    } else {
      std::this_thread::sleep_for(1200ms);  // well past the tooltip's 500 ms
      EXPECT_EQ(0u, Print().count("DefaultTooltip")) << c.node;
    }
  }
}

TEST_F(ControlsGalleryTest, TheProgressBarFillsItsShareOfTheTrack) {
  const Box bar = _nodes.at("Progress");
  const int y = bar.CentreY(), at20 = bar.left + bar.Width() / 5, at80 = bar.left + bar.Width() * 4 / 5;
  const uint32_t filled = 0xFFFF6C39, track = 0xFFCACACA;  // the bar's and the track's colours
  struct Case {
    const char* command;
    uint32_t at20, at80;
  } cases[] = {
      {nullptr, filled, track},          // 40 of 100
      {"progress 90", filled, filled},   //
      {"progress 0", track, track},      //
      {"progress 500", filled, filled},  // beyond the maximum: the whole track, no further
  };
  for (const Case& c : cases) {
    const std::string what = c.command ? c.command : "progress 40";
    if (c.command) {
      ASSERT_TRUE(_gallery->WriteLine(c.command));
    }
    EXPECT_EQ(c.at20, PixelBecomes(at20, y, c.at20)) << what << " at 20%";
    EXPECT_EQ(c.at80, PixelBecomes(at80, y, c.at80)) << what << " at 80%";
  }
  EXPECT_EQ(0xFFF4F4F4u, DrawnPixel(bar.right + 3, y)) << "nothing drawn past the track";
}

TEST_F(ControlsGalleryTest, TheLinkOpensOnlyAWebAddressInTheDesktopsBrowser) {
  const char* folder = std::getenv("KELDA_ROOT");
  ASSERT_TRUE(folder && *folder) << "the tests run with a folder of their own (tests/isolate.sh)";
  struct Case {
    const char* target;
    bool opens;
  } cases[] = {
      {"https://example.invalid/gallery?page=controls", true},
      {"file:///etc/passwd", false},
      {"http://example.invalid/", true},
  };
  for (const Case& c : cases) {
    StopGallery();
    kelda_test::RecordingOpener opener(folder);  // on PATH for the gallery started now
    ASSERT_NO_FATAL_FAILURE(StartGallery({"--page", "controls", "--link-target", c.target}));
    Click("Link", 20);  // on the caption, which is all of the link that takes clicks
    Print();
    const std::string opened = opener.Opened(c.opens ? 10s : 2s);
    EXPECT_EQ(c.opens ? std::string(c.target) + "\n" : "", opened) << c.target;
  }
}

}  // namespace
