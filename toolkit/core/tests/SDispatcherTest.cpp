// The UI loop and its cross-thread calls: delivery order and what survives a throwing or a
// destroyed receiver, the dirty redraw pass, nested runs and quitting, and the idle wait:
// how few times it wakes and how soon a worker's record gets through.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "TreeTestSupport.h"
#include "platform/sync/Clock.h"
#include "platform/win/ModalLoop.h"

namespace {

using namespace tree_test;

std::atomic<int> liveRecords{0};

// Counts its instances, so a test sees every record freed.
class CountedRecord : public SInvokeArgument {
 public:
  explicit CountedRecord(int category) : SInvokeArgument(category) { ++liveRecords; }
  ~CountedRecord() override { --liveRecords; }
};

class Receiver : public IDispatcherInvokeDelegate {
 public:
  Receiver(std::vector<std::string>* log, std::string name) : _log(log), _name(std::move(name)) {}
  std::function<void(SInvokeArgument*)> then;
  void Dispatcher_Invoked(SInvokeArgument* record) override {
    _log->push_back(_name + std::to_string(record->category));
    if (then) then(record);
  }

 private:
  std::vector<std::string>* _log;
  std::string _name;
};

std::unique_ptr<SInvokeArgument> Record(int category) { return std::make_unique<CountedRecord>(category); }

class SDispatcherTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(0, liveRecords.load()) << "every record is freed"; }
  SDispatcher dispatcher;
  std::vector<std::string> log;
};

TEST_F(SDispatcherTest, RecordsArriveInOrderPastAThrowingReceiver) {
  Receiver a(&log, "a"), b(&log, "b"), c(&log, "c");
  b.then = [](SInvokeArgument*) { throw std::runtime_error("receiver failed"); };
  std::thread worker([&] {
    dispatcher.PostInvoke(Record(1), &a);
    dispatcher.PostInvoke(Record(2), &b);
    dispatcher.PostInvoke(Record(3), &c);
  });
  worker.join();
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"a1", "b2", "c3"}), log);
}

TEST_F(SDispatcherTest, ARecordPostedWhileDeliveringWaitsForTheNextPass) {
  Receiver a(&log, "a");
  a.then = [&](SInvokeArgument* record) {
    if (record->category == 1) dispatcher.PostInvoke(Record(2), &a);
  };
  dispatcher.PostInvoke(Record(1), &a);
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"a1"}), log);
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"a1", "a2"}), log);
}

TEST_F(SDispatcherTest, ARecordWithoutATargetIsFreedUnposted) {
  EXPECT_FALSE(dispatcher.PostInvoke(Record(1), nullptr));
  EXPECT_EQ(0, liveRecords.load());
}

TEST_F(SDispatcherTest, ADestroyedReceiverIsNeverCalled) {
  auto gone = std::make_unique<Receiver>(&log, "gone");
  auto later = std::make_unique<Receiver>(&log, "later");
  Receiver killer(&log, "killer");
  killer.then = [&](SInvokeArgument*) { later.reset(); };
  dispatcher.PostInvoke(Record(1), gone.get());
  dispatcher.PostInvoke(Record(2), &killer);
  dispatcher.PostInvoke(Record(3), later.get());
  gone.reset();
  EXPECT_EQ(2, liveRecords.load()) << "the pending record went with its receiver";
  // A new receiver may take the address of the old one: it gets nothing meant for that one.
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"killer2"}), log);
}

TEST_F(SDispatcherTest, PropertyChangesReachTheObserversInOrder) {
  struct Observer : IReceiverPropertyChanged {
    std::vector<std::string>* log;
    std::string name;
    void OnPropertyChanged(int property) override { log->push_back(name + std::to_string(property)); }
  } first, second;
  first.log = second.log = &log;
  first.name = "first";
  second.name = "second";
  SNotifyPropertyChanged notify;
  notify.observers = {&first, &second};
  auto change = Record(kInvokePropertyChanged);
  change->value = 17;
  dispatcher.PostInvoke(std::move(change), &notify);
  dispatcher.PostInvoke(Record(1044), &notify);
  dispatcher.RunInvokes();
  EXPECT_EQ((std::vector<std::string>{"first17", "second17"}), log);
}

class SDispatcherRedrawTest : public SDispatcherTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Make(RECT{0, 0, 100, 100}));
    ASSERT_EQ(1, root.CreateRoot(L"root", &frame.agent));
    frame.agent.OnSize(0, 100, 100);
    dispatcher.RedrawDirty();
    nodeLog.clear();
    root.drawn = 0;
  }
  std::vector<std::string> nodeLog;
  Node root{&nodeLog, "root"};
  TestFrame frame;
};

TEST_F(SDispatcherRedrawTest, AMarkMadeWhileDrawingIsDrawnNextPass) {
  bool again = true;
  root.onRender = [&](SDC*) {
    if (again) root.Invalidate();
    again = false;
  };
  root.Invalidate();
  dispatcher.RedrawDirty();
  EXPECT_EQ(1, root.drawn);
  EXPECT_TRUE(dispatcher.HasDirty()) << "the mark made while drawing is kept";
  EXPECT_EQ(&root, frame.agent.GetDirtyTarget());
  dispatcher.RedrawDirty();
  EXPECT_EQ(2, root.drawn);
  EXPECT_FALSE(dispatcher.HasDirty());
}

TEST_F(SDispatcherRedrawTest, AnAgentGoneBeforeTheRedrawIsNotDrawn) {
  Node other(&nodeLog, "other");
  {
    auto second = std::make_unique<TestFrame>();
    ASSERT_TRUE(second->Make(RECT{0, 0, 50, 50}));
    ASSERT_EQ(1, other.CreateRoot(L"other", &second->agent));
    second->agent.OnSize(0, 50, 50);
    dispatcher.RedrawDirty();
    other.drawn = 0;
    other.Invalidate();
    EXPECT_TRUE(dispatcher.HasDirty());
  }
  root.Invalidate();
  dispatcher.RedrawDirty();
  EXPECT_EQ(0, other.drawn);
  EXPECT_EQ(1, root.drawn);
}

// A window whose messages open and close a nested run of the loop.
class ModalHost : public CWnd {
 public:
  static constexpr UINT kOpen = WM_APP + 1;
  static constexpr UINT kClose = WM_APP + 2;
  std::function<void()> onOpen;
  SDispatcherFrame modal;
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    if (m == kOpen && onOpen) onOpen();
    if (m == kClose) modal.continueRunning = 0;
    return CWnd::WindowProc(m, w, l);
  }
};

TEST_F(SDispatcherTest, ANestedRunKeepsCallsGoingAndEndsOnItsClose) {
  ModalHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  Receiver receiver(&log, "r");
  int nested = -1;
  host.onOpen = [&] {
    log.push_back("open");
    receiver.then = [&](SInvokeArgument*) { host.PostMessage(ModalHost::kClose); };
    std::thread([&] { dispatcher.PostInvoke(Record(5), &receiver); }).join();
    nested = dispatcher.PushFrame(&host.modal);
    log.push_back("closed");
    receiver.then = [](SInvokeArgument*) { PostQuitMessage(0); };
    dispatcher.PostInvoke(Record(6), &receiver);
  };
  host.PostMessage(ModalHost::kOpen);
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  EXPECT_EQ(1, nested);
  EXPECT_EQ((std::vector<std::string>{"open", "r5", "closed", "r6"}), log);
  EXPECT_EQ(1, dispatcher.IsQuit());
}

// A platform modal loop (a sizing drag, a message box) runs the outermost run's hook between
// messages, whether the run named the UI thread or the application did before it.
TEST_F(SDispatcherTest, APlatformModalLoopKeepsCallsGoingWhoeverNamedTheThread) {
  struct Case {
    const char* what;
    bool applicationNames;
  } cases[] = {{"the run names the thread", false}, {"the application named it first", true}};
  for (const Case& c : cases) {
    SDispatcher d;
    const DWORD me = win::GetCurrentThreadId();
    if (c.applicationNames) d.SetUIThreadId(me);
    Receiver receiver(&log, "r");
    log.clear();
    receiver.then = [&](SInvokeArgument* record) {
      if (record->category != 1) return;
      EXPECT_EQ(me, d.GetUIThreadId()) << c.what;
      d.PostInvoke(Record(2), &receiver);
      win::RunModalLoopIdleHook();  // what the platform loop does while nothing waits
      log.push_back("hooked");
      PostQuitMessage(0);
    };
    d.PostInvoke(Record(1), &receiver);
    EXPECT_EQ(0, d.PushFrame(nullptr)) << c.what;
    EXPECT_EQ((std::vector<std::string>{"r1", "r2", "hooked"}), log) << c.what;
    EXPECT_EQ(c.applicationNames ? me : 0u, d.GetUIThreadId()) << c.what;
    // With the run over, a platform loop has nothing of it to run.
    d.PostInvoke(Record(3), &receiver);
    win::RunModalLoopIdleHook();
    EXPECT_EQ(3u, log.size()) << c.what;
    d.RunInvokes();
    EXPECT_EQ(4u, log.size()) << c.what;
  }
}

TEST_F(SDispatcherTest, AnimationsStepInsideANestedRun) {
  DWORD tick = 1000;
  SAnimationEngine::SetTickSource([&] { return tick; });
  SAnimationEngine::SetEnabled(1);
  SAnimationEngine::ResetLastDrawTick();
  std::vector<std::string> nodeLog;
  Node root(&nodeLog, "root");
  TestFrame frame;
  ASSERT_TRUE(frame.Make(RECT{0, 0, 50, 50}));
  ASSERT_EQ(1, root.CreateRoot(L"root", &frame.agent));
  frame.agent.OnSize(0, 50, 50);
  ModalHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  Receiver receiver(&log, "r");
  int looks = 0;  // a loop that never steps still ends, and the test fails
  host.onOpen = [&] {
    root.StartAnimation(1, 1000, 1, 0, nullptr, 1);
    receiver.then = [&](SInvokeArgument* record) {
      if (record->category == 1) {
        tick += 100;  // the next idle pass steps the animation
        dispatcher.PostInvoke(Record(2), &receiver);
      } else if (Count(nodeLog, "root.anim1") > 0 || ++looks > 10000) {
        host.PostMessage(ModalHost::kClose);
      } else {
        dispatcher.PostInvoke(Record(2), &receiver);
      }
    };
    dispatcher.PostInvoke(Record(1), &receiver);
    dispatcher.PushFrame(&host.modal);
    PostQuitMessage(0);
  };
  host.PostMessage(ModalHost::kOpen);
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  EXPECT_EQ(1, Count(nodeLog, "root.anim1"));
  root.StopAnimation(1);
  SAnimationEngine::SetEnabled(0);
  SAnimationEngine::SetTickSource(nullptr);
}

TEST_F(SDispatcherTest, AQuitInsideANestedRunEndsEveryRun) {
  ModalHost host;
  ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
  int nested = -1;
  host.onOpen = [&] {
    PostQuitMessage(3);
    nested = dispatcher.PushFrame(&host.modal);
  };
  host.PostMessage(ModalHost::kOpen);
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  EXPECT_EQ(0, nested);
}

// Runs that end without a message of their own: a queued call ends the run's frame (as a
// modal window closed by an animation step does), or a nested run that a queued call started
// takes the quit message. Neither run waits for a message that will not come; from 5 s on a
// watchdog sends messages, which the test counts as the fault.
TEST_F(SDispatcherTest, ARunEndsWhenAQueuedCallEndsItsFrameOrANestedRunTookTheQuit) {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  std::atomic<bool> woken{false};
  const DWORD me = GetCurrentThreadId();
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(lock);
    if (ended.wait_for(hold, std::chrono::seconds(5), [&] { return done; })) return;
    woken = true;
    while (!ended.wait_for(hold, std::chrono::milliseconds(50), [&] { return done; }))
      PostThreadMessageW(me, WM_NULL, 0, 0);
  });

  SDispatcherFrame frame;
  Receiver receiver(&log, "r");
  receiver.then = [&](SInvokeArgument*) { frame.continueRunning = 0; };
  dispatcher.PostInvoke(Record(1), &receiver);
  EXPECT_EQ(1, dispatcher.PushFrame(&frame));

  SDispatcherFrame inner;
  int nested = -1;
  receiver.then = [&](SInvokeArgument*) {
    PostQuitMessage(0);
    nested = dispatcher.PushFrame(&inner);
  };
  dispatcher.PostInvoke(Record(2), &receiver);
  EXPECT_EQ(0, dispatcher.PushFrame(nullptr));
  EXPECT_EQ(0, nested);
  EXPECT_EQ((std::vector<std::string>{"r1", "r2"}), log);

  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  ended.notify_all();
  watchdog.join();
  EXPECT_FALSE(woken) << "a run waited for a message";
}

// The loop on a thread of its own, with the test as the worker.
class SDispatcherIdleTest : public SDispatcherTest {
 protected:
  void Start() {
    _ui = std::thread([this] {
      uiThread = GetCurrentThreadId();
      dispatcher.PushFrame(nullptr);
    });
    ASSERT_TRUE(WaitFor([&] { return dispatcher.GetIdleWaits() > 0 && uiThread != 0; }));
  }
  void TearDown() override {
    if (_ui.joinable()) {
      PostThreadMessageW(uiThread, WM_QUIT, 0, 0);
      _ui.join();
    }
    SDispatcherTest::TearDown();
  }
  static bool WaitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }
  std::atomic<DWORD> uiThread{0};

 private:
  std::thread _ui;
};

TEST_F(SDispatcherIdleTest, AnIdleLoopHardlyWakes) {
  Start();
  const uint64_t before = dispatcher.GetIdleWaits();
  // Not a wait for an event: the measurement is what happens over this stretch of time.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_LT(dispatcher.GetIdleWaits() - before, 5u);
}

TEST_F(SDispatcherIdleTest, AWorkersRecordEndsTheIdleWaitAtOnce) {
  std::mutex lock;
  std::condition_variable arrived;
  std::chrono::steady_clock::time_point at;
  int count = 0;
  std::atomic<uint64_t> waitsAtDelivery{0};
  struct Timed : IDispatcherInvokeDelegate {
    std::function<void()> on;
    void Dispatcher_Invoked(SInvokeArgument*) override { on(); }
  } receiver;
  receiver.on = [&] {
    std::lock_guard<std::mutex> hold(lock);
    at = std::chrono::steady_clock::now();
    waitsAtDelivery = dispatcher.GetIdleWaits();
    ++count;
    arrived.notify_all();
  };
  Start();
  std::vector<double> latencies;
  for (int i = 0; i < 21; ++i) {
    // Posted only once the loop is back in its wait, which without animations has no end.
    ASSERT_TRUE(WaitFor([&] { return dispatcher.GetIdleWaits() > waitsAtDelivery.load(); }));
    const auto sent = std::chrono::steady_clock::now();
    dispatcher.PostInvoke(Record(9), &receiver);
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(arrived.wait_for(hold, std::chrono::seconds(10), [&] { return count == i + 1; }));
    latencies.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
  }
  std::sort(latencies.begin(), latencies.end());
  EXPECT_LT(latencies[latencies.size() / 2], 5.0) << "median of " << latencies.size();
}

}  // namespace
