#include "platform/sync/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

namespace win {
namespace {

// What the running thread and its handles share: the handle may be closed while the thread
// runs, and the thread may end before anyone looks.
struct ThreadState {
  DWORD id = 0;
  bool finished = false;  // under the wait lock
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  std::mutex startLock;
  std::condition_variable startChanged;
  bool started = false;  // the id is known
  DWORD suspendCount = 0;
};

class ThreadObject : public sync::WaitObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state(std::move(state)) {}
  bool Ready(DWORD) override { return state->finished; }
  void Take(DWORD) override {}
  std::shared_ptr<ThreadState> state;
};

std::atomic<void (*)()> gEndHook{nullptr};

std::shared_ptr<ThreadState> StateOf(HANDLE handle) {
  auto lock = sync::LockWaits();
  auto* object = dynamic_cast<ThreadObject*>(sync::Find(handle));
  return object ? object->state : nullptr;
}

}  // namespace

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  try {
    std::thread([state, start, parameter] {
      {
        std::unique_lock<std::mutex> lock(state->startLock);
        state->id = GetCurrentThreadId();
        state->started = true;
        state->startChanged.notify_all();
        state->startChanged.wait(lock, [&] { return state->suspendCount == 0; });
      }
      const DWORD code = start(parameter);
      if (auto hook = gEndHook.load()) hook();
      auto lock = sync::LockWaits();
      state->exitCode = code;
      state->finished = true;
      sync::NotifyWaiters();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(state->startLock);
    state->startChanged.wait(lock, [&] { return state->started; });
  }
  if (threadId) *threadId = state->id;
  return sync::Register(new ThreadObject(state));
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                         unsigned flags, unsigned* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The start routine's result is the exit code; the two signatures differ only in type.
  struct Call {
    unsigned (*start)(void*);
    void* argument;
  };
  auto* call = new Call{start, argument};
  DWORD id = 0;
  HANDLE h = CreateThread(
      security, stackSize,
      [](void* p) -> DWORD {
        std::unique_ptr<Call> c(static_cast<Call*>(p));
        return DWORD(c->start(c->argument));
      },
      call, flags, &id);
  if (!h) {
    delete call;
    return 0;
  }
  if (threadId) *threadId = unsigned(id);
  return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
  std::shared_ptr<ThreadState> state = StateOf(thread);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return DWORD(-1);
  }
  std::lock_guard<std::mutex> lock(state->startLock);
  const DWORD before = state->suspendCount;
  if (state->suspendCount > 0 && --state->suspendCount == 0) state->startChanged.notify_all();
  return before;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::shared_ptr<ThreadState> state = StateOf(thread);
  if (!state || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto lock = sync::LockWaits();
  *exitCode = state->exitCode;
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  std::shared_ptr<ThreadState> state = StateOf(thread);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return state->id;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  std::shared_ptr<ThreadState> state = StateOf(thread);
  if (!state) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  state->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  std::shared_ptr<ThreadState> state = StateOf(thread);
  return state ? state->priority : THREAD_PRIORITY_NORMAL;
}

BOOL SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }

void sync::SetThreadEndHook(void (*hook)()) { gEndHook = hook; }

}  // namespace win
