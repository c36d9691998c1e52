#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

using namespace win;

namespace {

TEST(SyncTest, EventsResetAsTheirKindSays) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  SetEvent(manual);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));

  HANDLE both[] = {manual, automatic};
  ResetEvent(manual);
  std::thread t([&] { SetEvent(automatic); });
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 5000));
  t.join();
  CloseHandle(manual);
  CloseHandle(automatic);
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(manual, 0));
}

TEST(SyncTest, SemaphoreCountsAndRefusesOverRelease) {
  HANDLE s = CreateSemaphoreW(nullptr, 0, 2, nullptr);
  LONG prev = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &prev));
  EXPECT_EQ(0, prev);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s, 20));
  CloseHandle(s);
}

TEST(SyncTest, MutexIsRecursiveForItsOwnerOnly) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(m, 0));
  std::atomic<DWORD> other{0};
  std::thread([&] { other = WaitForSingleObject(m, 10); }).join();
  EXPECT_EQ(WAIT_TIMEOUT, other.load());
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  std::thread([&] {
    other = WaitForSingleObject(m, 1000);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(WAIT_OBJECT_0, other.load());
  CloseHandle(m);
}

TEST(SyncTest, NamedMutexExcludesAnotherProcess) {
  HANDLE m = CreateMutexW(nullptr, TRUE, L"Kelda Test Mutex");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0u, GetLastError());
  HANDLE same = CreateMutexW(nullptr, FALSE, L"Kelda Test Mutex");
  EXPECT_EQ(DWORD(ERROR_ALREADY_EXISTS), GetLastError());
  EXPECT_EQ(m, same);
  CloseHandle(same);

  int ready[2], go[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(go));
  pid_t child = fork();
  if (child == 0) {
    const std::string r = std::to_string(ready[1]), g = std::to_string(go[0]);
    execl(KELDA_BINARY_DIR "/bin/platform_sync_probe", "platform_sync_probe", "Kelda Test Mutex", r.c_str(),
          g.c_str(), static_cast<char*>(nullptr));
    _exit(4);
  }
  char b = 0;
  ASSERT_EQ(1, read(ready[0], &b, 1));
  EXPECT_EQ('y', b);
  ReleaseMutex(m);
  (void)!write(go[1], &b, 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  CloseHandle(m);
}

TEST(ClockTest, TickCountWrapsAt32BitsAndTimeFollowsTheInstalledClock) {
  auto clock =
      std::make_shared<test::FakeClock>(0xFFFFFFFFull - 5, 116444736000000000ULL + 10000000ULL * 86400);
  test::SetClock(clock);
  const DWORD before = GetTickCount();
  clock->Advance(10);
  const DWORD after = GetTickCount();
  EXPECT_EQ(0xFFFFFFFAu, before);
  EXPECT_EQ(4u, after);
  EXPECT_EQ(10u, DWORD(after - before));  // unsigned difference survives the wrap
  EXPECT_EQ(0xFFFFFFFFull + 5, GetTickCount64());

  SYSTEMTIME st;
  GetSystemTime(&st);
  EXPECT_EQ(1970, st.wYear);
  EXPECT_EQ(2, st.wDay);
  EXPECT_EQ(10, st.wMilliseconds);
  FILETIME ft;
  ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
  EXPECT_EQ(clock->NowFileTime(), FileTimeToU64(ft));
  test::SetClock(nullptr);
  GetSystemTime(&st);
  EXPECT_GE(st.wYear, 2024);
}

}  // namespace

namespace {

TEST(ClockTest, LogonSessionStartedBeforeThisProcess) {
  FILETIME logon = {}, now = {};
  GetSystemTimeAsFileTime(&now);
  if (!GetLogonSessionTime(&logon)) GTEST_SKIP() << "the session's leader has gone";
  EXPECT_LE(FileTimeToU64(logon), FileTimeToU64(now));
  // A new session's leader started with it: the logon time moves to now.
  int pipe[2];
  ASSERT_EQ(0, ::pipe(pipe));
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    FILETIME mine = {};
    const bool ok = GetLogonSessionTime(&mine) == TRUE;
    const uint64_t value = ok ? FileTimeToU64(mine) : 0;
    (void)!write(pipe[1], &value, sizeof(value));
    _exit(0);
  }
  uint64_t childLogon = 0;
  ASSERT_EQ(ssize_t(sizeof(childLogon)), read(pipe[0], &childLogon, sizeof(childLogon)));
  waitpid(child, nullptr, 0);
  close(pipe[0]);
  close(pipe[1]);
  // The child's session began at its start, within a few seconds of now (clock ticks are
  // coarse, so allow a margin either way).
  const uint64_t margin = 5ULL * 10000000ULL;
  EXPECT_GE(childLogon + margin, FileTimeToU64(now));
  EXPECT_LE(childLogon, FileTimeToU64(now) + margin);
}

}  // namespace
