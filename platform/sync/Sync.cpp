#include "platform/sync/Sync.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include <cctype>
#include <cwchar>

#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace win {

void InitializeCriticalSection(CRITICAL_SECTION*) {}
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION*, DWORD) { return TRUE; }
BOOL InitializeCriticalSectionEx(CRITICAL_SECTION*, DWORD, DWORD) { return TRUE; }
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->lock.lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) { return cs->lock.try_lock() ? TRUE : FALSE; }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->lock.unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION*) {}

namespace sync {
namespace {

struct Hub {
  std::mutex lock;
  std::condition_variable changed;
  // Live handles and the reference count each holds on its object.
  std::unordered_map<WaitObject*, int> refs;
  std::map<std::wstring, WaitObject*> names;
  // Descriptors that every signal writes (AddSignalFd).
  std::vector<int> signalFds;
};

Hub& TheHub() {
  static Hub* hub = new Hub();  // lives until exit: objects may be closed from static destructors
  return *hub;
}

}  // namespace

std::unique_lock<std::mutex> LockWaits() { return std::unique_lock<std::mutex>(TheHub().lock); }
void NotifyWaiters() {
  Hub& hub = TheHub();
  hub.changed.notify_all();
  const uint64_t one = 1;
  for (int fd : hub.signalFds) {
    // A full counter already wakes the poller; nothing is lost by a failed write.
    [[maybe_unused]] ssize_t written = write(fd, &one, sizeof(one));
  }
}

void AddSignalFd(int eventFd) {
  auto lock = LockWaits();
  TheHub().signalFds.push_back(eventFd);
}

void RemoveSignalFd(int eventFd) {
  auto lock = LockWaits();
  auto& fds = TheHub().signalFds;
  auto it = std::find(fds.begin(), fds.end(), eventFd);
  if (it != fds.end()) fds.erase(it);
}

HANDLE Register(WaitObject* object) {
  auto lock = LockWaits();
  TheHub().refs[object] = 1;
  return object;
}

namespace {

WaitObject* Lookup(HANDLE h) {
  auto& refs = TheHub().refs;
  auto* obj = static_cast<WaitObject*>(h);
  return refs.count(obj) ? obj : nullptr;
}

class Event : public WaitObject {
 public:
  Event(bool manual, bool state) : manual(manual), signaled(state) {}
  bool Ready(DWORD) override { return signaled; }
  void Take(DWORD) override {
    if (!manual) signaled = false;
  }
  bool manual;
  bool signaled;
};

class Semaphore : public WaitObject {
 public:
  Semaphore(LONG count, LONG max) : count(count), max(max) {}
  bool Ready(DWORD) override { return count > 0; }
  void Take(DWORD) override { --count; }
  LONG count;
  LONG max;
};

// Time is counted in 100 ns units on the timer's clock; a clock tells milliseconds, so a timer
// fires on the first millisecond at or after its due time.
class Timer : public WaitObject {
 public:
  Timer(bool manual, std::shared_ptr<Clock> clock) : manual(manual), clock(std::move(clock)) {}
  int64_t Now() const { return int64_t(clock ? clock->TickMs() : GetTickCount64()) * 10000; }
  uint64_t NowFileTime() const {
    if (clock) return clock->NowFileTime();
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return FileTimeToU64(ft);
  }
  // Turns a due time that has passed into the signal; a periodic timer moves on to its next
  // due time after now, so expiries nobody waited for count once.
  void Expire() {
    if (!armed) return;
    const int64_t now = Now();
    if (now < due) return;
    signaled = true;
    if (period == 0) {
      armed = false;
      return;
    }
    const int64_t step = int64_t(period) * 10000;
    due += ((now - due) / step + 1) * step;
  }
  bool Ready(DWORD) override {
    Expire();
    return signaled;
  }
  void Take(DWORD) override {
    if (!manual) signaled = false;
  }
  uint64_t MsUntilReady() override {
    Expire();
    if (signaled) return 0;
    if (!armed) return kNever;
    return uint64_t((due - Now() + 9999) / 10000);
  }
  bool manual;
  std::shared_ptr<Clock> clock;
  bool armed = false;
  bool signaled = false;
  int64_t due = 0;
  LONG period = 0;
};

// Lock files live in the run folder; the name is kept readable and made safe for a path.
std::string LockFileName(const std::wstring& name, const char* suffix) {
  std::wstring n = name;
  for (const wchar_t* prefix : {L"Global\\", L"Local\\"})
    if (n.rfind(prefix, 0) == 0) n = n.substr(wcslen(prefix));
  std::string utf8 = WideToUtf8(n);
  std::string safe;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : utf8) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      safe.push_back(char(c));
    } else {
      safe.push_back('%');
      safe.push_back(hex[c >> 4]);
      safe.push_back(hex[c & 15]);
    }
  }
  return fs::FolderPath(fs::Folder::Run) + "/mutex-" + safe + suffix;
}

class Mutex : public WaitObject {
 public:
  explicit Mutex(const std::wstring& name) {
    if (name.empty()) return;
    lockFile.reset(open(LockFileName(name, ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    refFile.reset(open(LockFileName(name, ".ref").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  }
  // True when another process has this name open too.
  bool OpenElsewhere() {
    if (!refFile) return false;
    const bool alone = flock(refFile.get(), LOCK_EX | LOCK_NB) == 0;
    flock(refFile.get(), LOCK_SH);
    return !alone;
  }
  bool Ready(DWORD thread) override {
    if (owner == thread) return true;
    if (owner != 0) return false;
    if (!lockFile || heldFile) return true;
    if (flock(lockFile.get(), LOCK_EX | LOCK_NB) != 0) return false;
    heldFile = true;
    return true;
  }
  void Take(DWORD thread) override {
    owner = thread;
    ++count;
  }
  bool NeedsPolling() const override { return lockFile.valid(); }
  void Unreserve() override {
    if (owner == 0 && heldFile) {
      flock(lockFile.get(), LOCK_UN);
      heldFile = false;
    }
  }
  void Release() {
    if (--count == 0) {
      owner = 0;
      if (heldFile) {
        flock(lockFile.get(), LOCK_UN);
        heldFile = false;
      }
    }
  }
  DWORD owner = 0;
  int count = 0;
  base::UniqueFd lockFile;
  base::UniqueFd refFile;
  bool heldFile = false;
};

}  // namespace

uint64_t LookAgainWithinMs(DWORD count, const HANDLE* handles) {
  auto lock = LockWaits();
  uint64_t within = WaitObject::kNever;
  for (DWORD i = 0; i < count && handles; ++i) {
    WaitObject* o = Lookup(handles[i]);
    if (!o) continue;
    within = std::min(within, o->NeedsPolling() ? uint64_t(5) : o->MsUntilReady());
  }
  return within;
}

namespace {

template <typename T>
T* As(HANDLE h) {
  return dynamic_cast<T*>(Lookup(h));
}

// Finds or creates a named object under the wait lock.
template <typename T, typename Make>
HANDLE CreateNamed(const wchar_t* name, Make make, bool& existed) {
  auto& hub = TheHub();
  existed = false;
  if (name && *name) {
    auto it = hub.names.find(name);
    if (it != hub.names.end()) {
      if (!dynamic_cast<T*>(it->second)) return nullptr;
      ++hub.refs[it->second];
      existed = true;
      return it->second;
    }
  }
  T* obj = make();
  hub.refs[obj] = 1;
  if (name && *name) hub.names[name] = obj;
  return obj;
}

template <typename T>
HANDLE OpenNamed(const wchar_t* name) {
  auto lock = LockWaits();
  auto& hub = TheHub();
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = hub.names.find(name);
  if (it == hub.names.end() || !dynamic_cast<T*>(it->second)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  ++hub.refs[it->second];
  return it->second;
}

}  // namespace
}  // namespace sync

using namespace sync;

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const wchar_t* name) {
  auto lock = LockWaits();
  bool existed;
  HANDLE h = CreateNamed<Event>(
      name, [&] { return new Event(manualReset, initialState); }, existed);
  SetLastError(h ? (existed ? ERROR_ALREADY_EXISTS : 0) : ERROR_INVALID_HANDLE);
  return h;
}

HANDLE OpenEventW(DWORD, BOOL, const wchar_t* name) { return OpenNamed<Event>(name); }

BOOL SetEvent(HANDLE event) {
  auto lock = LockWaits();
  auto* e = As<Event>(event);
  if (!e) return FALSE;
  e->signaled = true;
  NotifyWaiters();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto lock = LockWaits();
  auto* e = As<Event>(event);
  if (!e) return FALSE;
  e->signaled = false;
  return TRUE;
}

HANDLE CreateSemaphoreW(void*, LONG initialCount, LONG maximumCount, const wchar_t* name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto lock = LockWaits();
  bool existed;
  HANDLE h = CreateNamed<Semaphore>(
      name, [&] { return new Semaphore(initialCount, maximumCount); }, existed);
  SetLastError(h ? (existed ? ERROR_ALREADY_EXISTS : 0) : ERROR_INVALID_HANDLE);
  return h;
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  auto lock = LockWaits();
  auto* s = As<Semaphore>(semaphore);
  if (!s || releaseCount <= 0 || releaseCount > s->max - s->count) {
    SetLastError(s ? 298 /* ERROR_TOO_MANY_POSTS */ : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (previousCount) *previousCount = s->count;
  s->count += releaseCount;
  NotifyWaiters();
  return TRUE;
}

HANDLE CreateMutexW(void*, BOOL initialOwner, const wchar_t* name) {
  auto lock = LockWaits();
  bool existed;
  std::wstring n = name ? name : L"";
  HANDLE h = CreateNamed<Mutex>(
      name, [&] { return new Mutex(n); }, existed);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* m = static_cast<Mutex*>(h);
  if (!existed && m->OpenElsewhere()) existed = true;
  if (initialOwner) {
    const DWORD me = GetCurrentThreadId();
    if (m->Ready(me)) m->Take(me);
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

HANDLE OpenMutexW(DWORD, BOOL, const wchar_t* name) { return OpenNamed<Mutex>(name); }

BOOL ReleaseMutex(HANDLE mutex) {
  auto lock = LockWaits();
  auto* m = As<Mutex>(mutex);
  if (!m || m->owner != GetCurrentThreadId()) {
    SetLastError(288 /* ERROR_NOT_OWNER */);
    return FALSE;
  }
  m->Release();
  NotifyWaiters();
  return TRUE;
}

HANDLE CreateWaitableTimerW(void*, BOOL manualReset, const wchar_t* name, std::shared_ptr<Clock> clock) {
  auto lock = LockWaits();
  bool existed;
  HANDLE h = CreateNamed<Timer>(
      name, [&] { return new Timer(manualReset, std::move(clock)); }, existed);
  SetLastError(h ? (existed ? ERROR_ALREADY_EXISTS : 0) : ERROR_INVALID_HANDLE);
  return h;
}

BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                      void*, BOOL) {
  auto lock = LockWaits();
  auto* t = As<Timer>(timer);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!dueTime || periodMs < 0 || completion) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int64_t now = t->Now();
  t->due =
      dueTime->QuadPart < 0 ? now - dueTime->QuadPart : now + (dueTime->QuadPart - int64_t(t->NowFileTime()));
  t->period = periodMs;
  t->armed = true;
  t->signaled = false;
  NotifyWaiters();
  return TRUE;
}

BOOL CancelWaitableTimer(HANDLE timer) {
  auto lock = LockWaits();
  auto* t = As<Timer>(timer);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t->Expire();  // a due time that passed before the cancel has signalled
  t->armed = false;
  return TRUE;
}

namespace {

// Runs the calls queued to this thread, outside the wait lock, when there are any.
bool RunUserApcs(std::unique_lock<std::mutex>& lock) {
  std::deque<UserApc> calls = TakeUserApcs();
  if (calls.empty()) return false;
  lock.unlock();
  for (const UserApc& call : calls) call.function(call.data);
  return true;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return WaitForMultipleObjectsEx(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  const DWORD me = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto lock = LockWaits();
  std::vector<WaitObject*> objs;
  bool poll = false;
  for (DWORD i = 0; i < count; ++i) {
    WaitObject* o = Lookup(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    poll = poll || o->NeedsPolling();
    objs.push_back(o);
  }
  for (;;) {
    if (alertable && RunUserApcs(lock)) return WAIT_IO_COMPLETION;
    if (waitAll) {
      bool all = true;
      for (auto* o : objs) all = all && o->Ready(me);
      if (all) {
        for (auto* o : objs) o->Take(me);
        return WAIT_OBJECT_0;
      }
      for (auto* o : objs) o->Unreserve();
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (objs[i]->Ready(me)) {
          objs[i]->Take(me);
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (milliseconds == 0) return WAIT_TIMEOUT;
    // Objects held by another process give no wake-up here, so they are looked at again
    // every few milliseconds.
    auto until = milliseconds == INFINITE ? std::chrono::steady_clock::time_point::max() : deadline;
    if (poll) until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
    // A timer becomes ready by itself; on a fake clock moving the clock wakes the wait anyway.
    uint64_t soonest = WaitObject::kNever;
    for (auto* o : objs) soonest = std::min(soonest, o->MsUntilReady());
    if (soonest != WaitObject::kNever)
      until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(soonest));
    if (until == std::chrono::steady_clock::time_point::max()) {
      TheHub().changed.wait(lock);
    } else {
      TheHub().changed.wait_until(lock, until);
    }
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
      // One last look: the object may have become ready at the deadline.
      for (DWORD i = 0; i < count && !waitAll; ++i)
        if (objs[i]->Ready(me)) {
          objs[i]->Take(me);
          return WAIT_OBJECT_0 + i;
        }
      return WAIT_TIMEOUT;
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, TRUE, milliseconds);
}

DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable) {
  return WaitForMultipleObjectsEx(1, &handle, TRUE, milliseconds, alertable);
}

DWORD SleepEx(DWORD milliseconds, BOOL alertable) {
  if (!alertable) {
    Sleep(milliseconds);
    return 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto lock = LockWaits();
  for (;;) {
    if (RunUserApcs(lock)) return WAIT_IO_COMPLETION;
    if (milliseconds == INFINITE) {
      TheHub().changed.wait(lock);
    } else {
      if (std::chrono::steady_clock::now() >= deadline) return 0;
      TheHub().changed.wait_until(lock, deadline);
    }
  }
}

namespace test {
void NotifyClockMoved() {
  auto lock = LockWaits();
  NotifyWaiters();
}
}  // namespace test

namespace sync {

void BeginOverlapped(OVERLAPPED* overlapped) {
  std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(STATUS_PENDING);
  std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).store(0);
  if (overlapped->hEvent) ResetEvent(overlapped->hEvent);
}

void EndOverlapped(OVERLAPPED* overlapped, ULONG_PTR status, DWORD bytes) {
  std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).store(bytes);
  std::atomic_ref<ULONG_PTR>(overlapped->Internal).store(status);
  if (Event* event = As<Event>(overlapped->hEvent)) event->signaled = true;
  NotifyWaiters();
}

}  // namespace sync

namespace {

DWORD ErrorOfStatus(ULONG_PTR status) {
  if (status == STATUS_CANCELLED) return ERROR_OPERATION_ABORTED;
  if ((status & 0xFFFF0000u) == 0xC0070000u) return DWORD(status & 0xFFFF);
  return ERROR_INVALID_FUNCTION;
}

}  // namespace

BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait) {
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::atomic_ref<ULONG_PTR> internal(overlapped->Internal);
  while (internal.load() == STATUS_PENDING) {
    if (!wait) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    // The wait's own error (an invalid handle) stays as the last error.
    if (WaitForSingleObject(overlapped->hEvent ? overlapped->hEvent : file, INFINITE) != WAIT_OBJECT_0)
      return FALSE;
  }
  const ULONG_PTR status = internal.load();
  if (bytes) *bytes = DWORD(std::atomic_ref<ULONG_PTR>(overlapped->InternalHigh).load());
  if (status == STATUS_SUCCESS) return TRUE;
  SetLastError(ErrorOfStatus(status));
  return FALSE;
}

BOOL CloseHandle(HANDLE handle) {
  WaitObject* dead = nullptr;
  {
    auto lock = LockWaits();
    auto& hub = TheHub();
    auto* o = Lookup(handle);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    if (--hub.refs[o] == 0) {
      hub.refs.erase(o);
      for (auto it = hub.names.begin(); it != hub.names.end(); ++it)
        if (it->second == o) {
          hub.names.erase(it);
          break;
        }
      if (auto* m = dynamic_cast<Mutex*>(o); m && m->owner != 0) {
        m->count = 1;
        m->Release();
      }
      dead = o;
      NotifyWaiters();
    }
  }
  delete dead;
  return TRUE;
}

}  // namespace win
