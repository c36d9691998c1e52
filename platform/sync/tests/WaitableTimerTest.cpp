// Waitable timers on a fake clock given to each timer: their signal as the clock moves, the
// waits they wake, and the real clock for the timers the system makes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

using namespace win;

namespace {

LARGE_INTEGER Due(LONGLONG units) {
  LARGE_INTEGER due;
  due.QuadPart = units;
  return due;
}

constexpr LONGLONG kMs = -10000;  // one millisecond from now

struct Step {
  enum Kind { kSet, kCancel, kAdvance, kExpect } kind;
  LONGLONG value = 0;  // due time (kSet), milliseconds (kAdvance), wait result (kExpect)
  LONG period = 0;     // kSet
};
Step Set(LONGLONG due, LONG period = 0) { return {Step::kSet, due, period}; }
Step Cancel() { return {Step::kCancel}; }
Step Advance(LONGLONG ms) { return {Step::kAdvance, ms}; }
Step Fired() { return {Step::kExpect, WAIT_OBJECT_0}; }
Step Quiet() { return {Step::kExpect, WAIT_TIMEOUT}; }

struct TimerCase {
  const char* what;
  bool manualReset;
  std::vector<Step> steps;
};

TEST(WaitableTimerTest, SignalFollowsTheTimersClock) {
  const uint64_t start = 133000000000000000ULL;
  const TimerCase cases[] = {
      {"once after 30 ms",
       false,
       {Set(30 * kMs), Advance(29), Quiet(), Advance(1), Fired(), Quiet(), Advance(1000), Quiet()}},
      {"every 30 ms",
       false,
       {Set(30 * kMs, 30), Advance(30), Fired(), Quiet(), Advance(29), Quiet(), Advance(1), Fired(),
        Advance(30), Fired(), Quiet()}},
      {"periods nobody waited for fold into one",
       false,
       {Set(30 * kMs, 30), Advance(95), Fired(), Quiet(), Advance(24), Quiet(), Advance(1), Fired()}},
      {"100 ns is the next millisecond", false, {Set(-1), Quiet(), Advance(1), Fired()}},
      {"absolute due time",
       false,
       {Set(LONGLONG(start + 50 * 10000)), Advance(49), Quiet(), Advance(1), Fired(), Quiet()}},
      {"absolute time already past", false, {Set(LONGLONG(start - 10000)), Fired()}},
      {"cancelled before it is due", false, {Set(10 * kMs), Cancel(), Advance(20), Quiet()}},
      {"cancel keeps a signal given", false, {Set(10 * kMs), Advance(10), Cancel(), Fired()}},
      {"setting again clears the signal",
       false,
       {Set(10 * kMs), Advance(10), Set(10 * kMs), Quiet(), Advance(10), Fired()}},
      {"manual reset stays signalled",
       true,
       {Set(10 * kMs), Advance(10), Fired(), Fired(), Set(10 * kMs), Quiet()}},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto clock = std::make_shared<test::FakeClock>(5000, start);
    HANDLE timer = CreateWaitableTimerW(nullptr, c.manualReset, nullptr, clock);
    ASSERT_NE(nullptr, timer);
    int n = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      switch (s.kind) {
        case Step::kSet: {
          const LARGE_INTEGER due = Due(s.value);
          ASSERT_TRUE(SetWaitableTimer(timer, &due, s.period, nullptr, nullptr, FALSE));
          break;
        }
        case Step::kCancel:
          ASSERT_TRUE(CancelWaitableTimer(timer));
          break;
        case Step::kAdvance:
          clock->Advance(uint64_t(s.value));
          break;
        case Step::kExpect:
          EXPECT_EQ(DWORD(s.value), WaitForSingleObject(timer, 0));
          break;
      }
    }
    CloseHandle(timer);
  }
}

TEST(WaitableTimerTest, MovingTheClockWakesAWaiterAndOnlyThat) {
  auto clock = std::make_shared<test::FakeClock>();
  HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr, clock);
  const LARGE_INTEGER due = Due(20000 * kMs);  // 20 s on the fake clock
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  // Real time passing does not move the timer.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(timer, 30));
  std::atomic<DWORD> result{WAIT_FAILED};
  std::thread waiter([&] { result = WaitForSingleObject(timer, 60000); });
  clock->Advance(19999);
  clock->Advance(1);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  CloseHandle(timer);
}

TEST(WaitableTimerTest, TimersWithoutAClockOfTheirOwnRunOnThePlatformClock) {
  auto clock = std::make_shared<test::FakeClock>(1000);
  test::SetClock(clock);
  HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  const LARGE_INTEGER due = Due(100 * kMs);
  ASSERT_TRUE(SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(timer, 0));
  clock->Advance(100);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(timer, 0));
  CloseHandle(timer);
  test::SetClock(nullptr);

  // On the real clock a short timer wakes its waiter by itself.
  timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  const LARGE_INTEGER soon = Due(5 * kMs);
  ASSERT_TRUE(SetWaitableTimer(timer, &soon, 0, nullptr, nullptr, FALSE));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(timer, 60000));
  CloseHandle(timer);
}

TEST(WaitableTimerTest, RefusesWhatItCannotDo) {
  HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const LARGE_INTEGER due = Due(kMs);
  struct Case {
    const char* what;
    HANDLE handle;
    const LARGE_INTEGER* due;
    LONG period;
    PTIMERAPCROUTINE completion;
    DWORD error;
  } cases[] = {
      {"an event", event, &due, 0, nullptr, DWORD(ERROR_INVALID_HANDLE)},
      {"no due time", timer, nullptr, 0, nullptr, DWORD(ERROR_INVALID_PARAMETER)},
      {"negative period", timer, &due, -1, nullptr, DWORD(ERROR_INVALID_PARAMETER)},
      {"completion routine", timer, &due, 0, [](void*, DWORD, DWORD) {}, DWORD(ERROR_INVALID_PARAMETER)},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(SetWaitableTimer(c.handle, c.due, c.period, c.completion, nullptr, FALSE)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
  }
  EXPECT_FALSE(CancelWaitableTimer(event));
  CloseHandle(event);
  CloseHandle(timer);
}

}  // namespace
