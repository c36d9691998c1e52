// The one writer of a socket: a queue of tasks served in order by one send thread. Callers on
// any thread submit; the send thread turns each task into packets and writes them. On a
// secured link every packet but the key exchange's goes as a record, and none before the
// exchange has finished. For files it reports progress to its listener (the file
// channel) and can wait for the receiver's ready signal after each file.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "pal/LinkClock.h"
#include "pal/PalMutex.h"
#include "pal/PalSemaphore.h"
#include "send/SendTask.h"

namespace MorvaneKeldaNamespace {

class SecurityHandler;

// The file reports of a send thread.
class IThreadLooperListener {
 public:
  virtual ~IThreadLooperListener() = default;
  // On the send thread: code 405 (a, b: the size, low and high word), 406 (the bytes of the
  // data packet just sent), 407, 408 (a: the error), 409 or 411; name: the file's name.
  virtual void onThreadLooperListener(int code, int looperId, int a, int b, const char* name) = 0;
};

class SendThreadLooper {
 public:
  // id: the socket id of the owner (-1 event channel, 0 file connection, -2 datagrams); tcp:
  // a stream socket's looper, else a datagram one.
  SendThreadLooper(int id, bool tcp, LinkClock& clock = systemLinkClock());
  ~SendThreadLooper();
  SendThreadLooper(const SendThreadLooper&) = delete;
  SendThreadLooper& operator=(const SendThreadLooper&) = delete;

  // Stops a running thread, takes the socket (not owned), whether packets go as records, the
  // security handler and, for a datagram looper, the destination; starts the thread.
  void start(int socket, bool protect, SecurityHandler* security, const char* host = nullptr, int port = 0);
  // Ends the send thread and waits for it. Not from the send thread.
  void stop();
  // Queues the task; its id.
  int submitTask(SendTask task);
  // Drops every queued task; the running one sees the cancel and stops after its current
  // packet. withNotice: the cancel is the host's own (a file then ends with 409, else 411).
  int cancelTasks(bool withNotice);
  // Releases a send thread that waits for the receiver after a file.
  void signalReceiverReady();

  void setListener(IThreadLooperListener* listener) { _listener = listener; }
  void setWaitForReceiver(bool wait) { _waitForReceiver = wait; }
  void setSkipNextWait(bool skip) { _skipNextWait = skip; }
  bool isAlive() const { return _alive; }
  bool isProtected() const { return _protected; }
  bool isFileInProgress() const { return _fileInProgress; }
  int id() const { return _id; }
  size_t queuedTasks();

 private:
  void sendThreadLoop();
  void runTask(SendTask& task);
  void waitForReceiverAfter(const SendTask& task);
  void stopThread(std::unique_lock<std::mutex>& lock);

  int send_packet(const uint8_t* data, size_t length);
  int send_packet(const std::vector<uint8_t>& packet) { return send_packet(packet.data(), packet.size()); }
  int send_encryption_packet(const uint8_t* data, size_t length);
  // A packet of the link: as a record on a protected looper (but the key exchange's own), else
  // as it is.
  int send_link_packet(const uint8_t* data, size_t length);
  int send_link_packet(const std::vector<uint8_t>& packet) {
    return send_link_packet(packet.data(), packet.size());
  }
  int send_encryption_packet(const std::vector<uint8_t>& packet) {
    return send_encryption_packet(packet.data(), packet.size());
  }
  void send_clipboard(const std::vector<uint8_t>& text);
  void send_common_message(int64_t requestId, const std::vector<uint8_t>& data, bool request);
  int send_file(const std::string& path, const std::string& relativePath, int64_t offset, int64_t size);
  void report(int code, int a, int b, const std::string& name);

  std::atomic<bool> _cancelled{false};
  std::atomic<bool> _cancelWithNotice{false};
  int _id;
  int _socket = -1;
  std::atomic<bool> _alive{false};
  std::atomic<bool> _fileInProgress{false};
  std::thread _thread;
  std::mutex _queueLock;
  std::condition_variable _work;
  std::deque<SendTask> _queue;
  std::atomic<IThreadLooperListener*> _listener{nullptr};
  sockaddr_in _destination{};
  bool _hasDestination = false;
  std::atomic<bool> _protected{false};
  std::atomic<bool> _writeFailed{false};  // a write to the socket failed: the connection is gone
  bool _tcp;
  int _port = 0;
  std::atomic<bool> _waitForReceiver{false};
  std::atomic<bool> _skipNextWait{false};
  SecurityHandler* _security = nullptr;
  PalSemaphore _receiverReady;
  PalMutex _readyLock{"ReadyToSend"};
  LinkClock& _clock;
};

}  // namespace MorvaneKeldaNamespace
