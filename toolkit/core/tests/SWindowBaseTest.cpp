// The window tree in a test frame: layout by margins and size, the coordinate kinds, hit
// testing and the routing of mouse events, visibility and invalidation, timers and lookup.
#include <gtest/gtest.h>

#include <memory>

#include "TreeTestSupport.h"
#include "toolkit/rendering/SFont.h"

namespace {

using namespace tree_test;

void ExpectRect(const SRect& r, double l, double t, double rr, double b, const std::string& what) {
  EXPECT_DOUBLE_EQ(l, r.left) << what;
  EXPECT_DOUBLE_EQ(t, r.top) << what;
  EXPECT_DOUBLE_EQ(rr, r.right) << what;
  EXPECT_DOUBLE_EQ(b, r.bottom) << what;
}

class SWindowBaseTest : public ::testing::Test {
 protected:
  // A frame of client `width` x `height` pixels at `scale`, with its root laid out.
  void Open(int width, int height, double scale = 1.0, POINT at = {0, 0}) {
    frame = std::make_unique<TestFrame>(scale);
    ASSERT_TRUE(frame->Make(RECT{at.x, at.y, at.x + width, at.y + height}));
    root = std::make_unique<Node>(&log, "root");
    ASSERT_EQ(1, root->CreateRoot(L"root", &frame->agent));
    frame->agent.OnSize(0, width, height);
    dispatcher.RedrawDirty();
    log.clear();
  }
  std::unique_ptr<Node> Child(SWindowBase* parent, const std::string& label, SMargin margin, SSize size,
                              int visible = 1) {
    auto node = std::make_unique<Node>(&log, label);
    EXPECT_EQ(1, node->Create(std::wstring(label.begin(), label.end()), parent, &margin, size, visible, 0));
    return node;
  }
  SEvent At(double x, double y) { return SEvent(SPoint(x, y)); }

  SDispatcher dispatcher;
  std::vector<std::string> log;
  std::unique_ptr<TestFrame> frame;
  std::unique_ptr<Node> root;
};

TEST_F(SWindowBaseTest, MarginsAndSizePlaceAChild) {
  struct Case {
    const char* what;
    SSize parent;
    SMargin margin;
    SSize size;
    SRect expected;  // in the parent, which sits at (5, 7) of the root
  } cases[] = {
      {"centred", {300, 200}, {-1, -1, -1, -1}, {100, 40}, {100, 80, 200, 120}},
      {"centred in a narrower parent goes to 0", {98, 200}, {-1, -1, -1, -1}, {100, 40}, {0, 80, 100, 120}},
      {"anchored on all sides fills", {300, 200}, {10, 10, 10, 10}, {5, 5}, {10, 10, 290, 190}},
      {"right and top", {300, 200}, {-1, 10, 10, -1}, {50, 20}, {240, 10, 290, 30}},
      {"left and bottom", {300, 200}, {10, -1, -1, 20}, {50, 20}, {10, 160, 60, 180}},
      {"left and right stretch, top keeps the height", {300, 200}, {20, 30, 40, -1}, {1, 15}, {20, 30, 260, 45}},
  };
  Open(400, 300);
  for (const Case& c : cases) {
    auto parent = Child(root.get(), "parent", {5, 7, -1, -1}, c.parent);
    auto child = Child(parent.get(), "child", c.margin, c.size);
    SRect r;
    child->GetRect(r, kRootLogical, 1);
    ExpectRect(r, c.expected.left + 5, c.expected.top + 7, c.expected.right + 5, c.expected.bottom + 7, c.what);
    child->GetRect(r, kLocalLogical, 1);
    ExpectRect(r, 0, 0, c.expected.Width(), c.expected.Height(), c.what);
  }
}

TEST_F(SWindowBaseTest, RightToLeftMirrorsTheHorizontalPlace) {
  Open(300, 200);
  SFontTable::Initialize(L"ar-AE", 0, nullptr);
  auto child = Child(root.get(), "child", {10, 10, -1, -1}, {50, 20});
  SRect r;
  child->GetRect(r, kRootLogical, 1);
  SFontTable::Clear();
  ExpectRect(r, 240, 10, 290, 30, "mirrored");
}

TEST_F(SWindowBaseTest, ANodeNotCreatedHasNoRectangle) {
  Open(300, 200);
  Node loose(&log, "loose");
  for (int kind = 0; kind <= 5; ++kind) {
    SRect r(1, 2, 3, 4);
    loose.GetRect(r, kind, 1);
    ExpectRect(r, 0, 0, 0, 0, "kind " + std::to_string(kind));
  }
  auto child = Child(root.get(), "child", {10, 10, -1, -1}, {50, 20});
  child->Destroy();
  SRect r;
  child->GetRect(r, kSurfacePixels, 1);
  ExpectRect(r, 0, 0, 0, 0, "destroyed");
}

TEST_F(SWindowBaseTest, KindsFollowTheScaleAndTheFramePosition) {
  Open(1200, 900, 1.5, {100, 50});
  auto child = Child(root.get(), "child", {80, 60, -1, -1}, {100, 100});
  SRect r;
  root->GetRect(r, kSurfacePixels, 1);
  ExpectRect(r, 0, 0, 1200, 900, "root kind 2");
  root->GetRect(r, kRootLogical, 1);
  ExpectRect(r, 0, 0, 800, 600, "root kind 1");
  child->GetRect(r, kSurfacePixels, 1);
  ExpectRect(r, 120, 90, 270, 240, "child kind 2");
  child->GetRect(r, kLocalPixels, 1);
  ExpectRect(r, 0, 0, 150, 150, "child kind 0");
  child->GetRect(r, kScreen, 1);
  ExpectRect(r, 220, 140, 370, 290, "child kind 3");
  SPoint local;
  child->PointToLocal(local, SPoint(150, 150));
  EXPECT_DOUBLE_EQ(20, local.x);
  EXPECT_DOUBLE_EQ(40, local.y);
  // A click there reaches the child at that point.
  root->DispatchLButtonDown(At(150, 150), 0);
  EXPECT_DOUBLE_EQ(20, child->lastPoint.x);
  EXPECT_DOUBLE_EQ(40, child->lastPoint.y);
}

TEST_F(SWindowBaseTest, AFrameResizeReachesTheChildrenThatFillAnAxis) {
  Open(300, 200);
  auto both = Child(root.get(), "both", {0, 0, 0, 0}, {10, 10});
  auto wide = Child(root.get(), "wide", {0, 5, 0, -1}, {10, 10});
  auto tall = Child(root.get(), "tall", {7, 0, -1, 0}, {10, 10});
  auto inset = Child(root.get(), "inset", {10, 0, 10, 5}, {10, 10});
  auto inner = Child(both.get(), "inner", {0, 0, 0, 0}, {3, 3});
  log.clear();
  frame->SetWindowPos(nullptr, 0, 0, 400, 250, SWP_NOMOVE | SWP_NOZORDER);
  // The root hears of its own new size, then of the frame's.
  EXPECT_EQ((std::vector<std::string>{"root.size400x250", "root.size400x250", "both.size400x250",
                                      "inner.size400x250", "wide.size400x10", "tall.size10x250"}),
            log);
  EXPECT_DOUBLE_EQ(10, both->GetStoredSize().width) << "the stored size stays";
  SRect r;
  inset->GetRect(r, kRootLogical, 1);
  EXPECT_DOUBLE_EQ(390, r.right) << "laid out from the new size all the same";
}

TEST_F(SWindowBaseTest, ARenderRootSnapsToWholePixels) {
  Open(300, 200);
  auto child = std::make_unique<Node>(&log, "child");
  child->ownSurface = 1;
  SMargin margin(10.4, 0, -1, -1);
  ASSERT_EQ(1, child->Create(L"child", root.get(), &margin, SSize(20.3, 10), 1, 0));
  SRect r;
  child->GetRect(r, kSurfacePixels, 1);
  ExpectRect(r, 10, 0, 31, 10, "snapped");
  EXPECT_EQ(child.get(), child->GetRenderRoot());
  auto inner = Child(child.get(), "inner", {1, 1, -1, -1}, {2, 2});
  EXPECT_EQ(child.get(), inner->GetRenderRoot());
}

TEST_F(SWindowBaseTest, HitTestingPrefersTheTopmostEnabledNode) {
  Open(300, 200);
  auto lower = Child(root.get(), "lower", {0, 0, -1, -1}, {100, 100});
  auto upper = Child(root.get(), "upper", {50, 50, -1, -1}, {100, 100});
  EXPECT_EQ(upper.get(), root->HitTest(At(75, 75), 0));
  EXPECT_EQ(upper.get(), root->HitTest(At(150, 150), 0)) << "edges count";
  EXPECT_EQ(lower.get(), root->HitTest(At(25, 25), 0));
  EXPECT_EQ(root.get(), root->HitTest(At(250, 180), 0));

  upper->SetEnable(0);
  root->DispatchLButtonDown(At(75, 75), 0);
  EXPECT_EQ(1, Count(log, "lower.down"));
  EXPECT_EQ(0, Count(log, "upper.down"));
  frame->agent.SetHoverIncludesDisabled(1);
  frame->agent.OnMouseMove(0, 75, 75);
  EXPECT_EQ(1, Count(log, "upper.move")) << "moves reach a disabled node when the agent says so";
  frame->agent.SetHoverIncludesDisabled(0);
  frame->agent.OnMouseMove(0, 76, 76);
  EXPECT_EQ(1, Count(log, "lower.move"));
}

TEST_F(SWindowBaseTest, OnlyAChangeOfAShownNodeAsksForARedraw) {
  Open(300, 200);
  auto child = Child(root.get(), "child", {0, 0, -1, -1}, {10, 10});
  dispatcher.RedrawDirty();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool dirty;
  } steps[] = {
      {"showing a shown node", [&] { child->SetVisible(1); }, false},
      {"hiding a shown node", [&] { child->SetVisible(0); }, false},
      {"showing a hidden node", [&] { child->SetVisible(1); }, true},
      {"enabling an enabled node", [&] { child->SetEnable(1); }, false},
      {"disabling it", [&] { child->SetEnable(0); }, true},
  };
  for (const Step& step : steps) {
    log.clear();
    step.change();
    EXPECT_EQ(step.dirty, dispatcher.HasDirty()) << step.what;
    dispatcher.RedrawDirty();
  }
  EXPECT_EQ(1, Count(log, "child.enable0")) << "the last step still propagates";
  log.clear();
  child->SetEnable(0);
  EXPECT_EQ(1, Count(log, "child.enable0"));
  EXPECT_FALSE(dispatcher.HasDirty());
}

TEST_F(SWindowBaseTest, AHiddenParentHidesItsChildrenUntilShown) {
  Open(300, 200);
  auto parent = Child(root.get(), "parent", {0, 0, -1, -1}, {100, 100}, 0);
  auto child = Child(parent.get(), "child", {0, 0, -1, -1}, {50, 50}, 1);
  // Made while its parent was hidden: the parent's showing loads it.
  auto later = Child(parent.get(), "later", {60, 60, -1, -1}, {10, 10}, 0);
  EXPECT_EQ(1, child->GetVisibleFlag());
  EXPECT_EQ(0, child->IsVisible());
  EXPECT_EQ(root.get(), root->HitTest(At(10, 10), 0));
  dispatcher.RedrawDirty();
  child->Invalidate();
  EXPECT_FALSE(dispatcher.HasDirty());
  EXPECT_EQ(0, Count(log, "later.load"));
  EXPECT_EQ(0, Count(log, "parent.load"));
  parent->SetVisible(1);
  EXPECT_EQ(1, Count(log, "later.load"));
  EXPECT_EQ(1, Count(log, "parent.load"));
  EXPECT_EQ(child.get(), root->HitTest(At(10, 10), 0));
  parent->SetVisible(0);
  parent->SetVisible(1);
  EXPECT_EQ(1, Count(log, "later.load")) << "loaded once";
}

TEST_F(SWindowBaseTest, TheWheelClimbsUntilANodeTakesIt) {
  Open(300, 200);
  auto outer = Child(root.get(), "outer", {0, 0, -1, -1}, {100, 100});
  auto middle = Child(outer.get(), "middle", {0, 0, -1, -1}, {100, 100});
  auto inner = Child(middle.get(), "inner", {0, 0, -1, -1}, {100, 100});
  outer->wheelAnswer = 1;
  log.clear();
  frame->agent.OnMouseWheel(0, -120, 10, 10);
  EXPECT_EQ((std::vector<std::string>{"inner.wheel", "middle.wheel", "outer.wheel"}), log);
}

TEST_F(SWindowBaseTest, AutomaticTimersTakeTheFirstFreeId) {
  Open(300, 200);
  auto child = Child(root.get(), "child", {0, 0, -1, -1}, {10, 10});
  for (UINT_PTR id : {1, 2, 4}) ASSERT_EQ(id, child->SetTimer(id, 1000));
  EXPECT_EQ(3u, child->SetAutoTimer(1000));
  log.clear();
  frame->agent.OnTimer(3);
  frame->agent.OnTimer(9);
  EXPECT_EQ((std::vector<std::string>{"child.timer3"}), log);
  // A node that leaves the tree takes its timers with it.
  child->Destroy();
  EXPECT_TRUE(frame->agent.GetTimerMap().empty());
  Node loose(&log, "loose");
  EXPECT_EQ(0u, loose.SetTimer(1, 10));
}

TEST_F(SWindowBaseTest, FindChildLooksAtDirectChildrenByExactName) {
  Open(300, 200);
  auto close = std::make_unique<Node>(&log, "Close");
  ASSERT_EQ(1, close->Create(L"Close", root.get(), nullptr, SSize(1, 1), 1, 0));
  auto panel = std::make_unique<Node>(&log, "panel");
  ASSERT_EQ(1, panel->Create(L"panel", root.get(), nullptr, SSize(1, 1), 1, 0));
  auto deep = std::make_unique<Node>(&log, "deep");
  ASSERT_EQ(1, deep->Create(L"deep", panel.get(), nullptr, SSize(1, 1), 1, 0));
  EXPECT_EQ(close.get(), root->FindChild(L"Close"));
  EXPECT_EQ(nullptr, root->FindChild(L"close"));
  EXPECT_EQ(nullptr, root->FindChild(L"deep"));
  EXPECT_EQ(deep.get(), panel->FindChild(L"deep"));
  Node orphan(&log, "orphan");
  EXPECT_EQ(0, orphan.Create(L"orphan", nullptr, nullptr, SSize(1, 1), 1, 0));
  EXPECT_EQ(0, orphan.IsCreated());
}

TEST_F(SWindowBaseTest, ATransitionThatForbidsInputDropsClicks) {
  Open(300, 200);
  auto popup = Child(root.get(), "popup", {0, 0, -1, -1}, {100, 100});
  auto button = Child(popup.get(), "button", {10, 10, -1, -1}, {20, 20});
  popup->StartAnimation(7, 300, 1, 0, std::make_unique<SZoomingTransition>(nullptr, nullptr, 0.9), 0);
  root->DispatchLButtonDown(At(15, 15), 0);
  root->DispatchLButtonUp(At(15, 15), 0);
  root->DispatchRButtonDown(At(15, 15), 0);
  EXPECT_EQ(0, Count(log, "button.down") + Count(log, "button.up") + Count(log, "button.rdown"));
  frame->agent.OnMouseMove(0, 15, 15);
  EXPECT_EQ(1, Count(log, "button.move")) << "moves are not blocked";
  popup->StopAnimation(7);
  root->DispatchLButtonDown(At(15, 15), 0);
  EXPECT_EQ(1, Count(log, "button.down"));
}

TEST_F(SWindowBaseTest, DestroyClosesTheSubtreeChildrenFirst) {
  Open(300, 200);
  auto parent = Child(root.get(), "parent", {0, 0, -1, -1}, {100, 100});
  auto child = Child(parent.get(), "child", {0, 0, -1, -1}, {50, 50});
  frame->agent.OnMouseMove(0, 10, 10);
  ASSERT_EQ(child.get(), frame->agent.GetHoverTarget());
  child->Invalidate();
  log.clear();
  EXPECT_EQ(1, parent->Destroy());
  EXPECT_EQ((std::vector<std::string>{"child.close", "parent.close"}), log);
  EXPECT_EQ(nullptr, root->FindChild(L"parent"));
  EXPECT_EQ(nullptr, frame->agent.GetHoverTarget());
  EXPECT_EQ(root.get(), frame->agent.GetDirtyTarget()) << "the tree is redrawn without the node";
  child->Destroy();  // a second time: nothing breaks
}

TEST_F(SWindowBaseTest, AnAgentThatGoesFirstLeavesNoTreeBehind) {
  Node orphanRoot(&log, "orphanRoot");
  Node child(&log, "child");
  {
    TestFrame unmade;  // its window is never made, so no WM_DESTROY ever comes
    ASSERT_EQ(1, orphanRoot.CreateRoot(L"orphanRoot", &unmade.agent));
    ASSERT_EQ(1, child.Create(L"child", &orphanRoot, nullptr, SSize(1, 1), 1, 0));
  }
  EXPECT_EQ(0, orphanRoot.IsCreated());
  EXPECT_EQ(0, child.IsCreated());
  EXPECT_EQ(nullptr, child.GetAgent());
  child.Invalidate();  // no agent to reach, and nothing breaks
}

TEST_F(SWindowBaseTest, DrawingWalksTheChildrenThatOverlap) {
  Open(300, 200);
  auto inside = Child(root.get(), "inside", {10, 10, -1, -1}, {20, 20});
  auto outside = Child(root.get(), "outside", {400, 10, -1, -1}, {20, 20});
  auto touching = Child(root.get(), "touching", {300, 0, -1, -1}, {20, 20});
  log.clear();
  root->Redraw();
  EXPECT_EQ((std::vector<std::string>{"root.render", "inside.render", "touching.render"}), log);
}

}  // namespace
