// The one clock of the system: tick count, local and UTC time, FILETIME. Components read time
// only through these calls, so a test can install a clock of its own and run a 20 s time-out
// in milliseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start, never going back.
  virtual uint64_t TickMs() = 0;
  // Now, as 100 ns units since 1601-01-01 UTC.
  virtual uint64_t NowFileTime() = 0;
};

// The clock that the calls below read: the real one, or the one a test installed with
// test::SetClock. A component that takes a clock is given this one unless a test gives it
// another.
Clock& DefaultClock();

// GetTickCount wraps at 2^32 ms (about 49.7 days) exactly as on Windows.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void GetSystemTimeAsFileTime(FILETIME* ft);
void GetSystemTime(SYSTEMTIME* st);
// Local time with milliseconds, in the process's time zone.
void GetLocalTime(SYSTEMTIME* st);
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
void Sleep(DWORD ms);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// The logon time of this process's logon session as FILETIME; stands in for the token's
// statistics and LsaGetLogonSessionData. The logon session is the process's session (the
// one a login or terminal started with setsid), and its logon time is the start of the
// session's leader. FALSE when the leader has gone or /proc cannot tell.
BOOL GetLogonSessionTime(FILETIME* logonTime);

namespace test {
// Installs a clock for the whole process; null restores the real one.
void SetClock(std::shared_ptr<Clock> clock);

// Wakes every wait, so that the objects whose readiness depends on time are looked at again.
void NotifyClockMoved();

// A clock that moves only when told to. Moving it wakes the waits, so a waitable timer on it
// fires as soon as the clock passes its due time; a component that waits on deadlines of its
// own (the window layer's queues) subscribes to hear of each change.
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t tickMs = 0, uint64_t nowFileTime = 133000000000000000ULL)
      : _tick(tickMs), _now(nowFileTime) {}
  uint64_t TickMs() override { return _tick.load(); }
  uint64_t NowFileTime() override { return _now.load(); }
  void SetTick(uint64_t ms) {
    _tick = ms;
    Changed();
  }
  void SetNow(uint64_t fileTime) {
    _now = fileTime;
    Changed();
  }
  void Advance(uint64_t ms) {
    _tick += ms;
    _now += ms * 10000ULL;
    Changed();
  }

  // The listener runs on the thread that changes the time, after the change. Answers an id
  // for Unsubscribe.
  int Subscribe(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(_listenersLock);
    _listeners.emplace_back(++_lastId, std::move(listener));
    return _lastId;
  }
  void Unsubscribe(int id) {
    std::lock_guard<std::mutex> lock(_listenersLock);
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
  }

 private:
  void Changed() {
    NotifyClockMoved();
    std::vector<std::function<void()>> listeners;
    {
      std::lock_guard<std::mutex> lock(_listenersLock);
      for (const auto& entry : _listeners) listeners.push_back(entry.second);
    }
    for (const auto& listener : listeners) listener();
  }

  std::atomic<uint64_t> _tick;
  std::atomic<uint64_t> _now;
  std::mutex _listenersLock;
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  int _lastId = 0;
};
}  // namespace test

}  // namespace win

namespace win {
// QueryPerformanceFrequency and QueryPerformanceCounter: the monotonic clock counted in
// 100 ns units (a frequency of 10 MHz, as current Windows reports).
BOOL QueryPerformanceFrequency(LONGLONG* frequency);
BOOL QueryPerformanceCounter(LONGLONG* count);
}  // namespace win

PLATFORM_API_END
