// The event queue and its worker: the messaging layer pushes each core event, and the one
// worker thread hands them, in push order and one at a time, to the listener (the channel
// manager), whose notify operations call the application. The queue takes nothing after the
// first core-stopped event until it is started again, so a stop delivers exactly one.
//
// push runs on the core thread (and on the thread that stops the agent); the listener's
// operations run on the worker thread; the rest on the agent's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/agent/AgentState.h"
#include "peerweave/agent/MeshMessage.h"

namespace lattix {

// Codes of notifyEvent.
enum notify_event_code : int {
  NOTIFY_CORE_LISTENING = 0,
  NOTIFY_FIRST_PEER = 1,
  NOTIFY_NO_PEERS = 2,
  NOTIFY_NODE_JOINED = 3,
  NOTIFY_NODE_LEFT = 4,
  NOTIFY_CORE_STOPPED = 5,
};

// Agent reasons of nodes that leave, and the two that are discovery failures.
constexpr int kReasonLeft = 7001;
constexpr int kReasonTimeout = 7002;
constexpr int kReasonReconnect = 7003;
constexpr int kReasonDiscoveryTimeout = 7004;
constexpr int kReasonConnectFailed = 7005;

class MeshMessageListener {
 public:
  virtual ~MeshMessageListener() = default;
  virtual void notifyData(const std::string& node, const std::string& channel, const std::string& type,
                          std::vector<std::string> payload) = 0;
  virtual void notifyFile(const std::string& node, const std::string& channel, const std::string& fileName,
                          const std::string& hash, const std::string& exchangeId, const std::string& type,
                          uint64_t fileSize, const std::string& event) = 0;
  virtual void notifyFileChunk(const std::string& node, const std::string& channel,
                               const std::string& fileName, const std::string& hash,
                               const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                               uint64_t offset) = 0;
  virtual void notifyFileReceived(const std::string& node, const std::string& channel,
                                  const std::string& fileName, const std::string& hash,
                                  const std::string& exchangeId, const std::string& type,
                                  const std::string& tmpPath, uint64_t fileSize) = 0;
  virtual void notifyFileFailed(const std::string& node, const std::string& channel,
                                const std::string& fileName, const std::string& hash,
                                const std::string& exchangeId, int reason) = 0;
  virtual void notifyChunkSent(const std::string& node, const std::string& channel,
                               const std::string& fileName, const std::string& hash,
                               const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                               uint64_t offset, int chunkSize) = 0;
  virtual void notifyFileSent(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t fileSize) = 0;
  virtual void notifyEvent(const std::string& node, int code, const std::string& channel, int reason) = 0;
  virtual void notifyJoinedEvent(const std::string& node, int code, const std::string& channel,
                                 const std::string& address) = 0;
  virtual void notifyDicoverError(const std::string& node, const std::string& address, int port,
                                  int reason) = 0;
  virtual void notifyServiceError(int code) = 0;
};

class MeshMessageReceiver {
 public:
  explicit MeshMessageReceiver(MeshMessageListener* listener);
  // Ends the worker (waiting for the event it delivers) and drops what is left.
  ~MeshMessageReceiver();
  MeshMessageReceiver(const MeshMessageReceiver&) = delete;
  MeshMessageReceiver& operator=(const MeshMessageReceiver&) = delete;

  // Starts the worker (joining one that ended) and makes the queue accept again.
  void start();
  // Takes the event unless the queue no longer accepts; a core-stopped event closes it.
  void push(std::unique_ptr<MeshMessage> event);
  // Drops the queued events ahead of the first core-stopped event.
  void stopThread();
  bool running() const { return _running.load(); }
  void resetPublicPeerCount() { _publicPeers = 0; }

  // Delivers one event to the listener; its kind, -1 without one.
  int MessMessage_Proc(std::unique_ptr<MeshMessage> event);

 private:
  void threadLoop();

  MeshMessageListener* _listener;
  AgentLock _lock{LOCK_MESH_MESSAGE_RECEIVER, "Lattix_Agent_MeshMessageReceiver", "MeshMessageReceiver"};
  std::condition_variable_any _queued;
  std::deque<std::unique_ptr<MeshMessage>> _queue;
  bool _accepting = false;
  std::atomic<bool> _running{false};
  std::atomic<int> _publicPeers{0};
  std::thread _worker;
};

}  // namespace lattix
