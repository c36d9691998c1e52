// What the channel manager and the file tasks ask of the messaging layer. MeshMessaging is the
// one that drives a core; the manager's and the tasks' tests put a recorder in its place.
#pragma once

#include <string>
#include <vector>

namespace lattix {

class MessagingLayer {
 public:
  virtual ~MessagingLayer() = default;

  virtual void start(bool restartWorker) = 0;
  virtual bool stop() = 0;
  virtual void release() = 0;
  // Later events are dropped: the event receiver is going.
  virtual void detachReceiver() = 0;

  virtual int sendData(const std::string& node, const std::string& channel, const std::string& type,
                       std::vector<std::string> payload) = 0;
  virtual int shareFile(const std::string& node, const std::string& channel, const std::string& type,
                        const std::string& path, const std::string& exchangeId, long long totalSize,
                        long timeoutMs) = 0;
  virtual void acceptFile(const std::string& exchangeId, long chunkTimeoutMs, int retries,
                          long chunkSize) = 0;
  virtual void rejectFile(const std::string& exchangeId) = 0;
  virtual void cancelFile(const std::string& exchangeId) = 0;
  virtual void joinChannel(const std::string& channel, bool secure) = 0;
  virtual void leaveChannel(const std::string& channel) = 0;
  virtual int setIncomingTempFolder(const std::string& folder) = 0;

  virtual int setLivenessTimeout(int ms) = 0;
  virtual void discoverNode(const std::string& node, const std::string& address, int port, bool monitor) = 0;
  virtual void undiscoverNode(const std::string& node) = 0;
  virtual int useUdpDiscovery(bool on) = 0;
  virtual int usePeriodicBeacon(bool on) = 0;
  virtual int setPeriodicBeaconTimeOut(int ms) = 0;
  virtual int setSmartDiscovery(bool on) = 0;
  virtual int useNodeExpiry(bool on) = 0;
  virtual int setPortRange(int low, int high) = 0;
  virtual void setMultiHopDiscovery(bool on) = 0;
  virtual int set_useScure(bool on) = 0;
  virtual int resetSmartDiscoveryPeriod() = 0;
  virtual void setUsingInterface(const std::string& nameAndAddress) = 0;
  virtual std::string getActiveInterface() = 0;
  virtual int getDiscoveryPortNumber() = 0;
  virtual std::string getDiscoveryIP() = 0;
  virtual void setNetworkState(bool connected) = 0;
};

}  // namespace lattix
