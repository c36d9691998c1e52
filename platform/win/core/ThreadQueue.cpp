#include "platform/win/core/ThreadQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "platform/sync/Clock.h"
#include "platform/sync/Thread.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/core/LayerClock.h"
#include "platform/win/core/WindowTable.h"

namespace win::core {
namespace {

// A send that waits this long is logged once: the likeliest cause is a deadlock.
constexpr uint64_t kSendWarnMs = 5000;

struct Registry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // lives until exit: threads end during static destruction
  return *registry;
}

// The thread's end retires its queue: whoever waits on it is released and its windows go
// out of the table without further messages (the thread can no longer answer them).
void Retire(const std::shared_ptr<ThreadQueue>& queue) {
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    auto it = registry.queues.find(queue->threadId);
    if (it != registry.queues.end() && it->second == queue) registry.queues.erase(it);
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    queue->alive = false;
    pending.swap(queue->sent);
    queue->posted.clear();
    queue->input.clear();
    queue->timers.clear();
  }
  for (auto& message : pending) Complete(*message, 0);

  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  for (HWND h : table.WindowsOfThread(queue->threadId)) {
    if (WindowRecord* r = table.Find(h); r && r->queue.lock() == queue) table.Remove(h);
  }
}

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) Retire(queue);
  }
};

thread_local QueueHolder tQueue;

// Threads of the layer's CreateThread retire their queue before their handle is signalled.
void RetireCurrentQueue() {
  if (tQueue.queue) Retire(std::exchange(tQueue.queue, nullptr));
}
const bool gEndHookSet = (sync::SetThreadEndHook(&RetireCurrentQueue), true);

}  // namespace

ThreadQueue::ThreadQueue(DWORD id) : threadId(id), _eventFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void ThreadQueue::Wake() {
  const uint64_t one = 1;
  // A failed write means the counter is already far from zero: the owner wakes anyway.
  [[maybe_unused]] ssize_t written = write(_eventFd.get(), &one, sizeof(one));
}

void ThreadQueue::Drain() {
  uint64_t count;
  [[maybe_unused]] ssize_t got = read(_eventFd.get(), &count, sizeof(count));
}

void Complete(SentMessage& message, LRESULT result) {
  message.result = result;
  message.done.store(true, std::memory_order_release);
  if (message.from) message.from->Wake();
}

std::shared_ptr<ThreadQueue> CurrentQueueShared() {
  if (!tQueue.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    registry.queues[queue->threadId] = queue;
    tQueue.queue = std::move(queue);
  }
  return tQueue.queue;
}

ThreadQueue& CurrentQueue() { return *CurrentQueueShared(); }

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.lock);
  auto it = registry.queues.find(threadId);
  return it == registry.queues.end() ? nullptr : it->second;
}

void WakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> all;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.lock);
    for (auto& [id, queue] : registry.queues) all.push_back(queue);
  }
  for (auto& queue : all) queue->Wake();
}

void WaitOnQueue(ThreadQueue& queue, uint64_t timeoutMs, const std::vector<int>& extraFds, bool realTime) {
  std::vector<pollfd> fds;
  fds.push_back({queue.EventFd(), POLLIN, 0});
  for (int fd : extraFds) fds.push_back({fd, POLLIN, 0});
  int timeout = -1;
  if (timeoutMs != INFINITE && (realTime || !FakeClockInUse()))
    timeout = int(std::min<uint64_t>(timeoutMs, 0x7FFFFFFF));
  if (timeoutMs == 0) timeout = 0;
  while (poll(fds.data(), nfds_t(fds.size()), timeout) < 0 && errno == EINTR) {
  }
}

void HandleSentMessages(ThreadQueue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> message;
    {
      std::lock_guard<std::mutex> lock(queue.lock);
      if (queue.sent.empty()) return;
      message = queue.sent.front();
      queue.sent.pop_front();
    }
    // Whatever happens in the handler, the sender is released.
    struct Release {
      ThreadQueue& queue;
      SentMessage& message;
      LRESULT result = 0;
      ~Release() {
        queue.handling.pop_back();
        if (!message.done.load(std::memory_order_acquire)) Complete(message, result);
      }
    } release{queue, *message};
    queue.handling.push_back(message.get());
    if (message->kind == SentMessage::Kind::Call) {
      release.result = message->call();
    } else {
      WNDPROC proc = nullptr;
      {
        WindowTable& table = WindowTable::Get();
        SharedLock lock(table.Lock());
        if (WindowRecord* r = table.Find(message->msg.hwnd); r && r->threadId == queue.threadId)
          proc = r->proc;
      }
      // A window that went while the message waited answers 0.
      if (proc)
        release.result =
            proc(message->msg.hwnd, message->msg.message, message->msg.wParam, message->msg.lParam);
    }
  }
}

namespace {
bool Push(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message) {
  {
    std::lock_guard<std::mutex> lock(target->lock);
    if (!target->alive) return false;
    target->sent.push_back(message);
  }
  target->Wake();
  return true;
}
}  // namespace

bool HandOver(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message) {
  message->from = nullptr;
  return Push(target, message);
}

bool StartSend(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message) {
  message->from = CurrentQueueShared();
  return Push(target, message);
}

LRESULT SendToThread(const std::shared_ptr<ThreadQueue>& target, const std::shared_ptr<SentMessage>& message,
                     DWORD timeoutMs, bool* timedOut) {
  if (timedOut) *timedOut = false;
  ThreadQueue& self = CurrentQueue();
  message->from = CurrentQueueShared();
  const uint64_t start = NowMs();
  {
    std::lock_guard<std::mutex> lock(target->lock);
    if (!target->alive) return 0;
    target->sent.push_back(message);
  }
  target->Wake();

  bool warned = false;
  for (;;) {
    self.Drain();
    if (message->done.load(std::memory_order_acquire)) break;
    HandleSentMessages(self);
    if (message->done.load(std::memory_order_acquire)) break;
    const uint64_t waited = NowMs() - start;
    // A send with a time-out of its own ends by itself; only one that may wait for ever is
    // worth the warning.
    if (!warned && timeoutMs == INFINITE && waited >= kSendWarnMs) {
      warned = true;
      OutputDebugStringA(FormatA("[win] SendMessage 0x%04X to thread %u waiting %u ms\n",
                                 unsigned(message->msg.message), unsigned(target->threadId), unsigned(waited))
                             .c_str());
    }
    if (timeoutMs != INFINITE && waited >= timeoutMs) {
      if (timedOut) *timedOut = true;
      return 0;
    }
    const uint64_t wait =
        timeoutMs != INFINITE ? timeoutMs - waited : (warned ? INFINITE : kSendWarnMs - waited);
    WaitOnQueue(self, wait);
  }
  return message->result;
}

bool FindOwner(HWND hwnd, WindowOwner& out) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  out = WindowOwner{r->threadId, r->queue.lock(), r->proc};
  return true;
}

LRESULT RunOnOwner(HWND hwnd, const std::function<LRESULT()>& f) {
  WindowOwner owner;
  if (!FindOwner(hwnd, owner)) return 0;
  if (owner.threadId == GetCurrentThreadId()) return f();
  std::shared_ptr<ThreadQueue> queue = owner.queue;
  if (!queue) return 0;
  auto message = std::make_shared<SentMessage>();
  message->kind = SentMessage::Kind::Call;
  message->msg.hwnd = hwnd;
  message->call = f;
  return SendToThread(queue, message, INFINITE, nullptr);
}

}  // namespace win::core
