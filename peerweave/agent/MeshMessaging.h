// The agent's messaging layer: it owns the library's one core, starts and stops the core
// thread, turns every operation of the channel manager and the file tasks into a command on
// the core's pipe (or, while the core does not listen, a setting written into the core), and
// turns every core callback into an event record for the event queue.
//
// Operations run on application threads and on the event worker (a callback of the
// application may call the interface); the core callbacks run on the core thread and touch
// only the atomics, the agent state and the queue.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/agent/AgentState.h"
#include "peerweave/agent/MessagingLayer.h"
#include "peerweave/agent/MeshMessageReceiver.h"
#include "peerweave/core/CoreListener.h"
#include "peerweave/core/LattixCore.h"

namespace lattix {

// Refusals of sendData.
constexpr int kSendChannelEmpty = 4001;
constexpr int kSendTypeEmpty = 4002;
constexpr int kSendStopped = 4004;

enum mesh_state : int {
  STATE_MESH_NONE = 0,
  STATE_MESH_RUN = 1,
  STATE_MESH_STOPPING = 2,
  STATE_MESH_STOPPED = 3,
};

// The agent reason of a core's disappear reason.
int ConvertCoreReason(int coreReason);

class MeshMessaging : public CoreListener, public MessagingLayer {
 public:
  explicit MeshMessaging(MeshMessageReceiver* receiver);
  // Neither stops nor releases: the owner calls stop and release first.
  ~MeshMessaging() override;

  void lattixInit();
  // Starts the core thread (and, with restartWorker, the event worker again).
  void start(bool restartWorker) override;
  // True when a running core was stopped.
  bool stop() override;
  // Stops a listening core, waits for its thread and frees the core.
  void release() override;
  // Later events are dropped: the receiver is going.
  void detachReceiver() override { _receiver = nullptr; }

  int sendData(const std::string& node, const std::string& channel, const std::string& type,
               std::vector<std::string> payload) override;
  int shareFile(const std::string& node, const std::string& channel, const std::string& type,
                const std::string& path, const std::string& exchangeId, long long totalSize,
                long timeoutMs) override;
  void acceptFile(const std::string& exchangeId, long chunkTimeoutMs, int retries, long chunkSize) override;
  void rejectFile(const std::string& exchangeId) override;
  void cancelFile(const std::string& exchangeId) override;
  void joinChannel(const std::string& channel, bool secure) override;
  void leaveChannel(const std::string& channel) override;
  int setIncomingTempFolder(const std::string& folder) override;
  int setLivenessTimeout(int ms) override;
  void discoverNode(const std::string& node, const std::string& address, int port, bool monitor) override;
  void undiscoverNode(const std::string& node) override;
  int useUdpDiscovery(bool on) override;
  int usePeriodicBeacon(bool on) override;
  int setPeriodicBeaconTimeOut(int ms) override;
  int setSmartDiscovery(bool on) override;
  int useNodeExpiry(bool on) override;
  int setPortRange(int low, int high) override;
  void setMultiHopDiscovery(bool on) override;
  int useSecurityPublicChannel(bool on);
  int set_useScure(bool on) override;
  int resetSmartDiscoveryPeriod() override;
  void setUsingInterface(const std::string& nameAndAddress) override;
  std::string getActiveInterface() override;
  int getDiscoveryPortNumber() override;
  std::string getDiscoveryIP() override;
  void setNetworkState(bool connected) override;

  int state() const { return _state.load(); }
  bool isListening() const { return _listening.load(); }
  // The core, for tests and for settings of this system (may be null after release).
  lattix_core_t* core() { return _core.get(); }

  // --- Core callbacks (the core thread) -----------------------------------------------------------
  void recvData(const std::string& node, const std::string& channel, const std::string& type,
                std::vector<std::string> payload) override;
  void recvFileNotify(const std::string& node, const std::string& channel, const std::string& fileName,
                      const std::string& hash, const std::string& exchangeId, const std::string& type,
                      uint64_t fileSize, const std::string& event) override;
  void recvFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                     const std::string& hash, const std::string& exchangeId, const std::string& type,
                     uint64_t fileSize, uint64_t offset) override;
  void recvFileComplete(const std::string& node, const std::string& channel, const std::string& fileName,
                        const std::string& hash, const std::string& exchangeId, const std::string& type,
                        uint64_t fileSize, const std::string& tempPath) override;
  void recvFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                      const std::string& hash, const std::string& exchangeId, int reason) override;
  void sendFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                     const std::string& hash, const std::string& exchangeId, const std::string& type,
                     uint64_t fileSize, uint64_t offset, int chunkSize) override;
  void sendFileComplete(const std::string& node, const std::string& channel, const std::string& fileName,
                        const std::string& hash, const std::string& exchangeId, const std::string& type,
                        uint64_t fileSize) override;
  void onCoreListening() override;
  void onCoreStopped() override;
  void onCoreStartFailure(int code) override;
  void onActiveIface(const std::string& name, const std::string& address, const std::string& extra) override;
  void onNodeAppeared(const std::string& node) override;
  void onNodeDisappeared(const std::string& node, const std::string& address, int port, int reason) override;
  void onNodeJoined(const std::string& node, const std::string& channel, const std::string& address) override;
  void onNodeParted(const std::string& node, const std::string& channel, int reason) override;

 private:
  bool running() const { return _state == STATE_MESH_RUN; }
  void post(std::unique_ptr<MeshMessage> event);
  // Waits up to the time for the core thread to end, and joins it when it did.
  bool joinCoreThread(std::chrono::milliseconds timeout);

  AgentLock _lock{LOCK_MESH_MESSAGING, "Lattix_Agent_MeshMessaging", "MeshMessaging"};
  std::atomic<MeshMessageReceiver*> _receiver;
  std::unique_ptr<lattix_core_t> _core;
  std::thread _coreThread;
  std::mutex _endLock;
  std::condition_variable _ended;
  bool _coreEnded = true;
  std::atomic<int> _state{STATE_MESH_NONE};
  std::atomic<bool> _listening{false};
};

}  // namespace lattix
