// Callback forwarding: each operation turns its arguments into the records of the C interface,
// calls the matching function of the application's registered table and destroys the records.
// No table, or no function for the event, logs and drops it. The operations run on the thread
// that raises the event: the event worker, or an application thread when an interface call
// ends transfers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peerweave/agent/LattixAgentContext.h"

namespace LattixCallbacks {

class LattixCoreCallback {
 public:
  virtual ~LattixCoreCallback() = default;
  LattixAgentContext* context = nullptr;

  virtual void onCoreListening(const std::string& nodeName);
  virtual void onCoreStopped();
  virtual void onLattixPeers();
  virtual void onLattixNoPeers();
  virtual void onNotifyServiceError(int code);
  virtual void onDiscoveryFailed(const std::string& nodeName, const std::string& address, int port,
                                 int error);
};

class LattixChannelCallback {
 public:
  virtual ~LattixChannelCallback() = default;
  LattixAgentContext* context = nullptr;

  virtual void onJoinedEvent(const std::string& node, const std::string& channel);
  virtual void onLeaveEvent(const std::string& node, const std::string& channel, int reason);
  virtual void onDataReceived(const std::string& node, const std::string& channel, const std::string& type,
                              const std::vector<std::string>& buffers);
  virtual void onFileNotified(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t fileSize);
  virtual void onChunkReceived(const std::string& node, const std::string& channel,
                               const std::string& fileName, const std::string& hash,
                               const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                               uint64_t offset);
  virtual void onFileReceived(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                              const std::string& tmpPath);
  virtual void onFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                            const std::string& hash, const std::string& exchangeId, int reason);
  virtual void onChunkSent(const std::string& node, const std::string& channel, const std::string& fileName,
                           const std::string& hash, const std::string& exchangeId, const std::string& type,
                           uint64_t fileSize, uint64_t offset, int chunkSize);
  virtual void onFileSent(const std::string& node, const std::string& channel, const std::string& fileName,
                          const std::string& hash, const std::string& exchangeId, const std::string& type,
                          uint64_t fileSize);
  virtual void onMultiFileNotified(const std::string& node, const std::string& channel,
                                   const std::string& fileName, const std::string& taskId, int index,
                                   const std::string& type, uint64_t fileSize);
  virtual void onMultiChunkReceived(const std::string& node, const std::string& channel,
                                    const std::string& fileName, const std::string& taskId, int index,
                                    const std::string& type, uint64_t fileSize, uint64_t offset);
  virtual void onMultiFileReceived(const std::string& node, const std::string& channel,
                                   const std::string& fileName, const std::string& taskId, int index,
                                   const std::string& type, uint64_t fileSize, const std::string& tmpPath);
  virtual void onMultiFileFailed(const std::string& node, const std::string& channel,
                                 const std::string& fileName, const std::string& taskId, int index,
                                 int reason);
  virtual void onMultiChunkSent(const std::string& node, const std::string& channel,
                                const std::string& fileName, const std::string& taskId, int index,
                                const std::string& type, uint64_t fileSize, uint64_t offset, int chunkSize);
  virtual void onMultiFileSent(const std::string& node, const std::string& channel,
                               const std::string& fileName, const std::string& taskId, int index,
                               const std::string& type, uint64_t fileSize);
  virtual void onMultiFileFinished(const std::string& node, const std::string& channel,
                                   const std::string& taskId, int reason);
};

}  // namespace LattixCallbacks
