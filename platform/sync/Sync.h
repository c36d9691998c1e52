// Locks and waitable objects: critical sections, events, semaphores, mutexes (named ones
// across processes), waitable timers and the waits on them, with the Windows results.
//
// Named events and semaphores are shared inside one process only: the system names them for
// its own threads. Named mutexes are also exclusive across processes, as the single-instance
// check and the hook threads need: each is a lock file in the run folder, held with flock.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/base/Export.h"
#include "platform/sync/Clock.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

struct CRITICAL_SECTION {
  std::recursive_mutex lock;
};

void InitializeCriticalSection(CRITICAL_SECTION* cs);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount);
// The lock is ready once constructed: spin counts and flags change nothing here.
BOOL InitializeCriticalSectionEx(CRITICAL_SECTION* cs, DWORD spinCount, DWORD flags);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

// Scoped entry into a critical section.
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CRITICAL_SECTION* cs) : _cs(cs) { EnterCriticalSection(_cs); }
  ~CriticalSectionLock() { LeaveCriticalSection(_cs); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CRITICAL_SECTION* _cs;
};

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD EVENT_ALL_ACCESS = 0x1F0003;
constexpr DWORD MUTEX_ALL_ACCESS = 0x1F0001;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x1F0003;

// A name that already exists returns the existing object and sets ERROR_ALREADY_EXISTS
// (a named mutex also when another process holds it open); otherwise the last error is 0.
HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, const wchar_t* name);
HANDLE OpenEventW(DWORD access, BOOL inherit, const wchar_t* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateSemaphoreW(void* security, LONG initialCount, LONG maximumCount, const wchar_t* name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

HANDLE CreateMutexW(void* security, BOOL initialOwner, const wchar_t* name);
HANDLE OpenMutexW(DWORD access, BOOL inherit, const wchar_t* name);
BOOL ReleaseMutex(HANDLE mutex);

// Waitable timers. Due times are in 100 ns units, negative for "from now", positive for an
// absolute FILETIME; the period is in milliseconds (0: once). Time is the platform clock's
// (GetTickCount64), or the clock given at creation, so a test moves the timer with a fake
// clock. Expiries that nobody waited for fold into one signal. A synchronisation timer
// (manualReset FALSE) releases one waiter per expiry. No completion routine is supported.
using PTIMERAPCROUTINE = void (*)(void* argument, DWORD timerLowValue, DWORD timerHighValue);
HANDLE CreateWaitableTimerW(void* security, BOOL manualReset, const wchar_t* name,
                            std::shared_ptr<Clock> clock = nullptr);
// Arms the timer and clears its signal. ERROR_INVALID_PARAMETER for a negative period or a
// completion routine.
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completion,
                      void* argument, BOOL resume);
// Disarms the timer; a signal it already gave stays.
BOOL CancelWaitableTimer(HANDLE timer);

// Waits follow their deadline: a spurious wake-up changes nothing. WAIT_FAILED for a handle
// that is not a waitable object.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
// Alertable forms: the calls queued to this thread with QueueUserAPC (platform/sync/Thread.h)
// run on it, before anything else is looked at, and the wait then answers WAIT_IO_COMPLETION.
DWORD WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                               BOOL alertable);
// 0 after the time, WAIT_IO_COMPLETION when queued calls ran (alertable only).
DWORD SleepEx(DWORD milliseconds, BOOL alertable);
BOOL CloseHandle(HANDLE handle);

// --- Overlapped requests ---------------------------------------------------------------------
// A request that another area of the layer carries on in the background (NotifyAddrChange)
// keeps its state in the caller's OVERLAPPED, as on Windows: Internal is STATUS_PENDING while
// it runs and then the status it ended with, InternalHigh the bytes it moved. When it ends, the
// handle it was made on is signalled, and hEvent too when the caller gave one.
constexpr LONG ERROR_OPERATION_ABORTED = 995;  // the request was cancelled
constexpr LONG ERROR_IO_INCOMPLETE = 996;
constexpr LONG ERROR_IO_PENDING = 997;  // the request was accepted and runs on

constexpr ULONG_PTR STATUS_SUCCESS = 0;
constexpr ULONG_PTR STATUS_PENDING = 0x103;
constexpr ULONG_PTR STATUS_CANCELLED = 0xC0000120;
// A status that carries a Windows error code.
constexpr ULONG_PTR NTSTATUS_FROM_WIN32(DWORD error) {
  return error == 0 ? STATUS_SUCCESS : ULONG_PTR(0xC0070000u | (error & 0xFFFF));
}

struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// GetOverlappedResult: the end of the request. While it runs: with wait, waits for hEvent (or
// the handle when there is none) and looks again; without, FALSE with ERROR_IO_INCOMPLETE. An
// ended request: *bytes set, TRUE on success, else FALSE with its Windows error
// (ERROR_OPERATION_ABORTED for a cancelled one).
BOOL GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait);

namespace sync {
// Base of every waitable object behind a HANDLE. Other areas of the layer (threads,
// processes) derive from it so that one wait serves them all. All state is guarded by the
// one wait lock; Signal() wakes the waiters.
class WaitObject {
 public:
  virtual ~WaitObject() = default;
  // Under the wait lock: can the calling thread take the object now?
  virtual bool Ready(DWORD threadId) = 0;
  // Under the wait lock: take it (auto-reset events reset, semaphores count down, mutexes
  // become owned).
  virtual void Take(DWORD threadId) = 0;
  // Objects whose readiness depends on another process are polled during a wait.
  virtual bool NeedsPolling() const { return false; }
  // Under the wait lock: undo what Ready() reserved when the object is not taken after all
  // (a wait for all objects found another one not ready).
  virtual void Unreserve() {}
  // Under the wait lock: the milliseconds after which the object may become ready without
  // anyone signalling it (a timer), 0 when it may be ready now; kNever for objects that
  // change only when signalled.
  static constexpr uint64_t kNever = ~uint64_t(0);
  virtual uint64_t MsUntilReady() { return kNever; }
};

// A call queued to a thread with QueueUserAPC.
struct UserApc {
  void (*function)(ULONG_PTR);
  ULONG_PTR data;
};
// Under the wait lock: takes the calls queued to the calling thread (none for a thread that
// the layer did not start).
std::deque<UserApc> TakeUserApcs();

std::unique_lock<std::mutex> LockWaits();
// Wakes every waiter; call after changing an object's state under LockWaits().
void NotifyWaiters();
// For the areas that carry overlapped requests. BeginOverlapped (no lock held) marks the
// request running and resets its event; EndOverlapped (under LockWaits, so that a waiter sees
// status and count together) stores how it ended, signals its event and wakes the waiters.
void BeginOverlapped(OVERLAPPED* overlapped);
void EndOverlapped(OVERLAPPED* overlapped, ULONG_PTR status, DWORD bytes);
// Registers an object and returns its handle (the handle holds one reference).
HANDLE Register(WaitObject* object);

// A wait that also watches descriptors of its own (a thread's message queue) registers an
// eventfd here: every NotifyWaiters adds 1 to it, so that one poll() covers both the objects
// and the descriptors. Any thread.
void AddSignalFd(int eventFd);
void RemoveSignalFd(int eventFd);
// How long a wait on the handles may sleep before it looks at them again although nobody
// signalled: a few milliseconds for an object held by another process, the time until a
// timer falls due, WaitObject::kNever when only a signal can change them. Invalid handles
// are left out (the wait itself fails on them).
uint64_t LookAgainWithinMs(DWORD count, const HANDLE* handles);
}  // namespace sync

}  // namespace win

PLATFORM_API_END
