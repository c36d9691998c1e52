#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/sync/Thread.h"

using namespace win;

namespace {

TEST(ThreadTest, HandleIsSignalledWithTheExitCodeWhenTheThreadEnds) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  static std::atomic<DWORD> seenId{0};
  DWORD id = 0;
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void* event) -> DWORD {
        seenId = GetCurrentThreadId();
        WaitForSingleObject(event, INFINITE);
        return 42;
      },
      go, 0, &id);
  ASSERT_NE(nullptr, t);
  EXPECT_NE(0u, id);
  EXPECT_EQ(id, GetThreadId(t));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(STILL_ACTIVE, code);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 0));
  SetEvent(go);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(42u, code);
  EXPECT_EQ(id, seenId.load());
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(GetExitCodeThread(t, &code));
  CloseHandle(go);
}

TEST(ThreadTest, SuspendedThreadStartsOnResume) {
  static std::atomic<bool> ran{false};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](void*) -> DWORD {
        ran = true;
        return 0;
      },
      nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(t, 20));
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(1u, ResumeThread(t));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(0u, ResumeThread(t));
  CloseHandle(t);
}

TEST(ThreadTest, RuntimeFormReturnsAClosableHandle) {
  unsigned id = 0;
  unsigned seven = 7;
  const uintptr_t h = _beginthreadex(
      nullptr, 0, [](void* p) -> unsigned { return *static_cast<unsigned*>(p) + 1; }, &seven, 0, &id);
  ASSERT_NE(0u, h);
  HANDLE t = reinterpret_cast<HANDLE>(h);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, 10000));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(8u, code);
  EXPECT_NE(0u, id);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_ABOVE_NORMAL));
  EXPECT_EQ(THREAD_PRIORITY_ABOVE_NORMAL, GetThreadPriority(t));
  EXPECT_TRUE(CloseHandle(t));
  // A handle that is not a thread's.
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(GetExitCodeThread(e, &code));
  EXPECT_EQ(DWORD(-1), ResumeThread(e));
  CloseHandle(e);
}

}  // namespace
