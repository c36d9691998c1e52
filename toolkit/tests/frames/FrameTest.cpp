// The top-level frame without a display: its size and scale by mode and DPI, activation that
// no node hears while one holds the mouse, modal runs and their owner, and commands.
#include <gtest/gtest.h>

#include <memory>

#include "FramesTestSupport.h"
#include "platform/input/InputTest.h"
#include "platform/win/WinTest.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {

using namespace frames_test;

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetInput();
    SetDisplayValuesFromDpi(96, 96);
  }
  void TearDown() override {
    SetDisplayValuesFromDpi(96, 96);
    test::ResetInput();
  }
  SDispatcher dispatcher;
  std::vector<std::string> log;
};

TEST_F(FrameTest, SizeAndScaleFollowTheModeAndTheScreensDpi) {
  struct Case {
    const char* what;
    int mode;
    SSize created, logical;
    double scale;
    SSize resized, logicalAfter;
    double scaleAfter;
  } cases[] = {
      {"mode 1 follows the DPI", 1, {600, 450}, {400, 300}, 1.5, {900, 450}, {600, 300}, 1.5},
      {"mode 2 stretches the design", 2, {400, 300}, {400, 300}, 1.0, {800, 450}, {400, 300}, 2.0},
      {"mode 0 shows units as pixels", 0, {400, 300}, {400, 300}, 1.0, {900, 450}, {900, 450}, 1.0},
  };
  SetDisplayValuesFromDpi(144, 144);
  for (const Case& c : cases) {
    RootedFrame<Probe> frame(nullptr, nullptr, "root");
    ASSERT_TRUE(frame.Make(SRect(10, 20, 410, 320), c.mode)) << c.what;
    RECT client{};
    frame.GetClientRect(&client);
    EXPECT_EQ(c.created.width, client.right) << c.what;
    EXPECT_EQ(c.created.height, client.bottom) << c.what;
    EXPECT_EQ(c.logical.width, frame.logicalSize.width) << c.what;
    EXPECT_EQ(c.logical.height, frame.logicalSize.height) << c.what;
    EXPECT_DOUBLE_EQ(c.scale, frame.scale) << c.what;

    frame.SetWindowPos(nullptr, 0, 0, int(c.resized.width), int(c.resized.height), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(c.logicalAfter.width, frame.logicalSize.width) << c.what;
    EXPECT_EQ(c.logicalAfter.height, frame.logicalSize.height) << c.what;
    EXPECT_DOUBLE_EQ(c.scaleAfter, frame.scale) << c.what;
    // The tree is laid out at the logical size and drawn at the scale.
    SRect logical, pixels;
    frame.root.GetRect(logical, kRootLogical, 1);
    frame.root.GetRect(pixels, kSurfacePixels, 1);
    EXPECT_EQ(c.logicalAfter.width, logical.Width()) << c.what;
    EXPECT_EQ(c.logicalAfter.width * c.scaleAfter, pixels.Width()) << c.what;
  }
}

TEST_F(FrameTest, ActivationReachesNoNodeWhileOneHoldsTheMouse) {
  struct Case {
    UINT message;
    WPARAM wParam;
    std::vector<std::string> heard;
    int active;  // the agent's flag afterwards
  } cases[] = {
      {WM_ACTIVATE, WA_ACTIVE, {"root.activate", "child.activate", "child.focus"}, 1},
      {WM_ACTIVATE, WA_INACTIVE, {"root.deactivate", "child.deactivate"}, 1},
      {WM_ACTIVATEAPP, FALSE, {"root.appdeactivate", "child.appdeactivate", "child.unfocus"}, 0},
      {WM_ACTIVATEAPP, TRUE, {"root.appactivate", "child.appactivate"}, 0},
      {WM_ACTIVATE, WA_CLICKACTIVE, {"root.activate", "child.activate", "child.focus"}, 1},
  };
  RootedFrame<Probe> frame(nullptr, &log, "root");
  ASSERT_TRUE(frame.Make(SRect(0, 0, 300, 200)));
  Probe child(&log, "child");
  child.focusable = 1;
  ASSERT_EQ(1, child.Create(L"child", &frame.root, nullptr, SSize(50, 50), 1, 0));
  child.SetFocus();
  for (bool captured : {true, false}) {
    for (const Case& c : cases) {
      const int activeBefore = frame.agent.IsActive();
      if (captured) child.SetCapture(&child);
      log.clear();
      frame.SendMessage(c.message, c.wParam, 0);
      if (captured) {
        EXPECT_TRUE(log.empty()) << "message " << c.message << " state " << c.wParam << ": " << log.front();
        EXPECT_EQ(activeBefore, frame.agent.IsActive()) << "message " << c.message << " state " << c.wParam;
        child.ReleaseCapture();
      } else {
        EXPECT_EQ(c.heard, log) << "message " << c.message << " state " << c.wParam;
        EXPECT_EQ(c.active, frame.agent.IsActive()) << "message " << c.message << " state " << c.wParam;
      }
    }
  }
}

// A frame that makes its window when it is run modally, or fails to.
class ModalFrame : public RootedFrame<Probe> {
 public:
  ModalFrame(CWnd* owner, bool fail) : RootedFrame<Probe>(owner, nullptr, "modal"), _fail(fail) {}
  BOOL CreateModalWindow(CWnd*, const SSize& size, int) override {
    if (_fail) return FALSE;
    return Make(SRect(0, 0, size.width, size.height), 0, WS_EX_TOOLWINDOW, L"Modal") ? TRUE : FALSE;
  }
  void PlayShowAnimation() override { ++shows; }
  int shows = 0;

 private:
  bool _fail;
};

class OwnerFrame : public RootedFrame<Probe> {
 public:
  OwnerFrame() : RootedFrame<Probe>(nullptr, nullptr, "owner") {}
  void SetDisable(int flag) override { disables.push_back(flag); }
  std::vector<int> disables;
};

// Runs a step inside the modal run's loop (the first pass that delivers records).
class Step : public IDispatcherInvokeDelegate {
 public:
  explicit Step(std::function<void()> step) : _step(std::move(step)) {}
  void Dispatcher_Invoked(SInvokeArgument*) override { _step(); }

 private:
  std::function<void()> _step;
};

TEST_F(FrameTest, ClosingAModalFrameEndsItsLoopAndGivesTheOwnerBackItsInterfaceAndFocus) {
  OwnerFrame owner;
  ASSERT_TRUE(owner.Make(SRect(0, 0, 500, 400)));
  owner.ShowWindow(SW_SHOW);
  ModalFrame modal(&owner, false);
  modal.clientSize = SSize(200, 100);
  bool shownDisabled = false;
  Step close([&] {
    shownDisabled = modal.IsWindowVisible() && owner.disables == std::vector<int>{1};
    modal.PostMessage(WM_CLOSE);
  });
  dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(1), &close);
  EXPECT_EQ(1, modal.DoModal());
  EXPECT_TRUE(shownDisabled) << "inside the run the window shows and the owner is disabled";
  EXPECT_EQ(1, modal.shows);
  EXPECT_EQ((std::vector<int>{1, 0}), owner.disables);
  EXPECT_EQ(owner.m_hWnd, GetFocus());
  EXPECT_EQ(nullptr, modal.m_hWnd) << "the window is gone";
  EXPECT_EQ(0, dispatcher.IsQuit());
}

TEST_F(FrameTest, AModalRunWhoseWindowCannotBeMadeAnswers0WithoutALoop) {
  OwnerFrame owner;
  ASSERT_TRUE(owner.Make(SRect(0, 0, 500, 400)));
  ModalFrame modal(&owner, true);
  bool looped = false;
  {
    // Delivered only by a loop; it ends that loop rather than hang the test.
    Step probe([&] {
      looped = true;
      PostQuitMessage(0);
    });
    dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(1), &probe);
    EXPECT_EQ(0, modal.DoModal());
    EXPECT_EQ(0, modal.DoModalForeground());
  }
  EXPECT_FALSE(looped);
  EXPECT_TRUE(owner.disables.empty());
  EXPECT_EQ(0, modal.shows);
}

TEST_F(FrameTest, ACommandTakesTheFocusOnlyWithoutANotificationCodeAndReachesEveryDelegate) {
  struct Recorder : ICommandDelegate {
    std::vector<std::pair<WPARAM, LPARAM>> got;
    void Command_Executed(WPARAM command, LPARAM parameter) override { got.emplace_back(command, parameter); }
  } first, second;
  struct Case {
    const char* what;
    WPARAM command;
    bool takesFocus;
  } cases[] = {
      {"a menu command", MAKEWPARAM(42, 0), true},
      {"a notification", MAKEWPARAM(42, 0x300), false},
  };
  RootedFrame<Probe> other(nullptr, nullptr, "other");
  RootedFrame<Probe> frame(nullptr, nullptr, "frame");
  ASSERT_TRUE(other.Make(SRect(0, 0, 100, 100)));
  ASSERT_TRUE(frame.Make(SRect(200, 0, 300, 100)));
  other.ShowWindow(SW_SHOW);
  frame.ShowWindow(SW_SHOW);
  frame.commandDelegates = {&first, &second};
  for (const Case& c : cases) {
    other.SetFocus();
    ASSERT_EQ(other.m_hWnd, GetFocus()) << c.what;
    first.got.clear();
    second.got.clear();
    frame.SendMessage(WM_COMMAND, c.command, 77);
    EXPECT_EQ(c.takesFocus ? frame.m_hWnd : other.m_hWnd, GetFocus()) << c.what;
    const std::vector<std::pair<WPARAM, LPARAM>> once{{c.command, 77}};
    EXPECT_EQ(once, first.got) << c.what;
    EXPECT_EQ(once, second.got) << c.what;
  }
}

}  // namespace
