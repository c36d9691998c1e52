// The send side of one phone socket: a first-in first-out queue of send tasks and one send
// thread that frames request and response tasks through the socket's packet maker and writes
// everything to the connected socket. Whoever sends never blocks on the network.
//
// Threads: submitTask from any thread; start and stop from the socket's connect thread or its
// closing thread (never from the send thread); the send thread alone writes to the socket.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win/WinDef.h"

// Builds the wire packet of a request or response; implemented by the socket.
class IPacketMaker {
 public:
  // The framed packet, or empty when this socket frames no requests or responses. Called on
  // the send thread.
  virtual std::vector<char> MakePacket(int requestId, const void* data, int64_t length, bool isRequest) = 0;

 protected:
  ~IPacketMaker() = default;
};

enum SendTaskKind : int {
  SEND_TASK_RAW = 0,
  SEND_TASK_REQUEST = 1,
  SEND_TASK_RESPONSE = 2,
};

struct SendTask {
  std::vector<char> data;  // the bytes and one 0 byte after them; empty for an empty task
  bool ownsData = true;
  int64_t length = 0;
  int kind = SEND_TASK_RAW;
  int taskId = 0;
  int64_t requestId = 0;

  // A task holding a copy of length bytes.
  static SendTask Copy(int kind, int64_t requestId, const void* bytes, int64_t length);
};

class SendThreadLooper {
 public:
  // What the queue may hold at once; a task beyond it is refused.
  static constexpr int64_t kMaxQueuedBytes = int64_t(64) << 20;
  // submitTask's answer for a refused task (the socket layer's "no send looper" code: the
  // looper cannot take it).
  static constexpr int kQueueFull = -2982;

  SendThreadLooper(int instanceId, IPacketMaker* packetMaker);
  // Stops the send thread (waiting for it) and drops what is queued.
  ~SendThreadLooper();
  SendThreadLooper(const SendThreadLooper&) = delete;
  SendThreadLooper& operator=(const SendThreadLooper&) = delete;

  // Queues the task and wakes the send thread; answers its task id (ids count up across all
  // loopers of the process from 1), or kQueueFull.
  int submitTask(SendTask task);
  // Starts a send thread on socket, first ending an earlier one and dropping its queue.
  void start(int socket);
  // Ends the send thread; what is queued stays queued.
  void stop();
  bool isRunning();
  // Drops every queued task.
  void cancelTasks(bool flag = false);
  // Waits at most timeout until everything queued has been written (or the send thread has
  // ended); true when nothing is left to write.
  bool waitSent(std::chrono::milliseconds timeout);

  // Writes the bytes whole; answers length, or -1 when there is no socket or it failed.
  // On the send thread.
  int send_packet(const char* data, int64_t length);

 private:
  void sendThreadLoop();
  // Ends the send thread, waiting for it; the caller holds none of the looper's locks.
  void endThread();

  HANDLE _wakeSemaphore;
  std::atomic<int> _instanceId;
  std::atomic<int> _socket{-1};
  bool _alive = false;  // under _queueMutex
  std::thread _sendThread;
  std::mutex _queueMutex;
  std::deque<SendTask> _tasks;  // under _queueMutex
  bool _writing = false;        // under _queueMutex: a task is being written
  std::condition_variable _sent;
  int64_t _queuedBytes = 0;     // under _queueMutex
  IPacketMaker* _packetMaker;
  std::atomic<bool> _stopping{false};
  // Serialises start, stop and the destructor, which each may wait for the thread.
  std::mutex _controlMutex;
};
