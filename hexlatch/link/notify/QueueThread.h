// A thread with a message queue of its own that takes thread messages in one number range:
// the link's notify thread (events for the host) and its log thread (lines for the host) are
// each one. The owner posts with post(); the thread hands each message to its handler and
// ends on the quit number.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win/WinDef.h"

namespace MorvaneKeldaNamespace {

class QueueThread {
 public:
  // handler runs on the thread for every message from first to quit - 1; the quit number ends
  // the thread. A message left in the queue at the end is handed to dropped, which frees it.
  QueueThread(win::UINT first, win::UINT quit, std::function<void(win::UINT, win::WPARAM)> handler,
              std::function<void(win::UINT, win::WPARAM)> dropped);
  ~QueueThread();
  QueueThread(const QueueThread&) = delete;
  QueueThread& operator=(const QueueThread&) = delete;

  // Starts the thread unless it runs; returns once its queue takes messages. Any thread.
  void start();
  // Posts the quit message and waits at most waitMs for the thread to end. A thread that does
  // not end in time (a handler still in the host's call) is left to end by itself.
  void stop(win::DWORD waitMs);
  // False when the thread does not run or its queue is full: the message is not taken.
  bool post(win::UINT message, win::WPARAM wParam);
  bool running() const { return _running; }
  // Whether the calling thread is this one.
  bool isCurrent() const { return _threadId == currentThreadId(); }

 private:
  static win::DWORD currentThreadId();
  void run();

  const win::UINT _first;
  const win::UINT _quit;
  std::function<void(win::UINT, win::WPARAM)> _handler;
  std::function<void(win::UINT, win::WPARAM)> _dropped;
  std::mutex _lock;  // start and stop
  std::thread _thread;
  std::atomic<win::DWORD> _threadId{0};
  std::atomic<bool> _running{false};
  std::mutex _endLock;
  std::condition_variable _ended;
};

}  // namespace MorvaneKeldaNamespace
