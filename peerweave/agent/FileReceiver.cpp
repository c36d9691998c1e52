#include "peerweave/agent/FileReceiver.h"

#include <cstdlib>

#include "peerweave/core/CoreLog.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_FileReceiver";

}  // namespace

FileReceiver::FileReceiver(MessagingLayer* messaging, LattixCallbacks::LattixChannelCallback* callback)
    : FileTaskSide(messaging, callback, LOCK_FILE_RECEIVER, kLogTag, "FileReceiver") {}

FileReceiver::~FileReceiver() { clearTasks("~FileReceiver() Destroy!"); }

void FileReceiver::onFileNotified(const std::string& node, const std::string& channel,
                                  const std::string& fileName, const std::string& hash,
                                  const std::string& exchangeId, const std::string& type, uint64_t size,
                                  const std::string& totalSize, bool notify) {
  LATTIX_LOG("FileReceiver::onFileNotified() node=%s channel=%s exchangeId=%s\n", node.c_str(),
             channel.c_str(), exchangeId.c_str());
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    ReceiveTask* task = _tasks.find(info.taskId);
    if (!task) {
      auto made = std::make_unique<ReceiveTask>();
      made->taskId = info.taskId;
      made->node = node;
      made->channel = channel;
      made->multi = info.multi;
      made->total = info.total;
      task = _tasks.add(std::move(made));
    }
    TransferItem item;
    item.exchangeId = exchangeId;
    item.path = fileName;
    item.size = size;
    item.state = STATE_RECEIVE_WAITING;
    task->items[exchangeId] = item;
    // The application accepted the task already: later files need no second answer.
    if (info.index > 1 && task->items.begin()->second.state >= STATE_RECEIVING) accept(*task);
  }
  if (info.index != 1 || !notify) return;
  if (info.multi)
    _callback->onMultiFileNotified(node, channel, fileName, info.taskId, info.total, type,
                                   totalSize.empty() ? 0 : std::strtoull(totalSize.c_str(), nullptr, 0));
  else
    _callback->onFileNotified(node, channel, fileName, hash, exchangeId, type, size);
}

int FileReceiver::acceptFile(const std::string& channel, const std::string& exchangeId, long chunkTimeoutMs,
                             int retries, long chunkSize) {
  const std::string taskId = knownTask(exchangeId);
  return taskId.empty() ? kFileRefused : acceptTask(channel, taskId, chunkTimeoutMs, retries, chunkSize);
}

int FileReceiver::rejectFile(const std::string& channel, const std::string& exchangeId) {
  const std::string taskId = knownTask(exchangeId);
  return taskId.empty() ? kFileRefused : rejectTask(channel, taskId);
}

int FileReceiver::cancelFile(const std::string& channel, const std::string& exchangeId) {
  const std::string taskId = knownTask(exchangeId);
  return taskId.empty() ? kFileRefused : cancelTask(channel, taskId);
}

bool FileReceiver::accept(ReceiveTask& task) {
  bool any = false;
  for (auto& [id, item] : task.items) {
    if (item.state != STATE_RECEIVE_WAITING) continue;
    item.state = STATE_RECEIVING;
    LATTIX_LOG("FileReceiver::ReceiveTask::accept() exchangeID=%s\n", id.c_str());
    _messaging->acceptFile(id, task.chunkTimeoutMs, task.retries, task.chunkSize);
    any = true;
  }
  return any;
}

void FileReceiver::cancel(ReceiveTask& task) {
  for (auto& [id, item] : task.items) {
    if (IsEnded(item.state)) continue;
    item.state = STATE_CANCELING;
    _messaging->cancelFile(id);
  }
}

int FileReceiver::acceptTask(const std::string& channel, const std::string& taskId, long chunkTimeoutMs,
                             int retries, long chunkSize) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kFileRefused;
  ReceiveTask* task = _tasks.find(taskId);
  if (!task) {
    LATTIX_LOG("acceptFile() Receive task fail!// channel=%s, exchangeId=%s\n", channel.c_str(),
               taskId.c_str());
    return kFileRefused;
  }
  if (task->channel != channel) {
    LATTIX_LOG("acceptFile fail Channel channel %s / getChannel %s\n", channel.c_str(),
               task->channel.c_str());
    return kFileRefused;
  }
  if (!_tasks.filed(*task)) {
    LATTIX_LOG("acceptFile() not found node=%s, channel=%s, exchangeId=%s\n", task->node.c_str(),
               channel.c_str(), taskId.c_str());
    return kFileRefused;
  }
  task->chunkTimeoutMs = chunkTimeoutMs;
  task->retries = retries;
  task->chunkSize = chunkSize;
  return accept(*task) ? 0 : kFileNoTask;
}

int FileReceiver::rejectTask(const std::string& channel, const std::string& taskId) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kFileRefused;
  ReceiveTask* task = _tasks.find(taskId);
  if (!task) return kFileNoTask;
  if (task->channel != channel) {
    LATTIX_LOG("rejectFile request Dirrerent Channel channel %s / getChannel %s\n", channel.c_str(),
               task->channel.c_str());
    return kFileRefused;
  }
  if (!_tasks.filed(*task)) {
    LATTIX_LOG("rejectFile() not found node=%s, channel=%s, exchangeId=%s\n", task->node.c_str(),
               channel.c_str(), taskId.c_str());
    return kFileRefused;
  }
  const int first = task->items.empty() ? 0 : task->items.begin()->second.state;
  if (first != STATE_RECEIVE_WAITING) {
    LATTIX_LOG("status[%d] is not STATE_RECEIVE_WAITING[%d]\n", first, int(STATE_RECEIVE_WAITING));
    return kFileAlreadyAccepted;
  }
  for (auto& [id, item] : task->items) {
    if (IsEnded(item.state)) continue;
    item.state = STATE_ERROR;
    _messaging->rejectFile(id);
  }
  LATTIX_LOG("FileReceiver::removeTaskofNodes:erase() taskId=%s\n", taskId.c_str());
  _tasks.remove(taskId);
  return 0;
}

int FileReceiver::cancelTask(const std::string& channel, const std::string& taskId) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kFileRefused;
  ReceiveTask* task = _tasks.find(taskId);
  if (!task) {
    LATTIX_LOG("cancelFile() task is null requst channel=%s, exchangeId=%s\n", channel.c_str(),
               taskId.c_str());
    return kFileRefused;
  }
  if (task->channel != channel) return kFileRefused;
  if (!_tasks.filed(*task)) {
    LATTIX_LOG("not found Node\n");
    return kFileNoTask;
  }
  cancel(*task);
  return 0;
}

int FileReceiver::updateItemState(const std::string& exchangeId, uint64_t offset, int state) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  ReceiveTask* task = _tasks.find(info.taskId);
  if (!task) return 0;
  const auto found = task->items.find(exchangeId);
  if (found == task->items.end()) return 0;
  TransferItem& item = found->second;
  // States only rise; progress within the receiving state still moves the offset, so that
  // the task's status shows the bytes that arrived.
  if (item.state < state || (item.state == state && state == STATE_RECEIVING)) {
    if (offset != 0) item.offset = offset;
    item.state = state;
  }
  const int finished = task->finishedCount();
  const bool done = state == STATE_COMPLETED ? finished == task->total : finished == int(task->items.size());
  if (done) {
    const int answer = task->multi ? int(STATE_TASK_DONE) : state;
    _tasks.remove(info.taskId);
    return answer;
  }
  return item.state;
}

void FileReceiver::onChunkReceived(const std::string& node, const std::string& channel,
                                   const std::string& fileName, const std::string& hash,
                                   const std::string& exchangeId, const std::string& type, uint64_t size,
                                   uint64_t offset) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  int state;
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    state = updateItemState(exchangeId, offset, STATE_RECEIVING);
  }
  if (state != STATE_RECEIVING) return;
  if (info.multi)
    _callback->onMultiChunkReceived(node, channel, fileName, info.taskId, info.index, type, size, offset);
  else
    _callback->onChunkReceived(node, channel, fileName, hash, exchangeId, type, size, offset);
}

void FileReceiver::onFileReceived(const std::string& node, const std::string& channel,
                                  const std::string& fileName, const std::string& hash,
                                  const std::string& exchangeId, const std::string& type, uint64_t size,
                                  const std::string& tmpPath) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  int state;
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    state = updateItemState(exchangeId, size, STATE_COMPLETED);
  }
  LATTIX_LOG("onFileReceived state=%d\n", state);
  if (state != STATE_COMPLETED && state != STATE_TASK_DONE) return;
  if (info.multi)
    _callback->onMultiFileReceived(node, channel, fileName, info.taskId, info.index, type, size, tmpPath);
  else
    _callback->onFileReceived(node, channel, fileName, hash, exchangeId, type, size, tmpPath);
  if (state == STATE_TASK_DONE) _callback->onMultiFileFinished(node, channel, info.taskId, 0);
}

void FileReceiver::onFileFailed(const std::string& node, const std::string& channel,
                                const std::string& fileName, const std::string& hash,
                                const std::string& exchangeId, int reason) {
  fileFailed(node, channel, fileName, hash, exchangeId, reason, kFailLastOfReceiver, false);
}

void FileReceiver::onNodeLeft(const std::string& node, const std::string& channel) {
  LATTIX_LOG("onNodeLeft() node=%s, channel=%s\n", node.c_str(), channel.c_str());
  cancelAllTasks(node, channel);
}

void FileReceiver::failAllTasks(const std::string& node, const std::string& channel, DeferredCalls& calls) {
  failAllTasksOf(node, channel, calls);
}

TransferTaskRecord FileReceiver::getTransferTaskInfo(const std::string& taskId) {
  return recordOf(taskId, "RECV");
}

}  // namespace lattix
