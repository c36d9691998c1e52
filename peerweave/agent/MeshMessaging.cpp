#include "peerweave/agent/MeshMessaging.h"

#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixSend.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Agent_MeshMessaging";
constexpr auto kCoreEndWait = std::chrono::milliseconds(5000);

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

}  // namespace

int ConvertCoreReason(int coreReason) {
  LATTIX_LOG("ConvertCoreReason() : reason [%d]\n", coreReason);
  switch (coreReason) {
    case DISAPPEAR_TIMEOUT:
    case DISAPPEAR_ROUTE_REMOVED:
      return kReasonTimeout;
    case DISAPPEAR_RECONNECT:
      return kReasonReconnect;
    case DISAPPEAR_DISCOVERY_TIMEOUT:
      return kReasonDiscoveryTimeout;
    case DISAPPEAR_CONNECT_FAILED:
      return kReasonConnectFailed;
    default:
      return kReasonLeft;
  }
}

MeshMessaging::MeshMessaging(MeshMessageReceiver* receiver) : _receiver(receiver) {
  LATTIX_LOG("MeshMessaging()\n");
  LATTIX_LOG("mMessageReceiver:%p\n", static_cast<void*>(receiver));
  lattixInit();
}

MeshMessaging::~MeshMessaging() {
  LATTIX_LOG("~MeshMessaging()\n");
  _state = STATE_MESH_STOPPED;
  // The owner released the core; a thread left over from a start that never listened ends
  // with it.
  if (_coreThread.joinable()) _coreThread.join();
}

void MeshMessaging::lattixInit() {
  LATTIX_LOG("lattixInit\n");
  AgentLockGuard hold(_lock, __LINE__);
  _core = std::make_unique<lattix_core_t>();
  _core->init();
  _core->set_listener(this);
  _state = STATE_MESH_NONE;
}

void MeshMessaging::start(bool restartWorker) {
  LATTIX_LOG("start() mState=%d\n", _state.load());
  AgentLockGuard hold(_lock, __LINE__);
  if ((_state != STATE_MESH_NONE && _state != STATE_MESH_STOPPED) || !_core) return;
  // A core thread that outlived its stop (it was halted) gets the same time again to end; one
  // still running after that keeps the core.
  if (!joinCoreThread(_state == STATE_MESH_STOPPED ? kCoreEndWait : std::chrono::milliseconds(0))) {
    LATTIX_LOG("thread timed out\n");
    return;
  }
  // The queue must accept before the core can raise its first event.
  if (restartWorker)
    if (MeshMessageReceiver* r = _receiver.load()) r->start();
  {
    std::lock_guard<std::mutex> lock(_endLock);
    _coreEnded = false;
  }
  lattix_core_t* core = _core.get();
  core->prepare_start();
  _coreThread = std::thread([this, core] {
    core->start();
    std::lock_guard<std::mutex> lock(_endLock);
    _coreEnded = true;
    _ended.notify_all();
  });
  _state = STATE_MESH_RUN;
}

bool MeshMessaging::joinCoreThread(std::chrono::milliseconds timeout) {
  if (!_coreThread.joinable()) return true;
  std::unique_lock<std::mutex> lock(_endLock);
  if (!_ended.wait_for(lock, timeout, [&] { return _coreEnded; })) return false;
  lock.unlock();
  _coreThread.join();
  return true;
}

bool MeshMessaging::stop() {
  LATTIX_LOG("stop() mState=%d\n", _state.load());
  if (_state != STATE_MESH_RUN) {
    LATTIX_LOG("mState[%d] is not STATE_MESH_RUN\n", _state.load());
    return false;
  }
  _state = STATE_MESH_STOPPING;
  LATTIX_LOG("stop(), isListening:%s, mLattixCore:%p\n", TrueFalse(_listening),
             static_cast<void*>(_core.get()));
  MeshMessageReceiver* receiver = _receiver.load();
  if (receiver) receiver->resetPublicPeerCount();
  if (!_listening && !(receiver && receiver->running())) {
    LATTIX_LOG("Core is not listening\n");
    // A core thread that ended without listening (a failed start) is joined, so that the
    // agent can start again; one that is still starting is halted first.
    if (_core && !joinCoreThread(std::chrono::milliseconds(0))) {
      _core->stop();
      if (!joinCoreThread(kCoreEndWait)) LATTIX_LOG("thread timed out\n");
    }
    _state = STATE_MESH_STOPPED;
    return false;
  }
  _listening = false;
  if (!_core) {
    LATTIX_LOG("Can't find core intance\n");
    _state = STATE_MESH_STOPPED;
    return false;
  }
  _core->stop();
  if (!joinCoreThread(kCoreEndWait)) LATTIX_LOG("thread timed out\n");
  if (receiver) receiver->stopThread();
  // A core thread that did not end in time raises no stop event; this one stands for it.
  onCoreStopped();
  _state = STATE_MESH_STOPPED;
  return true;
}

void MeshMessaging::release() {
  LATTIX_LOG("release(), isListening:%s, mLattixCore:%p\n", TrueFalse(_listening),
             static_cast<void*>(_core.get()));
  AgentLockGuard hold(_lock, __LINE__);
  if (_listening) stop();
  if (!_core) return;
  // Never a core freed under its thread: a thread that outlived the stop is halted and
  // joined now.
  if (_coreThread.joinable()) {
    _core->stop();
    std::unique_lock<std::mutex> lock(_endLock);
    _ended.wait(lock, [&] { return _coreEnded; });
    lock.unlock();
    _coreThread.join();
  }
  _core->release();
  _core.reset();
}

int MeshMessaging::sendData(const std::string& node, const std::string& channel, const std::string& type,
                            std::vector<std::string> payload) {
  LATTIX_LOG("sendData() state=%d\n", _state.load());
  if (!running()) {
    LATTIX_LOG("mState[%d] not STATE_MESH_RUN\n", _state.load());
    return kSendStopped;
  }
  if (channel.empty()) {
    LATTIX_LOG("CHANNEL_NAME_EMPTY_IN_SEND_DATA\n");
    return kSendChannelEmpty;
  }
  if (type.empty()) {
    LATTIX_LOG("MESSAGE_TYPE_EMPTY_IN_SEND_DATA\n");
    return kSendTypeEmpty;
  }
  AgentLockGuard hold(_lock, __LINE__);
  if (!_core) return kSendStopped;
  return send_data(*_core, node, channel, type, std::move(payload));
}

int MeshMessaging::shareFile(const std::string& node, const std::string& channel, const std::string& type,
                             const std::string& path, const std::string& exchangeId, long long totalSize,
                             long timeoutMs) {
  LATTIX_LOG("shareFile() state=%d\n", _state.load());
  if (!running() || (node.empty() && channel.empty()) || exchangeId.empty()) return -1;
  AgentLockGuard hold(_lock, __LINE__);
  if (!_core) return -1;
  return share_file(*_core, node, channel, type, path, exchangeId, totalSize, timeoutMs);
}

#define LATTIX_WHEN_RUNNING(name)                                    \
  LATTIX_LOG(name "() state=%d\n", _state.load());                   \
  if (!running()) {                                                  \
    LATTIX_LOG("mState[%d] is not STATE_MESH_RUN\n", _state.load()); \
    return;                                                          \
  }                                                                  \
  AgentLockGuard hold(_lock, __LINE__);                              \
  if (!_core) return;

void MeshMessaging::acceptFile(const std::string& exchangeId, long chunkTimeoutMs, int retries,
                               long chunkSize) {
  LATTIX_WHEN_RUNNING("acceptFile");
  accept_file(*_core, exchangeId, chunkTimeoutMs, retries, chunkSize);
}

void MeshMessaging::rejectFile(const std::string& exchangeId) {
  LATTIX_WHEN_RUNNING("rejectFile");
  reject_file(*_core, exchangeId);
}

void MeshMessaging::cancelFile(const std::string& exchangeId) {
  LATTIX_WHEN_RUNNING("cancelFile");
  cancel_share(*_core, exchangeId);
}

void MeshMessaging::joinChannel(const std::string& channel, bool secure) {
  LATTIX_WHEN_RUNNING("joinChannel");
  join_channel(*_core, channel, secure);
}

void MeshMessaging::leaveChannel(const std::string& channel) {
  LATTIX_WHEN_RUNNING("leaveChannel");
  leave_channel(*_core, channel);
}

void MeshMessaging::discoverNode(const std::string& node, const std::string& address, int port,
                                 bool monitor) {
  LATTIX_WHEN_RUNNING("discoverNode");
  discover_node(*_core, node, address, port, monitor);
}

void MeshMessaging::undiscoverNode(const std::string& node) {
  LATTIX_WHEN_RUNNING("undiscoverNode");
  undiscover_node(*_core, node);
}
#undef LATTIX_WHEN_RUNNING

int MeshMessaging::setIncomingTempFolder(const std::string& folder) {
  AgentLockGuard hold(_lock, __LINE__);
  return _core ? set_tmp_path(*_core, folder) : -1;
}

int MeshMessaging::setLivenessTimeout(int ms) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!_core) return -1;
  if (running()) {
    set_liveness_timeout(*_core, ms);
  } else {
    LATTIX_LOG("mState[%d] is not STATE_MESH_RUN\n", _state.load());
    _core->set_livenessTimeout(ms);
  }
  return 0;
}

// While the core listens a setting travels as its command; before, it goes into the core.
#define LATTIX_SETTING(name, command, setter)                  \
  AgentLockGuard hold(_lock, __LINE__);                        \
  if (!_core) return -1;                                       \
  if (_listening) {                                            \
    LATTIX_LOG(name "() - Core Listening send msg\n");         \
    command;                                                   \
  } else {                                                     \
    LATTIX_LOG(name "() - Core is Not Listening Set Value\n"); \
    setter;                                                    \
  }                                                            \
  return 0;

int MeshMessaging::useUdpDiscovery(bool on) {
  LATTIX_SETTING("useUdpDiscovery", set_UseUdpDiscovery(*_core, on), _core->set_useUdpDiscovery(on))
}
int MeshMessaging::usePeriodicBeacon(bool on) {
  LATTIX_SETTING("usePeriodicBeacon", set_UsePeriodicBeacon(*_core, on), _core->set_usePeriodicBeacon(on))
}
int MeshMessaging::setPeriodicBeaconTimeOut(int ms) {
  LATTIX_SETTING("setPeriodicBeaconTimeOut", set_PeriodicBeaconTimeOut(*_core, ms),
                 _core->set_periodicBeaconTimeOut(ms))
}
int MeshMessaging::setSmartDiscovery(bool on) {
  LATTIX_SETTING("setSmartDiscovery", set_smart_discovery(*_core, on), _core->set_smartDiscovery(on))
}
int MeshMessaging::useNodeExpiry(bool on) {
  LATTIX_SETTING("useNodeExpiry", use_node_expiry(*_core, on), _core->set_useNodeExpiry(on))
}
int MeshMessaging::setPortRange(int low, int high) {
  LATTIX_SETTING("setPortRange", set_PortRange(*_core, low, high), _core->set_portRange(low, high))
}
#undef LATTIX_SETTING

void MeshMessaging::setMultiHopDiscovery(bool on) {
  AgentLockGuard hold(_lock, __LINE__);
  if (_listening || !_core) return;
  LATTIX_LOG("bIsMHDiscovery() - Core is Not Listening Set Value\n");
  _core->set_multiHopDiscovery(on);
}

int MeshMessaging::useSecurityPublicChannel(bool on) {
  AgentLockGuard hold(_lock, __LINE__);
  if (_listening || !_core) {
    LATTIX_LOG("useUdpDiscovery() - Core is  Listening\n");
    return -1;
  }
  _core->set_SecurityPublicChannel(on);
  return on && !_core->security_public_channel ? -1 : 0;
}

int MeshMessaging::set_useScure(bool on) {
  AgentLockGuard hold(_lock, __LINE__);
  if (_listening || !_core) {
    LATTIX_LOG("set_useScure() - Core is  Listening\n");
    return -1;
  }
  return _core->set_useScure(on);
}

int MeshMessaging::resetSmartDiscoveryPeriod() {
  AgentLockGuard hold(_lock, __LINE__);
  if (_core) _core->resetDiscoveryPeriod();
  return 0;
}

void MeshMessaging::setUsingInterface(const std::string& nameAndAddress) {
  AgentLockGuard hold(_lock, __LINE__);
  if (_core) _core->setUsingInterface(nameAndAddress);
}

std::string MeshMessaging::getActiveInterface() {
  AgentLockGuard hold(_lock, __LINE__);
  return _core ? _core->activeInterfaceName() : std::string();
}

int MeshMessaging::getDiscoveryPortNumber() {
  if (!running() || !_core) {
    LATTIX_LOG("mState[%d] is not STATE_MESH_RUN\n", _state.load());
    return -1;
  }
  return _core->getPort();
}

std::string MeshMessaging::getDiscoveryIP() { return running() && _core ? _core->getIP() : std::string(); }

void MeshMessaging::setNetworkState(bool connected) {
  LATTIX_LOG("setNetworkState=%s\n", connected ? "CONNECTED" : "DISCONNECTED");
  if (_core) _core->set_NetState(connected);
}

// --- Core callbacks -----------------------------------------------------------------------------

void MeshMessaging::post(std::unique_ptr<MeshMessage> event) {
  MeshMessageReceiver* receiver = _receiver.load();
  if (!receiver) {
    LATTIX_LOG("MeshMessageReceiver is NULL\n");
    return;
  }
  receiver->push(std::move(event));
}

namespace {
std::unique_ptr<MeshMessage> Event(int kind, const std::string& node, const std::string& channel) {
  auto e = std::make_unique<MeshMessage>();
  e->kind = kind;
  e->nodeName = node;
  e->channel = channel;
  return e;
}
}  // namespace

void MeshMessaging::recvData(const std::string& node, const std::string& channel, const std::string& type,
                             std::vector<std::string> payload) {
  auto e = Event(EVENT_DATA_RECEIVED, node, channel);
  e->type = type;
  e->payload = std::move(payload);
  post(std::move(e));
}

void MeshMessaging::recvFileNotify(const std::string& node, const std::string& channel,
                                   const std::string& fileName, const std::string& hash,
                                   const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                                   const std::string& event) {
  LATTIX_LOG("recvFileNotify()/ fromChannel=%s, fromNode=%s\n", channel.c_str(), node.c_str());
  auto e = Event(EVENT_FILE_NOTIFIED, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->type = type;
  e->fileSize = fileSize;
  e->event = event;
  post(std::move(e));
}

void MeshMessaging::recvFileChunk(const std::string& node, const std::string& channel,
                                  const std::string& fileName, const std::string& hash,
                                  const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                                  uint64_t offset) {
  auto e = Event(EVENT_FILE_CHUNK_RECEIVED, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->type = type;
  e->fileSize = fileSize;
  e->offset = offset;
  post(std::move(e));
}

void MeshMessaging::recvFileComplete(const std::string& node, const std::string& channel,
                                     const std::string& fileName, const std::string& hash,
                                     const std::string& exchangeId, const std::string& type,
                                     uint64_t fileSize, const std::string& tempPath) {
  auto e = Event(EVENT_FILE_RECEIVED, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->type = type;
  e->fileSize = fileSize;
  e->tmpPath = tempPath;
  post(std::move(e));
}

void MeshMessaging::recvFileFailed(const std::string& node, const std::string& channel,
                                   const std::string& fileName, const std::string& hash,
                                   const std::string& exchangeId, int reason) {
  auto e = Event(EVENT_FILE_FAILED, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->reason = 5000 + reason;
  post(std::move(e));
}

void MeshMessaging::sendFileChunk(const std::string& node, const std::string& channel,
                                  const std::string& fileName, const std::string& hash,
                                  const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                                  uint64_t offset, int chunkSize) {
  auto e = Event(EVENT_FILE_CHUNK_SENT, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->type = type;
  e->fileSize = fileSize;
  e->offset = offset;
  e->chunkSize = chunkSize;
  post(std::move(e));
}

void MeshMessaging::sendFileComplete(const std::string& node, const std::string& channel,
                                     const std::string& fileName, const std::string& hash,
                                     const std::string& exchangeId, const std::string& type,
                                     uint64_t fileSize) {
  auto e = Event(EVENT_FILE_SENT, node, channel);
  e->fileName = fileName;
  e->hash = hash;
  e->exchangeId = exchangeId;
  e->type = type;
  e->fileSize = fileSize;
  post(std::move(e));
}

void MeshMessaging::onCoreListening() {
  auto e = Event(EVENT_CORE_LISTENING, _core ? _core->getNodeName() : std::string(), "");
  set_agent_state(AGENT_RUNNING);
  _listening = true;
  post(std::move(e));
}

void MeshMessaging::onCoreStopped() {
  _listening = false;
  if (agent_state() == AGENT_RUNNING) set_agent_state(AGENT_STOPPING);
  post(Event(EVENT_CORE_STOPPED, "", ""));
}

void MeshMessaging::onCoreStartFailure(int code) {
  _listening = false;
  auto e = Event(EVENT_CORE_START_FAILURE, "", "");
  e->reason = code;
  post(std::move(e));
  LATTIX_LOG("onCoreStartFailure:0x%x\n", unsigned(code));
}

void MeshMessaging::onActiveIface(const std::string& name, const std::string& address,
                                  const std::string& extra) {
  auto e = Event(EVENT_ACTIVE_IFACE, "", "");
  e->ifaceName = name;
  e->ifaceAddress = address;
  e->ifaceExtra = extra;
  post(std::move(e));
}

void MeshMessaging::onNodeAppeared(const std::string& node) {
  LATTIX_LOG("onNodeAppeared()/fromnode=%s\n", node.c_str());
  post(Event(EVENT_NODE_APPEARED, node, ""));
}

void MeshMessaging::onNodeDisappeared(const std::string& node, const std::string& address, int port,
                                      int reason) {
  // A peer known only by its address was a placeholder of a manual discovery.
  auto e = Event(EVENT_NODE_DISAPPEARED, node.find('-') == std::string::npos ? node : std::string(), "");
  e->address = address;
  e->port = port;
  e->reason = ConvertCoreReason(reason);
  post(std::move(e));
}

void MeshMessaging::onNodeJoined(const std::string& node, const std::string& channel,
                                 const std::string& address) {
  LATTIX_LOG("onNodeJoined()/ channel=%s\n", channel.c_str());
  auto e = Event(EVENT_NODE_JOINED, node, channel);
  e->address = address;
  post(std::move(e));
}

void MeshMessaging::onNodeParted(const std::string& node, const std::string& channel, int reason) {
  auto e = Event(EVENT_NODE_PARTED, node, channel);
  e->reason = ConvertCoreReason(reason);
  post(std::move(e));
}

}  // namespace lattix
