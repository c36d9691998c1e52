// What the link's tests share: a recorder of the events posted for the host, and two clocks
// given to the components in place of the system's.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "notify/LinkEvent.h"
#include "pal/LinkClock.h"
#include "platform/sync/Sync.h"

namespace link_test {

using namespace MorvaneKeldaNamespace;

// Takes the events the library posts for the host, in order.
class EventRecorder : public LinkEventTarget {
 public:
  bool postEvent(std::unique_ptr<LinkEvent> event) override {
    std::lock_guard<std::mutex> lock(_lock);
    _events.push_back(*event);
    _changed.notify_all();
    return true;
  }
  // The first event of that code not yet taken, waiting at most timeout; false at the deadline.
  bool waitFor(int code, LinkEvent& out, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(_lock);
    const bool found = _changed.wait_for(lock, timeout, [&] { return find(code) != _events.end(); });
    if (!found) return false;
    auto it = find(code);
    it->code = -it->code;  // taken
    out = *it;
    out.code = code;
    return true;
  }
  bool waitFor(int code, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    LinkEvent ignored;
    return waitFor(code, ignored, timeout);
  }
  // Every code posted so far, taken ones included.
  std::vector<int> codes() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<int> all;
    for (const LinkEvent& event : _events) all.push_back(event.code < 0 ? -event.code : event.code);
    return all;
  }

 private:
  std::vector<LinkEvent>::iterator find(int code) {
    for (auto it = _events.begin(); it != _events.end(); ++it)
      if (it->code == code) return it;
    return _events.end();
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<LinkEvent> _events;
};

// A clock that moves only when the test advances it; its waits end when an object is
// signalled or the clock has reached their deadline.
class ManualClock : public LinkClock {
 public:
  uint64_t nowMs() override {
    std::lock_guard<std::mutex> lock(_lock);
    return _now;
  }
  void advance(uint64_t ms) {
    std::lock_guard<std::mutex> lock(_lock);
    _now += ms;
    _moved.notify_all();
  }
  // Until some thread has begun a wait on the clock (so that an advance reaches it).
  bool waitForWaiter(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(_lock);
    return _moved.wait_for(lock, timeout, [&] { return _waiters > 0; });
  }
  win::DWORD waitForAny(const win::HANDLE* objects, win::DWORD count, win::DWORD ms) override {
    std::unique_lock<std::mutex> lock(_lock);
    const uint64_t deadline = _now + ms;
    ++_waiters;
    _moved.notify_all();
    win::DWORD result = win::WAIT_TIMEOUT;
    for (;;) {
      const win::DWORD ready = win::WaitForMultipleObjects(count, objects, FALSE, 0);
      if (ready != win::WAIT_TIMEOUT) {
        result = ready;
        break;
      }
      if (_now >= deadline) break;
      _moved.wait_for(lock, std::chrono::milliseconds(2));
    }
    --_waiters;
    return result;
  }
  void sleep(win::DWORD ms) override {
    const uint64_t deadline = nowMs() + ms;
    std::unique_lock<std::mutex> lock(_lock);
    _moved.wait(lock, [&] { return _now >= deadline; });
  }
  int pollFor(pollfd* fds, nfds_t count, win::DWORD ms) override {
    const uint64_t deadline = nowMs() + ms;
    for (;;) {
      const int ready = ::poll(fds, count, 2);
      if (ready != 0) return ready;
      if (nowMs() >= deadline) return 0;
    }
  }

 private:
  std::mutex _lock;
  std::condition_variable _moved;
  uint64_t _now = 0;
  int _waiters = 0;
};

// The system's time with every limit ten times as long: on a loaded machine the phone's
// answers may take a while, and a test about something else must not fail at the handshake's
// deadline. Sleeps keep their length.
class PatientClock : public LinkClock {
 public:
  static constexpr win::DWORD kStretch = 10;
  uint64_t nowMs() override { return systemLinkClock().nowMs(); }
  win::DWORD waitForAny(const win::HANDLE* objects, win::DWORD count, win::DWORD ms) override {
    return systemLinkClock().waitForAny(objects, count, stretched(ms));
  }
  void sleep(win::DWORD ms) override { systemLinkClock().sleep(ms); }
  int pollFor(pollfd* fds, nfds_t count, win::DWORD ms) override {
    return systemLinkClock().pollFor(fds, count, stretched(ms));
  }

 private:
  static win::DWORD stretched(win::DWORD ms) { return ms == win::INFINITE ? ms : ms * kStretch; }
};

// A clock on which a wait that nothing ends within a short real time has reached its
// deadline: every limit is reached at once, and the waits are recorded.
class FastForwardClock : public LinkClock {
 public:
  // realSliceMs: how long a wait may really take before its deadline counts as reached.
  explicit FastForwardClock(win::DWORD realSliceMs = 150) : kRealSliceMs(realSliceMs) {}
  const win::DWORD kRealSliceMs;
  uint64_t nowMs() override { return _now; }
  win::DWORD waitForAny(const win::HANDLE* objects, win::DWORD count, win::DWORD ms) override {
    const win::DWORD ready =
        win::WaitForMultipleObjects(count, objects, FALSE, std::min<win::DWORD>(ms, kRealSliceMs));
    if (ready == win::WAIT_TIMEOUT) expired(ms);
    return ready;
  }
  void sleep(win::DWORD ms) override {
    std::lock_guard<std::mutex> lock(_lock);
    _sleeps.push_back(ms);
    _now += ms;
  }
  // The lengths of the sleeps, in order.
  std::vector<win::DWORD> sleeps() {
    std::lock_guard<std::mutex> lock(_lock);
    return _sleeps;
  }
  int pollFor(pollfd* fds, nfds_t count, win::DWORD ms) override {
    const int ready = ::poll(fds, count, int(std::min<win::DWORD>(ms, kRealSliceMs)));
    if (ready == 0) expired(ms);
    return ready;
  }
  // The lengths of the waits that reached their deadline, in order.
  std::vector<win::DWORD> expiredWaits() {
    std::lock_guard<std::mutex> lock(_lock);
    return _expired;
  }

 private:
  void expired(win::DWORD ms) {
    std::lock_guard<std::mutex> lock(_lock);
    _expired.push_back(ms);
    _now += ms;
  }
  std::mutex _lock;
  std::atomic<uint64_t> _now{0};
  std::vector<win::DWORD> _expired;
  std::vector<win::DWORD> _sleeps;
};

}  // namespace link_test
