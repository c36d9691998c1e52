// The TCP side of one phone socket: makes the socket, connects it as a client or accepts a
// peer as a server, classifies the connection (USB or Wi-Fi), cuts what arrives into packets
// by the owner's framing and hands outgoing packets to a SendThreadLooper.
//
// Threads: a connect thread (a server's accept loop lives there), a receive thread and the
// looper's send thread. The owner's callbacks arrive on the connect and receive threads.
// createSocket and closeSocket run on the owner's threads (closeSocket also from inside a
// callback). Once closeSocket has returned, no callback of the connection it closed runs any
// more, except the one closeSocket was called from.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/link/SendThreadLooper.h"
#include "app/link/SocketBufferStream.h"
#include "platform/base/UniqueFd.h"
#include "platform/win/WinDef.h"

// Results of the socket layer.
enum SocketResult : int {
  SOCKET_SUCCESS = 0,
  SOCKET_ERROR_GENERAL = -1,             // library start failed, empty address, receive error unconnected
  SOCKET_ERROR_NOT_INITIALIZED = -999,   // no SocketManager
  SOCKET_ERROR_ALREADY_CREATED = -1999,  // Initialize twice, Connect while connected
  SOCKET_ERROR_CLIENT_BUSY = -1995,      // client: connect thread still runs, or connect failed
  SOCKET_ERROR_SERVER_BUSY = -2998,      // server: connect thread still runs
  SOCKET_ERROR_NO_PEER = -2999,          // send while no peer is connected
  SOCKET_ERROR_NO_SEND_LOOPER = -2982,   // send without a looper, or its queue is full
  SOCKET_ERROR_OPEN = -1991,             // socket() failed
  SOCKET_ERROR_REUSE_ADDRESS = -1990,    // SO_REUSEADDR failed
  SOCKET_ERROR_BIND = -1998,             // bind failed
  SOCKET_ERROR_LISTEN = -1997,           // listen failed
  SOCKET_ERROR_ACCEPT = -1996,           // accept failed
  SOCKET_ERROR_NO_OWNER = -1989,         // receive without an owner
  SOCKET_ERROR_RECEIVE = -1994,          // receive error on a connected socket
  SOCKET_ERROR_CLOSED_BY_PEER = -1993,   // the peer closed the connection
};

// The onError code of a packet whose header declares a length the channel does not allow
// (Windows' "message too long"); the connection is closed after it.
constexpr int SOCKET_ERROR_PACKET_LENGTH = 10040;

// The connection type: not yet known, USB (loopback or an Ethernet-type adapter), Wi-Fi.
enum SocketConnectionType : int {
  CONNECTION_TYPE_UNKNOWN = -1,
  CONNECTION_TYPE_USB = 0,
  CONNECTION_TYPE_WIFI = 1,
};

// What the manager tells its socket. Called on the connect and receive threads.
class ISocketManagerListener {
 public:
  virtual void onAcceptListener(int socketId, const char* peerAddress) = 0;
  virtual void onConnectedListener(int socketId, const char* peerAddress) = 0;
  virtual void onConnectionFailedListener(int socketId, const char* text) = 0;
  virtual void onReceiveListener(int socketId, const char* peerAddress, char* packet, int length) = 0;
  virtual void onClientCloseListener(int socketId, const char* peerAddress) = 0;
  virtual void onErrorListener(int socketId, int errorCode, int detail) = 0;
  virtual void onSocketDestroy() = 0;
  // The header length of the framing; 0 for a channel whose received bytes are dropped.
  virtual int GetHeaderSize() = 0;
  // The whole packet's length from its header. A length below the header size, or -1 for
  // one above what the channel allows, closes the connection with onError.
  virtual int GetPacketLength(int headerSize, const char* header) = 0;
  virtual void onPreListenListener(int socketId) = 0;

 protected:
  ~ISocketManagerListener() = default;
};

class INotifySocketEvent {
 public:
  virtual void onNotifySocketEvent(int) {}
  virtual void onNotifySocketError(int) {}

 protected:
  ~INotifySocketEvent() = default;
};

// The receive chunk, one per call of recv.
extern std::atomic<int> g_receiveChunkSize;

class SocketManager : public INotifySocketEvent, public std::enable_shared_from_this<SocketManager> {
 public:
  // A client's connect gives up after this long.
  static constexpr std::chrono::milliseconds kDefaultConnectTimeout{10000};

  SocketManager(int port, bool isServer, ISocketManagerListener* owner, IPacketMaker* packetMaker);
  ~SocketManager();
  SocketManager(const SocketManager&) = delete;
  SocketManager& operator=(const SocketManager&) = delete;

  // Starts the connect thread towards (client) or on (server) address; see SocketResult.
  int createSocket(const std::string& address);
  // Ends the connection and its threads; the manager may connect again afterwards.
  void closeSocket();
  // Waits at most timeout until what was sent so far has been written.
  bool waitSent(std::chrono::milliseconds timeout);
  // Stops every callback into the owner: the owner is going. Any thread.
  void forgetOwner();

  // Queues a send task; SOCKET_ERROR_NO_PEER, SOCKET_ERROR_NO_SEND_LOOPER or 0.
  int submit(SendTask task);

  bool isServerConnected();
  bool isConnected() const { return _connected; }
  bool isStarted() const { return _started; }
  bool isReceiving() const { return _receiving; }
  bool isConfirmed() const { return _confirmed; }
  void setConnected(bool connected) { _connected = connected; }
  void setConfirmed(bool confirmed) { _confirmed = confirmed; }
  int connectionType() const { return _connectionType; }
  int socketId() const { return _socketId; }
  // The PC's own address on a connection that is not to the loopback.
  std::string localAddress();
  std::string peerAddress();
  // The port a server listens on (its own choice when given 0), 0 before it listens.
  int listeningPort() const { return _listeningPort; }
  void setConnectTimeout(std::chrono::milliseconds timeout) { _connectTimeout = timeout; }
  // A server closes every accepted connection whose peer is not this address (dotted IPv4
  // text) at once, before it reads from it; empty accepts everyone. Before createSocket.
  void setAcceptOnly(std::string address);

 private:
  int connectThreadFunc();
  int connectAsClient();
  int connectAsServer();
  void determineConntectionType();
  void receiveThreadLoop(std::shared_ptr<SocketManager> self);
  int receiveData(char* buffer);
  // Cuts whole packets off the stream and delivers them; false when a header's length is
  // not allowed (the connection is then to be closed).
  bool parsePackets();
  // Ends the receive thread and send looper of the current peer and closes its descriptor.
  void dropPeer();
  void startReceiveThread();
  // Waits until fd is ready for events, the wake descriptor is written, or the deadline.
  // 1 ready, 0 deadline, -1 woken or failed.
  int waitReady(int fd, short events, int timeoutMs);

  // Around every call into the owner: null once the owner is going.
  ISocketManagerListener* enterCallback();
  void leaveCallback();

  const int _socketId;
  std::atomic<int> _connectionType{CONNECTION_TYPE_UNKNOWN};
  ISocketManagerListener* _owner;  // under _callbackLock
  std::mutex _callbackLock;
  std::condition_variable _callbackDone;
  int _activeCallbacks = 0;
  IPacketMaker* const _packetMaker;
  std::unique_ptr<SocketBufferStream> _bufferStream;
  std::unique_ptr<SendThreadLooper> _sendLooper;  // under _fdLock
  // The descriptors are closed once, under _fdLock, after the threads that use them ended.
  std::mutex _fdLock;
  win::base::UniqueFd _ownSocket;
  int _peerSocket = -1;  // _ownSocket's for a client, the accepted one for a server
  win::base::UniqueFd _acceptedSocket;
  win::base::UniqueFd _wake;  // an eventfd: written to end a connect or accept at once
  std::thread _receiveThread;
  std::thread _connectThread;
  const int _port;
  const bool _isServer;
  std::atomic<bool> _connected{false};
  std::atomic<bool> _started{false};
  std::atomic<bool> _hasData{false};
  std::atomic<bool> _connectLoopRunning{false};
  std::atomic<bool> _confirmed{false};
  std::atomic<bool> _receiving{false};
  HANDLE _receiveEvent;
  std::mutex _addressLock;
  std::string _peerAddress;
  std::string _serverAddress;
  std::string _localAddress;
  std::atomic<int> _listeningPort{0};
  std::chrono::milliseconds _connectTimeout = kDefaultConnectTimeout;
  std::string _acceptOnly;  // under _addressLock
  // Serialises createSocket and closeSocket.
  std::recursive_mutex _controlLock;
};
