#include "peerweave/agent/LattixChannelManager.h"

#include "peerweave/agent/MeshMessaging.h"
#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixMsg.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Agent_LattixChannelManager";
// A port is at most four hexadecimal digits.
constexpr size_t kMaxPortDigits = 4;
constexpr int kMaxPort = 65535;

void Run(DeferredCalls& calls) {
  for (auto& call : calls) call();
  calls.clear();
}

}  // namespace

int hexStr2Int(const std::string& text, size_t offset, int base) {
  if (text.empty()) {
    LATTIX_LOG("[hexStr2Int] src string is NULL\n");
    return -1;
  }
  const std::string rest = text.size() > offset ? text.substr(offset) : std::string();
  if (rest.empty()) {
    LATTIX_LOG("[hexStr2Int] sub string is NULL\n");
    return -1;
  }
  if (rest.size() > kMaxPortDigits) {
    LATTIX_LOG("[hexStr2Int] too long : [%s]\n", rest.c_str());
    return -1;
  }
  int value = 0;
  for (const char c : rest) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else {
      LATTIX_LOG("Invalid character : [%c]\n", c);
      return -1;
    }
    value = value * base + digit;
  }
  if (value > kMaxPort) return -1;
  LATTIX_LOG("Src : [%s] :: retVal : [%d]\n", rest.c_str(), value);
  return value;
}

LattixChannelManager::LattixChannelManager(LattixCallbacks::LattixCoreCallback* coreCallback,
                                           LattixCallbacks::LattixChannelCallback* channelCallback,
                                           const ChannelManagerParts& parts)
    : _coreCallback(coreCallback), _channelCallback(channelCallback) {
  LATTIX_LOG("LattixChannelManager()\n");
  _eventReceiver = std::make_unique<MeshMessageReceiver>(this);
  _messaging = parts.messaging ? parts.messaging(_eventReceiver.get())
                               : std::make_unique<MeshMessaging>(_eventReceiver.get());
  _sender = parts.sender ? parts.sender(_messaging.get(), channelCallback)
                         : std::make_unique<FileSender>(_messaging.get(), channelCallback);
  _receiver = parts.receiver ? parts.receiver(_messaging.get(), channelCallback)
                             : std::make_unique<FileReceiver>(_messaging.get(), channelCallback);
}

LattixChannelManager::~LattixChannelManager() {
  LATTIX_LOG("~LattixChannelManager()\n");
  LATTIX_LOG("onDestroy()\n");
  if (_messaging) {
    _messaging->stop();
    _messaging->release();
  }
  LATTIX_LOG("deleteIncomingTmpFolder()\n");
  // The worker ends before anything it delivers to goes; the messaging layer then has no
  // queue to push to.
  _eventReceiver.reset();
  if (_messaging) _messaging->detachReceiver();
  _messaging.reset();
  _sender.reset();
  _receiver.reset();
  _joined.clear();
}

void LattixChannelManager::createCore() {
  LATTIX_LOG("createCore()\n");
  if (_coreCreated) return;
  _messaging->start(_connectivity == 1);
  _coreCreated = true;
}

bool LattixChannelManager::start() {
  createCore();
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return false;
  if (!_chList.count(kPublicChannel)) {
    _chList[kPublicChannel] = false;
    LATTIX_LOG("addChannel AddNew\n");
  }
  hold.release();
  if (!_tmpPath.empty()) _messaging->setIncomingTempFolder(_tmpPath);
  return true;
}

int LattixChannelManager::destroyCore() {
  LATTIX_LOG("destroyCore()\n");
  DeferredCalls calls;
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return 0;
    for (const auto& [name, channel] : _joined)
      for (const auto& [node, address] : channel->nodes()) {
        _sender->failAllTasks(node, name, calls);
        _receiver->failAllTasks(node, name, calls);
      }
    _joined.clear();
  }
  Run(calls);
  const int answer = _coreCreated ? int(_messaging->stop()) : 1;
  _coreCreated = false;
  _connectivity = 1;
  LATTIX_LOG("deleteIncomingTmpFiles()\n");
  return answer;
}

int LattixChannelManager::joinChannel(const std::string& name, bool secure) {
  if (name.empty()) {
    LATTIX_LOG("Channel name is empty\n");
    return kJoinNameEmpty;
  }
  LATTIX_LOG("joinChannel(%s, %d)\n", name.c_str(), int(secure));
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kJoinLockFailed;
  if (!_chList.count(name)) {
    _chList[name] = secure;
    LATTIX_LOG("addChannel AddNew\n");
  }
  if (_joined.count(name)) {
    hold.release();
    LATTIX_LOG("Already joinned channel, using it\n");
    return 0;
  }
  _joined[name] = std::make_unique<LattixChannel>(_messaging.get(), name, _coreCreated, secure);
  return 0;
}

void LattixChannelManager::leaveChannel(const std::string& name) {
  LATTIX_LOG("leaveChannel(%s)\n", name.c_str());
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return;
  if (_chList.erase(name)) LATTIX_LOG("removeChannel remove Exist Channel\n");
  const auto joined = _joined.find(name);
  if (joined == _joined.end()) return;
  joined->second->leave(*_sender, *_receiver);
  _joined.erase(joined);
}

void LattixChannelManager::rejoinChannels() {
  LATTIX_LOG("rejoinChannels()\n");
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return;
  // The join goes out again with the secure flag the channel was asked for: a channel that
  // came back open would carry in the clear what was meant to be protected.
  for (const auto& [name, channel] : _joined) {
    const auto listed = _chList.find(name);
    LattixChannel again(_messaging.get(), name, _coreCreated,
                        listed != _chList.end() ? listed->second : channel->secure());
  }
}

void LattixChannelManager::joinPendingChannels() {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return;
  for (const auto& [name, secure] : _chList) {
    if (_joined.count(name)) continue;
    if (name.empty()) {
      LATTIX_LOG("Channel name is empty\n");
      continue;
    }
    _joined[name] = std::make_unique<LattixChannel>(_messaging.get(), name, _coreCreated, secure);
  }
}

int LattixChannelManager::send(const std::string& node, const std::string& channel, const std::string& type,
                               std::vector<std::string> payload) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kSendStopped;
  const auto joined = _joined.find(channel);
  if (joined == _joined.end()) {
    LATTIX_LOG("Can't find channel[%s]\n", channel.c_str());
    return kSendChannelEmpty;
  }
  return joined->second->send(node, type, std::move(payload));
}

std::string LattixChannelManager::shareFile(const std::string& node, const std::string& channel,
                                            const std::string& type, const std::string& path, long timeoutMs,
                                            int* error) {
  if (node.empty() || channel.empty() || path.empty()) {
    LATTIX_LOG("shareFile() empty channel=%d destination=%d path=%d\n", int(channel.size()), int(node.size()),
               int(path.size()));
    *error = kFileNoTarget;
    return {};
  }
  LATTIX_LOG("shareFile() : file=%s timeoutMsec=%ld\n", path.c_str(), timeoutMs);
  if (_tmpPath.empty()) {
    LATTIX_LOG("shareFile() empty  mTmpPath=%d\n", int(_tmpPath.size()));
    *error = kFileNoTmpPath;
    return {};
  }
  return _sender->shareFile(node, channel, type, path, timeoutMs, error);
}

std::string LattixChannelManager::multishareFiles(const std::string& node, const std::string& channel,
                                                  const std::string& type,
                                                  const std::vector<std::string>& paths, long timeoutMs,
                                                  int* error) {
  if (node.empty() || channel.empty() || paths.empty()) {
    LATTIX_LOG("multishareFiles() empty channel=%d destination=%d path=%d\n", int(channel.size()),
               int(node.size()), int(paths.size()));
    *error = kFileNoTarget;
    return {};
  }
  LATTIX_LOG("multishareFiles() files count=%d\n", int(paths.size()));
  if (_tmpPath.empty()) {
    LATTIX_LOG("multishareFiles() empty  mTmpPath=%d\n", int(_tmpPath.size()));
    *error = kFileNoTmpPath;
    return {};
  }
  return _sender->multishareFile(node, channel, type, paths, timeoutMs, error);
}

int LattixChannelManager::fileCallRefusal(const char* name, const std::string& id) {
  if (id.empty()) {
    LATTIX_LOG("%s() exchangeId is NULL\n", name);
    return kFileNoTask;
  }
  if (_tmpPath.empty()) {
    LATTIX_LOG("%s() empty  mTmpPath=%d\n", name, int(_tmpPath.size()));
    return kFileNoTmpPath;
  }
  return 0;
}

int LattixChannelManager::acceptFile(const std::string& channel, const std::string& exchangeId,
                                     long chunkTimeoutMs, int retries, long chunkSize) {
  if (const int refused = fileCallRefusal("acceptFile", exchangeId)) return refused;
  return _receiver->acceptFile(channel, exchangeId, chunkTimeoutMs, retries, chunkSize);
}

int LattixChannelManager::acceptMultiFiles(const std::string& channel, const std::string& taskId,
                                           long chunkTimeoutMs, int retries, long chunkSize) {
  if (const int refused = fileCallRefusal("acceptMultiFiles", taskId)) return refused;
  return _receiver->acceptTask(channel, taskId, chunkTimeoutMs, retries, chunkSize);
}

int LattixChannelManager::rejectFile(const std::string& channel, const std::string& exchangeId) {
  if (const int refused = fileCallRefusal("rejectFile", exchangeId)) return refused;
  return _receiver->rejectFile(channel, exchangeId);
}

int LattixChannelManager::rejectMultiFiles(const std::string& channel, const std::string& taskId) {
  if (const int refused = fileCallRefusal("rejectMultiFiles", taskId)) return refused;
  return _receiver->rejectTask(channel, taskId);
}

namespace {
// Either side may own the transfer.
int EitherAnswer(int sender, int receiver) {
  if (sender == 0 || receiver == 0) return 0;
  if (sender == kFileRefused || receiver == kFileRefused) return kFileRefused;
  return kFileNoTask;
}
}  // namespace

int LattixChannelManager::cancelFile(const std::string& channel, const std::string& exchangeId) {
  if (const int refused = fileCallRefusal("cancelFile", exchangeId)) return refused;
  const int sent = _sender->cancelFile(channel, exchangeId);
  return EitherAnswer(sent, _receiver->cancelFile(channel, exchangeId));
}

int LattixChannelManager::cancelMultiFiles(const std::string& channel, const std::string& taskId) {
  if (const int refused = fileCallRefusal("cancelMultiFiles", taskId)) return refused;
  const int sent = _sender->cancelTask(channel, taskId);
  return EitherAnswer(sent, _receiver->cancelTask(channel, taskId));
}

TransferTaskRecord LattixChannelManager::receiveStatus(const std::string& taskId) {
  return _receiver->getTransferTaskInfo(taskId);
}

TransferTaskRecord LattixChannelManager::sendStatus(const std::string& taskId) {
  return _sender->getTransferTaskInfo(taskId);
}

void LattixChannelManager::SetSendFileLimit(int limit) {
  LATTIX_LOG("SetSendFileLimit(%d)\n", limit);
  _sender->setSendFileLimit(limit);
}

std::vector<std::string> LattixChannelManager::getJoinedChannelList() {
  LATTIX_LOG("m_pChList\n");
  std::vector<std::string> names;
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return names;
  for (const auto& [name, secure] : _chList) names.push_back(name);
  if (names.empty()) LATTIX_LOG("m_pChList empty !!!!!!!!!!!\n");
  return names;
}

std::vector<std::string> LattixChannelManager::getConnectedNodes(const std::string& channel) {
  std::vector<std::string> nodes;
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return nodes;
  const auto joined = _joined.find(channel);
  if (joined != _joined.end())
    for (const auto& [node, address] : joined->second->nodes()) nodes.push_back(node);
  return nodes;
}

std::string LattixChannelManager::getNodeIpAddress(const std::string& node, const std::string& channel) {
  LATTIX_LOG("getNodeIpAddress\n");
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return {};
  const auto joined = _joined.find(channel);
  if (joined == _joined.end()) return {};
  const auto found = joined->second->nodes().find(node);
  if (found == joined->second->nodes().end()) {
    LATTIX_LOG("nodename is invalid\n");
    return {};
  }
  LATTIX_LOG("found nodename, nodename[%s] ip[%s]\n", node.c_str(), found->second.c_str());
  return found->second;
}

int LattixChannelManager::getNodePort(const std::string& node, const std::string&) {
  LATTIX_LOG("getNodePort\n");
  return hexStr2Int(node, 12, 16);
}

void LattixChannelManager::handleConnectivity(int type) {
  LATTIX_LOG("handleConnectivity(%d/%d)\n", _connectivity.load(), type);
  if (_connectivity != 1 && _connectivity != 3) return;
  if (type == 0 || type == 2) {
    _messaging->setNetworkState(true);
    createCore();
  } else {
    _messaging->setNetworkState(false);
    destroyCore();
  }
}

// --- Forwards ---------------------------------------------------------------------------------------

int LattixChannelManager::setLivenessTimeout(int ms) {
  LATTIX_LOG("setLivenessTimeout(%d)\n", ms);
  return _messaging->setLivenessTimeout(ms);
}
void LattixChannelManager::discoverNode(const std::string& key, const std::string& address, int port,
                                        bool monitor) {
  LATTIX_LOG("discoverNode(%s, %s, %d, %d)\n", key.c_str(), address.c_str(), port, int(monitor));
  _messaging->discoverNode(key, address, port, monitor);
}
void LattixChannelManager::undiscoverNode(const std::string& key) {
  LATTIX_LOG("undiscoverNode(%s)\n", key.c_str());
  _messaging->undiscoverNode(key);
}
int LattixChannelManager::useUdpDiscovery(bool on) {
  LATTIX_LOG("useUdpDiscovery(%d)\n", int(on));
  return _messaging->useUdpDiscovery(on);
}
int LattixChannelManager::useNodeExpirt(bool on) {
  LATTIX_LOG("useNodeExpirt(%d)\n", int(on));
  return _messaging->useNodeExpiry(on);
}
int LattixChannelManager::usePeriodicBeacon(bool on) {
  LATTIX_LOG("usePeriodicBeacon(%d)\n", int(on));
  return _messaging->usePeriodicBeacon(on);
}
int LattixChannelManager::setPeriodicBeaconTimeOut(int ms) {
  LATTIX_LOG("setPeriodicBeaconTimeOut(%d)\n", ms);
  return _messaging->setPeriodicBeaconTimeOut(ms);
}
int LattixChannelManager::setSmartDiscovery(bool on) {
  LATTIX_LOG("setSmartDiscovery(%s)\n", on ? "true" : "false");
  return _messaging->setSmartDiscovery(on);
}
int LattixChannelManager::setMultiHopDiscovery(bool on) {
  LATTIX_LOG("setMultiHopDiscovery(%s)\n", on ? "true" : "false");
  _messaging->setMultiHopDiscovery(on);
  return 0;
}
int LattixChannelManager::useSecure(bool on) {
  LATTIX_LOG("useSecure(V:%d)\n", int(on));
  return _messaging->set_useScure(on);
}
int LattixChannelManager::resetSmartDiscoveryPeriod() { return _messaging->resetSmartDiscoveryPeriod(); }
void LattixChannelManager::setUsingInterface(const std::string& nameAndAddress) {
  LATTIX_LOG("setUsingInterface()\n");
  _messaging->setUsingInterface(nameAndAddress);
}
std::string LattixChannelManager::usingInterface() { return _messaging->getActiveInterface(); }
int LattixChannelManager::getDiscoveryPortNumber() {
  LATTIX_LOG("getDiscoveryPortNumber\n");
  return _messaging->getDiscoveryPortNumber();
}
std::string LattixChannelManager::getDiscoveryIP() {
  LATTIX_LOG("getDiscoveryIP\n");
  return _messaging->getDiscoveryIP();
}
int LattixChannelManager::setPortRange(int low, int high) {
  LATTIX_LOG("setPortRange\n");
  return _messaging->setPortRange(low, high);
}

// --- Events ---------------------------------------------------------------------------------------

void LattixChannelManager::notifyData(const std::string& node, const std::string& channel,
                                      const std::string& type, std::vector<std::string> payload) {
  _channelCallback->onDataReceived(node, channel, type, payload);
}

void LattixChannelManager::notifyFile(const std::string& node, const std::string& channel,
                                      const std::string& fileName, const std::string& hash,
                                      const std::string& exchangeId, const std::string& type,
                                      uint64_t fileSize, const std::string& event) {
  const bool folder = !_tmpPath.empty();
  if (!folder) LATTIX_LOG("notifyFile() , Temp Path is Empty !.\n");
  _receiver->onFileNotified(node, channel, fileName, hash, exchangeId, type, fileSize, event, folder);
  if (!folder) _receiver->rejectFile(channel, exchangeId);
}

void LattixChannelManager::notifyFileChunk(const std::string& node, const std::string& channel,
                                           const std::string& fileName, const std::string& hash,
                                           const std::string& exchangeId, const std::string& type,
                                           uint64_t fileSize, uint64_t offset) {
  _receiver->onChunkReceived(node, channel, fileName, hash, exchangeId, type, fileSize, offset);
}

void LattixChannelManager::notifyFileReceived(const std::string& node, const std::string& channel,
                                              const std::string& fileName, const std::string& hash,
                                              const std::string& exchangeId, const std::string& type,
                                              const std::string& tmpPath, uint64_t fileSize) {
  _receiver->onFileReceived(node, channel, fileName, hash, exchangeId, type, fileSize, tmpPath);
}

void LattixChannelManager::notifyFileFailed(const std::string& node, const std::string& channel,
                                            const std::string& fileName, const std::string& hash,
                                            const std::string& exchangeId, int reason) {
  _sender->onFileFailed(node, channel, fileName, hash, exchangeId, reason);
  _receiver->onFileFailed(node, channel, fileName, hash, exchangeId, reason);
}

void LattixChannelManager::notifyChunkSent(const std::string& node, const std::string& channel,
                                           const std::string& fileName, const std::string& hash,
                                           const std::string& exchangeId, const std::string& type,
                                           uint64_t fileSize, uint64_t offset, int chunkSize) {
  _sender->onChunkSent(node, channel, fileName, hash, exchangeId, type, fileSize, offset, chunkSize);
}

void LattixChannelManager::notifyFileSent(const std::string& node, const std::string& channel,
                                          const std::string& fileName, const std::string& hash,
                                          const std::string& exchangeId, const std::string& type,
                                          uint64_t fileSize) {
  _sender->onFileSent(node, channel, fileName, hash, exchangeId, type, fileSize);
}

void LattixChannelManager::notifyEvent(const std::string& node, int code, const std::string& channel,
                                       int reason) {
  LATTIX_LOG("notifyEvent() %d / channel %s\n", code, channel.c_str());
  switch (code) {
    case NOTIFY_CORE_LISTENING:
      if (channel == kPublicChannel) {
        const int joined = joinChannel(channel, false);
        LATTIX_LOG("joinChannel(%s) : %d\n", channel.c_str(), joined);
        if (_coreCreated) _sender->setLocalNode(node);
      }
      _coreCallback->onCoreListening(node);
      joinPendingChannels();
      break;
    case NOTIFY_FIRST_PEER:
      if (!_peersSeen.exchange(true)) rejoinChannels();
      _coreCallback->onLattixPeers();
      break;
    case NOTIFY_NO_PEERS:
      _peersSeen = false;
      _coreCallback->onLattixNoPeers();
      break;
    case NOTIFY_NODE_JOINED:
      _channelCallback->onJoinedEvent(node, channel);
      break;
    case NOTIFY_NODE_LEFT: {
      _sender->onNodeLeft(node, channel);
      _receiver->onNodeLeft(node, channel);
      AgentLockGuard hold(_lock, __LINE__);
      if (!hold.held()) return;
      const auto joined = _joined.find(channel);
      if (joined != _joined.end() && joined->second->nodes().erase(node))
        LATTIX_LOG("updateNodes, nodename[%s], ip[%s], state[%s]\n", node.c_str(), "", "leave");
      hold.release();
      _channelCallback->onLeaveEvent(node, channel, reason);
      break;
    }
    case NOTIFY_CORE_STOPPED:
      _coreCallback->onCoreStopped();
      break;
    default:
      break;
  }
}

void LattixChannelManager::notifyJoinedEvent(const std::string& node, int code, const std::string& channel,
                                             const std::string& address) {
  LATTIX_LOG("notifyJoinedEvent() NodeName : %s, IpAddress :%s \n", node.c_str(), address.c_str());
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    const auto joined = _joined.find(channel);
    if (joined != _joined.end()) {
      joined->second->nodes()[node] = address;
      LATTIX_LOG("updateNodes, nodename[%s], ip[%s], state[%s]\n", node.c_str(), address.c_str(), "join");
    }
  }
  notifyEvent(node, code, channel, 0);
}

void LattixChannelManager::notifyDicoverError(const std::string& node, const std::string& address, int port,
                                              int reason) {
  LATTIX_LOG("notifyDicoverError(), [%s] [%s:%d] [%d]\n", node.c_str(), address.c_str(), port, reason);
  _coreCallback->onDiscoveryFailed(node, address, port, reason);
}

void LattixChannelManager::notifyServiceError(int code) { _coreCallback->onNotifyServiceError(code); }

}  // namespace lattix
