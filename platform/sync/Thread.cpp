#include "platform/base/Signals.h"
#include "platform/sync/Thread.h"

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/sync/Clock.h"

namespace win {
namespace {

constexpr DWORD ERROR_GEN_FAILURE = 31;

// What a thread and its handles share; guarded by the wait lock unless said otherwise. The
// running thread keeps it alive, so closing the handle early changes nothing for the thread.
struct ThreadState {
  DWORD id = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  std::deque<sync::UserApc> apcs;
  // A suspended start: guarded by startLock.
  std::mutex startLock;
  std::condition_variable resumed;
  DWORD suspendCount = 0;
};

thread_local std::shared_ptr<ThreadState> tSelf;
std::atomic<void (*)()> gEndHook{nullptr};

class ThreadObject;
// The live thread handles, guarded by the wait lock.
std::unordered_set<const ThreadObject*>& Threads() {
  static auto* threads = new std::unordered_set<const ThreadObject*>();  // handles may close at exit
  return *threads;
}

class ThreadObject : public sync::WaitObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state(std::move(state)) {}
  ~ThreadObject() override {
    auto lock = sync::LockWaits();
    Threads().erase(this);
  }
  bool Ready(DWORD) override { return state->ended; }
  void Take(DWORD) override {}
  const std::shared_ptr<ThreadState> state;
};

// Under the wait lock.
ThreadState* StateOf(HANDLE handle) {
  auto* object = static_cast<const ThreadObject*>(handle);
  return Threads().count(object) ? object->state.get() : nullptr;
}

std::shared_ptr<ThreadState> SharedStateOf(HANDLE handle) {
  auto lock = sync::LockWaits();
  auto* object = static_cast<const ThreadObject*>(handle);
  return Threads().count(object) ? object->state : nullptr;
}

}  // namespace

namespace sync {
std::deque<UserApc> TakeUserApcs() {
  std::deque<UserApc> calls;
  if (tSelf) calls.swap(tSelf->apcs);
  return calls;
}

void SetThreadEndHook(void (*hook)()) { gEndHook = hook; }
}  // namespace sync

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start || (flags & ~CREATE_SUSPENDED)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  try {
    std::thread([state, start, parameter, started = std::move(started)]() mutable {
      tSelf = state;
      win::base::EnsureAlternateSignalStack();
      {
        auto lock = sync::LockWaits();
        state->id = GetCurrentThreadId();
      }
      started.set_value(state->id);
      {
        std::unique_lock<std::mutex> lock(state->startLock);
        state->resumed.wait(lock, [&] { return state->suspendCount == 0; });
      }
      const DWORD code = start(parameter);
      if (auto hook = gEndHook.load()) hook();
      auto lock = sync::LockWaits();
      state->ended = true;
      state->exitCode = code;
      state->apcs.clear();
      sync::NotifyWaiters();
      lock.unlock();
      tSelf.reset();
      win::base::ReleaseAlternateSignalStack();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  const DWORD tid = id.get();
  if (threadId) *threadId = tid;
  auto* object = new ThreadObject(state);
  {
    auto lock = sync::LockWaits();
    Threads().insert(object);
  }
  return sync::Register(object);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned flags, unsigned* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The two routines differ in their result's type only; the call carries the real one.
  struct Call {
    unsigned (*start)(void*);
    void* argument;
  };
  auto call = std::make_unique<Call>(Call{start, argument});
  DWORD id = 0;
  HANDLE h = CreateThread(
      security, stackSize,
      [](void* p) -> DWORD {
        std::unique_ptr<Call> c(static_cast<Call*>(p));
        return DWORD(c->start(c->argument));
      },
      call.get(), flags, &id);
  if (!h) return 0;
  call.release();  // the thread owns it now
  if (threadId) *threadId = unsigned(id);
  return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
  std::shared_ptr<ThreadState> state = SharedStateOf(thread);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> lock(state->startLock);
  const DWORD before = state->suspendCount;
  if (state->suspendCount > 0 && --state->suspendCount == 0) state->resumed.notify_all();
  return before;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto lock = sync::LockWaits();
  ThreadState* state = StateOf(thread);
  if (!state || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = state->ended ? state->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto lock = sync::LockWaits();
  ThreadState* state = StateOf(thread);
  return state ? state->id : 0;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  auto lock = sync::LockWaits();
  ThreadState* state = StateOf(thread);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  state->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  auto lock = sync::LockWaits();
  ThreadState* state = StateOf(thread);
  return state ? state->priority : THREAD_PRIORITY_NORMAL;
}

BOOL SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }

DWORD QueueUserAPC(PAPCFUNC function, HANDLE thread, ULONG_PTR data) {
  auto lock = sync::LockWaits();
  ThreadState* state = StateOf(thread);
  if (!state || !function) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (state->ended) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  state->apcs.push_back({function, data});
  sync::NotifyWaiters();
  return TRUE;
}

}  // namespace win
