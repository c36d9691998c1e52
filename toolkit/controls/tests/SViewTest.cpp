// The scrollable view and its bars: when bars show and what room they take, the position's
// limits, the thumb, press-and-hold on the arrows and the track on the fake clock, the thumb
// drag, the wheel and its accumulator, and content drawn and hit where it has scrolled to.
#include "toolkit/controls/SView.h"

#include <cmath>

#include "ControlsTestSupport.h"

namespace {

using namespace controls_test;

// Reports what scrolled, as the gallery prints it.
class RecordingView : public SView {
 public:
  void OnScrolled(int axis, double position, double total) override {
    scrolled.push_back({axis, position, total});
  }
  struct Scroll {
    int axis;
    double position, total;
  };
  std::vector<Scroll> scrolled;
};

// A node of one colour that counts the presses and wheels reaching it.
class Block : public SWindowBase {
 public:
  explicit Block(unsigned colour_ = 0) : colour(colour_) {}
  void OnRender(SDC* dc) override {
    SRect r;
    GetRect(r, kLocalLogical, 1);
    dc->FillRectangle(r, colour, 0);
  }
  int OnLButtonDown(const SEvent&) override {
    ++presses;
    return 1;
  }
  int OnMouseWheel(const SEvent&) override {
    ++wheels;
    return 1;
  }
  unsigned colour;
  int presses = 0;
  int wheels = 0;
};

class SViewTest : public ControlsBench {
 protected:
  // A 200 x 300 view at (10, 10) of the root, or inside `parent`.
  void Make(SSize content, int policy = kBarsAsNeeded, SWindowBase* parent = nullptr, double height = 300) {
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1,
              view.Create(L"ScrollView", parent ? parent : &root, &margin, SSize(200, height), policy, 1, 0));
    view.SetContentSize(content);
    view.UpdateLayout();
  }
  SScrollBarBase* Vertical() { return view.GetVerticalBar(); }
  RecordingView view;
};

TEST_F(SViewTest, BarsShowOnlyWhereTheContentDoesNotFitAndTakeTheirRoom) {
  struct Case {
    const char* what;
    SSize content;
    int policy;
    int vertical, horizontal;
    double width, height;  // of the content rectangle
  } cases[] = {
      {"content fits", SSize(100, 100), kBarsAsNeeded, 0, 0, 200, 300},
      {"too high", SSize(150, 3000), kBarsAsNeeded, 1, 0, 186, 300},
      {"too wide", SSize(500, 100), kBarsAsNeeded, 0, 1, 200, 286},
      {"both", SSize(500, 3000), kBarsAsNeeded, 1, 1, 186, 286},
      {"no vertical bar allowed", SSize(500, 3000), kNoVerticalBar, 0, 1, 200, 286},
      {"no bars allowed", SSize(500, 3000), kNoBars, 0, 0, 200, 300},
  };
  for (const Case& c : cases) {
    RecordingView v;
    const SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, v.Create(L"ScrollView", &root, &margin, SSize(200, 300), c.policy, 1, 0));
    v.SetContentSize(c.content);
    v.UpdateLayout();
    EXPECT_EQ(c.vertical, v.GetVerticalBar()->GetVisibleFlag()) << c.what;
    EXPECT_EQ(c.horizontal, v.GetHorizontalBar()->GetVisibleFlag()) << c.what;
    SRect content;
    v.GetContentRect(content, kLocalLogical);
    EXPECT_EQ(c.width, content.Width()) << c.what;
    EXPECT_EQ(c.height, content.Height()) << c.what;
    EXPECT_EQ(0, v.GetVerticalBar()->GetPosition()) << c.what;
    if (c.vertical) {
      SRect bar;
      v.GetVerticalBar()->GetRect(bar, kRootLogical, 1);
      EXPECT_EQ(10 + 186, bar.left) << c.what << ": along the right edge";
      EXPECT_EQ(c.horizontal ? 286 : 300, bar.Height()) << c.what;
    }
  }
}

TEST_F(SViewTest, ThePositionStaysWithinTheContent) {
  Make(SSize(100, 3000));
  struct Step {
    const char* what;
    double content;   // 0: unchanged
    double position;  // -1: not set
    double expected;
  } steps[] = {
      {"set", 0, 2500, 2500},
      {"past the end", 0, 5000, 2700},
      {"before the start", 0, -10, 0},
      {"set again", 0, 2500, 2500},
      {"content shrunk below position + page", 2600, -1, 2300},
      {"content fits: back to 0 and the bar hidden", 250, -1, 0},
  };
  for (const Step& s : steps) {
    if (s.content) {
      view.SetContentSize(SSize(100, s.content));
      view.UpdateLayout();
    }
    if (s.position != -1) Vertical()->SetPosition(s.position);
    EXPECT_EQ(s.expected, Vertical()->GetPosition()) << s.what;
    EXPECT_EQ(s.expected, view.scrollPos.y) << s.what;
  }
  EXPECT_EQ(0, Vertical()->GetVisibleFlag());
  ASSERT_FALSE(view.scrolled.empty());
  EXPECT_EQ(0, view.scrolled.back().axis);
}

TEST_F(SViewTest, TheThumbHasAMinimumAndFillsTheTrackWhenNothingScrolls) {
  Make(SSize(100, 3000));
  // A 300 long bar: 256 of track between its two 22 unit arrow areas.
  struct Case {
    double total, page, position;
    double top, length;
  } cases[] = {
      {30000, 300, 0, 22, 15},
      {30000, 300, 29700, 22 + 256 - 15, 15},
      {600, 300, 150, 22 + 64, 128},
      {300, 300, 0, 22, 256},
      {0, 0, 0, 22, 256},  // nothing at all: no share of zero, no NaN
      {0, 50, 0, 22, 256},
  };
  for (const Case& c : cases) {
    Vertical()->SetTotal(c.total);
    Vertical()->SetPage(c.page);
    Vertical()->SetPosition(c.position);
    const SRect& thumb = Vertical()->GetThumb();
    EXPECT_FALSE(std::isnan(thumb.top) || std::isnan(thumb.bottom)) << c.total << "/" << c.page;
    EXPECT_DOUBLE_EQ(c.top, thumb.top) << c.total << "/" << c.page;
    EXPECT_DOUBLE_EQ(c.length, thumb.Height()) << c.total << "/" << c.page;
    EXPECT_EQ(0, thumb.left);
    EXPECT_EQ(14, thumb.right);
  }
}

TEST_F(SViewTest, HoldingTheEndArrowStepsAtOnceWaitsThenRepeatsFast) {
  struct Case {
    uint64_t hold;
    double position;
  } cases[] = {{299, 50}, {305, 50}, {310, 100}, {345, 250}, {2000, 2700}};
  Make(SSize(100, 3000));
  for (const Case& c : cases) {
    Vertical()->SetPosition(0);
    Press(Vertical(), 7, 295);
    EXPECT_EQ(50, Vertical()->GetPosition()) << "at once";
    EXPECT_EQ(1, Vertical()->IsRepeating());
    Run(c.hold);
    EXPECT_EQ(c.position, Vertical()->GetPosition()) << "held " << c.hold << " ms";
    Release(Vertical(), 7, 295);
    EXPECT_EQ(0, Vertical()->IsRepeating());
    EXPECT_EQ(nullptr, frame->agent.GetCaptureTarget());
    Run(100);
    EXPECT_EQ(c.position, Vertical()->GetPosition()) << "after the release";
    EXPECT_TRUE(frame->agent.GetTimerMap().empty());
  }
  // The view heard every step.
  EXPECT_EQ(50, view.scrolled.front().position);
  EXPECT_EQ(3000, view.scrolled.front().total);
}

TEST_F(SViewTest, HoldingTheTrackPagesUntilTheThumbReachesThePointer) {
  struct Case {
    double start;
    double y;  // pressed, in the bar
    double end;
  } cases[] = {{0, 200, 1800}, {2700, 60, 300}};
  Make(SSize(100, 3000));
  for (const Case& c : cases) {
    Vertical()->SetPosition(c.start);
    Press(Vertical(), 7, c.y);
    Run(1000);
    EXPECT_EQ(c.end, Vertical()->GetPosition()) << c.start;
    const SRect& thumb = Vertical()->GetThumb();
    EXPECT_TRUE(thumb.top <= c.y && c.y <= thumb.bottom) << c.start;
    Release(Vertical(), 7, c.y);
  }
}

TEST_F(SViewTest, DraggingTheThumbFollowsThePointer) {
  Make(SSize(100, 3000));
  // Grabbed 5 into the thumb at the top; moved down 128 of the 256 track.
  Press(Vertical(), 7, 27);
  EXPECT_EQ(1, Vertical()->IsDragging());
  Move(Vertical(), 7, 27 + 128);
  EXPECT_DOUBLE_EQ(1500, Vertical()->GetPosition());
  Move(Vertical(), 7, 1000);
  EXPECT_DOUBLE_EQ(2700, Vertical()->GetPosition());
  Release(Vertical(), 7, 1000);
  EXPECT_EQ(0, Vertical()->IsDragging());
  EXPECT_EQ(nullptr, frame->agent.GetCaptureTarget());
}

TEST_F(SViewTest, ABarWithoutATrackCannotBeDraggedOffTheNumbers) {
  // 44 high: the two arrow areas and no track.
  Make(SSize(100, 3000), kBarsAsNeeded, nullptr, 44);
  ASSERT_EQ(1, Vertical()->GetVisibleFlag());
  Press(Vertical(), 7, 25);
  ASSERT_EQ(1, Vertical()->IsDragging());
  Move(Vertical(), 7, 40);
  EXPECT_EQ(0, Vertical()->GetPosition());
  EXPECT_FALSE(std::isnan(Vertical()->GetThumb().top));
  Release(Vertical(), 7, 40);
}

TEST_F(SViewTest, TheWheelScrollsByTheSystemsLinesAndForgetsAReversal) {
  Make(SSize(100, 3000));
  struct Case {
    const char* what;
    std::vector<double> deltas;
    double position;  // from 100
  } cases[] = {
      {"a notch down", {-120}, 175},
      {"a notch up", {120}, 25},
      {"two small moves add up", {-0.6, -0.6}, 101},
      {"a reversal forgets the other way", {0.6, -0.6}, 100},
      {"too little to move", {-0.6}, 100},
  };
  for (const Case& c : cases) {
    Vertical()->SetPosition(100);
    view.OnMouseWheel(SEvent(SPoint(0, 0), 120));  // a full notch empties the accumulator
    Vertical()->SetPosition(100);
    for (double d : c.deltas) EXPECT_EQ(1, view.OnMouseWheel(SEvent(SPoint(50, 50), d))) << c.what;
    EXPECT_EQ(c.position, Vertical()->GetPosition()) << c.what;
  }
  // Through the frame: one notch over the view scrolls 75 and reports it.
  Vertical()->SetPosition(0);
  view.scrolled.clear();
  Wheel(&view, 50, 50, -120);
  ASSERT_EQ(1u, view.scrolled.size());
  EXPECT_EQ(0, view.scrolled[0].axis);
  EXPECT_EQ(75, view.scrolled[0].position);
}

TEST_F(SViewTest, AViewConsumesTheWheelEvenWhenItsContentFits) {
  Block outer;
  const SMargin margin(0, 0, -1, -1);
  ASSERT_EQ(1, outer.Create(L"Outer", &root, &margin, SSize(300, 300), 1, 0));
  Make(SSize(100, 100), kBarsAsNeeded, &outer);
  Wheel(&view, 50, 50, -120);
  EXPECT_EQ(0, outer.wheels);
  EXPECT_EQ(0, Vertical()->GetPosition());
}

TEST_F(SViewTest, ContentIsDrawnAndHitWhereItHasScrolledTo) {
  Make(SSize(186, 3000));
  Block near(0x0000ff), far(0x00ff00);
  const SMargin atTop(0, 0, -1, -1), deep(0, 1000, -1, -1);
  ASSERT_EQ(1, near.Create(L"Near", &view, &atTop, SSize(186, 100), 1, 0));
  ASSERT_EQ(1, far.Create(L"Far", &view, &deep, SSize(186, 100), 1, 0));
  EXPECT_EQ((std::vector<SWindowBase*>{&near, &far}), view.GetContentChildren());
  Vertical()->SetPosition(900);
  root.Invalidate();
  Redrawn();
  cairo_surface_t* s = frame->agent.GetDrawingContext()->GetCore()->GetSurface();
  cairo_surface_flush(s);
  auto at = [&](int x, int y) {
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x];
  };
  // The view starts at (10, 10); "Far" is 100 below its top now, "Near" has scrolled away.
  EXPECT_EQ(Opaque(0x00ff00), at(50, 10 + 150));
  EXPECT_EQ(0u, at(50, 10 + 50));
  SRect farRect;
  far.GetRect(farRect, kSurfacePixels, 1);
  EXPECT_EQ(10 + 100, farRect.top);
  frame->agent.OnLButtonDown(MK_LBUTTON, 50, 10 + 150);
  frame->agent.OnLButtonUp(0, 50, 10 + 150);
  EXPECT_EQ(1, far.presses);
  EXPECT_EQ(0, near.presses);
  // The bar stays in place and takes its own presses.
  frame->agent.OnLButtonDown(MK_LBUTTON, 10 + 190, 10 + 295);
  EXPECT_EQ(950, Vertical()->GetPosition());
  frame->agent.OnLButtonUp(0, 10 + 190, 10 + 295);
}

TEST_F(SViewTest, TheThinBarsComeFromTheirFactory) {
  view.factory = std::make_unique<SSeeThroughScrollBarFactory>(0, 1, 8, 2);
  Make(SSize(100, 3000));
  EXPECT_EQ(L"SSeeThroughScrollBar", Vertical()->GetClassName());
  EXPECT_EQ(8, Vertical()->GetThickness());
  SRect content;
  view.GetContentRect(content, kLocalLogical);
  EXPECT_EQ(192, content.Width());
  // No arrow areas: the whole bar is track.
  Vertical()->SetPosition(2700);
  EXPECT_DOUBLE_EQ(300, Vertical()->GetThumb().bottom);
}

}  // namespace
