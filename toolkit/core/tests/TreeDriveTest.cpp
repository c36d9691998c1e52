// A whole tree in a test frame, driven through the running UI loop: the pointer hovers a
// button, Tab moves the focus, the title bar drags the frame, an animation runs to its end
// and a worker's records arrive in order, all on the loop's own passes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "TreeTestSupport.h"
#include "platform/input/InputTest.h"
#include "platform/win/WinTest.h"

namespace {

using namespace tree_test;

class Record : public SInvokeArgument {
 public:
  explicit Record(int n) : SInvokeArgument(100, n) {}
};

// Runs one step of the script per record, each once the messages of the one before have
// been handled, as a person's next action comes after the screen has answered the last.
class Script : public IDispatcherInvokeDelegate {
 public:
  std::vector<std::function<void()>> steps;
  std::vector<int> numbers;  // the worker's records, as they came
  void Dispatcher_Invoked(SInvokeArgument* record) override {
    if (record->category == 100) {
      numbers.push_back(record->value);
      return;
    }
    MSG waiting{};
    if (PeekMessageW(&waiting, nullptr, 0, 0, PM_NOREMOVE)) {
      SDispatcher::GetInstance()->PostInvoke(std::make_unique<SInvokeArgument>(1, record->value), this);
      return;
    }
    if (size_t(record->value) < steps.size()) steps[size_t(record->value)]();
    if (size_t(record->value) + 1 < steps.size())
      SDispatcher::GetInstance()->PostInvoke(std::make_unique<SInvokeArgument>(1, record->value + 1), this);
  }
};

TEST(TreeDriveTest, ATreeInAFrameRunsOnTheLoop) {
  test::ResetInput();
  SDispatcher dispatcher;
  std::vector<std::string> log;
  Node root(&log, "root"), title(&log, "title"), button(&log, "button"), field(&log, "field");
  TestFrame frame;
  ASSERT_TRUE(frame.Make(RECT{0, 0, 300, 200}));
  frame.ShowWindow(SW_SHOW);
  frame.SetForegroundWindow();
  frame.SetFocus();
  ASSERT_EQ(1, root.CreateRoot(L"root", &frame.agent));
  frame.agent.OnSize(0, 300, 200);
  SMargin top(0, 0, 0, -1), centre(-1, -1, -1, -1), low(10, -1, -1, 10);
  ASSERT_EQ(1, title.Create(L"title", &root, &top, SSize(300, 30), 1, 0));
  ASSERT_EQ(1, button.Create(L"button", &root, &centre, SSize(80, 40), 1, 0));
  ASSERT_EQ(1, field.Create(L"field", &root, &low, SSize(80, 20), 1, 0));
  title.hitAnswer = 2;
  button.focusable = field.focusable = 1;
  frame.agent.AppendTabOrder(&field);
  frame.agent.AppendTabOrder(&button);
  button.SetFocus();

  Script script;
  std::thread worker;
  bool animationEnded = false;
  button.onAnimation = [&](int id, double progress) {
    if (id == 5 && progress >= 1.0) animationEnded = true;
  };
  auto finishWhenDone = [&] {
    if (animationEnded && script.numbers.size() == 50) PostQuitMessage(0);
  };
  script.steps = {
      [] { test::MouseMove({150, 100}); },
      [] { test::KeyPress(VK_TAB); },
      [] { test::MouseMove({50, 10}); },
      [&] { test::MouseDown(); },
      [&] { EXPECT_EQ(&title, frame.agent.GetCaptureTarget()) << "the press on the title captured"; },
      [] { test::MouseMoveBy(25, 15); },
      [] { test::MouseUp(); },
      [&] {
        button.StartAnimation(5, 120, 1, 6, nullptr, 1);
        worker = std::thread([&] {
          for (int i = 0; i < 50; ++i) dispatcher.PostInvoke(std::make_unique<Record>(i), &script);
        });
      },
  };
  // Checks after every record and step whether the scene is over.
  struct Watcher : IDispatcherInvokeDelegate {
    std::function<void()> check;
    void Dispatcher_Invoked(SInvokeArgument*) override {
      check();
      SDispatcher::GetInstance()->PostInvoke(std::make_unique<SInvokeArgument>(2), this);
    }
  } watcher;
  watcher.check = finishWhenDone;

  // Nothing hangs on a broken loop: after 30 s the loop is told to end.
  std::mutex lock;
  std::condition_variable finished;
  bool over = false;
  const DWORD uiThread = GetCurrentThreadId();
  std::thread guard([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (!finished.wait_for(hold, std::chrono::seconds(30), [&] { return over; }))
      PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
  });

  SAnimationEngine::SetEnabled(1);
  SAnimationEngine::ResetLastDrawTick();
  dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(1, 0), &script);
  dispatcher.PostInvoke(std::make_unique<SInvokeArgument>(2), &watcher);
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  SAnimationEngine::SetEnabled(0);
  {
    std::lock_guard<std::mutex> hold(lock);
    over = true;
  }
  finished.notify_all();
  guard.join();
  if (worker.joinable()) worker.join();

  EXPECT_TRUE(animationEnded);
  EXPECT_EQ(1, Count(log, "button.end5"));
  EXPECT_GE(Count(log, "button.anim5"), 2) << "stepped along the way, not only at its end";
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[size_t(i)] = i;
  EXPECT_EQ(expected, script.numbers);
  EXPECT_EQ(1, Count(log, "button.enter"));
  EXPECT_EQ(&field, frame.agent.GetFocusTarget()) << "Tab went to the first node of the order";
  RECT at{};
  frame.GetWindowRect(&at);
  EXPECT_EQ(25, at.left) << "the title dragged the frame";
  EXPECT_EQ(15, at.top);
  EXPECT_EQ(0, Count(log, "title.up"));
  EXPECT_GT(root.drawn, 0);
  test::ResetInput();
}

}  // namespace
