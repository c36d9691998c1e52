// The agent's outgoing files: each share request of the application becomes a task of one or
// more files, shared through the messaging layer no more than the send limit at a time,
// followed through the core's send events, and reported to the application through the
// channel callback (multi-file tasks with the callbacks that carry task id and file number).
//
// Operations hold the sender's lock (then the messaging layer's); the application is called
// after the lock is released. Application threads and the event worker call in.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "peerweave/agent/FileTask.h"
#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/MessagingLayer.h"

namespace lattix {

struct SendTask : FileTask {
  std::string type;
  long timeoutMs = 0;
  uint64_t totalSize = 0;
};

class FileSender : private FileTaskSide<SendTask> {
 public:
  // Neither is owned.
  FileSender(MessagingLayer* messaging, LattixCallbacks::LattixChannelCallback* callback);
  // Deletes every task without a callback.
  ~FileSender() override;
  FileSender(const FileSender&) = delete;
  FileSender& operator=(const FileSender&) = delete;

  // The exchange id of the one file, or empty with the reason in *error (0 on success).
  virtual std::string shareFile(const std::string& node, const std::string& channel, const std::string& type,
                                const std::string& path, long timeoutMs, int* error);
  // The task id; missing and empty files are left out.
  virtual std::string multishareFile(const std::string& node, const std::string& channel,
                                     const std::string& type, const std::vector<std::string>& paths,
                                     long timeoutMs, int* error);
  virtual int cancelFile(const std::string& channel, const std::string& exchangeId);
  virtual int cancelTask(const std::string& channel, const std::string& taskId);

  virtual void onChunkSent(const std::string& node, const std::string& channel, const std::string& fileName,
                           const std::string& hash, const std::string& exchangeId, const std::string& type,
                           uint64_t size, uint64_t offset, int chunkSize);
  virtual void onFileSent(const std::string& node, const std::string& channel, const std::string& fileName,
                          const std::string& hash, const std::string& exchangeId, const std::string& type,
                          uint64_t size);
  virtual void onFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                            const std::string& hash, const std::string& exchangeId, int reason);
  // Cancels the node's tasks in the channel.
  virtual void onNodeLeft(const std::string& node, const std::string& channel);
  // The core is going: ends the node's tasks in the channel with 5012 and adds their reports
  // to calls, which the caller makes once it holds no lock.
  virtual void failAllTasks(const std::string& node, const std::string& channel, DeferredCalls& calls);

  // Files of one task in flight at a time; 0 or less is ignored.
  virtual void setSendFileLimit(int limit);
  virtual void setLocalNode(const std::string& node);
  virtual TransferTaskRecord getTransferTaskInfo(const std::string& taskId);

 private:
  std::string share(const std::string& node, const std::string& channel, const std::string& type,
                    const std::vector<std::string>& paths, bool multi, long timeoutMs, int* error);
  void sendFileLimit(SendTask& task);
  int updateItemState(const std::string& exchangeId, uint64_t offset, int state) override;
  void cancel(SendTask& task) override;
  // Files not shared yet never will be.
  void stopped(SendTask& task) override;

  std::string _localNode;
  std::atomic<int> _sendLimit{1};
};

}  // namespace lattix
