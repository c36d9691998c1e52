#include "peerweave/agent/MeshMessageReceiver.h"

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixMsg.h"

namespace lattix {
namespace {
constexpr char kLogTag[] = "Lattix_Agent_MeshMessageReceiver";
}  // namespace

MeshMessageReceiver::MeshMessageReceiver(MeshMessageListener* listener) : _listener(listener) {
  LATTIX_LOG("MeshMessageReceiver()\n");
  start();
}

MeshMessageReceiver::~MeshMessageReceiver() {
  LATTIX_LOG("~MeshMessageReceiver()\n");
  _publicPeers = 0;
  {
    AgentLockGuard hold(_lock, __LINE__);
    _running = false;
    _accepting = false;
    _queued.notify_all();
  }
  // The worker may be the thread that gets here, from a callback of the application.
  if (_worker.joinable() && _worker.get_id() == std::this_thread::get_id()) {
    _worker.detach();
  } else if (_worker.joinable()) {
    _worker.join();
  }
}

void MeshMessageReceiver::start() {
  LATTIX_LOG("start()\n");
  // A worker that ended, or that will end with the core-stopped event it has (the queue takes
  // nothing after one), is waited for before a new one begins; one that is this very thread,
  // delivering to a callback that starts the agent again, is let go.
  bool ending = false;
  {
    AgentLockGuard hold(_lock, __LINE__);
    ending = _worker.joinable() && (!_running || !_accepting);
  }
  if (ending) {
    if (_worker.get_id() == std::this_thread::get_id()) {
      _worker.detach();
    } else {
      _worker.join();
    }
  }
  AgentLockGuard hold(_lock, __LINE__);
  _accepting = true;
  if (_worker.joinable()) return;
  _running = true;
  try {
    _worker = std::thread([this] { threadLoop(); });
  } catch (const std::system_error&) {
    _running = false;
    _accepting = false;
  }
}

void MeshMessageReceiver::push(std::unique_ptr<MeshMessage> event) {
  if (!event) return;
  AgentLockGuard hold(_lock, __LINE__);
  if (!_accepting) return;
  if (event->kind == EVENT_CORE_STOPPED) _accepting = false;
  _queue.push_back(std::move(event));
  _queued.notify_one();
}

void MeshMessageReceiver::stopThread() {
  LATTIX_LOG("MeshMessageReceiver thread Stop mThread:%p\n", static_cast<void*>(&_worker));
  if (!_running) return;
  AgentLockGuard hold(_lock, __LINE__);
  LATTIX_LOG("QueueEmpty() %d pop\n", int(_queue.size()));
  while (!_queue.empty() && _queue.front()->kind != EVENT_CORE_STOPPED) _queue.pop_front();
  LATTIX_LOG("MeshMessageReceiver thread Stop mThread done\n");
}

void MeshMessageReceiver::threadLoop() {
  LATTIX_LOG("threadLoop()\n");
  while (_running) {
    std::unique_ptr<MeshMessage> event;
    {
      std::unique_lock<AgentLock> hold(_lock);
      _queued.wait(hold, [&] { return !_queue.empty() || !_running; });
      if (!_running) break;
      LATTIX_LOG("queue not empty()\n");
      event = std::move(_queue.front());
      _queue.pop_front();
    }
    const int kind = MessMessage_Proc(std::move(event));
    if (kind == EVENT_CORE_STOPPED || kind == EVENT_CORE_START_FAILURE) break;
  }
}

int MeshMessageReceiver::MessMessage_Proc(std::unique_ptr<MeshMessage> event) {
  LATTIX_LOG("MessMessage_Proc()\n");
  if (!event) return -1;
  const MeshMessage& e = *event;
  LATTIX_LOG("event :%d\n", e.kind);
  switch (e.kind) {
    case EVENT_DATA_RECEIVED:
      _listener->notifyData(e.nodeName, e.channel, e.type, std::move(event->payload));
      break;
    case EVENT_FILE_NOTIFIED:
      _listener->notifyFile(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.type, e.fileSize,
                            e.event);
      break;
    case EVENT_FILE_CHUNK_RECEIVED:
      _listener->notifyFileChunk(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.type, e.fileSize,
                                 e.offset);
      break;
    case EVENT_FILE_RECEIVED:
      _listener->notifyFileReceived(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.type,
                                    e.tmpPath, e.fileSize);
      break;
    case EVENT_FILE_FAILED:
      _listener->notifyFileFailed(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.reason);
      break;
    case EVENT_FILE_CHUNK_SENT:
      _listener->notifyChunkSent(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.type, e.fileSize,
                                 e.offset, e.chunkSize);
      break;
    case EVENT_FILE_SENT:
      _listener->notifyFileSent(e.nodeName, e.channel, e.fileName, e.hash, e.exchangeId, e.type, e.fileSize);
      break;
    case EVENT_CORE_LISTENING:
      _listener->notifyEvent(e.nodeName, NOTIFY_CORE_LISTENING, kPublicChannel, 0);
      break;
    case EVENT_NODE_DISAPPEARED:
      if (e.reason == kReasonDiscoveryTimeout || e.reason == kReasonConnectFailed)
        _listener->notifyDicoverError(e.nodeName, e.address, e.port, e.reason);
      break;
    case EVENT_NODE_JOINED:
      LATTIX_LOG("EVENT_NODE_JOINED\n");
      if (e.channel == kPublicChannel && _publicPeers++ == 0)
        _listener->notifyEvent("", NOTIFY_FIRST_PEER, e.channel, 0);
      _listener->notifyJoinedEvent(e.nodeName, NOTIFY_NODE_JOINED, e.channel, e.address);
      break;
    case EVENT_NODE_PARTED:
      _listener->notifyEvent(e.nodeName, NOTIFY_NODE_LEFT, e.channel, e.reason);
      if (e.channel == kPublicChannel && _publicPeers-- == 1)
        _listener->notifyEvent("", NOTIFY_NO_PEERS, kPublicChannel, e.reason);
      break;
    case EVENT_CORE_STOPPED:
      _running = false;
      _listener->notifyEvent("", NOTIFY_CORE_STOPPED, kPublicChannel, 0);
      if (agent_state() != AGENT_RELEASED) set_agent_state(AGENT_STOPPED);
      break;
    case EVENT_CORE_START_FAILURE:
      _running = false;
      _listener->notifyServiceError(e.reason);
      break;
    default:
      break;
  }
  return e.kind;
}

}  // namespace lattix
