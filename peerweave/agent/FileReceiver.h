// The agent's incoming files: the offers of one sending task become one receive task, which
// the application accepts, rejects or cancels as a whole or by one of its exchange ids. A
// multi-file task is announced once, at its first file; files that arrive after the task was
// accepted are accepted at once with the same chunk parameters.
//
// Operations hold the receiver's lock (then the messaging layer's); the application is
// called after the lock is released. Application threads and the event worker call in.
#pragma once

#include <string>

#include "peerweave/agent/FileTask.h"
#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/MessagingLayer.h"

namespace lattix {

struct ReceiveTask : FileTask {
  int total = 0;  // files in the task, as its exchange ids say
  long chunkTimeoutMs = 0;
  int retries = 0;
  long chunkSize = 0;
};

class FileReceiver : private FileTaskSide<ReceiveTask> {
 public:
  // Neither is owned.
  FileReceiver(MessagingLayer* messaging, LattixCallbacks::LattixChannelCallback* callback);
  // Deletes every task without a callback.
  ~FileReceiver() override;
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  // totalSize: the task's size as the offer carries it (text). notify: announce the task to
  // the application (cleared when the agent has no folder for incoming files).
  virtual void onFileNotified(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t size,
                              const std::string& totalSize, bool notify);
  virtual int acceptFile(const std::string& channel, const std::string& exchangeId, long chunkTimeoutMs,
                         int retries, long chunkSize);
  virtual int acceptTask(const std::string& channel, const std::string& taskId, long chunkTimeoutMs,
                         int retries, long chunkSize);
  virtual int rejectFile(const std::string& channel, const std::string& exchangeId);
  virtual int rejectTask(const std::string& channel, const std::string& taskId);
  virtual int cancelFile(const std::string& channel, const std::string& exchangeId);
  virtual int cancelTask(const std::string& channel, const std::string& taskId);

  virtual void onChunkReceived(const std::string& node, const std::string& channel,
                               const std::string& fileName, const std::string& hash,
                               const std::string& exchangeId, const std::string& type, uint64_t size,
                               uint64_t offset);
  virtual void onFileReceived(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, const std::string& type, uint64_t size,
                              const std::string& tmpPath);
  virtual void onFileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                            const std::string& hash, const std::string& exchangeId, int reason);
  // Cancels the node's tasks in the channel.
  virtual void onNodeLeft(const std::string& node, const std::string& channel);
  // The core is going: ends the node's tasks in the channel with 5012 and adds their reports
  // to calls, which the caller makes once it holds no lock.
  virtual void failAllTasks(const std::string& node, const std::string& channel, DeferredCalls& calls);
  virtual TransferTaskRecord getTransferTaskInfo(const std::string& taskId);

 private:
  bool accept(ReceiveTask& task);
  void cancel(ReceiveTask& task) override;
  int updateItemState(const std::string& exchangeId, uint64_t offset, int state) override;
};

}  // namespace lattix
