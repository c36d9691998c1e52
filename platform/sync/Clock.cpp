#include "platform/sync/Clock.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace win {
namespace {

class RealClock : public Clock {
 public:
  uint64_t TickMs() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
  }
  uint64_t NowFileTime() override {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return uint64_t((int64_t(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100);
  }
};

// The installed clock is read on every tick and log line, so it is an atomic pointer; clocks
// that were ever installed stay alive until exit, so a reader never sees a freed one.
std::mutex gClockLock;
std::vector<std::shared_ptr<Clock>> gInstalled;
std::atomic<Clock*> gClock{nullptr};

// The real clock and the forwarding one are never destroyed: the log stamps the lines of
// statics that log from their destructors at exit, after every function-local static made
// since them is gone.
Clock* Current() {
  static RealClock* const real = new RealClock;
  Clock* c = gClock.load(std::memory_order_acquire);
  return c ? c : real;
}

// Forwards to whichever clock is installed at the time of each call.
class InstalledClock : public Clock {
 public:
  uint64_t TickMs() override { return Current()->TickMs(); }
  uint64_t NowFileTime() override { return Current()->NowFileTime(); }
};

void ToSystemTime(const struct tm& t, int ms, SYSTEMTIME* st) {
  st->wYear = WORD(t.tm_year + 1900);
  st->wMonth = WORD(t.tm_mon + 1);
  st->wDayOfWeek = WORD(t.tm_wday);
  st->wDay = WORD(t.tm_mday);
  st->wHour = WORD(t.tm_hour);
  st->wMinute = WORD(t.tm_min);
  st->wSecond = WORD(t.tm_sec);
  st->wMilliseconds = WORD(ms);
}

void Split(uint64_t ft, time_t& secs, int& ms) {
  const int64_t t = int64_t(ft);
  secs = time_t(t / 10000000LL - 11644473600LL);
  ms = int((t % 10000000LL) / 10000LL);
}

}  // namespace

Clock& DefaultClock() {
  static InstalledClock* const installed = new InstalledClock;
  return *installed;
}

DWORD GetTickCount() { return DWORD(Current()->TickMs() & 0xFFFFFFFFu); }
ULONGLONG GetTickCount64() { return Current()->TickMs(); }

void GetSystemTimeAsFileTime(FILETIME* ft) {
  if (ft) *ft = U64ToFileTime(Current()->NowFileTime());
}

void GetSystemTime(SYSTEMTIME* st) {
  if (!st) return;
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(SYSTEMTIME* st) {
  if (!st) return;
  time_t secs;
  int ms;
  Split(Current()->NowFileTime(), secs, ms);
  struct tm t {};
  localtime_r(&secs, &t);
  ToSystemTime(t, ms, st);
}

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
  if (!ft || !st) return FALSE;
  time_t secs;
  int ms;
  Split(FileTimeToU64(*ft), secs, ms);
  struct tm t {};
  if (!gmtime_r(&secs, &t)) return FALSE;
  ToSystemTime(t, ms, st);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
  if (!st || !ft) return FALSE;
  struct tm t {};
  t.tm_year = st->wYear - 1900;
  t.tm_mon = st->wMonth - 1;
  t.tm_mday = st->wDay;
  t.tm_hour = st->wHour;
  t.tm_min = st->wMinute;
  t.tm_sec = st->wSecond;
  if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999)
    return FALSE;
  const time_t secs = timegm(&t);
  *ft = U64ToFileTime(
      uint64_t((int64_t(secs) + 11644473600LL) * 10000000LL + int64_t(st->wMilliseconds) * 10000LL));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return FALSE;
  time_t secs;
  int ms;
  Split(FileTimeToU64(*utc), secs, ms);
  struct tm t {};
  localtime_r(&secs, &t);
  *local = U64ToFileTime(FileTimeToU64(*utc) + uint64_t(int64_t(t.tm_gmtoff) * 10000000LL));
  return TRUE;
}

void Sleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

DWORD GetCurrentThreadId() { return DWORD(syscall(SYS_gettid)); }
DWORD GetCurrentProcessId() { return DWORD(getpid()); }

namespace test {
void SetClock(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(gClockLock);
  if (clock) gInstalled.push_back(clock);
  gClock.store(clock.get(), std::memory_order_release);
}
}  // namespace test

BOOL GetLogonSessionTime(FILETIME* logonTime) {
  if (!logonTime) return FALSE;
  const pid_t leader = getsid(0);
  if (leader <= 0) return FALSE;
  // Field 22 of /proc/<pid>/stat is the start in clock ticks after boot; the name in field 2
  // may hold blanks and parentheses, so the fields are counted after its last ')'.
  std::ifstream stat("/proc/" + std::to_string(leader) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return FALSE;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return FALSE;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  int n = 2;
  while (n < 22 && fields >> field) ++n;
  if (n != 22) return FALSE;
  const unsigned long long startTicks = std::strtoull(field.c_str(), nullptr, 10);

  std::ifstream system("/proc/stat");
  long long bootSeconds = -1;
  while (std::getline(system, line))
    if (line.rfind("btime ", 0) == 0) bootSeconds = std::atoll(line.c_str() + 6);
  const long ticksPerSecond = sysconf(_SC_CLK_TCK);
  if (bootSeconds < 0 || ticksPerSecond <= 0) return FALSE;

  const uint64_t since1601 = uint64_t(bootSeconds + 11644473600LL) * 10000000ULL +
                             startTicks * 10000000ULL / uint64_t(ticksPerSecond);
  *logonTime = U64ToFileTime(since1601);
  return TRUE;
}

}  // namespace win

namespace win {
BOOL QueryPerformanceFrequency(LONGLONG* frequency) {
  if (!frequency) return FALSE;
  *frequency = 10000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LONGLONG* count) {
  if (!count) return FALSE;
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return FALSE;
  *count = LONGLONG(now.tv_sec) * 10000000 + now.tv_nsec / 100;
  return TRUE;
}
}  // namespace win
