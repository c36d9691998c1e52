// Timer-queue timers: their calls, and deleting them while a call runs, from another thread and
// from the call itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/sync/TimerQueue.h"

using namespace win;
using namespace std::chrono_literals;

namespace {

struct Calls {
  std::mutex lock;
  std::condition_variable changed;
  int count = 0;
  bool hold = false;      // a call waits while set
  bool inside = false;    // a call is under way
  bool finished = false;  // the last call has returned
  HANDLE self = nullptr;  // deleted from inside the call when set
  BOOL selfResult = TRUE;
  DWORD selfError = 0;

  static void Callback(void* parameter, BOOLEAN fired) {
    auto* c = static_cast<Calls*>(parameter);
    std::unique_lock<std::mutex> l(c->lock);
    EXPECT_TRUE(fired);
    ++c->count;
    c->inside = true;
    c->finished = false;
    c->changed.notify_all();
    c->changed.wait_for(l, 20s, [&] { return !c->hold; });
    if (c->self) {
      const HANDLE timer = c->self;
      c->self = nullptr;
      l.unlock();
      c->selfResult = DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
      c->selfError = GetLastError();
      l.lock();
    }
    c->inside = false;
    c->finished = true;
    c->changed.notify_all();
  }
  bool WaitCount(int n) {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 20s, [&] { return count >= n; });
  }
  bool WaitInside() {
    std::unique_lock<std::mutex> l(lock);
    return changed.wait_for(l, 20s, [&] { return inside; });
  }
  void Release() {
    std::lock_guard<std::mutex> l(lock);
    hold = false;
    changed.notify_all();
  }
};

TEST(TimerQueueTest, PeriodicAndOnceTimersCallAndStop) {
  const struct {
    const char* what;
    DWORD period;
    ULONG flags;
    bool periodic;
  } cases[] = {
      {"every 5 ms", 5, WT_EXECUTEDEFAULT, true},
      {"period 0", 0, WT_EXECUTEDEFAULT, false},
      {"only once", 5, WT_EXECUTEONLYONCE, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Calls calls;
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, &Calls::Callback, &calls, 1, c.period, c.flags));
    ASSERT_TRUE(calls.WaitCount(c.periodic ? 3 : 1));
    EXPECT_TRUE(DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE));
    std::lock_guard<std::mutex> l(calls.lock);
    const int afterDelete = calls.count;
    EXPECT_FALSE(calls.inside);
    if (!c.periodic) {
      EXPECT_EQ(afterDelete, 1);
    }
  }
  HANDLE timer = nullptr;
  EXPECT_FALSE(CreateTimerQueueTimer(&timer, nullptr, nullptr, nullptr, 1, 1, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  int notATimer = 0;
  EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, &notATimer, INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(TimerQueueTest, WaitingDeleteReturnsOnlyAfterTheRunningCall) {
  Calls calls;
  calls.hold = true;
  HANDLE timer = nullptr;
  ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, &Calls::Callback, &calls, 1, 5, 0));
  ASSERT_TRUE(calls.WaitInside());
  auto deleted = std::async(std::launch::async, [&] { return DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE); });
  // While the call is held, the delete may not come back.
  EXPECT_EQ(deleted.wait_for(200ms), std::future_status::timeout);
  calls.Release();
  EXPECT_TRUE(deleted.get());
  std::lock_guard<std::mutex> l(calls.lock);
  EXPECT_TRUE(calls.finished);
  EXPECT_EQ(calls.count, 1);
}

TEST(TimerQueueTest, DeleteThatCannotWaitSaysACallStillRuns) {
  {
    SCOPED_TRACE("without waiting, from another thread");
    Calls calls;
    calls.hold = true;
    HANDLE timer = nullptr;
    ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, &Calls::Callback, &calls, 1, 5, 0));
    ASSERT_TRUE(calls.WaitInside());
    EXPECT_FALSE(DeleteTimerQueueTimer(nullptr, timer, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_IO_PENDING));
    calls.Release();
    std::unique_lock<std::mutex> l(calls.lock);
    EXPECT_TRUE(calls.changed.wait_for(l, 20s, [&] { return calls.finished; }));
  }
  {
    SCOPED_TRACE("from inside its own call");
    Calls calls;
    HANDLE timer = nullptr;
    {
      std::lock_guard<std::mutex> l(calls.lock);
      ASSERT_TRUE(CreateTimerQueueTimer(&timer, nullptr, &Calls::Callback, &calls, 1, 5, 0));
      calls.self = timer;
    }
    std::unique_lock<std::mutex> l(calls.lock);
    ASSERT_TRUE(calls.changed.wait_for(l, 20s, [&] { return calls.finished; }));
    EXPECT_FALSE(calls.selfResult);
    EXPECT_EQ(calls.selfError, DWORD(ERROR_IO_PENDING));
    EXPECT_EQ(calls.count, 1);
  }
}

}  // namespace
