#include "notify/QueueThread.h"

#include <chrono>
#include <condition_variable>

#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"

namespace MorvaneKeldaNamespace {

QueueThread::QueueThread(win::UINT first, win::UINT quit, std::function<void(win::UINT, win::WPARAM)> handler,
                         std::function<void(win::UINT, win::WPARAM)> dropped)
    : _first(first), _quit(quit), _handler(std::move(handler)), _dropped(std::move(dropped)) {}

QueueThread::~QueueThread() {
  stop(1000);
  std::lock_guard<std::mutex> lock(_lock);
  if (_thread.joinable()) _thread.detach();
}

win::DWORD QueueThread::currentThreadId() { return win::GetCurrentThreadId(); }

void QueueThread::start() {
  std::lock_guard<std::mutex> lock(_lock);
  if (_running) return;
  if (_thread.joinable()) _thread.join();  // one that an earlier stop left to end
  std::mutex startedLock;
  std::condition_variable started;
  bool ready = false;
  _running = true;
  _thread = std::thread([&] {
    win::MSG msg;
    // The first message call makes the thread's queue.
    win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
    _threadId = currentThreadId();
    {
      std::lock_guard<std::mutex> guard(startedLock);
      ready = true;
    }
    started.notify_one();
    run();
  });
  std::unique_lock<std::mutex> wait(startedLock);
  started.wait(wait, [&] { return ready; });
}

void QueueThread::run() {
  win::MSG msg;
  while (win::GetMessageW(&msg, nullptr, _first, _quit) > 0) {
    if (msg.message == _quit) break;
    _handler(msg.message, msg.wParam);
  }
  {
    std::lock_guard<std::mutex> guard(_endLock);
    _running = false;
  }
  _ended.notify_all();
  // What was posted after the quit is freed, never delivered.
  while (win::PeekMessageW(&msg, nullptr, _first, _quit - 1, win::PM_REMOVE))
    _dropped(msg.message, msg.wParam);
  _threadId = 0;
}

void QueueThread::stop(win::DWORD waitMs) {
  std::lock_guard<std::mutex> lock(_lock);
  if (!_thread.joinable()) return;
  if (_threadId == currentThreadId()) {
    // Asked from the thread itself (a host call made on it): it ends after this message.
    win::PostThreadMessageW(_threadId, _quit, 0, 0);
    return;
  }
  if (_running) win::PostThreadMessageW(_threadId, _quit, 0, 0);
  std::unique_lock<std::mutex> end(_endLock);
  const bool ended = _ended.wait_for(end, std::chrono::milliseconds(waitMs), [&] { return !_running; });
  end.unlock();
  if (ended)
    _thread.join();
  else
    _thread.detach();
}

bool QueueThread::post(win::UINT message, win::WPARAM wParam) {
  const win::DWORD id = _threadId;
  if (!_running || id == 0) return false;
  return win::PostThreadMessageW(id, message, wParam, 0) != FALSE;
}

}  // namespace MorvaneKeldaNamespace
