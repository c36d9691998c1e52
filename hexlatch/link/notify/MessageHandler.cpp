#include "notify/MessageHandler.h"

#include <chrono>

#include "framework/FrameworkLog.h"
#include "platform/sync/Clock.h"

namespace MorvaneKeldaNamespace {

MessageHandler::MessageHandler(IInternalEventListener* listener) : _listener(listener) {
  _worker = std::thread(&MessageHandler::workThread, this);
  LINK_LOG_INFO("MessageHandler[%d] is created", _id);
}

MessageHandler::~MessageHandler() {
  {
    std::lock_guard<std::mutex> lock(_queueLock);
    _running = false;
    _queue.clear();
  }
  _queued.notify_all();
  if (_worker.joinable()) _worker.join();
  LINK_LOG_INFO("~MessageHandler[%d] is destroy", _id);
}

void MessageHandler::queueInternalEvent(int event, int value, int origin1, int origin2, const char* text) {
  {
    std::lock_guard<std::mutex> lock(_queueLock);
    _queue.push_back({event, value, origin1, origin2, text ? text : ""});
  }
  _queued.notify_one();
}

void MessageHandler::deliver(const InternalEvent& event) {
  const uint32_t me = win::GetCurrentThreadId();
  const uint32_t outer = _deliveringThread.exchange(me);
  if (_listener)
    _listener->onInternalEventListener(event.event, event.value, event.origin1, event.origin2,
                                       event.text.c_str());
  _deliveringThread = outer;
}

void MessageHandler::deliverInternalEventNow(int event, int value, int origin1, int origin2,
                                             const char* text) {
  // A delivery that leads to another on the same thread (handling one channel's close closes
  // the other) must not wait for itself: the inner event goes to the worker.
  std::unique_lock<std::mutex> delivery(_deliveryLock, std::defer_lock);
  if (_deliveringThread == win::GetCurrentThreadId() || !delivery.try_lock()) {
    LINK_LOG_INFO("Internal event %d meets a delivery in progress: queued", event);
    queueInternalEvent(event, value, origin1, origin2, text);
    return;
  }
  deliver({event, value, origin1, origin2, text ? text : ""});
}

void MessageHandler::deliverInternalEventInOrder(int event, int value, int origin1, int origin2,
                                                 const char* text) {
  if (_listener) _listener->onInternalEventListener(event, value, origin1, origin2, text ? text : "");
}

void MessageHandler::workThread() {
  LINK_LOG_INFO("workThread()[%d]- IN", _id);
  std::unique_lock<std::mutex> lock(_queueLock);
  while (_running) {
    if (_queue.empty()) {
      _queued.wait_for(lock, std::chrono::milliseconds(100000));
      continue;
    }
    InternalEvent event = std::move(_queue.front());
    _queue.pop_front();
    lock.unlock();
    LINK_LOG_INFO("workThread()[%d] - Processing event: %d, event from: %d", _id, event.event, event.origin1);
    // The worker's deliveries keep the direct ones out, so two disconnects are handled one
    // after the other.
    {
      std::lock_guard<std::mutex> delivery(_deliveryLock);
      deliver(event);
    }
    lock.lock();
  }
  LINK_LOG_INFO("workThread()[%d] - OUT", _id);
}

}  // namespace MorvaneKeldaNamespace
