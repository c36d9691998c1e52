// The Wi-Fi discovery's sockets: WLanUdpSocket (the records, sent as broadcasts and received on
// a port of the PC) and WLanTcpSocket (the accept handshake, as a server for the phones' requests
// or as a client towards a phone, bound in turn to each of the PC's local addresses).
//
// Threads: each socket sets itself up on a thread of its own and receives on another; the
// delegate hears of it on those threads. Opening, sending and closing come from the owner,
// which serialises them. Every flag is atomic. Closing shuts the socket down, waits for its
// threads, then closes each descriptor once.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/UniqueFd.h"

class WLanUdpSocket;
class WLanTcpSocket;

class IWLanUdpSocketDelegate {
 public:
  virtual void UDP_ReceiveData(WLanUdpSocket* socket, const char* data, int length) = 0;

 protected:
  ~IWLanUdpSocketDelegate() = default;
};

class IWLanTcpSocketDelegate {
 public:
  virtual void TCP_Connected(WLanTcpSocket* socket) = 0;
  virtual void TCP_ConnectFailed(WLanTcpSocket* socket) = 0;
  virtual void TCP_Disconnected(WLanTcpSocket* socket) = 0;
  virtual void TCP_ReceiveData(WLanTcpSocket* socket, const char* data, int length) = 0;
  // The PC's usable local IPv4 addresses, in the order a client tries them.
  virtual void GetLocalIpList(std::vector<std::string>& addresses) = 0;

 protected:
  ~IWLanTcpSocketDelegate() = default;
};

class WLanUdpSocket {
 public:
  static constexpr int kReceiveSize = 4096;

  explicit WLanUdpSocket(IWLanUdpSocketDelegate* delegate = nullptr, bool isReceiver = false);
  ~WLanUdpSocket();
  WLanUdpSocket(const WLanUdpSocket&) = delete;
  WLanUdpSocket& operator=(const WLanUdpSocket&) = delete;

  // Sets the socket up on its own thread: broadcast on, a receiver bound to any address at
  // port (0: a port of the system's choosing, BoundPort) with its receive thread.
  void CreateSocket(int port);
  // Waits until the setup thread has ended; false when no socket came of it.
  bool WaitCreated();
  void SetDestination(const std::string& address, int port);
  // One datagram to the destination; what sendto answers, -1 without a socket.
  int SendData(const char* data, int length);
  void CloseSocket();
  int BoundPort() const { return _boundPort; }

 private:
  void ConnectThreadMain();
  void ReceiveThreadLoop();

  IWLanUdpSocketDelegate* _delegate;
  std::mutex _fdLock;
  win::base::UniqueFd _sockFd;  // under _fdLock
  win::base::UniqueFd _wake;
  std::atomic<bool> _creating{false};
  const bool _isReceiver;
  int _port = 0;
  std::atomic<int> _boundPort{0};
  std::atomic<bool> _receiving{false};
  sockaddr_in _destination{};  // under _fdLock
  std::thread _setupThread;
  std::thread _receiveThread;
};

class WLanTcpSocket {
 public:
  static constexpr int kReceiveSize = 4096;
  static constexpr int kConnectRounds = 5;
  static constexpr int kConnectWaitMs = 2000;
  // The server's pause before it accepts again when the process ran out of descriptors.
  static constexpr int kAcceptRetryMs = 100;
  static constexpr size_t kMaxAddressLength = 64;

  explicit WLanTcpSocket(IWLanTcpSocketDelegate* delegate = nullptr, bool isServer = false);
  ~WLanTcpSocket();
  WLanTcpSocket(const WLanTcpSocket&) = delete;
  WLanTcpSocket& operator=(const WLanTcpSocket&) = delete;

  void SetServer(bool isServer) { _isServer = isServer; }
  // Starts the connect thread: a server listens on any address at port (0: the system's
  // choice, ListeningPort), a client connects to address. -1 while a connect runs or for an
  // address longer than 64 characters; 0 when started.
  int connectSocket(const char* address, int port);
  // The whole bytes on the accepted (server) or own (client) connection; -1 on failure.
  int sendToClient(const char* data, int length);
  int sendSocket(const char* data, int length);
  int closeSocket();

  bool IsConnected() const { return _connected; }
  bool IsConnecting() const { return _connecting; }
  int ListeningPort() const { return _listeningPort; }
  // The phone's address (client: the one connected to; server: the last accepted peer's).
  std::string PeerIpText();
  // The PC's own address on the last connection.
  std::string LocalIpText();

 private:
  int connectThreadMain();
  int connectAsServer();
  int connectAsClient(const std::string& localAddress);
  void startReceiveThread(int fd);
  void receiveThreadLoop(int fd);
  void CheckLocalIpAddressFromSocket(int fd);
  // 1 ready, 0 deadline, -1 woken by closeSocket or failed.
  int waitReady(int fd, short events, int timeoutMs);
  void reportDisconnected();

  std::mutex _fdLock;
  win::base::UniqueFd _sockFd;    // under _fdLock
  win::base::UniqueFd _clientFd;  // under _fdLock
  win::base::UniqueFd _wake;
  std::thread _receiveThread;
  std::thread _connectThread;
  int _port = 0;
  std::atomic<bool> _connected{false};
  std::atomic<bool> _connecting{false};
  std::atomic<bool> _receiving{false};
  std::atomic<bool> _listening{false};
  std::atomic<int> _listeningPort{0};
  std::mutex _textLock;
  std::string _ipText;       // under _textLock
  std::string _localIpText;  // under _textLock
  IWLanTcpSocketDelegate* _delegate;
  std::atomic<bool> _isServer;
};
