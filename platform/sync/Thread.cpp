#include "platform/sync/Thread.h"

#include <future>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace win {
namespace {

constexpr DWORD ERROR_GEN_FAILURE = 31;

// What a thread and its handles share; guarded by the wait lock. The running thread keeps
// it alive, so closing the handle early changes nothing for the thread.
struct ThreadState {
  DWORD id = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  std::deque<sync::UserApc> apcs;
};

thread_local std::shared_ptr<ThreadState> tSelf;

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

}  // namespace

namespace sync {
std::deque<UserApc> TakeUserApcs() {
  std::deque<UserApc> calls;
  if (tSelf) calls.swap(tSelf->apcs);
  return calls;
}
}  // namespace sync

uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned flags,
                         unsigned* threadId) {
  if (!start || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto state = std::make_shared<ThreadState>();
  std::promise<DWORD> started;
  std::future<DWORD> id = started.get_future();
  try {
    std::thread([state, start, argument, started = std::move(started)]() mutable {
      tSelf = state;
      {
        auto lock = sync::LockWaits();
        state->id = GetCurrentThreadId();
      }
      started.set_value(state->id);
      const DWORD code = start(argument);
      auto lock = sync::LockWaits();
      state->ended = true;
      state->exitCode = code;
      state->apcs.clear();
      sync::NotifyWaiters();
      lock.unlock();
      tSelf.reset();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const DWORD tid = id.get();
  if (threadId) *threadId = tid;
  auto* object = new ThreadObject(state);
  {
    auto lock = sync::LockWaits();
    Threads().insert(object);
  }
  return reinterpret_cast<uintptr_t>(sync::Register(object));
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
