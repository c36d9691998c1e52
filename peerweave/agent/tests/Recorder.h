// A listener of the event queue that keeps every delivery as a line, with the thread it ran
// on, and can hold the worker inside a delivery.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "peerweave/agent/MeshMessageReceiver.h"

namespace lattix {

using namespace std::chrono_literals;

// Every delivery as a line, with the thread it ran on.
class Recorder : public MeshMessageListener {
 public:
  void notifyData(const std::string& node, const std::string& channel, const std::string& type,
                  std::vector<std::string> payload) override {
    Add("data " + node + " " + channel + " " + type + " " + std::to_string(payload.size()));
  }
  void notifyFile(const std::string& node, const std::string&, const std::string& fileName,
                  const std::string&, const std::string& exchangeId, const std::string&, uint64_t,
                  const std::string&) override {
    Add("file " + node + " " + fileName + " " + exchangeId);
  }
  void notifyFileChunk(const std::string&, const std::string&, const std::string&, const std::string&,
                       const std::string& exchangeId, const std::string&, uint64_t,
                       uint64_t offset) override {
    Add("chunk " + exchangeId + " " + std::to_string(offset));
  }
  void notifyFileReceived(const std::string&, const std::string&, const std::string&, const std::string&,
                          const std::string& exchangeId, const std::string&, const std::string& tmpPath,
                          uint64_t) override {
    Add("received " + exchangeId + " " + tmpPath);
  }
  void notifyFileFailed(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string& exchangeId, int reason) override {
    Add("failed " + exchangeId + " " + std::to_string(reason));
  }
  void notifyChunkSent(const std::string&, const std::string&, const std::string&, const std::string&,
                       const std::string& exchangeId, const std::string&, uint64_t, uint64_t offset,
                       int) override {
    Add("sent-chunk " + exchangeId + " " + std::to_string(offset));
  }
  void notifyFileSent(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string& exchangeId, const std::string&, uint64_t) override {
    Add("sent " + exchangeId);
  }
  void notifyEvent(const std::string& node, int code, const std::string& channel, int reason) override {
    Add("event " + node + " " + std::to_string(code) + " " + channel + " " + std::to_string(reason));
  }
  void notifyJoinedEvent(const std::string& node, int code, const std::string& channel,
                         const std::string& address) override {
    Add("joined " + node + " " + std::to_string(code) + " " + channel + " " + address);
  }
  void notifyDicoverError(const std::string& node, const std::string& address, int port,
                          int reason) override {
    Add("discover-error " + node + " " + address + " " + std::to_string(port) + " " + std::to_string(reason));
  }
  void notifyServiceError(int code) override { Add("service-error " + std::to_string(code)); }

  // Waits until a delivery equals the line; all deliveries so far.
  bool WaitFor(const std::string& line, std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout,
                             [&] { return std::count(_lines.begin(), _lines.end(), line) > 0; });
  }
  // Waits until n deliveries satisfy the test; the last of them, or empty.
  std::string WaitCount(const std::function<bool(const std::string&)>& test, size_t n,
                        std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> lock(_lock);
    std::string last;
    _changed.wait_for(lock, timeout, [&] {
      size_t seen = 0;
      for (const std::string& l : _lines)
        if (test(l) && ++seen == n) last = l;
      return seen >= n;
    });
    return last;
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(_lock);
    return _lines;
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(_lock);
    return _threads;
  }
  // Blocks the worker inside its next delivery until Release.
  void Hold() {
    std::lock_guard<std::mutex> lock(_lock);
    _hold = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(_lock);
    _hold = false;
    _changed.notify_all();
  }
  bool WaitHeld(std::chrono::milliseconds timeout = 30s) {
    std::unique_lock<std::mutex> lock(_lock);
    return _changed.wait_for(lock, timeout, [&] { return _holding; });
  }

 private:
  void Add(const std::string& line) {
    std::unique_lock<std::mutex> lock(_lock);
    _lines.push_back(line);
    _threads.insert(std::this_thread::get_id());
    _changed.notify_all();
    if (_hold) {
      _holding = true;
      _changed.notify_all();
      _changed.wait(lock, [&] { return !_hold; });
      _holding = false;
    }
  }
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _lines;
  std::set<std::thread::id> _threads;
  bool _hold = false;
  bool _holding = false;
};

}  // namespace lattix
