#include "platform/win/Queue.h"

#include <algorithm>
#include <unordered_set>

#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/LayerClock.h"
#include "platform/win/core/Pass.h"
#include "platform/win/core/Remote.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace {

// A window or the calling thread as the target of a post.
bool Enqueue(const std::shared_ptr<ThreadQueue>& queue, const MSG& msg) {
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    if (!queue->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return false;
    }
    if (queue->posted.size() >= kPostedQuota) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return false;
    }
    queue->posted.push_back(QueuedMessage{msg, 0, {}});
  }
  queue->Wake();
  return true;
}

// The display connection's descriptor, when this thread reads it; events read already make
// the wait return at once.
std::vector<int> DisplayFds(ThreadQueue& queue) {
  bool ready = false;
  const int fd = backend::Windows().WaitFd(ready);
  if (ready) queue.Wake();
  if (fd < 0) return {};
  return {fd};
}

}  // namespace

BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT remove) {
  ThreadQueue& queue = CurrentQueue();
  Filter filter;
  if (!MakeFilter(queue, hwnd, filterMin, filterMax, filter)) return FALSE;
  MSG found{};
  if (!OnePass(queue, filter, remove & PM_REMOVE, found)) return FALSE;
  if (msg) *msg = found;
  return TRUE;
}

BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  ThreadQueue& queue = CurrentQueue();
  Filter filter;
  if (!MakeFilter(queue, hwnd, filterMin, filterMax, filter)) return -1;
  MSG found{};
  for (;;) {
    queue.Drain();
    if (OnePass(queue, filter, true, found)) break;
    WaitOnQueue(queue, NextTimerWait(queue, filter), DisplayFds(queue));
  }
  if (msg) *msg = found;
  return found.message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() {
  ThreadQueue& queue = CurrentQueue();
  Filter filter;
  MakeFilter(queue, nullptr, 0, 0, filter);
  for (;;) {
    queue.Drain();
    HandleSentMessages(queue);
    backend::Windows().Pump();
    if (HasWaiting(queue, filter, QS_ALLEVENTS)) return TRUE;
    WaitOnQueue(queue, NextTimerWait(queue, filter), DisplayFds(queue));
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  ThreadQueue& queue = CurrentQueue();
  // The text belongs to the key message retrieved last; another message has none.
  if (queue.last.message != msg->message || queue.last.hwnd != msg->hwnd ||
      queue.last.wParam != msg->wParam || queue.lastChars.empty())
    return FALSE;
  const UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  {
    std::lock_guard<std::mutex> lock(queue.lock);
    for (char16_t unit : queue.lastChars) {
      MSG m = *msg;
      m.message = charMessage;
      m.wParam = WPARAM(unit);
      queue.posted.push_back(QueuedMessage{m, 0, {}});
    }
  }
  queue.lastChars.clear();
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a timer that still exists: a killed one's procedure is never called.
    const auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    if (!TimerExists(CurrentQueue(), msg->hwnd, UINT_PTR(msg->wParam), proc)) return 0;
    proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), DWORD(NowMs()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc = nullptr;
  {
    WindowTable& table = WindowTable::Get();
    SharedLock lock(table.Lock());
    WindowRecord* r = table.Find(msg->hwnd);
    if (!r) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (r->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    proc = r->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (ipc::IsRemote(hwnd)) return ipc::RemotePost(hwnd, msg, wParam, lParam);
  MSG m{hwnd, msg, wParam, lParam, DWORD(NowMs()), CursorPoint()};
  if (!hwnd) return Enqueue(CurrentQueueShared(), m) ? TRUE : FALSE;
  WindowOwner owner;
  if (!FindOwner(hwnd, owner)) return FALSE;
  if (!owner.queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return Enqueue(owner.queue, m) ? TRUE : FALSE;
}

BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = FindQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return Enqueue(queue, MSG{nullptr, msg, wParam, lParam, DWORD(NowMs()), CursorPoint()}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
  ThreadQueue& queue = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(queue.lock);
    queue.quitPending = true;
    queue.quitCode = exitCode;
  }
  queue.Wake();
}

namespace {

LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool* timedOut) {
  if (ipc::IsRemote(hwnd)) {
    LRESULT result = 0;
    if (!ipc::RemoteSend(hwnd, msg, wParam, lParam, timeoutMs, &result) && timedOut) *timedOut = true;
    return result;
  }
  WindowOwner owner;
  if (!FindOwner(hwnd, owner)) return 0;
  if (owner.threadId == GetCurrentThreadId())
    return owner.proc ? CallWindowProcW(owner.proc, hwnd, msg, wParam, lParam) : 0;
  std::shared_ptr<ThreadQueue> queue = owner.queue;
  if (!queue) return 0;
  auto message = std::make_shared<SentMessage>();
  message->msg = MSG{hwnd, msg, wParam, lParam, DWORD(NowMs()), CursorPoint()};
  return SendToThread(queue, message, timeoutMs, timedOut);
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, msg, wParam, lParam, INFINITE, nullptr);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeoutMs,
                            DWORD_PTR* result) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  bool timedOut = false;
  const LRESULT answer = Send(hwnd, msg, wParam, lParam, timeoutMs, &timedOut);
  if (timedOut) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  if (result) *result = DWORD_PTR(answer);
  return 1;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowOwner owner;
  if (!FindOwner(hwnd, owner)) return FALSE;
  if (owner.threadId == GetCurrentThreadId()) {
    if (owner.proc) CallWindowProcW(owner.proc, hwnd, msg, wParam, lParam);
    return TRUE;
  }
  auto message = std::make_shared<SentMessage>();
  message->msg = MSG{hwnd, msg, wParam, lParam, DWORD(NowMs()), CursorPoint()};
  return owner.queue && HandOver(owner.queue, message) ? TRUE : FALSE;
}

BOOL InSendMessage() { return CurrentQueue().handling.empty() ? FALSE : TRUE; }

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
  if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  ThreadQueue& queue = CurrentQueue();
  Filter filter;
  MakeFilter(queue, nullptr, 0, 0, filter);
  // Every signal of a waitable object writes the queue's descriptor while this wait runs.
  struct SignalFd {
    int fd;
    explicit SignalFd(int f) : fd(f) { sync::AddSignalFd(fd); }
    ~SignalFd() { sync::RemoveSignalFd(fd); }
  } signalFd(queue.EventFd());
  const uint64_t start = NowMs();
  for (;;) {
    queue.Drain();
    if (count) {
      const DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    {
      std::lock_guard<std::mutex> lock(queue.lock);
      if (queue.woken) {
        queue.woken = false;
        return WAIT_OBJECT_0 + count;
      }
    }
    backend::Windows().Pump();
    if (HasWaiting(queue, filter, wakeMask)) return WAIT_OBJECT_0 + count;
    const uint64_t waited = NowMs() - start;
    if (milliseconds != INFINITE && waited >= milliseconds) return WAIT_TIMEOUT;
    uint64_t wait = milliseconds == INFINITE ? INFINITE : milliseconds - waited;
    if (wakeMask & QS_TIMER) wait = std::min(wait, NextTimerWait(queue, filter));
    // Objects held by another process, and timers, change without a signal: they are looked
    // at again in time.
    const uint64_t again = count ? sync::LookAgainWithinMs(count, handles) : sync::WaitObject::kNever;
    if (again != sync::WaitObject::kNever) {
      WaitOnQueue(queue, std::min<uint64_t>(wait, again), DisplayFds(queue), true);
      continue;
    }
    WaitOnQueue(queue, wait, DisplayFds(queue));
  }
}

BOOL WakeThread(DWORD threadId) {
  std::shared_ptr<ThreadQueue> queue = FindQueue(threadId);
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    queue->woken = true;
  }
  queue->Wake();
  return TRUE;
}

LONG GetMessageTime() { return LONG(CurrentQueue().last.time); }

DWORD GetMessagePos() {
  const POINT pt = CurrentQueue().last.pt;
  return DWORD(MAKELONG(pt.x, pt.y));
}

LPARAM GetMessageExtraInfo() { return LPARAM(CurrentQueue().lastExtraInfo); }

}  // namespace win
