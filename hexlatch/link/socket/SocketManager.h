// One TCP connection of the link: the port forward over USB, the connect to the phone (client
// role) or the accept of its connection (server role), the receive thread that cuts the stream
// into packets for the listener, and the send thread that writes to the socket.
//
// Threads: createSocket starts the connect thread (it ends once connected as client, keeps
// accepting as server); the receive thread makes every listener call but the accept and
// connect ones. closeSocket may be called on any thread, those two included: it stops them all
// and waits for those it is not called on.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pal/LinkClock.h"
#include "platform/base/UniqueFd.h"
#include "socket/SocketBufferStream.h"

namespace MorvaneKeldaNamespace {

class ISocketManagerListener;
class NotifyFromNative;
class SecurityHandler;
class SendThreadLooper;

enum ConnectionType : int {
  CONNECTION_UNKNOWN = -1,
  CONNECTION_USB = 0,      // the phone at the loopback address, through the forwarded port
  CONNECTION_NETWORK = 1,  // the phone at its own address
};

class SocketManager {
 public:
  // Limits of the connect thread, on the manager's clock.
  static constexpr win::DWORD kPortForwardLimitMs = 10000;
  static constexpr win::DWORD kConnectLimitMs = 10000;

  // socketId: -1 the event channel (its failures reach the host as error events), 0 the file
  // connection. notifier: where those error events go.
  SocketManager(int port, ISocketManagerListener* listener, int socketId, SecurityHandler* security,
                bool serverRole, NotifyFromNative* notifier, LinkClock& clock = systemLinkClock());
  ~SocketManager();
  SocketManager(const SocketManager&) = delete;
  SocketManager& operator=(const SocketManager&) = delete;

  // Stores the addresses, the secured flag and the key exchange's password (the host's secret,
  // empty on a plain link) and starts the connect thread; -1999 while a connect thread or a
  // connection runs.
  int createSocket(const char* serverAddress, const char* localAddress, bool secured,
                   std::vector<uint8_t> password = {});
  int closeSocket();
  // Runs "adb forward tcp:<port> tcp:<port>" (found by name), at most 10 s: 1 when it ran, -1
  // when it could not start.
  int portForward(int port);

  int socketId() const { return _socketId; }
  int port() const { return _port; }
  // The port the server role listens on (the given one, or the system's choice for 0).
  int boundPort() const { return _boundPort; }
  int connectionType() const { return _connectionType; }
  bool isServerRole() const { return _serverRole; }
  // Data has been received on the current connection.
  bool isConnected() const { return _connected; }
  // The TCP connection stands.
  bool isSocketConnected() const { return _socketConnected; }
  bool isCreated() const { return _created; }
  bool isReceiving() const { return _receiving; }
  bool isConnectThreadRunning() const { return _connectThreadRunning; }
  bool isUdpMode() const { return _udpMode; }
  bool isSecured() const { return _secured; }
  bool connectHandshake() const { return _connectHandshake; }
  void setConnectHandshake(bool running) { _connectHandshake = running; }
  // Set again when the phone confirmed the link.
  void markSocketConnected() { _socketConnected = true; }
  std::string peerAddress();
  std::string localAddress();
  // The key exchange's password of the current connection; empty when there is none.
  std::vector<uint8_t> password();
  // The current connection's send thread, or null. Keep the pointer only for one call.
  std::shared_ptr<SendThreadLooper> sendThreadLooper();

 private:
  void connectThreadMain();
  int connectAsClient(int socket);
  int connectAsServer(int socket);
  // Makes the connection on socket the current one: type, flags, send thread, receive thread.
  void beginConnection(int socket, const std::string& peer);
  int determineConnectionType(int socket, const std::string& peer);
  void receiveThreadMain(int socket);
  int receiveData(int socket, uint8_t* buffer, size_t size);
  // The connection ended under the manager: the listener hears it once.
  void lostConnection(bool peerClosed);
  void joinFinished(std::thread& thread);
  // Joins the threads (but the calling one) and, once none is left, closes the descriptors.
  void reapThreads();
  void postError(int code);
  bool onOwnThread() const;

  const int _socketId;
  const int _port;
  std::atomic<int> _boundPort{0};
  std::atomic<int> _connectionType{CONNECTION_UNKNOWN};
  ISocketManagerListener* _listener;
  SocketBufferStream _receiveBuffer;
  SecurityHandler* _security;
  NotifyFromNative* _notifier;
  LinkClock& _clock;
  const bool _serverRole;

  std::mutex _closeLock;                // one createSocket or closeSocket at a time
  std::mutex _stateLock;                // the texts, the password, the send thread and the descriptors below
  win::base::UniqueFd _ownSocket;       // listening (server) or connected (client)
  win::base::UniqueFd _acceptedSocket;  // the phone's connection (server)
  int _connectionSocket = -1;           // the socket of the current connection
  win::base::UniqueFd _wake;            // eventfd: ends the connect thread's connect wait
  win::HANDLE _wakeEvent;               // the same for its wait on the port forward
  std::shared_ptr<SendThreadLooper> _looper;
  std::thread _connectThread;
  std::thread _receiveThread;
  std::string _peerAddress;
  std::string _serverAddress;
  std::string _interfaceAddress;
  std::string _localAddress;
  std::vector<uint8_t> _password;

  std::atomic<bool> _socketConnected{false};
  std::atomic<bool> _created{false};
  std::atomic<bool> _connected{false};
  std::atomic<bool> _receiving{false};
  std::atomic<bool> _connectThreadRunning{false};
  std::atomic<bool> _connectHandshake{false};
  // Set by createSocket; a manager never started handles what it is given as a plain link does.
  std::atomic<bool> _secured{false};
  std::atomic<bool> _udpMode{false};
  std::atomic<bool> _stopRequested{false};  // closeSocket runs or ran: the threads end quietly
};

}  // namespace MorvaneKeldaNamespace
