// The waitable timer with its worker, on a fake clock given to the timer: expiries reach the
// delegate once each, a cleared delegate is never called again, and destruction ends the
// worker in every state it can be in.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "platform/sync/Clock.h"
#include "toolkit/core/SWaitableTimer.h"

namespace {

constexpr LONGLONG kMs = -10000;  // one millisecond from now, in the timer's units

// Records every call: the fake clock's tick, the sender and the thread.
class Recorder : public IWaitableTimerDelegate {
 public:
  explicit Recorder(std::shared_ptr<win::test::FakeClock> clock) : _clock(std::move(clock)) {}
  void WaitableTimer_OnTimer(SWaitableTimer* timer) override {
    std::function<void(SWaitableTimer*)> then;
    {
      std::lock_guard<std::mutex> hold(_lock);
      ticks.push_back(_clock->TickMs());
      senders.push_back(timer);
      threads.push_back(win::GetCurrentThreadId());
      then = onCall;
      _changed.notify_all();
    }
    if (then) then(timer);
  }
  // Whether n calls have come within ten seconds.
  bool WaitCalls(size_t n) {
    std::unique_lock<std::mutex> hold(_lock);
    return _changed.wait_for(hold, std::chrono::seconds(10), [&] { return ticks.size() >= n; });
  }
  size_t Calls() {
    std::lock_guard<std::mutex> hold(_lock);
    return ticks.size();
  }

  std::vector<uint64_t> ticks;
  std::vector<SWaitableTimer*> senders;
  std::vector<DWORD> threads;
  std::function<void(SWaitableTimer*)> onCall;  // set before the timer runs

 private:
  std::shared_ptr<win::test::FakeClock> _clock;
  std::mutex _lock;
  std::condition_variable _changed;
};

TEST(SWaitableTimerTest, PeriodicTimerFiresExactlyOncePerPeriodAdvanced) {
  auto clock = std::make_shared<win::test::FakeClock>();
  Recorder recorder(clock);
  SWaitableTimer timer(clock);
  timer.SetDelegate(&recorder);
  ASSERT_TRUE(timer.Start(30 * kMs, 30));
  for (size_t period = 1; period <= 5; ++period) {
    clock->Advance(30);
    ASSERT_TRUE(recorder.WaitCalls(period)) << "period " << period;
  }
  // Re-armed once at 1 ms: when that call has come, every expiry before it has been handled.
  ASSERT_TRUE(timer.Start(kMs));
  clock->Advance(1);
  ASSERT_TRUE(recorder.WaitCalls(6));
  EXPECT_EQ(6u, recorder.Calls());
  EXPECT_EQ((std::vector<uint64_t>{30, 60, 90, 120, 150, 151}), recorder.ticks);
  for (size_t i = 0; i < recorder.senders.size(); ++i) {
    EXPECT_EQ(&timer, recorder.senders[i]);
    EXPECT_NE(win::GetCurrentThreadId(), recorder.threads[i]);
    EXPECT_EQ(recorder.threads[0], recorder.threads[i]) << "one worker";
  }
}

TEST(SWaitableTimerTest, OneShotTimerFiresOncePerStartWithItsOwnDueTime) {
  auto clock = std::make_shared<win::test::FakeClock>(1000);
  Recorder recorder(clock);
  SWaitableTimer timer(&recorder, 5000, clock);
  EXPECT_EQ(5000 * kMs, timer._dueTime);
  ASSERT_TRUE(timer.Start());
  clock->Advance(5000);
  ASSERT_TRUE(recorder.WaitCalls(1));
  ASSERT_TRUE(timer.Start());
  clock->Advance(20000);
  ASSERT_TRUE(recorder.WaitCalls(2));
  ASSERT_TRUE(timer.Start(kMs));
  clock->Advance(1);
  ASSERT_TRUE(recorder.WaitCalls(3));
  EXPECT_EQ((std::vector<uint64_t>{6000, 26000, 26001}), recorder.ticks);

  // A cancelled timer stays silent: the call after it is the next start's.
  ASSERT_TRUE(timer.Start());
  ASSERT_TRUE(timer.Cancel());
  clock->Advance(5000);
  ASSERT_TRUE(timer.Start(kMs));
  clock->Advance(1);
  ASSERT_TRUE(recorder.WaitCalls(4));
  EXPECT_EQ(31002u, recorder.ticks.back());
}

TEST(SWaitableTimerTest, ClearedDelegateIsNeverCalledAgain) {
  auto clock = std::make_shared<win::test::FakeClock>();
  Recorder first(clock), second(clock);
  std::atomic<bool> cleared{false};
  std::atomic<bool> calledAfterClear{false};
  HANDLE entered = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE proceed = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // The first call blocks until the test lets it go, so that the delegate is cleared while
  // it runs.
  std::atomic<int> firstCalls{0};
  first.onCall = [&](SWaitableTimer*) {
    if (cleared) calledAfterClear = true;
    if (++firstCalls == 1) {
      win::SetEvent(entered);
      win::WaitForSingleObject(proceed, 10000);
      if (cleared) calledAfterClear = true;
    }
  };
  SWaitableTimer timer(clock);
  timer.SetDelegate(&first);
  ASSERT_TRUE(timer.Start(10 * kMs, 10));
  clock->Advance(10);
  ASSERT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(entered, 10000));

  std::atomic<bool> clearing{false};
  std::thread clearer([&] {
    clearing = true;
    timer.SetDelegate(nullptr);
    cleared = true;
  });
  ASSERT_TRUE(core_test::SpinUntil([&] { return clearing.load(); }));
  // More expiries while the call runs and while the delegate is being cleared.
  clock->Advance(10);
  win::SetEvent(proceed);
  clearer.join();
  for (int i = 0; i < 20; ++i) clock->Advance(10);

  // A delegate set later gets the calls from then on.
  timer.SetDelegate(&second);
  clock->Advance(10);
  ASSERT_TRUE(second.WaitCalls(1));
  timer.SetDelegate(nullptr);
  EXPECT_FALSE(calledAfterClear.load());
  win::CloseHandle(entered);
  win::CloseHandle(proceed);
}

TEST(SWaitableTimerTest, DestructionEndsTheWorkerInEveryState) {
  struct Case {
    const char* what;
    bool start;      // the worker exists
    bool fireFirst;  // it has handled one expiry and waits again
  } cases[] = {
      {"never started", false, false},
      {"waiting for its first expiry", true, false},
      {"waiting after an expiry", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto clock = std::make_shared<win::test::FakeClock>();
    Recorder recorder(clock);
    core_test::LogLines log;
    {
      SWaitableTimer timer(&recorder, 100, clock);
      if (c.start) {
        ASSERT_TRUE(timer.Start());
      }
      if (c.fireFirst) {
        clock->Advance(100);
        ASSERT_TRUE(recorder.WaitCalls(1));
        ASSERT_TRUE(timer.Start());
      }
    }
    const size_t calls = recorder.Calls();
    clock->Advance(1000);
    // The worker has ended (no time-out) and nothing it could still do reaches the delegate.
    EXPECT_FALSE(log.Has(L"WaitForSingleObject() returns WAIT_TIMEOUT."));
    EXPECT_FALSE(log.Has(L"QueueUserAPC() returns 0."));
    EXPECT_EQ(c.fireFirst ? 1u : 0u, calls);
    EXPECT_EQ(calls, recorder.Calls());
  }
}

TEST(SWaitableTimerTest, DelegateMayDestroyItsOwnTimer) {
  auto clock = std::make_shared<win::test::FakeClock>();
  Recorder recorder(clock);
  core_test::LogLines log;
  auto timer = std::make_unique<SWaitableTimer>(&recorder, 10, clock);
  std::atomic<bool> destroyed{false};
  recorder.onCall = [&](SWaitableTimer*) {
    timer.reset();
    destroyed = true;
  };
  ASSERT_TRUE(timer->Start(10 * kMs, 10));
  clock->Advance(10);
  ASSERT_TRUE(recorder.WaitCalls(1));
  ASSERT_TRUE(core_test::SpinUntil([&] { return destroyed.load(); }));
  for (int i = 0; i < 5; ++i) clock->Advance(10);
  EXPECT_EQ(1u, recorder.Calls());
  EXPECT_FALSE(log.Has(L"WAIT_TIMEOUT"));
}

}  // namespace
