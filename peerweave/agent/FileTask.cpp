#include "peerweave/agent/FileTask.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace lattix {

namespace {

std::string FourDigits(int n) {
  char b[16];
  std::snprintf(b, sizeof(b), "%04d", n);
  return b;
}

}  // namespace

std::string makeExchangeId(const std::string& taskId, int index, int total, bool multi) {
  // The keys in ascending byte order, as every node writes them.
  const std::map<std::string, std::string> pairs = {{"ID", taskId},
                                                    {"NO", FourDigits(index)},
                                                    {"TOT", FourDigits(total)},
                                                    {"XMUL", multi ? "TRUE" : "FALSE"}};
  std::string text;
  for (const auto& [key, value] : pairs) text += key + "=" + value + ";";
  return text;
}

ExchangeIdInfo decodeExchangeId(const std::string& text) {
  std::map<std::string, std::string> pairs;
  for (size_t at = 0;;) {
    const size_t eq = text.find('=', at);
    if (eq == std::string::npos) break;
    const size_t end = text.find(';', eq + 1);
    pairs[text.substr(at, eq - at)] = text.substr(eq + 1, end == std::string::npos ? end : end - eq - 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  ExchangeIdInfo info;
  if (pairs["ID"].empty() || pairs["NO"].empty() || pairs["TOT"].empty()) {
    info.taskId = text;
    info.index = 1;
    info.total = 1;
    return info;
  }
  info.taskId = pairs["ID"];
  info.index = std::atoi(pairs["NO"].c_str());
  info.total = std::atoi(pairs["TOT"].c_str());
  info.multi = pairs["XMUL"] == "TRUE";
  return info;
}

std::string getTaskId(const std::string& text) { return decodeExchangeId(text).taskId; }

int nextTaskNumber() {
  static std::atomic<int> counter{0};
  return ++counter;
}

int FileTask::finishedCount() const {
  int n = 0;
  for (const auto& [id, item] : items) n += IsFinished(item.state);
  return n;
}

TransferTaskRecord FileTask::record(const char* direction) const {
  TransferTaskRecord r;
  r.direction = direction;
  r.node = node;
  for (const auto& [id, item] : items) {
    r.entries.push_back(item);
    r.totalSize += item.size;
  }
  r.count = int(items.size());
  return r;
}

void FileTask::failAll(LattixCallbacks::LattixChannelCallback* cb, DeferredCalls& calls) {
  for (auto& [exchangeId, item] : items) {
    if (IsEnded(item.state)) continue;
    item.state = STATE_ERROR;
    const std::string path = item.path, xid = exchangeId, id = taskId, n = node, ch = channel;
    const int index = decodeExchangeId(xid).index;
    if (multi)
      calls.push_back([=] { cb->onMultiFileFailed(n, ch, path, id, index, kFailCanceled); });
    else
      calls.push_back([=] { cb->onFileFailed(n, ch, path, "KNOWN", xid, kFailCanceled); });
  }
  if (multi)
    calls.push_back(
        [cb, n = node, ch = channel, id = taskId] { cb->onMultiFileFinished(n, ch, id, kFailCanceled); });
}

void ReportFileFailed(LattixCallbacks::LattixChannelCallback* cb, const std::string& node,
                      const std::string& channel, const std::string& fileName, const std::string& hash,
                      const std::string& exchangeId, int reason, int state, int earlier, bool quietRefusal) {
  if (state != STATE_STOPPED && state != STATE_ERROR && state != STATE_TASK_DONE) return;
  const ExchangeIdInfo info = decodeExchangeId(exchangeId);
  if (!info.multi)
    cb->onFileFailed(node, channel, fileName, hash, exchangeId, reason);
  else if (!(quietRefusal && reason == kFailRejected))
    cb->onMultiFileFailed(node, channel, fileName, info.taskId, info.index, reason);
  if (state == STATE_TASK_DONE)
    cb->onMultiFileFinished(node, channel, info.taskId, earlier != 0 ? earlier : reason);
}

}  // namespace lattix
