#include "peerweave/agent/LattixCallbacks.h"

#include "peerweave/agent/LattixRecords.h"
#include "peerweave/core/CoreLog.h"

namespace LattixCallbacks {
namespace {

constexpr char kLogTag[] = "Lattix_Agent_LattixCallbacks";

// The registered table's entry, or null after the log line that says which is missing.
template <typename Entry>
Entry Find(LattixAgentContext* context, const char* name, Entry LattixListener::*entry) {
  if (!context) return nullptr;
  LattixListener* table = context->listener.load();
  if (!table) {
    LATTIX_LOG("[%sCB] Can't find listener\n", name);
    return nullptr;
  }
  if (!(table->*entry)) {
    LATTIX_LOG("[%sCB] Can't find function\n", name);
    return nullptr;
  }
  return table->*entry;
}

LattixHeader* Header(const std::string& node, const std::string& channel, const std::string* type) {
  LattixHeader* h = LattixHeaderInit();
  LattixHeaderSetNodeName(h, node.c_str());
  LattixHeaderSetChannel(h, channel.c_str());
  if (type) LattixHeaderSetType(h, type->c_str());
  return h;
}

// The transfer record of one file event; the fields an event does not have stay empty.
struct Info {
  const std::string* fileName = nullptr;
  const std::string* hash = nullptr;
  const std::string* exchangeId = nullptr;
  const std::string* tmpPath = nullptr;
  const std::string* taskId = nullptr;
  uint64_t fileSize = 0;
  uint64_t offset = 0;
  int chunkSize = 0;
  int reason = 0;
  int index = 0;
};

void Transfer(LattixAgentContext* context, const char* name, LattixTransferCB LattixListener::*entry,
              const std::string& node, const std::string& channel, const std::string* type, const Info& i) {
  LattixTransferCB call = Find(context, name, entry);
  if (!call) return;
  LattixHeader* h = Header(node, channel, type);
  LattixTransferInfo* t = LattixTransferInfoInit();
  if (i.fileName) LattixTransferInfoSetFilename(t, i.fileName->c_str());
  if (i.hash) LattixTransferInfoSetHash(t, i.hash->c_str());
  if (i.exchangeId) LattixTransferInfoSetExchangeId(t, i.exchangeId->c_str());
  if (i.tmpPath) LattixTransferInfoSetTmpPath(t, i.tmpPath->c_str());
  if (i.taskId) LattixTransferInfoSetTaskId(t, i.taskId->c_str());
  LattixTransferInfoSetFileSize(t, (long long)i.fileSize);
  LattixTransferInfoSetOffset(t, (long long)i.offset);
  LattixTransferInfoSetChunkSize(t, i.chunkSize);
  LattixTransferInfoSetReason(t, i.reason);
  LattixTransferInfoSetIndex(t, i.index);
  call(h, t);
  LattixTransferInfoDestroy(&t);
  LattixHeaderDestroy(&h);
}

}  // namespace

void LattixCoreCallback::onCoreListening(const std::string& nodeName) {
  if (LattixListeningCB call = Find(context, "onCoreListening", &LattixListener::listening))
    call(nodeName.c_str());
}

void LattixCoreCallback::onCoreStopped() {
  if (LattixEventCB call = Find(context, "onCoreStopped", &LattixListener::stopped)) call();
}

void LattixCoreCallback::onLattixPeers() {
  if (LattixEventCB call = Find(context, "onLattixPeers", &LattixListener::peers)) call();
}

void LattixCoreCallback::onLattixNoPeers() {
  if (LattixEventCB call = Find(context, "onLattixNoPeers", &LattixListener::noPeers)) call();
}

void LattixCoreCallback::onNotifyServiceError(int code) {
  if (LattixServiceErrorCB call = Find(context, "onNotifyServiceError", &LattixListener::serviceError))
    call(code);
}

void LattixCoreCallback::onDiscoveryFailed(const std::string& nodeName, const std::string& address, int port,
                                           int error) {
  if (LattixDiscoveryFailedCB call = Find(context, "onDiscoveryFailed", &LattixListener::discoveryFailed))
    call(nodeName.c_str(), address.c_str(), port, error);
}

void LattixChannelCallback::onJoinedEvent(const std::string& node, const std::string& channel) {
  LattixHeaderCB call = Find(context, "onJoinedEvent", &LattixListener::join);
  if (!call) return;
  LattixHeader* h = Header(node, channel, nullptr);
  call(h);
  LattixHeaderDestroy(&h);
}

void LattixChannelCallback::onLeaveEvent(const std::string& node, const std::string& channel, int reason) {
  LattixHeaderCB call = Find(context, "onLeaveEvent", &LattixListener::leave);
  if (!call) return;
  LattixHeader* h = Header(node, channel, nullptr);
  LattixHeaderSetReason(h, reason);
  call(h);
  LattixHeaderDestroy(&h);
}

void LattixChannelCallback::onDataReceived(const std::string& node, const std::string& channel,
                                           const std::string& type, const std::vector<std::string>& buffers) {
  LattixDataReceivedCB call = Find(context, "onDataReceived", &LattixListener::dataReceived);
  if (!call) return;
  LattixPayload* payload = LattixPayloadInit();
  if (!payload) {
    LATTIX_LOG("[onDataReceivedCB] payload is null!\n");
    return;
  }
  for (const std::string& b : buffers) LattixPayloadAppendBlob(payload, b.data(), int(b.size()));
  LattixHeader* h = Header(node, channel, &type);
  call(h, payload);
  LattixPayloadDestroy(&payload);
  LattixHeaderDestroy(&h);
}

void LattixChannelCallback::onFileNotified(const std::string& node, const std::string& channel,
                                           const std::string& fileName, const std::string& hash,
                                           const std::string& exchangeId, const std::string& type,
                                           uint64_t fileSize) {
  Transfer(context, "onFileNotified", &LattixListener::fileNotified, node, channel, &type,
           {&fileName, &hash, &exchangeId, nullptr, nullptr, fileSize});
}

void LattixChannelCallback::onChunkReceived(const std::string& node, const std::string& channel,
                                            const std::string& fileName, const std::string& hash,
                                            const std::string& exchangeId, const std::string& type,
                                            uint64_t fileSize, uint64_t offset) {
  Transfer(context, "onChunkReceived", &LattixListener::chunkReceived, node, channel, &type,
           {&fileName, &hash, &exchangeId, nullptr, nullptr, fileSize, offset});
}

void LattixChannelCallback::onFileReceived(const std::string& node, const std::string& channel,
                                           const std::string& fileName, const std::string& hash,
                                           const std::string& exchangeId, const std::string& type,
                                           uint64_t fileSize, const std::string& tmpPath) {
  Transfer(context, "onFileReceived", &LattixListener::fileReceived, node, channel, &type,
           {&fileName, &hash, &exchangeId, &tmpPath, nullptr, fileSize});
}

void LattixChannelCallback::onFileFailed(const std::string& node, const std::string& channel,
                                         const std::string& fileName, const std::string& hash,
                                         const std::string& exchangeId, int reason) {
  Info i{&fileName, &hash, &exchangeId};
  i.reason = reason;
  Transfer(context, "onFileFailed", &LattixListener::fileFailed, node, channel, nullptr, i);
}

void LattixChannelCallback::onChunkSent(const std::string& node, const std::string& channel,
                                        const std::string& fileName, const std::string& hash,
                                        const std::string& exchangeId, const std::string& type,
                                        uint64_t fileSize, uint64_t offset, int chunkSize) {
  Transfer(context, "onChunkSent", &LattixListener::chunkSent, node, channel, &type,
           {&fileName, &hash, &exchangeId, nullptr, nullptr, fileSize, offset, chunkSize});
}

void LattixChannelCallback::onFileSent(const std::string& node, const std::string& channel,
                                       const std::string& fileName, const std::string& hash,
                                       const std::string& exchangeId, const std::string& type,
                                       uint64_t fileSize) {
  Transfer(context, "onFileSent", &LattixListener::fileSent, node, channel, &type,
           {&fileName, &hash, &exchangeId, nullptr, nullptr, fileSize});
}

void LattixChannelCallback::onMultiFileNotified(const std::string& node, const std::string& channel,
                                                const std::string& fileName, const std::string& taskId,
                                                int index, const std::string& type, uint64_t fileSize) {
  Info i{&fileName, nullptr, nullptr, nullptr, &taskId, fileSize};
  i.index = index;
  Transfer(context, "onMultiFileNotified", &LattixListener::multiFileNotified, node, channel, &type, i);
}

void LattixChannelCallback::onMultiChunkReceived(const std::string& node, const std::string& channel,
                                                 const std::string& fileName, const std::string& taskId,
                                                 int index, const std::string& type, uint64_t fileSize,
                                                 uint64_t offset) {
  Info i{&fileName, nullptr, nullptr, nullptr, &taskId, fileSize, offset};
  i.index = index;
  Transfer(context, "onMultiChunkReceived", &LattixListener::multiChunkReceived, node, channel, &type, i);
}

void LattixChannelCallback::onMultiFileReceived(const std::string& node, const std::string& channel,
                                                const std::string& fileName, const std::string& taskId,
                                                int index, const std::string& type, uint64_t fileSize,
                                                const std::string& tmpPath) {
  Info i{&fileName, nullptr, nullptr, &tmpPath, &taskId, fileSize};
  i.index = index;
  Transfer(context, "onMultiFileReceived", &LattixListener::multiFileReceived, node, channel, &type, i);
}

void LattixChannelCallback::onMultiFileFailed(const std::string& node, const std::string& channel,
                                              const std::string& fileName, const std::string& taskId,
                                              int index, int reason) {
  Info i{&fileName, nullptr, nullptr, nullptr, &taskId};
  i.index = index;
  i.reason = reason;
  Transfer(context, "onMultiFileFailed", &LattixListener::multiFileFailed, node, channel, nullptr, i);
}

void LattixChannelCallback::onMultiChunkSent(const std::string& node, const std::string& channel,
                                             const std::string& fileName, const std::string& taskId,
                                             int index, const std::string& type, uint64_t fileSize,
                                             uint64_t offset, int chunkSize) {
  Info i{&fileName, nullptr, nullptr, nullptr, &taskId, fileSize, offset, chunkSize};
  i.index = index;
  Transfer(context, "onMultiChunkSent", &LattixListener::multiChunkSent, node, channel, &type, i);
}

void LattixChannelCallback::onMultiFileSent(const std::string& node, const std::string& channel,
                                            const std::string& fileName, const std::string& taskId, int index,
                                            const std::string& type, uint64_t fileSize) {
  Info i{&fileName, nullptr, nullptr, nullptr, &taskId, fileSize};
  i.index = index;
  Transfer(context, "onMultiFileSent", &LattixListener::multiFileSent, node, channel, &type, i);
}

void LattixChannelCallback::onMultiFileFinished(const std::string& node, const std::string& channel,
                                                const std::string& taskId, int reason) {
  LATTIX_LOG("onMultiFileFinishedCB() taskId=%s\n", taskId.c_str());
  Info i;
  i.taskId = &taskId;
  i.reason = reason;
  Transfer(context, "onMultiFileFinished", &LattixListener::multiFileFinished, node, channel, nullptr, i);
}

}  // namespace LattixCallbacks
