#include "peerweave/agent/FileSender.h"

#include <sys/stat.h>

#include "peerweave/core/CoreLog.h"

namespace lattix {
namespace {

constexpr char kLogTag[] = "Lattix_FileSender";

// The size of a file worth sharing: 0 when it cannot be read or is empty.
uint64_t ShareableSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return uint64_t(st.st_size);
}

}  // namespace

FileSender::FileSender(MessagingLayer* messaging, LattixCallbacks::LattixChannelCallback* callback)
    : FileTaskSide(messaging, callback, LOCK_FILE_SENDER, kLogTag, "FileSender") {}

FileSender::~FileSender() { clearTasks("~FileSender() Destroy!"); }

void FileSender::setSendFileLimit(int limit) {
  if (limit > 0) _sendLimit = limit;
}

void FileSender::setLocalNode(const std::string& node) {
  AgentLockGuard hold(_lock, __LINE__);
  _localNode = node;
}

std::string FileSender::shareFile(const std::string& node, const std::string& channel,
                                  const std::string& type, const std::string& path, long timeoutMs,
                                  int* error) {
  return share(node, channel, type, {path}, false, timeoutMs, error);
}

std::string FileSender::multishareFile(const std::string& node, const std::string& channel,
                                       const std::string& type, const std::vector<std::string>& paths,
                                       long timeoutMs, int* error) {
  return share(node, channel, type, paths, true, timeoutMs, error);
}

std::string FileSender::share(const std::string& node, const std::string& channel, const std::string& type,
                              const std::vector<std::string>& paths, bool multi, long timeoutMs, int* error) {
  const char* name = multi ? "multishareFile" : "shareFile";
  int ignored = 0;
  int& code = error ? *error : ignored;
  std::string localNode;
  {
    AgentLockGuard hold(_lock, __LINE__);
    localNode = _localNode;
  }
  if (localNode.empty()) {
    LATTIX_LOG("%s() empty  mLocalNode=%d\n", name, int(localNode.size()));
    code = kFileRefused;
    return {};
  }
  const std::string taskId = localNode + "_" + std::to_string(nextTaskNumber());
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) {
    code = kFileRefused;
    return {};
  }
  auto task = std::make_unique<SendTask>();
  task->taskId = taskId;
  task->node = node;
  task->channel = channel;
  task->type = type;
  task->timeoutMs = timeoutMs;
  task->multi = multi;
  std::vector<std::pair<std::string, uint64_t>> files;
  for (const std::string& path : paths)
    if (const uint64_t size = ShareableSize(path)) files.emplace_back(path, size);
  if (files.size() > size_t(kMaxTaskFiles)) {
    // Numbers of five digits would no longer sort, and the receiver could not tell them apart.
    LATTIX_LOG("%s() too many files %d\n", name, int(files.size()));
    code = kFileNothingToSend;
    return {};
  }
  for (size_t k = 0; k < files.size(); ++k) {
    TransferItem item;
    item.exchangeId = makeExchangeId(taskId, int(k + 1), int(files.size()), multi);
    item.path = files[k].first;
    item.size = files[k].second;
    item.state = STATE_SEND_WAITING;
    task->totalSize += item.size;
    task->items[item.exchangeId] = item;
  }
  if (task->items.empty()) {
    LATTIX_LOG("%s() task getItemSize 0\n", name);
    code = kFileNothingToSend;
    return {};
  }
  const std::string answer = multi ? taskId : task->items.begin()->first;
  sendFileLimit(*_tasks.add(std::move(task)));
  code = 0;
  return answer;
}

void FileSender::sendFileLimit(SendTask& task) {
  const int limit = _sendLimit;
  int sending = 0;
  for (auto& [id, item] : task.items) {
    if (sending >= limit) break;
    if (item.state == STATE_SHARING || item.state == STATE_SENDING) {
      ++sending;
    } else if (item.state == STATE_SEND_WAITING) {
      _messaging->shareFile(task.node, task.channel, task.type, item.path, id, (long long)task.totalSize,
                            task.timeoutMs);
      item.state = STATE_SHARING;
      ++sending;
      LATTIX_LOG("sendFileLimit task sending=%d / %d %s[%d]\n", sending, limit, id.c_str(), item.state);
    }
  }
}

int FileSender::updateItemState(const std::string& exchangeId, uint64_t offset, int state) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  SendTask* task = _tasks.find(info.taskId);
  if (!task) return 0;
  const auto item = task->items.find(exchangeId);
  if (item == task->items.end()) return 0;
  if (offset != 0) item->second.offset = offset;
  if (state >= item->second.state) item->second.state = state;
  if (task->finishedCount() == int(task->items.size())) {
    const int answer = task->multi ? int(STATE_TASK_DONE) : state;
    _tasks.remove(info.taskId);
    return answer;
  }
  return item->second.state;
}

void FileSender::cancel(SendTask& task) {
  for (auto& [id, item] : task.items) {
    if (item.state == STATE_SEND_WAITING) {
      item.state = STATE_STOPPED;
    } else if (!IsEnded(item.state)) {
      item.state = STATE_CANCELING;
      _messaging->cancelFile(id);
    }
  }
}

void FileSender::onChunkSent(const std::string& node, const std::string& channel, const std::string& fileName,
                             const std::string& hash, const std::string& exchangeId, const std::string& type,
                             uint64_t size, uint64_t offset, int chunkSize) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  int state;
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    state = updateItemState(exchangeId, offset + uint64_t(chunkSize), STATE_SENDING);
  }
  if (state == 0) return;
  if (info.multi)
    _callback->onMultiChunkSent(node, channel, fileName, info.taskId, info.index, type, size, offset,
                                chunkSize);
  else
    _callback->onChunkSent(node, channel, fileName, hash, exchangeId, type, size, offset, chunkSize);
}

void FileSender::onFileSent(const std::string& node, const std::string& channel, const std::string& fileName,
                            const std::string& hash, const std::string& exchangeId, const std::string& type,
                            uint64_t size) {
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  int state;
  {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    state = updateItemState(exchangeId, size, STATE_COMPLETED);
    if (SendTask* task = _tasks.find(info.taskId)) sendFileLimit(*task);
  }
  LATTIX_LOG("onFileSent state=%d\n", state);
  if (state != STATE_COMPLETED && state != STATE_TASK_DONE) return;
  if (info.multi)
    _callback->onMultiFileSent(node, channel, fileName, info.taskId, info.index, type, size);
  else
    _callback->onFileSent(node, channel, fileName, hash, exchangeId, type, size);
  if (state == STATE_TASK_DONE) _callback->onMultiFileFinished(node, channel, info.taskId, 0);
}

void FileSender::onFileFailed(const std::string& node, const std::string& channel,
                              const std::string& fileName, const std::string& hash,
                              const std::string& exchangeId, int reason) {
  // A refusal of a multi-file task is told only by the task's end.
  fileFailed(node, channel, fileName, hash, exchangeId, reason, kFailLastOfSender, true);
}

void FileSender::stopped(SendTask& task) {
  for (auto& [id, item] : task.items)
    if (item.state == STATE_SEND_WAITING) item.state = STATE_STOPPED;
}

int FileSender::cancelFile(const std::string& channel, const std::string& exchangeId) {
  const std::string taskId = knownTask(exchangeId);
  return taskId.empty() ? kFileRefused : cancelTask(channel, taskId);
}

int FileSender::cancelTask(const std::string& channel, const std::string& taskId) {
  AgentLockGuard hold(_lock, __LINE__);
  if (!hold.held()) return kFileRefused;
  SendTask* task = _tasks.find(taskId);
  if (!task) {
    LATTIX_LOG("cancelFile(2) channel=%s, exchangeId=%s\n", channel.c_str(), taskId.c_str());
    return kFileNoTask;
  }
  if (task->channel != channel) {
    LATTIX_LOG("cancelFile request Dirrerent Channel channel %s / getChannel %s\n", channel.c_str(),
               task->channel.c_str());
    return kFileRefused;
  }
  if (!_tasks.filed(*task)) {
    LATTIX_LOG("cancelFile(3) channel=%s, exchangeId=%s\n", channel.c_str(), taskId.c_str());
    return kFileRefused;
  }
  cancel(*task);
  return 0;
}

void FileSender::onNodeLeft(const std::string& node, const std::string& channel) {
  cancelAllTasks(node, channel);
}

void FileSender::failAllTasks(const std::string& node, const std::string& channel, DeferredCalls& calls) {
  failAllTasksOf(node, channel, calls);
}

TransferTaskRecord FileSender::getTransferTaskInfo(const std::string& taskId) {
  return recordOf(taskId, "SEND");
}

}  // namespace lattix
