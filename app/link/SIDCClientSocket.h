// The inter-device command sender: one short TCP connection per command (connect, send the
// whole frame, close), tasks in submission order on one client thread. A task that cannot be
// delivered is tried five times, each attempt on a socket of its own; an "ALIVE_CHECK" that
// fails every time tells the delegate (InterDevicesCommand_ConnectError with 0).
//
// Threads: SubmitTask from any thread; Start, Stop and the destructor on the owner's thread;
// the client thread alone connects and sends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"

class IIDCSocketEventDelegate {
 public:
  virtual void InterDevicesCommand_ConnectError(int errorCode) = 0;
  // True when further attempts for the current task are pointless (the IDC logic stops).
  virtual bool IsRetryUnneeded() = 0;

 protected:
  ~IIDCSocketEventDelegate() = default;
};

struct IDCClientTask {
  bool echoCheck = false;  // probe the phone with an ICMP echo before each connect
  std::vector<char> data;  // a whole IDC frame
  int length = 0;
};

class SIDCClientSocket {
 public:
  static constexpr int kAttempts = 5;

  explicit SIDCClientSocket(IIDCSocketEventDelegate* eventDelegate = nullptr);
  ~SIDCClientSocket();
  SIDCClientSocket(const SIDCClientSocket&) = delete;
  SIDCClientSocket& operator=(const SIDCClientSocket&) = delete;

  void SetEventDelegate(IIDCSocketEventDelegate* eventDelegate) { _eventDelegate = eventDelegate; }
  // Starts the client thread towards address (IPv4 text) and port, ending an earlier one
  // and dropping its tasks.
  void Start(const wchar_t* address, int port);
  // Ends the client thread; queued tasks are dropped. A connect or send in progress ends
  // within its 2 s limits at the latest.
  void Stop();
  // Takes ownership of the task.
  void SubmitTask(std::unique_ptr<IDCClientTask> task);
  // Waits until every task submitted so far was delivered or given up, or the client thread
  // ended; false at the deadline.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);

  // A connected socket to the phone, or -1; each failure closes what it opened.
  int Connect(bool echoCheck);

 private:
  void ClientThreadLoop();
  void cancelTasks();
  // count tasks are done (delivered, given up or dropped).
  void TaskDone(size_t count);
  void StopThread();

  win::CRITICAL_SECTION _taskLock;
  std::deque<std::unique_ptr<IDCClientTask>> _tasks;  // under _taskLock
  HANDLE _wakeSemaphore;
  std::thread _clientThread;
  std::string _serverAddress;  // written only while no client thread runs
  int _serverPort = 0;
  std::atomic<bool> _alive{false};
  std::mutex _idleLock;
  std::condition_variable _idleChanged;
  int _pending = 0;  // under _idleLock: tasks submitted and not yet done
  IIDCSocketEventDelegate* _eventDelegate;
  // The socket of the attempt in progress, so that Stop can shut it down; cleared before
  // the socket is closed, so Stop never reaches a number that names something else.
  void SetAttemptSocket(int fd);
  std::mutex _attemptLock;
  int _attemptSocket = -1;  // under _attemptLock
};
