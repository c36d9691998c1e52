// The window agent in a test frame: redraw coalescing, hover, the resize zones, the caption
// drag through the window layer's input, Tab and keys, and drag and drop through the window
// layer's drag driver.
#include <gtest/gtest.h>

#include <memory>

#include "TreeTestSupport.h"
#include "platform/input/Clipboard.h"
#include "platform/input/InputTest.h"
#include "platform/win/WinTest.h"

namespace {

using namespace tree_test;

class SWindowAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetInput();
    frame = std::make_unique<TestFrame>();
    ASSERT_TRUE(frame->Make(RECT{0, 0, 300, 200}));
    frame->ShowWindow(SW_SHOW);
    root = std::make_unique<Node>(&log, "root");
    ASSERT_EQ(1, root->CreateRoot(L"root", &frame->agent));
    frame->agent.OnSize(0, 300, 200);
    Pump();
    dispatcher.RedrawDirty();
    log.clear();
  }
  void TearDown() override {
    frame.reset();
    test::ResetInput();
  }
  std::unique_ptr<Node> Child(SWindowBase* parent, const std::string& label, SMargin margin, SSize size) {
    auto node = std::make_unique<Node>(&log, label);
    const size_t before = log.size();
    EXPECT_EQ(1, node->Create(std::wstring(label.begin(), label.end()), parent, &margin, size, 1, 0));
    log.resize(before);  // its creation is not what the tests look at
    return node;
  }
  static MSG Key(UINT message, UINT key) { return MSG{nullptr, message, key, 0, 0, {0, 0}}; }

  SDispatcher dispatcher;
  std::vector<std::string> log;
  std::unique_ptr<TestFrame> frame;
  std::unique_ptr<Node> root;
};

TEST_F(SWindowAgentTest, InvalidationsBetweenRedrawsCoalesce) {
  auto a = Child(root.get(), "a", {0, 0, -1, -1}, {50, 50});
  auto b = Child(root.get(), "b", {100, 0, -1, -1}, {50, 50});
  a->ownSurface = b->ownSurface = 1;
  dispatcher.RedrawDirty();
  struct Case {
    const char* what;
    std::vector<Node*> invalidated;
    SWindowBase* redrawn;
  } cases[] = {
      {"one node twice", {a.get(), a.get()}, a.get()},
      {"two render roots", {a.get(), b.get()}, root.get()},
  };
  for (const Case& c : cases) {
    for (Node* node : c.invalidated) node->Invalidate();
    EXPECT_EQ(c.redrawn, frame->agent.GetDirtyTarget()) << c.what;
    log.clear();
    dispatcher.RedrawDirty();
    EXPECT_EQ(1, Count(log, c.redrawn == root.get() ? "root.render" : "a.render")) << c.what;
    EXPECT_EQ(nullptr, frame->agent.GetDirtyTarget()) << c.what;
    EXPECT_FALSE(dispatcher.HasDirty()) << c.what;
  }
}

TEST_F(SWindowAgentTest, EnteringANodeIsToldOnceAndLeavingItOnce) {
  auto a = Child(root.get(), "a", {0, 0, -1, -1}, {50, 50});
  auto b = Child(root.get(), "b", {100, 0, -1, -1}, {50, 50});
  frame->agent.OnMouseMove(0, 10, 10);
  frame->agent.OnMouseMove(0, 12, 12);
  EXPECT_EQ((std::vector<std::string>{"a.enter", "a.move", "a.move"}), log);
  EXPECT_EQ(a.get(), frame->agent.GetHoverTarget());
  log.clear();
  frame->agent.OnMouseMove(MK_CONTROL | MK_SHIFT, 110, 10);
  EXPECT_EQ((std::vector<std::string>{"a.leave", "b.enter", "b.move"}), log);
  EXPECT_EQ(1, b->GetControlKey());
  EXPECT_EQ(1, b->GetShiftKey());
  log.clear();
  frame->agent.OnMouseLeave();
  EXPECT_EQ((std::vector<std::string>{"b.leave"}), log);
  EXPECT_EQ(nullptr, frame->agent.GetHoverTarget());
  log.clear();
  frame->agent.OnMouseMove(0, 110, 10);
  EXPECT_EQ((std::vector<std::string>{"b.enter", "b.move"}), log);
}

TEST_F(SWindowAgentTest, EachReturnOfThePointerAsksForTheNextLeave) {
  auto a = Child(root.get(), "a", {0, 0, -1, -1}, {100, 100});
  for (int round = 1; round <= 2; ++round) {
    test::MouseMove({20, 20});
    Pump();
    EXPECT_EQ(a.get(), frame->agent.GetHoverTarget()) << "round " << round;
    test::MouseMove({500, 500});
    Pump();
    // Leave tracking is one-shot: only a new request brings the second leave.
    EXPECT_EQ(round, Count(log, "a.leave")) << "round " << round;
    EXPECT_EQ(nullptr, frame->agent.GetHoverTarget()) << "round " << round;
  }
}

TEST_F(SWindowAgentTest, BorderZonesAnswerTheResizeCodes) {
  auto title = Child(root.get(), "title", {0, 0, 0, -1}, {300, 30});
  title->hitAnswer = 2;
  struct Case {
    POINT at;
    LRESULT resizable, fixed;
  } cases[] = {
      {{10, 1}, HTTOP, HTCLIENT},             // inside the top edge: the title would answer
      {{290, 190}, HTBOTTOMRIGHT, HTCLIENT},  // 10 from the right and the bottom
      {{1, 100}, HTLEFT, HTCLIENT},
      {{299, 100}, HTRIGHT, HTCLIENT},
      {{1, 1}, HTTOPLEFT, HTCLIENT},
      {{298, 1}, HTTOPRIGHT, HTCLIENT},
      {{1, 198}, HTBOTTOMLEFT, HTCLIENT},
      {{100, 198}, HTBOTTOM, HTCLIENT},
      {{100, 15}, HTCLIENT, HTCLIENT},  // the title: caption, which the agent drags itself
      {{100, 100}, HTCLIENT, HTCLIENT},
  };
  for (int pass = 0; pass < 2; ++pass) {
    root->EnableResize();
    root->SetFrameFixed(pass);
    for (const Case& c : cases)
      EXPECT_EQ(pass ? c.fixed : c.resizable, frame->agent.OnNcHitTest(c.at.x, c.at.y))
          << c.at.x << "," << c.at.y << (pass ? " fixed" : " resizable");
  }
  frame->agent.OnNcHitTest(100, 15);
  EXPECT_EQ(1, title->GetCaptionDrag());
  // Only the node hit is told: each press comes after a hit test of its own.
  frame->agent.OnNcHitTest(100, 100);
  EXPECT_EQ(0, root->GetCaptionDrag());
}

TEST_F(SWindowAgentTest, ACaptionDragMovesTheFrameWithTheCursor) {
  auto title = Child(root.get(), "title", {0, 0, 0, -1}, {300, 30});
  title->hitAnswer = 2;
  test::MouseMove({50, 10});
  Pump();
  test::MouseDown();
  Pump();
  EXPECT_EQ(title.get(), frame->agent.GetCaptureTarget());
  EXPECT_EQ(50, frame->agent.GetCaptionDragStart().x);
  EXPECT_EQ(10, frame->agent.GetCaptionDragStart().y);
  log.clear();
  test::MouseMoveBy(30, 20);
  Pump();
  test::MouseMoveBy(10, 5);
  Pump();
  RECT r{};
  frame->GetWindowRect(&r);
  EXPECT_EQ(40, r.left);
  EXPECT_EQ(25, r.top);
  EXPECT_EQ(340, r.right);
  test::MouseUp();
  Pump();
  EXPECT_EQ(nullptr, frame->agent.GetCaptureTarget());
  EXPECT_EQ(-10000, frame->agent.GetCaptionDragStart().x);
  EXPECT_EQ(0, Count(log, "title.up")) << "the release ends the drag and reaches no node";
  EXPECT_EQ(0, Count(log, "title.move")) << "no node hears of the moves";
}

TEST_F(SWindowAgentTest, TabMovesTheFocusAlongVisibleNodes) {
  auto a = Child(root.get(), "a", {0, 0, -1, -1}, {10, 10});
  auto b = Child(root.get(), "b", {20, 0, -1, -1}, {10, 10});
  auto c = Child(root.get(), "c", {40, 0, -1, -1}, {10, 10});
  for (Node* node : {a.get(), b.get(), c.get()}) {
    node->focusable = 1;
    frame->agent.AppendTabOrder(node);
  }
  MSG tab = Key(WM_KEYDOWN, VK_TAB);
  EXPECT_FALSE(frame->agent.PreTranslateMessage(&tab)) << "no focus target: the key is not ours";
  a->SetFocus();
  EXPECT_TRUE(frame->agent.PreTranslateMessage(&tab));
  EXPECT_EQ(a.get(), frame->agent.GetFocusTarget()) << "from the list's head to the first";
  log.clear();
  b->SetVisible(0);
  EXPECT_TRUE(frame->agent.PreTranslateMessage(&tab));
  EXPECT_EQ(c.get(), frame->agent.GetFocusTarget()) << "the hidden node is passed over";
  EXPECT_EQ((std::vector<std::string>{"a.unfocus", "c.focus"}), log);
  EXPECT_TRUE(frame->agent.PreTranslateMessage(&tab));
  EXPECT_EQ(a.get(), frame->agent.GetFocusTarget()) << "round the circle, past the head";
  a->SetVisible(0);
  c->SetVisible(0);
  log.clear();
  EXPECT_TRUE(frame->agent.PreTranslateMessage(&tab)) << "consumed";
  EXPECT_EQ(a.get(), frame->agent.GetFocusTarget()) << "every node hidden: the focus stays";
  EXPECT_TRUE(log.empty());
}

TEST_F(SWindowAgentTest, KeysGoToTheFocusedNode) {
  auto a = Child(root.get(), "a", {0, 0, -1, -1}, {10, 10});
  MSG down = Key(WM_KEYDOWN, 'A');
  EXPECT_FALSE(frame->agent.PreTranslateMessage(&down)) << "no focus target";
  a->focusable = 1;
  a->SetFocus();
  log.clear();
  struct Case {
    UINT message, key;
    BOOL consumed;
    const char* logged;
  } cases[] = {
      {WM_KEYDOWN, 'A', TRUE, "key65"},
      {WM_SYSKEYDOWN, VK_F10, TRUE, "key121"},  // F10 alone arrives as a system key
      {WM_KEYDOWN, VK_TAB, TRUE, "key9"},       // no Tab order: a key like another
      {WM_SYSKEYDOWN, 'X', FALSE, nullptr},
      {WM_CHAR, 'a', FALSE, nullptr},
      {WM_MOUSEMOVE, 0, FALSE, nullptr},
  };
  for (const Case& c : cases) {
    log.clear();
    MSG m = Key(c.message, c.key);
    EXPECT_EQ(c.consumed, frame->agent.PreTranslateMessage(&m)) << c.message << " " << c.key;
    // The focused node first, then up its parents.
    const std::vector<std::string> expected =
        c.logged ? std::vector<std::string>{std::string("a.") + c.logged, std::string("root.") + c.logged}
                 : std::vector<std::string>{};
    EXPECT_EQ(expected, log);
  }
}

class SWindowAgentDragTest : public SWindowAgentTest {
 protected:
  void SetUp() override {
    SWindowAgentTest::SetUp();
    target = Child(root.get(), "target", {0, 0, -1, -1}, {100, 100});
    other = Child(root.get(), "other", {150, 0, -1, -1}, {100, 100});
    frame->agent.AddDropTarget(target.get());
    root->RegisterDropTarget();
    log.clear();
  }
  std::map<UINT, std::string> Files() { return {{CF_HDROP, std::string(24, '\0')}}; }
  std::unique_ptr<Node> target, other;
};

TEST_F(SWindowAgentDragTest, ADropGoesEnterOverDrop) {
  EXPECT_EQ(0, frame->agent.GetDragState());
  EXPECT_EQ(DROPEFFECT_COPY, test::DragEnter(*frame, {10, 10}, Files()));
  EXPECT_EQ(1, frame->agent.GetDragState());
  EXPECT_EQ(CF_HDROP, UINT(frame->agent.GetDragFormat()));
  EXPECT_EQ(DROPEFFECT_NONE, test::DragOver({10, 10})) << "still on the entry point";
  EXPECT_EQ(1, frame->agent.GetDragState());
  EXPECT_EQ(DROPEFFECT_COPY, test::DragOver({20, 20}));
  EXPECT_EQ(2, frame->agent.GetDragState());
  test::Drop({20, 20});
  EXPECT_EQ(3, frame->agent.GetDragState());
  std::vector<std::string> drag;
  for (const auto& e : log)
    if (e.find("drag") != std::string::npos || e.find("drop") != std::string::npos) drag.push_back(e);
  // The framework asks once more over the drop point before it drops.
  EXPECT_EQ((std::vector<std::string>{"target.dragenter", "target.dragover", "target.dragover", "target.drop"}),
            drag);
}

TEST_F(SWindowAgentDragTest, ALeaveAfterMovingEndsInState4) {
  test::DragEnter(*frame, {10, 10}, Files());
  test::DragOver({30, 30});
  test::DragLeave();
  EXPECT_EQ(4, frame->agent.GetDragState());
  EXPECT_EQ(1, Count(log, "target.dragleave"));
  EXPECT_EQ(0, Count(log, "target.drop"));
}

TEST_F(SWindowAgentDragTest, ANodeThatTakesNoDropsSeesNoDrag) {
  EXPECT_EQ(DROPEFFECT_NONE, test::DragEnter(*frame, {160, 10}, Files()));
  EXPECT_EQ(DROPEFFECT_NONE, test::DragOver({170, 20}));
  test::Drop({170, 20});
  for (const auto& e : log) EXPECT_EQ(std::string::npos, e.find("drag")) << e;
  EXPECT_EQ(0, Count(log, "other.drop"));
}

TEST_F(SWindowAgentDragTest, TextAloneIsRefusedOnEntry) {
  EXPECT_EQ(DROPEFFECT_NONE, test::DragEnter(*frame, {10, 10}, {{CF_TEXT, std::string("hello")}}));
  EXPECT_EQ(CF_TEXT, UINT(frame->agent.GetDragFormat()));
  EXPECT_EQ(DROPEFFECT_NONE, test::DragOver({20, 20})) << "a refusal on entry holds while dragged over";
  test::DragLeave();
}

}  // namespace
