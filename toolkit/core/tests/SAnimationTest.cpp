// Animations on a fake 32-bit tick that wraps during the tests: the timeline of a record,
// the 30 ms pacing, the easing curves, the transitions' placements and pixels, and what a
// step does when its callbacks destroy nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TreeTestSupport.h"

namespace {

using namespace tree_test;

// Just before the 32-bit tick count wraps, so the timelines cross it.
constexpr DWORD kStart = 0xFFFFFF00u;

class SAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SAnimationEngine::SetTickSource([this] { return tick; });
    SAnimationEngine::SetEnabled(1);
    SAnimationEngine::ResetLastDrawTick();
    ASSERT_TRUE(frame.Make(RECT{0, 0, 100, 100}));
    ASSERT_EQ(1, root.CreateRoot(L"root", &frame.agent));
    frame.agent.OnSize(0, 100, 100);
    SMargin margin(10, 10, -1, -1);
    ASSERT_EQ(1, node.Create(L"node", &root, &margin, SSize(50, 50), 1, 0));
    dispatcher.RedrawDirty();
    log.clear();
    node.drawn = 0;
  }
  void TearDown() override {
    SAnimationEngine::SetEnabled(0);
    SAnimationEngine::SetTickSource(nullptr);
  }
  // A step at `offset` ms after the start.
  int StepAt(DWORD offset, int force = 0) {
    tick = kStart + offset;
    return SAnimationEngine::AnimationStep(force);
  }
  const AnimationInfo* Record(SAnimatable& n, int id) {
    for (const auto& r : n.GetAnimations())
      if (r->id == id) return r.get();
    return nullptr;
  }

  DWORD tick = kStart;
  SDispatcher dispatcher;
  std::vector<std::string> log;
  Node root{&log, "root"};
  Node node{&log, "node"};
  TestFrame frame;
};

TEST_F(SAnimationTest, RecordsFollowTheirTimeline) {
  struct Step {
    DWORD at;
    double progress;  // NaN: finished and gone
  };
  struct Case {
    const char* what;
    DWORD duration;
    int repeat;
    std::vector<Step> steps;
    int completedAtEnd;
  } cases[] = {
      {"one cycle", 300, 1, {{100, 1.0 / 3}, {200, 2.0 / 3}, {350, NAN}}, 1},
      {"forever", 400, -1, {{1000, 0.5}, {1300, 0.25}}, 3},
      {"no cycle finishes at once", 300, 0, {{40, NAN}}, 0},
  };
  for (const Case& c : cases) {
    tick = kStart;
    SAnimationEngine::ResetLastDrawTick();
    log.clear();
    node.StartAnimation(4, c.duration, c.repeat, 0, nullptr, 1);
    int completed = 0;
    for (const Step& step : c.steps) {
      EXPECT_EQ(1, StepAt(step.at)) << c.what << " at " << step.at;
      const AnimationInfo* record = Record(node, 4);
      if (std::isnan(step.progress)) {
        EXPECT_EQ(nullptr, record) << c.what;
      } else {
        ASSERT_NE(nullptr, record) << c.what;
        EXPECT_NEAR(step.progress, record->progress, 1e-9) << c.what << " at " << step.at;
        completed = record->completedCycles;
      }
    }
    if (c.repeat < 0) {
      EXPECT_EQ(c.completedAtEnd, completed) << c.what;
      node.StopAnimation(4);
    }
    EXPECT_EQ(int(c.steps.size()), Count(log, "node.anim4")) << c.what;
    EXPECT_EQ(1, Count(log, "node.end4")) << c.what;
    EXPECT_TRUE(SAnimationEngine::GetAnimatedNodes().empty()) << c.what;
  }
}

TEST_F(SAnimationTest, TheStepIsPacedAndAForcedStepCounts) {
  EXPECT_EQ(win::INFINITE, SAnimationEngine::GetWaitTime()) << "nothing runs";
  node.StartAnimation(1, 1000, 1, 0, nullptr, 1);
  tick = kStart + 10;
  EXPECT_EQ(21u, SAnimationEngine::GetWaitTime());
  EXPECT_EQ(0, StepAt(30)) << "30 ms is not more than 30";
  EXPECT_EQ(0, Count(log, "node.anim1"));
  EXPECT_EQ(1, StepAt(100, 1)) << "something to redraw";
  EXPECT_EQ(0, node.drawn) << "a forced step draws nothing";
  EXPECT_EQ(kStart + 100, SAnimationEngine::GetLastDrawTick()) << "but counts as a step";
  const double progress = Record(node, 1)->progress;
  EXPECT_EQ(0, StepAt(120));
  EXPECT_EQ(progress, Record(node, 1)->progress) << "an early step touches no record";
  EXPECT_EQ(1, StepAt(200));
  EXPECT_GT(node.drawn, 0) << "a step draws the node's render root";
  tick = kStart + 260;
  EXPECT_EQ(1u, SAnimationEngine::GetWaitTime()) << "overdue";
  SAnimationEngine::SetEnabled(0);
  EXPECT_EQ(0, StepAt(400));
  EXPECT_EQ(win::INFINITE, SAnimationEngine::GetWaitTime());
}

TEST_F(SAnimationTest, InvisibleNodesStandStill) {
  node.StartAnimation(2, 100, 1, 0, nullptr, 1);
  node.SetVisible(0);
  EXPECT_EQ(0, StepAt(50));
  EXPECT_EQ(0, Count(log, "node.anim2"));
  node.SetVisible(1);
  EXPECT_EQ(1, StepAt(150)) << "ran out while hidden: it finishes at its next step";
  EXPECT_EQ(1, Count(log, "node.end2"));
}

TEST_F(SAnimationTest, StoppingAndRestarting) {
  EXPECT_EQ(0, node.StopAnimation(9)) << "no animation at all";
  EXPECT_EQ(0, Count(log, "node.end9"));
  node.StartAnimation(1, 100, 1, 0, nullptr, 1);
  EXPECT_EQ(1, node.StopAnimation(9)) << "another id is running";
  EXPECT_EQ(1, Count(log, "node.end9"));
  node.StartAnimation(1, 100, 1, 0, nullptr, 1);
  EXPECT_EQ(1, Count(log, "node.end1")) << "a restart ends the running one";
  EXPECT_EQ(1u, node.GetAnimations().size());
}

TEST_F(SAnimationTest, EasingCurvesByNumber) {
  struct Case {
    int curve;
    double t, expected;
  } cases[] = {
      {0, 0.3, 0.3},      {1, 0.5, 0.25},        {2, 0.5, 0.75},         {3, 0.25, 0.125},
      {5, 0.5, 0.875},    {8, 0.5, 0.9375},      {13, 0.5, 1 - std::cos(0.5 * 1.570796325)},
      {14, 0.5, 0.70710678}, {15, 0, 1.0 / 1024}, {16, 1, 1 - 1.0 / 1024}, {17, 0.5, 0.5},
      {18, 0.25, 0.0625}, {18, 0.75, 0.984375},  {19, 0.5, 1 - std::sqrt(0.75)}, {20, 0.5, std::sqrt(0.75)},
      {21, 0.3, 0.3},     {-4, 0.7, 0.7},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.expected, Ease(c.t, c.curve), 1e-8) << "curve " << c.curve;
}

TEST_F(SAnimationTest, TransitionsPlaceTheirPictures) {
  SZoomingTransition zoom(nullptr, nullptr, 0.9);
  SSlidingTransition slide(nullptr, nullptr);
  SDissolveTransition in(nullptr, nullptr, 0), out(nullptr, nullptr, 1), both(nullptr, nullptr, 2),
      odd(nullptr, nullptr, 7);
  struct Case {
    const char* what;
    SBasicTransition* transition;
    double x;
    SRect from;
    double fromAlpha;
    SRect to;
    double toAlpha;
  } cases[] = {
      {"zoom start", &zoom, 0, {0, 0, 1, 1}, 1, {0.05, 0.05, 0.95, 0.95}, 0},
      {"zoom end", &zoom, 1, {0.05, 0.05, 0.95, 0.95}, 0, {0, 0, 1, 1}, 1},
      {"slide", &slide, 0.25, {0, -0.25, 1, 0.75}, 0.75, {0, -0.75, 1, 0.25}, 0.25},
      {"dissolve in", &in, 0.3, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 0.3},
      {"dissolve out", &out, 0.3, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 0.7},
      {"dissolve both at 0", &both, 0, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 0},
      {"dissolve both at 0.5", &both, 0.5, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 1},
      {"dissolve both at 1", &both, 1, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 0},
      {"dissolve of another mode", &odd, 0.3, {0, 0, 1, 1}, 1, {0, 0, 1, 1}, 1},
  };
  for (const Case& c : cases) {
    STransitionPlacement from, to;
    c.transition->Place(c.x, from, to);
    for (auto [got, want] : {std::pair{from.rect, c.from}, std::pair{to.rect, c.to}}) {
      EXPECT_NEAR(want.left, got.left, 1e-12) << c.what;
      EXPECT_NEAR(want.top, got.top, 1e-12) << c.what;
      EXPECT_NEAR(want.right, got.right, 1e-12) << c.what;
      EXPECT_NEAR(want.bottom, got.bottom, 1e-12) << c.what;
    }
    EXPECT_NEAR(c.fromAlpha, from.alpha, 1e-12) << c.what;
    EXPECT_NEAR(c.toAlpha, to.alpha, 1e-12) << c.what;
  }
}

// A picture of one colour, premultiplied and opaque.
std::unique_ptr<SDC> Picture(int size, double r, double g, double b) {
  auto dc = std::make_unique<SDC>(nullptr, 1);
  const SRect area(0, 0, size, size);
  dc->Resize(&area, SRenderingCore::kAlpha);
  cairo_t* cr = dc->GetCore()->GetContext();
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  return dc;
}

uint32_t PixelAt(SDC* dc, int x, int y) {
  cairo_surface_t* surface = dc->GetCore()->GetSurface();
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
}

TEST_F(SAnimationTest, AZoomingPopupGrowsAndFadesIn) {
  // The node covers (10, 10)-(60, 60) of the root's context.
  auto zoom = std::make_unique<SZoomingTransition>(nullptr, Picture(50, 0, 0, 1), 0.9);
  SZoomingTransition* transition = zoom.get();
  node.StartAnimation(3, 1000, 1, 0, std::move(zoom), 0);
  SDC* dc = frame.agent.GetDrawingContext();
  struct Case {
    double eased;
    POINT at;
    uint32_t pixel;
  } cases[] = {
      {0, {35, 35}, 0x00000000},  // transparent at the start
      {0.5, {35, 35}, 0x7F00007F},  // half opaque blue, premultiplied
      {0.5, {10, 10}, 0x00000000},  // at 95 % of its size, centred: 1.25 pixels in from the edge
      {1, {11, 11}, 0xFF0000FF},   // full size and opaque at the end
      {1, {60, 60}, 0x00000000},   // nothing beyond the node
  };
  for (const Case& c : cases) {
    dc->GetCore()->ClearRect(0, 0, 100, 100);
    SRect area;
    node.GetRect(area, kRootLogical, 1);
    dc->SetOrigin(area);
    transition->Draw(dc, c.eased, c.eased);
    const uint32_t got = PixelAt(dc, c.at.x, c.at.y);
    EXPECT_NEAR(double(got >> 24), double(c.pixel >> 24), 1.0) << c.eased << " at " << c.at.x;
    EXPECT_NEAR(double(got & 0xFF), double(c.pixel & 0xFF), 1.0) << c.eased << " at " << c.at.x;
  }
}

TEST_F(SAnimationTest, ATransitionDrawsInsteadOfTheNode) {
  node.StartAnimation(1, 1000, -1, 0, nullptr, 1);
  node.StartAnimation(2, 1000, -1, 0, std::make_unique<SDissolveTransition>(nullptr, nullptr, 0), 1);
  log.clear();
  root.Redraw();
  EXPECT_EQ(0, Count(log, "node.render"));
  EXPECT_EQ(0, Count(log, "node.renderanim1"));
  node.StopAnimation(2);
  log.clear();
  root.Redraw();
  EXPECT_EQ(1, Count(log, "node.render"));
  EXPECT_EQ(1, Count(log, "node.renderanim1"));
}

int liveTransitions = 0;
class CountedTransition : public SDissolveTransition {
 public:
  CountedTransition() : SDissolveTransition(nullptr, nullptr, 0) { ++liveTransitions; }
  ~CountedTransition() override { --liveTransitions; }
};

TEST_F(SAnimationTest, ANodeTakesItsRecordsAndTransitionsWithIt) {
  {
    Node temporary(&log, "temporary");
    SMargin margin(0, 0, -1, -1);
    ASSERT_EQ(1, temporary.Create(L"temporary", &root, &margin, SSize(10, 10), 1, 0));
    temporary.StartAnimation(1, 100, -1, 0, std::make_unique<CountedTransition>(), 1);
    temporary.StartAnimation(2, 100, -1, 0, std::make_unique<CountedTransition>(), 1);
    EXPECT_EQ(2, liveTransitions);
    temporary.StopAnimation(1);
    EXPECT_EQ(1, liveTransitions);
  }
  EXPECT_EQ(0, liveTransitions);
  EXPECT_TRUE(SAnimationEngine::GetAnimatedNodes().empty());
}

TEST_F(SAnimationTest, ANodeDestroyedDuringAStepIsNotStepped) {
  auto victim = std::make_unique<Node>(&log, "victim");
  auto self = std::make_unique<Node>(&log, "self");
  SMargin margin(0, 0, -1, -1);
  ASSERT_EQ(1, victim->Create(L"victim", &root, &margin, SSize(10, 10), 1, 0));
  ASSERT_EQ(1, self->Create(L"self", &root, &margin, SSize(10, 10), 1, 0));
  node.onAnimation = [&](int, double) { victim.reset(); };
  self->onAnimation = [&](int, double) { self.reset(); };
  node.StartAnimation(1, 1000, 1, 0, nullptr, 1);
  self->StartAnimation(1, 1000, 1, 0, nullptr, 1);
  self->StartAnimation(2, 1000, 1, 0, nullptr, 1);
  victim->StartAnimation(1, 1000, 1, 0, nullptr, 1);
  log.clear();
  EXPECT_EQ(1, StepAt(100));
  EXPECT_EQ(0, Count(log, "victim.anim1"));
  EXPECT_EQ(1, Count(log, "self.anim1"));
  EXPECT_EQ(0, Count(log, "self.anim2")) << "gone within its own step";
  EXPECT_EQ((std::vector<SAnimatable*>{&node}), SAnimationEngine::GetAnimatedNodes());
}

}  // namespace
