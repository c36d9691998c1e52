// Stand-ins for the parts around the channel manager and the file tasks: a messaging layer
// and two forwarding objects that keep every call as a line.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "peerweave/agent/LattixCallbacks.h"
#include "peerweave/agent/MessagingLayer.h"

namespace lattix_test {

class Lines {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> hold(_lock);
    _lines.push_back(line);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<std::string> out;
    out.swap(_lines);
    return out;
  }

 private:
  std::mutex _lock;
  std::vector<std::string> _lines;
};

inline std::string N(long long v) { return std::to_string(v); }

class FakeMessaging : public lattix::MessagingLayer {
 public:
  explicit FakeMessaging(Lines& lines) : _lines(lines) {}

  void start(bool restart) override { _lines.Add("start " + N(restart)); }
  bool stop() override {
    _lines.Add("stop");
    return true;
  }
  void release() override { _lines.Add("release"); }
  void detachReceiver() override {}
  int sendData(const std::string& node, const std::string& channel, const std::string& type,
               std::vector<std::string> payload) override {
    _lines.Add("send " + node + " " + channel + " " + type + " " + N(payload.size()));
    return 0;
  }
  int shareFile(const std::string& node, const std::string& channel, const std::string&,
                const std::string& path, const std::string& exchangeId, long long totalSize, long) override {
    _lines.Add("share " + node + " " + channel + " " + path + " " + exchangeId + " " + N(totalSize));
    return 0;
  }
  void acceptFile(const std::string& exchangeId, long timeout, int retries, long chunk) override {
    _lines.Add("accept " + exchangeId + " " + N(timeout) + " " + N(retries) + " " + N(chunk));
  }
  void rejectFile(const std::string& exchangeId) override { _lines.Add("reject " + exchangeId); }
  void cancelFile(const std::string& exchangeId) override { _lines.Add("cancel " + exchangeId); }
  void joinChannel(const std::string& channel, bool secure) override {
    _lines.Add("join " + channel + " " + N(secure));
  }
  void leaveChannel(const std::string& channel) override { _lines.Add("leave " + channel); }
  int setIncomingTempFolder(const std::string& folder) override {
    _lines.Add("tmp " + folder);
    return 0;
  }
  int setLivenessTimeout(int ms) override { return Setting("liveness", ms); }
  void discoverNode(const std::string& node, const std::string& address, int port, bool monitor) override {
    _lines.Add("discover " + node + " " + address + " " + N(port) + " " + N(monitor));
  }
  void undiscoverNode(const std::string& node) override { _lines.Add("undiscover " + node); }
  int useUdpDiscovery(bool on) override { return Setting("udp", on); }
  int usePeriodicBeacon(bool on) override { return Setting("beacon", on); }
  int setPeriodicBeaconTimeOut(int ms) override { return Setting("beacon-timeout", ms); }
  int setSmartDiscovery(bool on) override { return Setting("smart", on); }
  int useNodeExpiry(bool on) override { return Setting("expiry", on); }
  int setPortRange(int low, int high) override {
    _lines.Add("ports " + N(low) + " " + N(high));
    return 0;
  }
  void setMultiHopDiscovery(bool on) override { Setting("multihop", on); }
  int set_useScure(bool on) override { return Setting("secure", on); }
  int resetSmartDiscoveryPeriod() override { return Setting("reset-smart", 0); }
  void setUsingInterface(const std::string& nameAndAddress) override {
    _lines.Add("iface " + nameAndAddress);
  }
  std::string getActiveInterface() override { return "lo"; }
  int getDiscoveryPortNumber() override { return 49200; }
  std::string getDiscoveryIP() override { return "127.0.0.1"; }
  void setNetworkState(bool connected) override { _lines.Add("network " + N(connected)); }

 private:
  int Setting(const std::string& name, long long value) {
    _lines.Add(name + " " + N(value));
    return 0;
  }
  Lines& _lines;
};

// Every application callback as a line: its name and the words that tell events apart.
class RecordingChannel : public LattixCallbacks::LattixChannelCallback {
 public:
  explicit RecordingChannel(Lines& lines) : _lines(lines) {}

  void onJoinedEvent(const std::string& node, const std::string& channel) override {
    _lines.Add("onJoined " + node + " " + channel);
  }
  void onLeaveEvent(const std::string& node, const std::string& channel, int reason) override {
    _lines.Add("onLeave " + node + " " + channel + " " + N(reason));
  }
  void onDataReceived(const std::string& node, const std::string& channel, const std::string& type,
                      const std::vector<std::string>& buffers) override {
    _lines.Add("onData " + node + " " + channel + " " + type + " " + N(buffers.size()));
  }
  void onFileNotified(const std::string& node, const std::string&, const std::string& name,
                      const std::string&, const std::string& exchangeId, const std::string&,
                      uint64_t size) override {
    _lines.Add("onFileNotified " + node + " " + name + " " + exchangeId + " " + N(size));
  }
  void onChunkReceived(const std::string&, const std::string&, const std::string&, const std::string&,
                       const std::string& exchangeId, const std::string&, uint64_t,
                       uint64_t offset) override {
    _lines.Add("onChunkReceived " + exchangeId + " " + N(offset));
  }
  void onFileReceived(const std::string&, const std::string&, const std::string&, const std::string&,
                      const std::string& exchangeId, const std::string&, uint64_t,
                      const std::string& tmpPath) override {
    _lines.Add("onFileReceived " + exchangeId + " " + tmpPath);
  }
  void onFileFailed(const std::string&, const std::string&, const std::string& name, const std::string& hash,
                    const std::string& exchangeId, int reason) override {
    _lines.Add("onFileFailed " + name + " " + hash + " " + exchangeId + " " + N(reason));
  }
  void onChunkSent(const std::string&, const std::string&, const std::string&, const std::string&,
                   const std::string& exchangeId, const std::string&, uint64_t, uint64_t offset,
                   int) override {
    _lines.Add("onChunkSent " + exchangeId + " " + N(offset));
  }
  void onFileSent(const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string& exchangeId, const std::string&, uint64_t) override {
    _lines.Add("onFileSent " + exchangeId);
  }
  void onMultiFileNotified(const std::string& node, const std::string&, const std::string& name,
                           const std::string& taskId, int count, const std::string&,
                           uint64_t total) override {
    _lines.Add("onMultiFileNotified " + node + " " + name + " " + taskId + " " + N(count) + " " + N(total));
  }
  void onMultiChunkReceived(const std::string&, const std::string&, const std::string&,
                            const std::string& taskId, int index, const std::string&, uint64_t,
                            uint64_t offset) override {
    _lines.Add("onMultiChunkReceived " + taskId + " " + N(index) + " " + N(offset));
  }
  void onMultiFileReceived(const std::string&, const std::string&, const std::string&,
                           const std::string& taskId, int index, const std::string&, uint64_t,
                           const std::string& tmpPath) override {
    _lines.Add("onMultiFileReceived " + taskId + " " + N(index) + " " + tmpPath);
  }
  void onMultiFileFailed(const std::string&, const std::string&, const std::string&,
                         const std::string& taskId, int index, int reason) override {
    _lines.Add("onMultiFileFailed " + taskId + " " + N(index) + " " + N(reason));
  }
  void onMultiChunkSent(const std::string&, const std::string&, const std::string&, const std::string& taskId,
                        int index, const std::string&, uint64_t, uint64_t offset, int) override {
    _lines.Add("onMultiChunkSent " + taskId + " " + N(index) + " " + N(offset));
  }
  void onMultiFileSent(const std::string&, const std::string&, const std::string&, const std::string& taskId,
                       int index, const std::string&, uint64_t) override {
    _lines.Add("onMultiFileSent " + taskId + " " + N(index));
  }
  void onMultiFileFinished(const std::string&, const std::string&, const std::string& taskId,
                           int reason) override {
    _lines.Add("onMultiFileFinished " + taskId + " " + N(reason));
  }

 private:
  Lines& _lines;
};

class RecordingCore : public LattixCallbacks::LattixCoreCallback {
 public:
  explicit RecordingCore(Lines& lines) : _lines(lines) {}
  void onCoreListening(const std::string& name) override { _lines.Add("onCoreListening " + name); }
  void onCoreStopped() override { _lines.Add("onCoreStopped"); }
  void onLattixPeers() override { _lines.Add("onLattixPeers"); }
  void onLattixNoPeers() override { _lines.Add("onLattixNoPeers"); }
  void onNotifyServiceError(int code) override { _lines.Add("onNotifyServiceError " + N(code)); }
  void onDiscoveryFailed(const std::string& node, const std::string& address, int port, int error) override {
    _lines.Add("onDiscoveryFailed " + node + " " + address + " " + N(port) + " " + N(error));
  }

 private:
  Lines& _lines;
};

}  // namespace lattix_test
