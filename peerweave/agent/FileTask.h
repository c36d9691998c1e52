// What the file sender and the file receiver share: the exchange identifier that names one
// file of one task on both sides, the states of a task's files, and the table of a side's
// tasks, found by task identifier and by the node and channel they belong to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "peerweave/agent/AgentState.h"
#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/MessagingLayer.h"
#include "peerweave/core/CoreLog.h"

namespace lattix {

// Answers of the file operations.
constexpr int kFileNothingToSend = 5100;
constexpr int kFileNoTarget = 5101;
constexpr int kFileNoTmpPath = 5102;
constexpr int kFileNoTask = 5103;
constexpr int kFileAlreadyAccepted = 5104;
constexpr int kFileRefused = 5105;

// Failure reasons of the core (5000 plus the transfer codes) that the tasks treat apart.
constexpr int kFailFirst = 5001;
constexpr int kFailLastOfSender = 5006;
constexpr int kFailLastOfReceiver = 5007;
constexpr int kFailRejected = 5011;
constexpr int kFailCanceled = 5012;

enum transfer_item_state : int {
  STATE_SEND_WAITING = 1,
  STATE_RECEIVE_WAITING = 2,
  STATE_SHARING = 3,
  STATE_SENDING = 4,
  STATE_RECEIVING = 5,
  STATE_CANCELING = 6,
  STATE_COMPLETED = 7,
  STATE_STOPPED = 8,
  STATE_ERROR = 9,
  STATE_TASK_DONE = 10,  // answered when the last file of a multi-file task ends; never stored
};

// Cancel, reject and failure handling leave files in these states alone.
inline bool IsEnded(int state) { return state >= STATE_CANCELING && state <= STATE_ERROR; }
// A task is complete when every file is in one of these.
inline bool IsFinished(int state) { return state >= STATE_COMPLETED && state <= STATE_ERROR; }

// A task holds at most this many files, so that their numbers stay four digits and the
// identifiers of a task sort by number.
constexpr int kMaxTaskFiles = 9999;

struct ExchangeIdInfo {
  std::string taskId;
  int index = 0;
  int total = 0;
  bool multi = false;
};

std::string makeExchangeId(const std::string& taskId, int index, int total, bool multi);
// A text without the ID, NO and TOT keys is one file of a task named by the whole text.
ExchangeIdInfo decodeExchangeId(const std::string& text);
std::string getTaskId(const std::string& text);

// The next task number of the process (the first is 1).
int nextTaskNumber();

// One file of a task. path: the local path on the sending side, the offered name on the
// receiving side.
struct TransferItem {
  std::string exchangeId;
  std::string path;
  uint64_t offset = 0;
  uint64_t size = 0;
  int state = 0;
};

// A task as LattixGetTransferStatus reports it; entries in identifier order.
struct TransferTaskRecord {
  std::string direction;
  std::string node;
  uint64_t totalSize = 0;
  int count = 0;
  std::vector<TransferItem> entries;
};

// Calls to the application gathered under the locks and made after they are released.
using DeferredCalls = std::vector<std::function<void()>>;

struct FileTask {
  std::string taskId;
  std::string node;
  std::string channel;
  bool multi = false;
  int reason = 0;  // the first failure of the task
  std::map<std::string, TransferItem> items;

  virtual ~FileTask() = default;
  int finishedCount() const;
  TransferTaskRecord record(const char* direction) const;
  // The core is going: every file not ended yet fails with 5012; its report, and for a
  // multi-file task the task's end, are added to calls.
  void failAll(LattixCallbacks::LattixChannelCallback* callback, DeferredCalls& calls);
};

// Tells the application that a file failed (state: the file's state after the failure, as
// updateItemState answers it; earlier: the task's reason before it) and, when that ended a
// multi-file task, that the task finished. A refusal of a multi-file task reports only the
// task's end when quietRefusal is set.
void ReportFileFailed(LattixCallbacks::LattixChannelCallback* callback, const std::string& node,
                      const std::string& channel, const std::string& fileName, const std::string& hash,
                      const std::string& exchangeId, int reason, int state, int earlier, bool quietRefusal);

// A side's tasks, owned, by identifier and filed under their node and channel.
template <typename Task>
class TaskTable {
 public:
  Task* find(const std::string& taskId) {
    const auto t = _tasks.find(taskId);
    return t == _tasks.end() ? nullptr : t->second.get();
  }
  Task* add(std::unique_ptr<Task> task) {
    Task* t = task.get();
    _ofNodes.emplace(Key(t->node, t->channel), t->taskId);
    _tasks[t->taskId] = std::move(task);
    return t;
  }
  // Forgets the task and its node entry and deletes it.
  void remove(const std::string& taskId) {
    const auto t = _tasks.find(taskId);
    if (t == _tasks.end()) return;
    const auto range = _ofNodes.equal_range(Key(t->second->node, t->second->channel));
    for (auto e = range.first; e != range.second;) e = e->second == taskId ? _ofNodes.erase(e) : std::next(e);
    _tasks.erase(t);
  }
  bool filed(const Task& task) const {
    const auto range = _ofNodes.equal_range(Key(task.node, task.channel));
    for (auto e = range.first; e != range.second; ++e)
      if (e->second == task.taskId) return true;
    return false;
  }
  std::vector<std::string> tasksOf(const std::string& node, const std::string& channel) const {
    std::vector<std::string> ids;
    const auto range = _ofNodes.equal_range(Key(node, channel));
    for (auto e = range.first; e != range.second; ++e) ids.push_back(e->second);
    return ids;
  }
  void forget(const std::string& node, const std::string& channel) { _ofNodes.erase(Key(node, channel)); }
  void clear() {
    _ofNodes.clear();
    _tasks.clear();
  }

 private:
  using NodeKey = std::pair<std::string, std::string>;
  static NodeKey Key(const std::string& node, const std::string& channel) { return {node, channel}; }

  std::multimap<NodeKey, std::string> _ofNodes;
  std::map<std::string, std::unique_ptr<Task>> _tasks;
};

// What the sender and the receiver do alike with their tasks: the lock, the table, failures of
// files, the end of a node's tasks and the status record. Each side says how an item's state
// changes and what canceling a task asks of the core.
template <typename Task>
class FileTaskSide {
 protected:
  FileTaskSide(MessagingLayer* messaging, LattixCallbacks::LattixChannelCallback* callback,
               agent_lock_owner owner, const char* tag, const char* name)
      : _messaging(messaging), _callback(callback), _lock(owner, tag, name), _tag(tag) {}
  virtual ~FileTaskSide() = default;

  // The item's state after the update, the given state (or STATE_TASK_DONE) when it ended the
  // task, which is then deleted, and 0 for an unknown task or item. Under the lock.
  virtual int updateItemState(const std::string& exchangeId, uint64_t offset, int state) = 0;
  // Asks the core to end every file of the task still under way. Under the lock.
  virtual void cancel(Task& task) = 0;
  // A file of the task was refused or canceled. Under the lock.
  virtual void stopped(Task&) {}

  // The task id when the task holds the exchange id, else empty.
  std::string knownTask(const std::string& exchangeId) {
    const std::string taskId = getTaskId(exchangeId);
    AgentLockGuard hold(_lock, __LINE__);
    Task* task = _tasks.find(taskId);
    return task && task->items.count(exchangeId) ? taskId : std::string();
  }

  // A failure of one file: a reason from kFailFirst to lastTaskFailure ends the whole task;
  // a refusal or a cancel stops the file; other reasons change nothing.
  void fileFailed(const std::string& node, const std::string& channel, const std::string& fileName,
                  const std::string& hash, const std::string& exchangeId, int reason, int lastTaskFailure,
                  bool quietRefusal) {
    core_log("[%s/%d] onFileFailed() node=%s, exchangeId=%s, filename=%s (reason=%d)\n", _tag, __LINE__,
             node.c_str(), exchangeId.c_str(), fileName.c_str(), reason);
    const std::string taskId = getTaskId(exchangeId);
    int state = 0;
    int earlier = 0;
    {
      AgentLockGuard hold(_lock, __LINE__);
      if (!hold.held()) return;
      Task* task = _tasks.find(taskId);
      if (!task) return;
      earlier = task->reason;
      if (reason >= kFailFirst && reason <= lastTaskFailure) {
        task->reason = reason;
        state = updateItemState(exchangeId, 0, STATE_ERROR);
        if (Task* still = _tasks.find(taskId)) {
          cancel(*still);
          state = updateItemState(exchangeId, 0, STATE_ERROR);
        }
      } else if (reason == kFailRejected || reason == kFailCanceled) {
        stopped(*task);
        state = updateItemState(exchangeId, 0, STATE_STOPPED);
      }
    }
    core_log("[%s/%d] onFileFailed2() exchangeId=%s, filename=%s(%d) state=%d\n", _tag, __LINE__,
             exchangeId.c_str(), fileName.c_str(), reason, state);
    ReportFileFailed(_callback, node, channel, fileName, hash, exchangeId, reason, state, earlier,
                     quietRefusal);
  }

  void cancelAllTasks(const std::string& node, const std::string& channel) {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    for (const std::string& id : _tasks.tasksOf(node, channel)) {
      core_log("[%s/%d] cancelAllTasks() taskId=%s\n", _tag, __LINE__, id.c_str());
      if (Task* task = _tasks.find(id)) cancel(*task);
    }
  }

  void failAllTasksOf(const std::string& node, const std::string& channel, DeferredCalls& calls) {
    AgentLockGuard hold(_lock, __LINE__);
    if (!hold.held()) return;
    for (const std::string& id : _tasks.tasksOf(node, channel)) {
      if (Task* task = _tasks.find(id)) task->failAll(_callback, calls);
      _tasks.remove(id);
    }
    _tasks.forget(node, channel);
  }

  TransferTaskRecord recordOf(const std::string& taskId, const char* direction) {
    AgentLockGuard hold(_lock, __LINE__);
    if (Task* task = _tasks.find(taskId)) return task->record(direction);
    TransferTaskRecord empty;
    empty.direction = direction;
    return empty;
  }

  // Forgets every task without a callback.
  void clearTasks(const char* line) {
    core_log("[%s/%d] %s\n", _tag, __LINE__, line);
    AgentLockGuard hold(_lock, __LINE__);
    _tasks.clear();
  }

  MessagingLayer* _messaging;
  LattixCallbacks::LattixChannelCallback* _callback;
  AgentLock _lock;
  TaskTable<Task> _tasks;

 private:
  const char* _tag;
};

}  // namespace lattix
