#include "app/link/SendThreadLooper.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "app/link/SocketLibLog.h"
#include "platform/base/Io.h"
#include "platform/sync/Sync.h"

namespace {

constexpr char kLogClass[] = "SendThreadLooper";
constexpr int kDestroyedMarker = INT_MAX;
std::atomic<int> gNextTaskId{1};

}  // namespace

SendTask SendTask::Copy(int kind, int64_t requestId, const void* bytes, int64_t length) {
  SendTask task;
  task.kind = kind;
  task.requestId = requestId;
  task.length = length > 0 ? length : 0;
  if (task.length > 0) {
    task.data.resize(size_t(task.length) + 1, 0);
    std::memcpy(task.data.data(), bytes, size_t(task.length));
  }
  return task;
}

SendThreadLooper::SendThreadLooper(int instanceId, IPacketMaker* packetMaker)
    : _wakeSemaphore(win::CreateSemaphoreW(nullptr, 0, 1, nullptr)),
      _instanceId(instanceId),
      _packetMaker(packetMaker) {
  SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper is created (instantID = %d)", instanceId);
}

SendThreadLooper::~SendThreadLooper() {
  SOCKET_LOG(SOCKET_LOG_INFO, "~SendThreadLooper destoryed - IN %d", _instanceId.load());
  {
    std::lock_guard<std::mutex> control(_controlMutex);
    endThread();
    cancelTasks();
  }
  win::CloseHandle(_wakeSemaphore);
  _instanceId = kDestroyedMarker;
}

int SendThreadLooper::submitTask(SendTask task) {
  std::lock_guard<std::mutex> lock(_queueMutex);
  if (_queuedBytes + task.length > kMaxQueuedBytes) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "send queue full (%lld bytes queued), task refused",
               (long long)_queuedBytes);
    return kQueueFull;
  }
  task.taskId = gNextTaskId++;
  const int id = task.taskId;
  _queuedBytes += task.length;
  _tasks.push_back(std::move(task));
  win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
  return id;
}

void SendThreadLooper::endThread() {
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _alive = false;
  }
  win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
  // Joined outside _queueMutex: the thread takes it on every pass.
  if (_sendThread.joinable()) _sendThread.join();
}

void SendThreadLooper::start(int socket) {
  SOCKET_LOG(SOCKET_LOG_INFO, "start(%d)[%d] - IN", socket, _instanceId.load());
  std::lock_guard<std::mutex> control(_controlMutex);
  _stopping = true;
  if (_sendThread.joinable()) {
    SOCKET_LOG(SOCKET_LOG_INFO, "start() - join thread - IN");
    endThread();
    SOCKET_LOG(SOCKET_LOG_INFO, "start() - join thread - OUT");
  }
  // What was queued was meant for the connection before, stopped or not.
  cancelTasks();
  _socket = socket;
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _alive = true;
  }
  _stopping = false;
  _sendThread = std::thread([this] { sendThreadLoop(); });
  SOCKET_LOG(SOCKET_LOG_INFO, "start()[%d] - OUT", _instanceId.load());
}

void SendThreadLooper::stop() {
  std::lock_guard<std::mutex> control(_controlMutex);
  if (_instanceId == kDestroyedMarker) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "can't stop SendThreadLooper because of invalid variable");
    return;
  }
  _stopping = true;
  if (_sendThread.joinable()) {
    SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper::stop() pthread_kill");
    endThread();
  } else {
    SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper::stop() thread looper is already stopped");
    win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
  }
  _stopping = false;
  SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper stopped.");
}

bool SendThreadLooper::isRunning() {
  std::lock_guard<std::mutex> lock(_queueMutex);
  return _alive;
}

void SendThreadLooper::cancelTasks(bool) {
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    for (const SendTask& task : _tasks)
      SOCKET_LOG(SOCKET_LOG_INFO, "cancelTasks()[%d] - remove task %d", _instanceId.load(), task.taskId);
    _tasks.clear();
    _queuedBytes = 0;
  }
  _sent.notify_all();
  win::ReleaseSemaphore(_wakeSemaphore, 1, nullptr);
}

int SendThreadLooper::send_packet(const char* data, int64_t length) {
  const int socket = _socket;
  if (socket == -1) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "Client is not connected");
    return -1;
  }
  // One send may take only part of a large packet; the rest follows until all is out.
  if (!win::base::SendAll(socket, data, size_t(length))) {
    const int error = errno;
    SOCKET_LOG(SOCKET_LOG_ERROR, "Sent %d bytes to client, error : %d", -1, error);
    SOCKET_LOG(SOCKET_LOG_ERROR, "send: %s", std::strerror(error));
    return -1;
  }
  return int(length);
}

void SendThreadLooper::sendThreadLoop() {
  SOCKET_LOG(SOCKET_LOG_INFO, "send_thread_loop() - IN %d", _instanceId.load());
  for (;;) {
    if (_stopping) {
      SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper::sendThreadLoop break: %d", _instanceId.load());
      break;
    }
    SendTask task;
    {
      std::unique_lock<std::mutex> lock(_queueMutex);
      if (!_alive) {
        SOCKET_LOG(SOCKET_LOG_INFO, "SendThreadLooper::sendThreadLoop is Dead");
        break;
      }
      if (_tasks.empty()) {
        lock.unlock();
        const DWORD r = win::WaitForSingleObject(_wakeSemaphore, win::INFINITE);
        if (r != win::WAIT_OBJECT_0) {
          SOCKET_LOG(SOCKET_LOG_ERROR,
                     "unexpected SendThreadLooper::sendThreadLoop WAIT_SEMAPHORE %d(err: %d)[%d]", int(r),
                     int(win::GetLastError()), _instanceId.load());
          break;
        }
        continue;
      }
      task = std::move(_tasks.front());
      _tasks.pop_front();
      _queuedBytes -= task.length;
      _writing = true;
    }
    int sent = 0;
    switch (task.kind) {
      case SEND_TASK_RAW:
        sent = send_packet(task.data.data(), task.length);
        break;
      case SEND_TASK_REQUEST:
      case SEND_TASK_RESPONSE: {
        if (!_packetMaker) break;
        const std::vector<char> packet = _packetMaker->MakePacket(
            int(task.requestId), task.data.data(), task.length, task.kind == SEND_TASK_REQUEST);
        if (!packet.empty()) sent = send_packet(packet.data(), int64_t(packet.size()));
        break;
      }
      default:
        break;
    }
    {
      std::lock_guard<std::mutex> lock(_queueMutex);
      _writing = false;
    }
    _sent.notify_all();
    if (sent == -1) break;
  }
  SOCKET_LOG(SOCKET_LOG_INFO, "[%d]send_thread_loop() - OUT", _instanceId.load());
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _alive = false;
    _writing = false;
  }
  _sent.notify_all();
}

bool SendThreadLooper::waitSent(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_queueMutex);
  _sent.wait_for(lock, timeout, [&] { return !_alive || (_tasks.empty() && !_writing); });
  return _tasks.empty() && !_writing;
}
