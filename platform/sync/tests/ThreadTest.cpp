// Threads of the layer: their handles and exit codes, and the calls queued to them that run
// in their alertable waits.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/sync/Thread.h"

using namespace win;

namespace {

// Runs body on a thread of the layer and answers its handle.
HANDLE Start(std::function<unsigned()>* body, unsigned* threadId = nullptr) {
  return reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0, [](void* b) { return (*static_cast<std::function<unsigned()>*>(b))(); }, body, 0,
      threadId));
}

TEST(ThreadTest, HandleIsSignalledWhenTheRoutineReturnsWithItsExitCode) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> ranOn{0};
  std::function<unsigned()> body = [&] {
    ranOn = GetCurrentThreadId();
    WaitForSingleObject(go, 60000);
    return 0xFFFFFFFEu;
  };
  unsigned id = 0;
  HANDLE thread = Start(&body, &id);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(id, GetThreadId(thread));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(thread, 0));
  SetEvent(go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(0xFFFFFFFEu, code);
  EXPECT_EQ(DWORD(id), ranOn.load());
  EXPECT_NE(GetCurrentThreadId(), ranOn.load());
  CloseHandle(thread);
  CloseHandle(go);
}

struct Queued {
  std::atomic<DWORD> ranOn{0};
  std::atomic<int> calls{0};
  std::vector<ULONG_PTR> order;  // written by the target thread only
};
Queued* gQueued = nullptr;
void Record(ULONG_PTR data) {
  gQueued->ranOn = GetCurrentThreadId();
  gQueued->order.push_back(data);
  ++gQueued->calls;
}

TEST(ThreadTest, QueuedCallsRunOnTheirThreadBeforeItsAlertableWaitReturns) {
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Case {
    const char* what;
    std::function<DWORD()> wait;
  } cases[] = {
      {"WaitForSingleObjectEx", [&] { return WaitForSingleObjectEx(never, INFINITE, TRUE); }},
      {"WaitForMultipleObjectsEx",
       [&] {
         HANDLE both[] = {never, never};
         return WaitForMultipleObjectsEx(2, both, FALSE, 60000, TRUE);
       }},
      {"SleepEx", [] { return SleepEx(INFINITE, TRUE); }},
  };
  for (const Case& c : cases) {
    // Calls queued before the thread waits run when the wait starts; a call queued while it
    // waits ends the wait.
    for (const bool queueFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.what) +
                   (queueFirst ? ", queued before the wait" : ", queued during the wait"));
      Queued queued;
      gQueued = &queued;
      HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      HANDLE waiting = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      std::atomic<DWORD> result{0};
      std::atomic<int> callsWhenReturned{-1};
      std::function<unsigned()> body = [&] {
        WaitForSingleObject(go, 60000);
        SetEvent(waiting);
        result = c.wait();
        callsWhenReturned = queued.calls.load();
        return 0u;
      };
      unsigned id = 0;
      HANDLE thread = Start(&body, &id);
      std::vector<ULONG_PTR> expected = {7};
      if (queueFirst) {
        ASSERT_TRUE(QueueUserAPC(Record, thread, 7));
        ASSERT_TRUE(QueueUserAPC(Record, thread, 8));
        expected.push_back(8);
        SetEvent(go);
      } else {
        SetEvent(go);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiting, 60000));
        ASSERT_TRUE(QueueUserAPC(Record, thread, 7));
      }
      ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
      EXPECT_EQ(WAIT_IO_COMPLETION, result.load());
      EXPECT_EQ(DWORD(id), queued.ranOn.load());
      EXPECT_EQ(int(expected.size()), callsWhenReturned.load());
      EXPECT_EQ(expected, queued.order);
      CloseHandle(thread);
      CloseHandle(go);
      CloseHandle(waiting);
    }
  }
  CloseHandle(never);
  gQueued = nullptr;
}

TEST(ThreadTest, OnlyAlertableWaitsRunQueuedCalls) {
  Queued queued;
  gQueued = &queued;
  HANDLE queuedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> plain{0}, sleepNotAlertable{1}, alertable{0};
  std::atomic<int> callsAfterPlainWaits{-1};
  std::function<unsigned()> body = [&] {
    WaitForSingleObject(queuedEvent, 60000);
    plain = WaitForSingleObject(release, 60000);
    sleepNotAlertable = SleepEx(0, FALSE);
    callsAfterPlainWaits = queued.calls.load();
    alertable = SleepEx(0, TRUE);
    return 0u;
  };
  HANDLE thread = Start(&body);
  ASSERT_TRUE(QueueUserAPC(Record, thread, 1));
  SetEvent(queuedEvent);
  SetEvent(release);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
  EXPECT_EQ(WAIT_OBJECT_0, plain.load());
  EXPECT_EQ(0u, sleepNotAlertable.load());
  EXPECT_EQ(0, callsAfterPlainWaits.load());
  EXPECT_EQ(WAIT_IO_COMPLETION, alertable.load());
  EXPECT_EQ(std::vector<ULONG_PTR>{1}, queued.order);
  // An ended thread takes no more calls; nor does a handle that is not a thread's.
  SetLastError(0);
  EXPECT_FALSE(QueueUserAPC(Record, thread, 2));
  EXPECT_EQ(31u, GetLastError());
  EXPECT_FALSE(QueueUserAPC(Record, release, 2));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(0u, GetThreadId(release));
  CloseHandle(thread);
  CloseHandle(queuedEvent);
  CloseHandle(release);
  gQueued = nullptr;
}

TEST(ThreadTest, AlertableSleepWithNothingQueuedRunsItsTime) {
  EXPECT_EQ(0u, SleepEx(0, TRUE));
  EXPECT_EQ(0u, SleepEx(5, TRUE));
}

TEST(ThreadTest, SuspendedThreadStartsOnResume) {
  static std::atomic<bool> ran{false};
  DWORD id = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        ran = true;
        return 5;
      },
      nullptr, CREATE_SUSPENDED, &id);
  ASSERT_NE(nullptr, t);
  EXPECT_NE(0u, id);  // known before the thread runs
  EXPECT_EQ(id, GetThreadId(t));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 20));
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(1u, ResumeThread(t));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 60000));
  EXPECT_TRUE(ran.load());
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(5u, code);
  EXPECT_EQ(0u, ResumeThread(t));
  CloseHandle(t);
}

TEST(ThreadTest, PrioritiesAreKeptAndOtherHandlesRefused) {
  std::function<unsigned()> body = [] { return 0u; };
  HANDLE t = Start(&body);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(t));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 60000));
  CloseHandle(t);
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(e, &code));
  EXPECT_EQ(DWORD(-1), ResumeThread(e));
  EXPECT_FALSE(SetThreadPriority(e, THREAD_PRIORITY_LOWEST));
  CloseHandle(e);
  EXPECT_EQ(nullptr, CreateThread(
                         nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0x10000, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace
