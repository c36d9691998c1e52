// The base of every framed TCP channel to a phone: the main control channel, the UIBC input
// channel and the inter-device command channel. It owns one SocketManager, which connects
// (client) or accepts (server) and cuts the received stream into packets; a subclass gives
// only the framing and what a received packet means. The owner hears of the connection
// through IMorvaneKeldaSocketEventListener.
//
// Threads: Initialize, Connect, Disconnect and Destroy on the owner's thread (Disconnect and
// Destroy also from inside a listener call); the Send operations from any thread. Listener
// calls arrive on the socket's connect and receive threads, onLog on the log dispatcher's.
// Once Destroy has returned the listener hears nothing more from this socket.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/link/SendThreadLooper.h"
#include "app/link/SocketLibLog.h"
#include "app/link/SocketManager.h"
#include "platform/text/CString.h"

// What the owner of a socket is told. The socket layer never calls onAccepted and
// onReceiveResponse; onReceiveRequest comes from the main channel only.
class IMorvaneKeldaSocketEventListener {
 public:
  virtual void onConnected(int /*connectionType*/, const wchar_t* /*peerAddress*/) {}
  virtual void onConnectFailed(int /*connectionType*/, const wchar_t* /*text*/) {}
  virtual void onDisconnected(int /*connectionType*/, const wchar_t* /*peerAddress*/) {}
  virtual void onAccepted() {}
  virtual void onReceiveRequest(int /*socketId*/, const char* /*payload*/, int /*length*/) {}
  virtual void onReceiveResponse() {}
  virtual void onError(int /*errorCode*/, int /*detail*/) {}
  virtual void onLog(CString /*text*/) {}
  virtual void onPreListen(int /*socketId*/) {}
  virtual ~IMorvaneKeldaSocketEventListener() = default;
};

class MorvaneKeldaSocket : public ISocketManagerListener,
                           public IPacketMaker,
                           public IMorvaneKeldaLogEventListener {
 public:
  MorvaneKeldaSocket();
  // Destroys what is left, so that no thread of the socket outlives it.
  ~MorvaneKeldaSocket() override;
  MorvaneKeldaSocket(const MorvaneKeldaSocket&) = delete;
  MorvaneKeldaSocket& operator=(const MorvaneKeldaSocket&) = delete;

  // The owner, not owned. Set before Initialize.
  void SetListener(IMorvaneKeldaSocketEventListener* listener) { _listener = listener; }

  void onAcceptListener(int socketId, const char* peerAddress) override;
  void onConnectedListener(int socketId, const char* peerAddress) override;
  void onConnectionFailedListener(int socketId, const char* text) override;
  void onReceiveListener(int socketId, const char* peerAddress, char* packet, int length) override;
  void onClientCloseListener(int socketId, const char* peerAddress) override;
  void onErrorListener(int socketId, int errorCode, int detail) override;
  void onSocketDestroy() override;
  int GetHeaderSize() override = 0;
  int GetPacketLength(int headerSize, const char* header) override = 0;
  void onPreListenListener(int socketId) override;

  // port is also the socket's number in log lines; a server given 0 listens on a port of
  // the system's choosing (GetListeningPort). Results: SocketResult.
  virtual int Initialize(int port, int isServer);
  virtual int Destroy();
  // A client connects to address, a server listens on it (127.0.0.1 when empty is not
  // allowed: an empty address answers -1). The connection is made on the connect thread.
  virtual int Connect(const wchar_t* address);
  virtual int Disconnect();
  // The bytes are copied; reserved is not used.
  virtual int SendRequest(int reserved, int requestId, const void* data, int length);
  virtual int SendResponse(int reserved, int requestId, const void* data, int length);
  virtual int SendPacket(const void* data, int length);

  std::vector<char> MakePacket(int requestId, const void* data, int64_t length, bool isRequest) override;
  void onLogEvent(CString text) override;

  // The port a server listens on, 0 before it listens or for a client.
  int GetListeningPort();
  // Waits at most timeout until what was sent so far has been written to the peer; true when
  // nothing is left (or there is no connection to write to).
  bool WaitSent(std::chrono::milliseconds timeout);
  // Whether a peer is connected now.
  bool IsConnected();
  // Waits at most timeout for onConnectedListener of the current connection attempt.
  bool WaitConnected(std::chrono::milliseconds timeout);
  // The limit of a client's connect (10 s unless changed); before Connect.
  void SetConnectTimeout(std::chrono::milliseconds timeout);
  // A server accepts connections from this address only (SocketManager::setAcceptOnly);
  // before Connect.
  void SetAcceptOnly(const wchar_t* address);
  // Whether the connect thread runs: a client connecting or connected, a server listening.
  bool IsRunning();

 protected:
  std::shared_ptr<SocketManager> manager();
  IMorvaneKeldaSocketEventListener* listener() const { return _listener; }
  int port() const { return _port; }

 private:
  int Send(int kind, int requestId, const void* data, int length);

  IMorvaneKeldaSocketEventListener* _listener = nullptr;
  std::mutex _managerLock;
  std::shared_ptr<SocketManager> _socketManager;  // under _managerLock
  std::atomic<bool> _hasManager{false};           // read by the log dispatcher
  int _isServer = 0;
  int _port = 0;
  HANDLE _destroySemaphore = nullptr;
  std::chrono::milliseconds _connectTimeout = SocketManager::kDefaultConnectTimeout;
  std::string _acceptOnly;
  std::mutex _connectedLock;
  std::condition_variable _connectedChanged;
  uint64_t _connections = 0;  // under _connectedLock
};
