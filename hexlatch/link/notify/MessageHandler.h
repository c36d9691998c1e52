// Carries the channels' internal events to the framework: a worker thread with a queue, and a
// direct delivery under a lock that is only tried. An event that finds the lock held (another
// channel's disconnect being handled, which closes this channel) goes to the worker instead,
// so it is handled after the first, never lost.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace MorvaneKeldaNamespace {

class IInternalEventListener {
 public:
  virtual ~IInternalEventListener() = default;
  // event: the internal event; value: the connection type of the socket concerned; the two
  // origins: 0 and 0 the event channel, 1 and 0 the file channel; text: the peer address or a
  // file name.
  virtual void onInternalEventListener(int event, int value, int origin1, int origin2, const char* text) = 0;
};

struct InternalEvent {
  int event;
  int value;
  int origin1;
  int origin2;
  std::string text;
};

class MessageHandler {
 public:
  explicit MessageHandler(IInternalEventListener* listener);
  // Stops the worker: what is still queued is dropped.
  ~MessageHandler();
  MessageHandler(const MessageHandler&) = delete;
  MessageHandler& operator=(const MessageHandler&) = delete;

  // For the worker. Any thread.
  void queueInternalEvent(int event, int value, int origin1, int origin2, const char* text);
  // At once on the calling thread when no other delivery runs, else queued for the worker.
  void deliverInternalEventNow(int event, int value, int origin1, int origin2, const char* text);
  // At once on the calling thread, whatever else runs: for events whose order against the
  // caller's later host events matters.
  void deliverInternalEventInOrder(int event, int value, int origin1, int origin2, const char* text);

 private:
  void workThread();
  void deliver(const InternalEvent& event);

  int _id = 0;
  bool _running = true;  // guarded by _queueLock
  std::mutex _deliveryLock;
  std::atomic<uint32_t> _deliveringThread{0};  // the thread inside a delivery, 0 when none
  std::mutex _queueLock;
  std::condition_variable _queued;
  std::deque<InternalEvent> _queue;
  IInternalEventListener* _listener;
  std::thread _worker;
};

}  // namespace MorvaneKeldaNamespace
