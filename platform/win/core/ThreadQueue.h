// The message queue of one thread: sent messages and calls from other threads, posted
// messages, input, the quit request and the timers. An eventfd is written on every enqueue,
// so a waiting thread polls one descriptor (with the descriptors of its handles and of the
// display connection beside it).
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/UniqueFd.h"
#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::core {

class ThreadQueue;

// A message of the posted or the input queue.
struct QueuedMessage {
  MSG msg{};
  ULONG_PTR extraInfo = 0;
  // Key downs from the input models: the UTF-16 text the key produces, which
  // TranslateMessage turns into WM_CHAR.
  std::u16string chars;
};

// A message or a call that one thread hands to another and waits for.
struct SentMessage {
  enum class Kind {
    Message,  // a window message for a window of the target thread
    Call,     // a function the target runs: a window call made on another thread, a hook
  };
  Kind kind = Kind::Message;
  MSG msg{};
  std::function<LRESULT()> call;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<ThreadQueue> from;  // woken when done; null when nobody waits
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  uint64_t due = 0;
  TIMERPROC proc = nullptr;
};

// A queue holds at most this many posted messages; the next post fails with
// ERROR_NOT_ENOUGH_QUOTA, as on Windows, so a runaway poster cannot take all memory.
constexpr size_t kPostedQuota = 10000;

class ThreadQueue {
 public:
  explicit ThreadQueue(DWORD threadId);

  const DWORD threadId;

  // Guarded by lock.
  std::mutex lock;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<QueuedMessage> posted;
  std::deque<QueuedMessage> input;
  std::vector<Timer> timers;
  bool quitPending = false;
  int quitCode = 0;
  bool alive = true;
  bool woken = false;  // WakeThread since the last MsgWaitForMultipleObjects

  // The owner thread's own.
  MSG last{};  // the last message retrieved
  ULONG_PTR lastExtraInfo = 0;
  std::u16string lastChars;
  // GetKeyState: as of the last key or button message retrieved. 0x80 down, 0x01 toggled.
  std::array<BYTE, 256> keyState{};
  std::vector<SentMessage*> handling;  // sent messages being handled, innermost last

  int EventFd() const { return _eventFd.get(); }
  // Any thread: makes the owner's wait look again.
  void Wake();
  // The owner: empties the counter before looking at the queue, so no later wake is lost.
  void Drain();

 private:
  base::UniqueFd _eventFd;
};

// Stores the result and wakes the sender. Any thread; once per message.
void Complete(SentMessage& message, LRESULT result);

// The calling thread's queue, created on first use. When the thread ends, its queue goes:
// messages sent to it complete with 0 and its windows are taken out of the table.
ThreadQueue& CurrentQueue();
std::shared_ptr<ThreadQueue> CurrentQueueShared();
// The queue of a running thread; null when it has none.
std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId);
// Wakes every queue: the layer's clock moved.
void WakeAllQueues();

// Hands a message or call to the target thread and waits for it, handling what is sent to
// the calling thread meanwhile (so A -> B -> A completes). A target that has ended, or that
// ends first, gives 0. `timeoutMs` INFINITE waits for good, and such a wait over 5 s is
// logged once.
// On a time-out *timedOut is set and 0 answered; the target may still handle it later.
LRESULT SendToThread(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message,
                     DWORD timeoutMs, bool* timedOut);
// Hands a message or call to the target thread without waiting for it (nobody is woken when it
// is done). False when the thread has ended.
bool HandOver(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message);
// Hands a message or call to the target thread without waiting; when it is done, the calling
// thread's queue is woken (its `done` then reads true). False when the target has ended.
bool StartSend(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message);
// Handles every message and call waiting in the calling thread's queue.
void HandleSentMessages(ThreadQueue& queue);

// Who a window belongs to: its thread, that thread's queue and the window's procedure. False,
// with ERROR_INVALID_WINDOW_HANDLE, for a window that does not exist.
struct WindowOwner {
  DWORD threadId = 0;
  std::shared_ptr<ThreadQueue> queue;
  WNDPROC proc = nullptr;
};
bool FindOwner(HWND hwnd, WindowOwner& out);

// Runs f on the thread that owns the window, as a sent call when that is another thread.
// FALSE-like 0 with ERROR_INVALID_WINDOW_HANDLE for a window that does not exist.
LRESULT RunOnOwner(HWND hwnd, const std::function<LRESULT()>& f);

// Waits on the queue's descriptor (and the extra ones) for at most timeoutMs of the layer
// clock (INFINITE: no limit). With a fake clock only its changes and enqueues end the wait,
// unless the time-out is real time (`realTime`: a poll for objects that give no signal).
void WaitOnQueue(ThreadQueue& queue, uint64_t timeoutMs, const std::vector<int>& extraFds = {},
                 bool realTime = false);

}  // namespace win::core

PLATFORM_API_END
