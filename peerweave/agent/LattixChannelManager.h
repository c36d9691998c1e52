// The agent's central object: it owns the messaging layer, the event receiver with its
// worker, and the two file tasks; it keeps the channels the application asked for (they
// survive core restarts and are joined again) and the joined channels with their nodes. The
// interface's calls become calls of the messaging layer and the file tasks; the worker's
// events become table updates and calls of the application's callbacks.
//
// Application threads call the operations and the worker calls the notifications, both at
// once; the lock guards the tables. The messaging layer and the file tasks are called with it
// held where the tables are walked; the application only after it is released.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "peerweave/agent/AgentState.h"
#include "peerweave/agent/FileReceiver.h"
#include "peerweave/agent/FileSender.h"
#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/LattixChannel.h"
#include "peerweave/agent/MeshMessageReceiver.h"
#include "peerweave/agent/MessagingLayer.h"

namespace lattix {

// Refusals of a join.
constexpr int kJoinNameEmpty = 2001;
constexpr int kJoinLockFailed = -1;

// What a manager is made of; an empty entry makes the real part (the tests put recorders in).
struct ChannelManagerParts {
  std::function<std::unique_ptr<MessagingLayer>(MeshMessageReceiver*)> messaging;
  std::function<std::unique_ptr<FileSender>(MessagingLayer*, LattixCallbacks::LattixChannelCallback*)> sender;
  std::function<std::unique_ptr<FileReceiver>(MessagingLayer*, LattixCallbacks::LattixChannelCallback*)>
      receiver;
};

// The port a node name carries in hexadecimal after the offset; -1 for no digits, another
// character, more than four digits or a value above 65535.
int hexStr2Int(const std::string& text, size_t offset, int base);

class LattixChannelManager : public MeshMessageListener {
 public:
  // The forwarding objects are not owned.
  LattixChannelManager(LattixCallbacks::LattixCoreCallback* coreCallback,
                       LattixCallbacks::LattixChannelCallback* channelCallback,
                       const ChannelManagerParts& parts = {});
  // Stops the core and the worker; no callback runs once it returned.
  ~LattixChannelManager() override;
  LattixChannelManager(const LattixChannelManager&) = delete;
  LattixChannelManager& operator=(const LattixChannelManager&) = delete;

  void setTmpPath(const std::string& folder) { _tmpPath = folder; }
  const std::string& tmpPath() const { return _tmpPath; }

  bool start();
  int stop() { return destroyCore(); }
  int destroyCore();
  int joinChannel(const std::string& name, bool secure);
  void leaveChannel(const std::string& name);
  int send(const std::string& node, const std::string& channel, const std::string& type,
           std::vector<std::string> payload);

  std::string shareFile(const std::string& node, const std::string& channel, const std::string& type,
                        const std::string& path, long timeoutMs, int* error);
  std::string multishareFiles(const std::string& node, const std::string& channel, const std::string& type,
                              const std::vector<std::string>& paths, long timeoutMs, int* error);
  int acceptFile(const std::string& channel, const std::string& exchangeId, long chunkTimeoutMs, int retries,
                 long chunkSize);
  int acceptMultiFiles(const std::string& channel, const std::string& taskId, long chunkTimeoutMs,
                       int retries, long chunkSize);
  int rejectFile(const std::string& channel, const std::string& exchangeId);
  int rejectMultiFiles(const std::string& channel, const std::string& taskId);
  int cancelFile(const std::string& channel, const std::string& exchangeId);
  int cancelMultiFiles(const std::string& channel, const std::string& taskId);
  TransferTaskRecord receiveStatus(const std::string& taskId);
  TransferTaskRecord sendStatus(const std::string& taskId);
  void SetSendFileLimit(int limit);

  std::vector<std::string> getJoinedChannelList();
  std::vector<std::string> getConnectedNodes(const std::string& channel);
  std::string getNodeIpAddress(const std::string& node, const std::string& channel);
  int getNodePort(const std::string& node, const std::string& channel);
  // 0: the network is up, 1: it is down.
  void setConnectivityState(int type) { handleConnectivity(type); }

  // Forwards to the messaging layer.
  int setLivenessTimeout(int ms);
  void discoverNode(const std::string& key, const std::string& address, int port, bool monitor);
  void undiscoverNode(const std::string& key);
  int useUdpDiscovery(bool on);
  int useNodeExpirt(bool on);
  int usePeriodicBeacon(bool on);
  int setPeriodicBeaconTimeOut(int ms);
  int setSmartDiscovery(bool on);
  int setMultiHopDiscovery(bool on);
  int useSecure(bool on);
  int resetSmartDiscoveryPeriod();
  void setUsingInterface(const std::string& nameAndAddress);
  std::string usingInterface();
  int getDiscoveryPortNumber();
  std::string getDiscoveryIP();
  int setPortRange(int low, int high);

  // --- The event worker ----------------------------------------------------------------------------
  void notifyData(const std::string& node, const std::string& channel, const std::string& type,
                  std::vector<std::string> payload) override;
  void notifyFile(const std::string& node, const std::string& channel, const std::string& fileName,
                  const std::string& hash, const std::string& exchangeId, const std::string& type,
                  uint64_t fileSize, const std::string& event) override;
  void notifyFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                       const std::string& hash, const std::string& exchangeId, const std::string& type,
                       uint64_t fileSize, uint64_t offset) override;
  void notifyFileReceived(const std::string& node, const std::string& channel, const std::string& fileName,
                          const std::string& hash, const std::string& exchangeId, const std::string& type,
                          const std::string& tmpPath, uint64_t fileSize) override;
  void notifyFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                        const std::string& hash, const std::string& exchangeId, int reason) override;
  void notifyChunkSent(const std::string& node, const std::string& channel, const std::string& fileName,
                       const std::string& hash, const std::string& exchangeId, const std::string& type,
                       uint64_t fileSize, uint64_t offset, int chunkSize) override;
  void notifyFileSent(const std::string& node, const std::string& channel, const std::string& fileName,
                      const std::string& hash, const std::string& exchangeId, const std::string& type,
                      uint64_t fileSize) override;
  void notifyEvent(const std::string& node, int code, const std::string& channel, int reason) override;
  void notifyJoinedEvent(const std::string& node, int code, const std::string& channel,
                         const std::string& address) override;
  void notifyDicoverError(const std::string& node, const std::string& address, int port, int reason) override;
  void notifyServiceError(int code) override;

 private:
  void createCore();
  void rejoinChannels();
  void joinPendingChannels();
  void handleConnectivity(int type);
  // Answers the first failure of a file call that needs a folder and an id, or 0.
  int fileCallRefusal(const char* name, const std::string& id);

  LattixCallbacks::LattixCoreCallback* _coreCallback;
  LattixCallbacks::LattixChannelCallback* _channelCallback;
  AgentLock _lock{LOCK_CHANNEL_MANAGER, "Lattix_Agent_LattixChannelManager", "LattixChannelManager"};
  std::map<std::string, std::unique_ptr<LattixChannel>> _joined;
  std::map<std::string, bool> _chList;  // name to its secure flag
  std::atomic<int> _connectivity{3};
  std::atomic<bool> _coreCreated{false};
  std::atomic<bool> _peersSeen{false};
  std::string _tmpPath;
  std::unique_ptr<MeshMessageReceiver> _eventReceiver;
  std::unique_ptr<MessagingLayer> _messaging;
  std::unique_ptr<FileSender> _sender;
  std::unique_ptr<FileReceiver> _receiver;
};

}  // namespace lattix
