// What the core reports to its agent. Every call comes from the core thread, except
// onCoreStopped, which the agent may also raise itself when it gives up waiting for the core.
// The calls only hand values over (the agent queues them); none may call back into the core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lattix {

class CoreListener {
 public:
  virtual ~CoreListener() = default;

  // Data from a peer: the message type and the payload frames in order.
  virtual void recvData(const std::string& node, const std::string& channel, const std::string& type,
                        std::vector<std::string> payload) = 0;
  // Files: offered to this node, a chunk arrived, complete (the temporary path holds it),
  // failed (the core's reason), and on the sending side a chunk or the whole file sent.
  virtual void recvFileNotify(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                              const std::string& event) = 0;
  virtual void recvFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                             const std::string& hash, const std::string& exchangeId, const std::string& type,
                             uint64_t fileSize, uint64_t offset) = 0;
  virtual void recvFileComplete(const std::string& node, const std::string& channel,
                                const std::string& fileName, const std::string& hash,
                                const std::string& exchangeId, const std::string& type, uint64_t fileSize,
                                const std::string& tempPath) = 0;
  virtual void recvFileFailed(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, int reason) = 0;
  virtual void sendFileChunk(const std::string& node, const std::string& channel, const std::string& fileName,
                             const std::string& hash, const std::string& exchangeId, const std::string& type,
                             uint64_t fileSize, uint64_t offset, int chunkSize) = 0;
  virtual void sendFileComplete(const std::string& node, const std::string& channel,
                                const std::string& fileName, const std::string& hash,
                                const std::string& exchangeId, const std::string& type,
                                uint64_t fileSize) = 0;

  // The core's life.
  virtual void onCoreListening() = 0;
  virtual void onCoreStopped() = 0;
  virtual void onCoreStartFailure(int code) = 0;
  virtual void onActiveIface(const std::string& name, const std::string& address,
                             const std::string& extra) = 0;

  // Peers.
  virtual void onNodeAppeared(const std::string& node) = 0;
  virtual void onNodeDisappeared(const std::string& node, const std::string& address, int port,
                                 int reason) = 0;
  virtual void onNodeJoined(const std::string& node, const std::string& channel,
                            const std::string& address) = 0;
  virtual void onNodeParted(const std::string& node, const std::string& channel, int reason) = 0;
};

}  // namespace lattix
