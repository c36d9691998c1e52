// The driving functions of peerweave.h: each checks its arguments, finds the one manager and
// calls one of its operations. Without an agent (before LattixInit, after LattixRelease)
// they do nothing and answer 0, -1 or NULL.
#include "peerweave/agent/LattixInterface.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "peerweave/agent/LattixAgentContext.h"
#include "peerweave/agent/LattixRecords.h"
#include "peerweave/core/CoreLog.h"
#include "peerweave/core/LattixMsg.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_Agent_LattixInterface";

}  // namespace

LattixInterface& LattixInterface::instance() {
  static LattixInterface the;
  return the;
}

bool LattixInterface::init(LattixCallbacks::LattixCoreCallback* coreCallback,
                           LattixCallbacks::LattixChannelCallback* channelCallback,
                           const std::string& tmpPath) {
  std::lock_guard<std::mutex> hold(_lifecycle);
  if (_manager.load()) return false;
  std::unique_ptr<LattixChannelManager> manager;
  try {
    manager = std::make_unique<LattixChannelManager>(coreCallback, channelCallback, _parts);
  } catch (const std::exception&) {
    LATTIX_LOG("Can not Create LattixManager Instance\n");
    return false;
  }
  LATTIX_LOG("reqSecureKeyPath\n");
  manager->setTmpPath(tmpPath);
  _manager = manager.release();
  return true;
}

void LattixInterface::release() {
  std::lock_guard<std::mutex> hold(_lifecycle);
  LATTIX_LOG("LattixRelease()\n");
  // Callbacks that run while the manager goes find no agent.
  std::unique_ptr<LattixChannelManager> manager(_manager.exchange(nullptr));
  if (!manager) LATTIX_LOG("Already relesed\n");
}

void LattixInterface::setParts(ChannelManagerParts parts) {
  std::lock_guard<std::mutex> hold(_lifecycle);
  _parts = std::move(parts);
}

}  // namespace lattix

namespace {

using lattix::LattixChannelManager;
using lattix::LattixInterface;

constexpr char kLogTag[] = "Lattix_Agent_LattixInterface";
constexpr char kVersion[] = "1.5.0_20150903_1041970";
// The result of a call that returns a code when there is no agent.
constexpr int kNoAgent = -1;
constexpr int kPortFirstLow = 49152, kPortFirstHigh = 65534, kPortLastLow = 49153, kPortLastHigh = 65535;

std::atomic<LattixAgentContext*> gContext{nullptr};

LattixChannelManager* Manager() { return LattixInterface::instance().manager(); }

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

char* CopyOut(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// Texts of the library that stay valid until the same function's next call on this thread.
const char* Keep(std::string& buffer, std::string text) {
  buffer = std::move(text);
  return buffer.c_str();
}

struct Target {
  std::string node, channel, type;
};
Target TargetOf(const LattixHeader* header) {
  Target t;
  t.node = Text(LattixHeaderGetNodeName(header));
  const char* channel = LattixHeaderGetChannel(header);
  t.channel = channel ? channel : lattix::kPublicChannel;
  t.type = Text(LattixHeaderGetType(header));
  return t;
}

// The payload's buffers in order (items without contents left out); the payload is taken.
std::vector<std::string> TakePayload(LattixPayload** payload) {
  std::vector<std::string> buffers;
  if (!payload || !*payload) return buffers;
  for (LattixData* d = LattixPayloadFirst(*payload); d; d = LattixPayloadNext(*payload)) {
    const void* bytes = LattixDataGetContents(d);
    if (bytes) buffers.emplace_back(static_cast<const char*>(bytes), size_t(LattixDataGetSize(d)));
  }
  LattixPayloadDestroy(payload);
  *payload = nullptr;
  return buffers;
}

char** CopyList(const std::vector<std::string>& names, int* count) {
  if (count) *count = 0;
  if (names.empty()) return nullptr;
  auto** list = static_cast<char**>(std::calloc(names.size(), sizeof(char*)));
  if (!list) return nullptr;
  for (size_t i = 0; i < names.size(); ++i) list[i] = CopyOut(names[i]);
  if (count) *count = int(names.size());
  return list;
}

void FreeList(char** list, int count) {
  if (!list) return;
  for (int i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

void DestroyContext(LattixAgentContext* context) {
  if (!context) return;
  delete context->coreCallback;
  delete context->channelCallback;
  std::free(context->tmpPath);
  if (LattixListener* table = context->listener.exchange(nullptr)) LattixListenerDestroy(&table);
  delete context;
}

int SetContextPath(LattixAgentContext* context, const char* path) {
  if (!context) return 0;
  std::free(context->tmpPath);
  context->tmpPath = path ? CopyOut(path) : nullptr;
  return context->tmpPath ? 1 : 0;
}

}  // namespace

extern "C" {

// --- Lifecycle ---------------------------------------------------------------------------------------

int LattixInit(const char* tmpPath) {
  if (Manager()) {
    LATTIX_LOG("Already Init!\n");
    return 0;
  }
  LattixAgentContext* context = gContext.load();
  if (!context) {
    context = new (std::nothrow) LattixAgentContext();
    if (!context) return 0;
    gContext = context;
  }
  delete context->coreCallback;
  delete context->channelCallback;
  context->coreCallback = new LattixCallbacks::LattixCoreCallback();
  context->coreCallback->context = context;
  context->channelCallback = new LattixCallbacks::LattixChannelCallback();
  context->channelCallback->context = context;
  SetContextPath(context, tmpPath);
  if (!LattixInterface::instance().init(context->coreCallback, context->channelCallback, Text(tmpPath))) {
    delete context->coreCallback;
    delete context->channelCallback;
    context->coreCallback = nullptr;
    context->channelCallback = nullptr;
    return 0;
  }
  lattix::set_agent_state(lattix::AGENT_INITIALISED);
  return 1;
}

void LattixSetListener(LattixListener* listener) {
  if (LattixAgentContext* context = gContext.load()) context->listener = listener;
}

LattixListener* LattixGetListener(void) {
  LattixAgentContext* context = gContext.load();
  return context ? context->listener.load() : nullptr;
}

int LattixStart(void) {
  LattixChannelManager* m = Manager();
  if (!m) return 0;
  lattix::set_agent_state(lattix::AGENT_STARTING);
  if (!m->start()) {
    lattix::set_agent_state(lattix::AGENT_INITIALISED);
    return 0;
  }
  return 1;
}

int LattixStop(void) {
  LATTIX_LOG("stop() current state: %d\n", lattix::agent_state());
  LattixChannelManager* m = Manager();
  if (!m || lattix::agent_state() != lattix::AGENT_RUNNING) return 0;
  lattix::set_agent_state(lattix::AGENT_STOPPING);
  return m->destroyCore();
}

int LattixRelease(void) {
  LattixAgentContext* context = gContext.exchange(nullptr);
  if (!context) return 0;
  int result = 0;
  const int state = lattix::agent_state();
  if (state != lattix::AGENT_RELEASING && state != lattix::AGENT_RELEASED) {
    lattix::set_agent_state(lattix::AGENT_RELEASING);
    LattixInterface::instance().release();
    lattix::set_agent_state(lattix::AGENT_RELEASED);
    result = 1;
  }
  DestroyContext(context);
  return result;
}

int LattixGetState(void) { return lattix::agent_state(); }

void LattixSetConnectedState(int connected) {
  const int state = lattix::agent_state();
  LATTIX_LOG("LattixSetConnectedState() current state: %d, req=%d\n", state, connected);
  LattixChannelManager* m = Manager();
  if (!m) return;
  if (connected && state == lattix::AGENT_STOPPED) {
    lattix::set_agent_state(lattix::AGENT_STARTING);
    m->setConnectivityState(0);
  } else if (!connected && state == lattix::AGENT_RUNNING) {
    lattix::set_agent_state(lattix::AGENT_STOPPING);
    m->setConnectivityState(1);
  }
}

int LattixSetTmpPath(const char* tmpPath) { return SetContextPath(gContext.load(), tmpPath); }

const char* LattixGetTmpPath(void) {
  LattixAgentContext* context = gContext.load();
  return context ? context->tmpPath : nullptr;
}

const char* LattixGetVersion(void) { return kVersion; }

LattixLogFunc LattixSetLoggingFunc(LattixLogFunc function) { return lattix::core_set_log_function(function); }

// --- Channels and data ---------------------------------------------------------------------------------

int LattixJoinChannel(const char* channel) {
  if (!channel || !*channel || std::strcmp(channel, lattix::kPublicChannel) == 0) return 0;
  const unsigned char first = static_cast<unsigned char>(channel[0]);
  bool secure = false;
  if (first == ' ' || (first < 0x80 && std::ispunct(first))) {
    if (first != '#') {
      LATTIX_LOG("First Character of Channel name must use number or Alphabet  \n");
      return 0;
    }
    secure = true;
  }
  LattixChannelManager* m = Manager();
  return m && m->joinChannel(channel, secure) == 0 ? 1 : 0;
}

int LattixJoinSecureChannel(const char*) { return 0; }

int LattixLeaveChannel(const char* channel) {
  if (!channel || !*channel || std::strcmp(channel, lattix::kPublicChannel) == 0) return 0;
  LattixChannelManager* m = Manager();
  if (!m) return 0;
  m->leaveChannel(channel);
  return 1;
}

char** LattixGetJoinedChannels(int* count) {
  LattixChannelManager* m = Manager();
  return CopyList(m ? m->getJoinedChannelList() : std::vector<std::string>(), count);
}

void LattixFreeChannels(char** channels, int count) { FreeList(channels, count); }

char** LattixGetConnectedNodes(const char* channel, int* count) {
  if (!channel) return nullptr;
  LattixChannelManager* m = Manager();
  return CopyList(m ? m->getConnectedNodes(channel) : std::vector<std::string>(), count);
}

void LattixFreeConnectedNodes(char** nodes, int count) { FreeList(nodes, count); }

int LattixSendData(LattixHeader* header, LattixPayload** payload) {
  const Target t = TargetOf(header);
  std::vector<std::string> buffers = TakePayload(payload);
  LattixChannelManager* m = Manager();
  if (!m) return kNoAgent;
  if (buffers.empty()) LATTIX_LOG("payload_size is 0\n");
  return m->send(t.node, t.channel, t.type, std::move(buffers));
}

// --- Files ---------------------------------------------------------------------------------------------

char* LattixShareFile(LattixHeader* header, const char* path, int timeoutMs, int* error) {
  int ignored = 0;
  int& code = error ? *error : ignored;
  LattixChannelManager* m = Manager();
  if (!m) {
    code = kNoAgent;
    return nullptr;
  }
  const Target t = TargetOf(header);
  const std::string id = m->shareFile(t.node, t.channel, t.type, Text(path), timeoutMs, &code);
  return id.empty() ? nullptr : CopyOut(id);
}

char* LattixMultiShareFiles(LattixHeader* header, LattixPayload** paths, int timeoutMs, int* error) {
  int ignored = 0;
  int& code = error ? *error : ignored;
  std::vector<std::string> list = TakePayload(paths);
  // A path ends at its first zero byte (an item may carry the terminator of its text).
  for (std::string& p : list) p = p.c_str();
  LattixChannelManager* m = Manager();
  if (!m) {
    code = kNoAgent;
    return nullptr;
  }
  const Target t = TargetOf(header);
  const std::string id = m->multishareFiles(t.node, t.channel, t.type, list, timeoutMs, &code);
  return id.empty() ? nullptr : CopyOut(id);
}

namespace {
// 0 asks for the transfer's default, which it knows as -1.
int OrDefault(int value) { return value == 0 ? -1 : value; }
}  // namespace

int LattixAcceptFile(const char* channel, const char* exchangeId, int chunkTimeoutMs, int retries,
                     int chunkSize) {
  LattixChannelManager* m = Manager();
  return m ? m->acceptFile(Text(channel), Text(exchangeId), OrDefault(chunkTimeoutMs), OrDefault(retries),
                           OrDefault(chunkSize))
           : kNoAgent;
}

int LattixAcceptMultiFiles(const char* channel, const char* taskId, int chunkTimeoutMs, int retries,
                           int chunkSize) {
  LattixChannelManager* m = Manager();
  return m ? m->acceptMultiFiles(Text(channel), Text(taskId), OrDefault(chunkTimeoutMs), OrDefault(retries),
                                 OrDefault(chunkSize))
           : kNoAgent;
}

int LattixRejectFile(const char* channel, const char* exchangeId) {
  LattixChannelManager* m = Manager();
  return m ? m->rejectFile(Text(channel), Text(exchangeId)) : kNoAgent;
}

int LattixCancelFile(const char* channel, const char* exchangeId) {
  LattixChannelManager* m = Manager();
  return m ? m->cancelFile(Text(channel), Text(exchangeId)) : kNoAgent;
}

int LattixRejectMultiFiles(const char* channel, const char* taskId) {
  LattixChannelManager* m = Manager();
  return m ? m->rejectMultiFiles(Text(channel), Text(taskId)) : kNoAgent;
}

int LattixCancelMultiFiles(const char* channel, const char* taskId) {
  LattixChannelManager* m = Manager();
  return m ? m->cancelMultiFiles(Text(channel), Text(taskId)) : kNoAgent;
}

LattixTransferTaskInfo* LattixGetTransferStatus(const char* taskId) {
  LattixChannelManager* m = Manager();
  if (!m) return nullptr;
  lattix::TransferTaskRecord r = m->receiveStatus(Text(taskId));
  if (r.entries.empty()) r = m->sendStatus(Text(taskId));
  LattixTransferTaskInfo* task =
      lattix::transfer_task_info_new(r.direction.c_str(), r.node.c_str(), r.count, (long long)r.totalSize);
  if (!task) return nullptr;
  for (const lattix::TransferItem& e : r.entries) {
    LattixTransferInfo* info = LattixTransferInfoInit();
    if (!info) break;
    LattixTransferInfoSetFilename(info, e.path.c_str());
    LattixTransferInfoSetExchangeId(info, e.exchangeId.c_str());
    LattixTransferInfoSetTmpPath(info, "NONE");
    LattixTransferInfoSetFileSize(info, (long long)e.size);
    LattixTransferInfoSetOffset(info, (long long)e.offset);
    LattixTransferInfoSetReason(info, e.state);
    if (!lattix::transfer_info_list_append(LattixTransferTaskInfoGetList(task), info)) {
      LattixTransferInfoDestroy(&info);
      break;
    }
  }
  return task;
}

void LattixSetSendFileLimit(int limit) {
  if (LattixChannelManager* m = Manager()) m->SetSendFileLimit(limit);
}

// --- Discovery and network -----------------------------------------------------------------------------

#define LATTIX_FORWARD(call)           \
  LattixChannelManager* m = Manager(); \
  return m ? m->call : kNoAgent;

int LattixSetLivenessTimeout(int ms) { LATTIX_FORWARD(setLivenessTimeout(ms)) }
int LattixSetPeriodicBeaconTimeOut(int ms) { LATTIX_FORWARD(setPeriodicBeaconTimeOut(ms)) }
int LattixResetSmartDiscoveryPeriod(void) { LATTIX_FORWARD(resetSmartDiscoveryPeriod()) }
int LattixSetUdpDiscover(int on) { LATTIX_FORWARD(useUdpDiscovery(on != 0)) }
int LattixSetNodeExpiry(int on) { LATTIX_FORWARD(useNodeExpirt(on != 0)) }
int LattixSetPeriodicBeacon(int on) { LATTIX_FORWARD(usePeriodicBeacon(on != 0)) }
int LattixSetSmartDiscovery(bool on) { LATTIX_FORWARD(setSmartDiscovery(on)) }
int LattixSetMultiHopDiscovery(bool on) { LATTIX_FORWARD(setMultiHopDiscovery(on)) }
int LattixGetMyPortNumber(void) { LATTIX_FORWARD(getDiscoveryPortNumber()) }
#undef LATTIX_FORWARD

int LattixSetSecureMode(bool on) {
  LattixChannelManager* m = Manager();
  return m && m->useSecure(on) == 0 ? 1 : 0;
}

int LattixSetSecurePublicChannel(bool) { return 0; }

int LattixSetUsingNetworkInterface(const char* interfaceInfo) {
  if (!interfaceInfo) {
    LATTIX_LOG("LattixSetUsingNetworkInterface interfaceInfo is NULL !!!!!!!\n");
    return 0;
  }
  LattixChannelManager* m = Manager();
  if (!m) return 0;
  m->setUsingInterface(interfaceInfo);
  return 1;
}

const char* LattixGetUsingInterface(void) {
  thread_local std::string buffer;
  LattixChannelManager* m = Manager();
  return m ? Keep(buffer, m->usingInterface()) : nullptr;
}

const char* LattixGetMyIP(void) {
  thread_local std::string buffer;
  LattixChannelManager* m = Manager();
  return m ? Keep(buffer, m->getDiscoveryIP()) : nullptr;
}

const char* LattixGetNodeIpAddress(const char* nodeName, const char* channel) {
  thread_local std::string buffer;
  LattixChannelManager* m = Manager();
  return m ? Keep(buffer, m->getNodeIpAddress(Text(nodeName), Text(channel))) : nullptr;
}

int LattixgetNodePort(LattixHeader* header) {
  LattixChannelManager* m = Manager();
  return m ? m->getNodePort(Text(LattixHeaderGetNodeName(header)), Text(LattixHeaderGetChannel(header)))
           : kNoAgent;
}

int LattixsetPortRange(int first, int last) {
  if (first < kPortFirstLow || first > kPortFirstHigh || last < kPortLastLow || last > kPortLastHigh)
    return 1;
  LattixChannelManager* m = Manager();
  return m ? m->setPortRange(first, last) : kNoAgent;
}

int LattixDiscoverNode(const char* key, const char* address, int port, int useMonitor) {
  if (!address || port < 1) return -1;
  LattixChannelManager* m = Manager();
  if (!m) return kNoAgent;
  m->discoverNode(Text(key), address, port, useMonitor != 0);
  return 0;
}

int LattixUndiscoverNode(const char* key) {
  if (!key || !*key) return -1;
  LattixChannelManager* m = Manager();
  if (!m) return kNoAgent;
  m->undiscoverNode(key);
  return 0;
}

}  // extern "C"
