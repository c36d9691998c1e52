// The PC side of the discovery of phones on the local network: a join record every period on
// each Ethernet and Wi-Fi interface, the phones' records on the receive port, the list of the
// phones seen, and the TCP accept handshake with a phone (the PC asks, or the phone asks and
// the device logic answers).
//
// Records identify nobody: they come from anyone on the network, and a phone allowed here
// still goes through the main channel's authentication and pass key.
//
// Threads: Start, Stop, Join, Leave and the handshake calls on the device logic's threads;
// OnTimer on the broadcast timer's; UDP_ReceiveData on the receive socket's; the TCP callbacks
// on the handshake sockets'. The node list has a lock for every change.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/DiscoveryCipher.h"
#include "app/link/DiscoverySettings.h"
#include "app/link/DiscoveryTimer.h"
#include "app/link/WLanSockets.h"
#include "app/link/WLanTypes.h"
#include "platform/sync/Sync.h"

class WLanController : public IWLanUdpSocketDelegate, public ITimerDelegate, public IWLanTcpSocketDelegate {
 public:
  static constexpr size_t kMaxNodes = 64;
  static constexpr size_t kMaxHandshakeBytes = 4096;
  static constexpr std::chrono::milliseconds kHandshakeGatherLimit{2000};
  static constexpr size_t kHandshakeFields = 10;

  enum Status : int {
    STATUS_NONE = 0,
    STATUS_STARTED = 1,
    STATUS_STOPPED = 2,
    STATUS_JOIN = 3,
    STATUS_LEAVE = 4
  };

  // The process's controller on the stored settings, created on first use.
  static WLanController* GetInstance();
  static void Finalize();

  explicit WLanController(DiscoverySettings settings, std::shared_ptr<win::Clock> clock = nullptr);
  ~WLanController();
  WLanController(const WLanController&) = delete;
  WLanController& operator=(const WLanController&) = delete;

  void SetEventDelegate(IDeviceMainEventDelegate* delegate) { _eventDelegate = delegate; }
  void StartDiscoveryNetwork();
  void StopDiscovery();
  void WLanJoin();
  void WLanLeave();
  void StartRefreshTimer();
  void StopRefreshTimer();
  int GetCurStatus() const { return _curStatus; }

  // 0 join, 1 leave: one record per interface to its broadcast address.
  void UDP_BroadCastMessage(int type);
  void UDP_ReceiveData(WLanUdpSocket* socket, const char* data, int length) override;
  void OnTimer(DiscoveryTimer* timer) override;
  void ClearNodelist();
  size_t NodeCount();

  void RefreshInterfaceList();
  void GetLocalIpList(std::vector<std::string>& addresses) override;
  CString GetCurrentInterfaceIP(const CString& phoneAddress);
  CString GetMacAddress(const CString& localAddress);
  CString GetAcceptedInterfaceIP(WLanTcpSocket* socket);

  // The PC asks the phone; waits at most the answer wait for the connection, always 0.
  int SendRequestforAccept(const _devInfo& device);
  // The answers to a phone's request, on its connection.
  void SendRespOK(const _devInfo& device);
  void SendRespFail(const _devInfo& device);
  void ClearPendingDevice();
  void SetConnectionMode(const CString& mode);

  void TCP_Connected(WLanTcpSocket* socket) override;
  void TCP_ConnectFailed(WLanTcpSocket* socket) override;
  void TCP_Disconnected(WLanTcpSocket* socket) override;
  void TCP_ReceiveData(WLanTcpSocket* socket, const char* data, int length) override;

  // The ports in use (the settings' unless 0 was asked for), 0 before discovery starts.
  int ReceivePort() const { return _receiveSocket.BoundPort(); }
  int HandshakePort() const { return _tcpServer.ListeningPort(); }
  DiscoveryCipher& Cipher() { return _cipher; }

 private:
  struct NodeInfo {
    CString nodeId, macAddress, deviceName, channel;
  };
  struct Interfaces {
    std::vector<std::string> ip, broadcast, mac;
    CString hostName;
  };
  // A handshake message that came in pieces, per socket.
  struct Gathering {
    std::string bytes;
    uint64_t startedMs = 0;
  };

  Interfaces ReadInterfaces();
  void SendResponse(const _devInfo& device, bool ok);
  void HandleServerRequest(const std::vector<CString>& fields, bool again);
  void HandleClientAnswer(const std::vector<CString>& fields);
  bool IsChannel(const CString& channel) const;
  bool IsSecuredChannel(const CString& channel) const;
  CString PendingDeviceId();
  void SetPendingDeviceId(const CString& id);

  DiscoverySettings _settings;
  std::shared_ptr<win::Clock> _clock;
  DiscoveryCipher _cipher;
  WLanUdpSocket _sendSocket;
  WLanUdpSocket _receiveSocket;
  std::mutex _initLock, _stopLock;
  WLanTcpSocket _tcpClient;
  WLanTcpSocket _tcpServer;
  DiscoveryTimer _broadcastTimer;
  DiscoveryTimer _refreshTimer;
  std::mutex _interfaceLock;
  Interfaces _interfaces;  // under _interfaceLock
  HANDLE _clientConnectedEvent;
  std::atomic<int> _clientConnected{0}, _serverConnected{0};
  std::mutex _nodeLock;
  std::vector<NodeInfo> _nodes;  // under _nodeLock
  std::atomic<IDeviceMainEventDelegate*> _eventDelegate{nullptr};
  std::atomic<int> _discoveryStopped{0};
  std::mutex _textLock;
  CString _peerIp, _acceptedLocalIp, _pendingDeviceId, _connectionMode;  // under _textLock
  std::atomic<int> _curStatus{STATUS_NONE};
  std::atomic<int> _udpStarted{0}, _tcpStarted{0};
  std::mutex _gatherLock;
  Gathering _serverGathering, _clientGathering;  // under _gatherLock
  std::atomic<unsigned> _broadcastCount{0};
};
