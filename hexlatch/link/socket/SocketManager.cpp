#include "socket/SocketManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "SecurityClientLibrary/SecurityHandler.h"
#include "SecurityClientLibrary/TavexCrypto.h"
#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "notify/NotifyFromNative.h"
#include "platform/net/Net.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/text/DebugOutput.h"
#include "send/SendThreadLooper.h"
#include "socket/ISocketManagerListener.h"

namespace MorvaneKeldaNamespace {
namespace {

constexpr size_t kReceiveChunk = 1459;
constexpr int kSocketBufferSize = 1048576;
constexpr win::DWORD kEndedProgramWaitMs = 5000;
constexpr const char kLoopback[] = "127.0.0.1";

// The manager whose connect or receive thread this is: a close from one of its own threads
// (a failed handshake, a listener that closes its channel) cannot wait for that thread.
thread_local const SocketManager* t_ownThread = nullptr;

bool parseAddress(const std::string& text, int port, sockaddr_in& address) {
  address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  return ::inet_pton(AF_INET, text.c_str(), &address.sin_addr) == 1;
}

void deadlockCheckerLine(const char* where) {
  const std::string line =
      std::string("[Deadlock Checker][NativeFW] SocketManager::closeSocket(0) : ") + where + " || ";
  win::OutputDebugStringA(line.c_str());
}

}  // namespace

SocketManager::SocketManager(int port, ISocketManagerListener* listener, int socketId,
                             SecurityHandler* security, bool serverRole, NotifyFromNative* notifier,
                             LinkClock& clock)
    : _socketId(socketId),
      _port(port),
      _listener(listener),
      _security(security),
      _notifier(notifier),
      _clock(clock),
      _serverRole(serverRole),
      _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      _wakeEvent(win::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  LINK_LOG_INFO("Create SocketBufferStream");
  LINK_LOG_INFO("Connect as %s", serverRole ? "Server" : "Client");
}

SocketManager::~SocketManager() {
  closeSocket();
  std::lock_guard<std::mutex> close(_closeLock);
  reapThreads();
  // Only a manager deleted on one of its own threads gets here with a thread left; that
  // thread returns right after the call that deleted it.
  if (_receiveThread.joinable()) _receiveThread.detach();
  if (_connectThread.joinable()) _connectThread.detach();
  win::CloseHandle(_wakeEvent);
  tavexWipe(_password);
}

void SocketManager::postError(int code) {
  if (_socketId < 0 && _notifier) _notifier->post(DUETTO_ERROR, code, 0);
}

std::string SocketManager::peerAddress() {
  std::lock_guard<std::mutex> lock(_stateLock);
  return _peerAddress;
}

std::string SocketManager::localAddress() {
  std::lock_guard<std::mutex> lock(_stateLock);
  return _localAddress;
}

std::vector<uint8_t> SocketManager::password() {
  std::lock_guard<std::mutex> lock(_stateLock);
  return _password;
}

std::shared_ptr<SendThreadLooper> SocketManager::sendThreadLooper() {
  std::lock_guard<std::mutex> lock(_stateLock);
  return _looper;
}

void SocketManager::joinFinished(std::thread& thread) {
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void SocketManager::reapThreads() {
  // Only threads whose sockets have been shut down come here, so each ends promptly; the
  // descriptors go once no thread can use them any more.
  joinFinished(_receiveThread);
  joinFinished(_connectThread);
  if (_receiveThread.joinable() || _connectThread.joinable()) return;
  std::lock_guard<std::mutex> lock(_stateLock);
  _connectionSocket = -1;
  _acceptedSocket.reset();
  _ownSocket.reset();
}

int SocketManager::createSocket(const char* serverAddress, const char* localAddress, bool secured,
                                std::vector<uint8_t> password) {
  std::lock_guard<std::mutex> close(_closeLock);
  if (_created || _connectThreadRunning || _socketConnected) {
    LINK_LOG_ERROR(" SocketManager()[%d]: is already created", _socketId);
    return LINK_ALREADY_CREATED;
  }
  reapThreads();
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    _serverAddress = serverAddress ? serverAddress : "";
    _localAddress = localAddress ? localAddress : "";
    tavexWipe(_password);
    _password = std::move(password);
  }
  _secured = secured;
  _stopRequested = false;
  uint64_t drained;
  while (::read(_wake.get(), &drained, sizeof(drained)) > 0) {
  }
  win::ResetEvent(_wakeEvent);
  _created = true;
  _connectThreadRunning = true;
  _connectThread = std::thread(&SocketManager::connectThreadMain, this);
  return LINK_OK;
}

bool SocketManager::onOwnThread() const { return t_ownThread == this; }

int SocketManager::closeSocket() {
  // On its own thread the close only stops the connection; a close on another thread (it
  // holds the lock meanwhile) joins the threads.
  const bool ownThread = onOwnThread();
  std::unique_lock<std::mutex> close(_closeLock, std::defer_lock);
  if (!ownThread) close.lock();
  LINK_LOG_ERROR(" [%d]stopListen() - IN", _socketId);
  _stopRequested = true;
  _created = false;
  _connectThreadRunning = false;
  const uint64_t one = 1;
  if (::write(_wake.get(), &one, sizeof(one)) < 0) LINK_LOG_ERROR("wake failed: %d", errno);
  win::SetEvent(_wakeEvent);
  std::shared_ptr<SendThreadLooper> looper;
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    if (_connectionSocket >= 0) {
      LINK_LOG_INFO("[%d]stopListen() - shutdown socket", _socketId);
      ::shutdown(_connectionSocket, SHUT_RDWR);
    }
    if (_ownSocket) ::shutdown(_ownSocket.get(), SHUT_RDWR);
    looper = std::move(_looper);
  }
  if (looper) looper->stop();
  if (!ownThread) {
    deadlockCheckerLine("pthread_cancel IN");
    reapThreads();
    deadlockCheckerLine("pthread_cancel OUT");
  }
  _connected = false;
  _socketConnected = false;
  LINK_LOG_ERROR(" [%d]stopListen() - OUT", _socketId);
  return LINK_OK;
}

int SocketManager::portForward(int port) {
  LINK_LOG_INFO("portForward(%d)[%d] - IN", port, _socketId);
  std::wstring command = L"adb forward tcp:" + std::to_wstring(port) + L" tcp:" + std::to_wstring(port);
  win::STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  win::PROCESS_INFORMATION process{};
  if (!win::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
    LINK_LOG_ERROR(" ::CreateProcess(adb forward tcp:%d tcp:%d)[%d] error", port, port, _socketId);
    LINK_LOG_INFO(" portForward(%d)[%d] - OUT", port, _socketId);
    return -1;
  }
  const win::HANDLE waits[] = {process.hProcess, _wakeEvent};
  const win::DWORD waited = _clock.waitForAny(waits, 2, kPortForwardLimitMs);
  if (waited == win::WAIT_OBJECT_0) {
    win::DWORD exitCode = 0;
    win::GetExitCodeProcess(process.hProcess, &exitCode);
    LINK_LOG_INFO("adb forward ended with %u", exitCode);
  } else {
    // A forward that does not come back must not hold the connect: it is ended.
    win::TerminateProcess(process.hProcess, 1);
    win::WaitForSingleObject(process.hProcess, kEndedProgramWaitMs);
    LINK_LOG_ERROR("adb forward did not end within %u ms: ended", kPortForwardLimitMs);
  }
  win::CloseHandle(process.hThread);
  win::CloseHandle(process.hProcess);
  LINK_LOG_INFO("portForward(%d)[%d] - OUT", port, _socketId);
  return 1;
}

void SocketManager::connectThreadMain() {
  t_ownThread = this;
  LINK_LOG_INFO("connect_thread_main() - IN");
  int result = LINK_OK;
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    LINK_LOG_ERROR(" ERROR opening socket - error code:%d", errno);
    result = LINK_SOCKET_CREATE_FAILED;
  } else {
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      _ownSocket.reset(socket);
    }
    portForward(_port);
    const int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
      LINK_LOG_ERROR(" setsockopt SO_REUSEADDR");
      result = LINK_SOCKET_REUSE_FAILED;
    } else {
      LINK_LOG_INFO("TrySize: %d", kSocketBufferSize);
      if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize, sizeof(int)) != 0 ||
          ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &kSocketBufferSize, sizeof(int)) != 0)
        LINK_LOG_ERROR(" can't setsockopt SO_SNDBUF");
      int got = 0;
      socklen_t length = sizeof(got);
      ::getsockopt(socket, SOL_SOCKET, SO_SNDBUF, &got, &length);
      LINK_LOG_INFO(" Got size: %d", got);
      // Input events are a few bytes each and must not wait for the acknowledgement of the
      // one before.
      ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
      if (_stopRequested)
        result = LINK_CONNECT_FAILED;
      else
        result = _serverRole ? connectAsServer(socket) : connectAsClient(socket);
    }
  }
  _connectThreadRunning = false;
  _created = false;
  LINK_LOG_INFO("connect_thread_loop()[%d] - OUT", _socketId);
  LINK_LOG_INFO("connect_thread_main() - OUT ret = %d", result);
}

int SocketManager::connectAsClient(int socket) {
  LINK_LOG_INFO("connect_as_client()[%d] - IN", _socketId);
  std::string server;
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    server = _serverAddress;
  }
  if (server.empty()) {
    postError(LINK_CONNECT_FAILED);
    return LINK_CONNECT_FAILED;
  }
  LINK_LOG_PRIVACY("===> Try to connect to server(%s)", server.c_str());
  sockaddr_in address;
  int error = EINVAL;
  if (parseAddress(server, _port, address)) {
    const int flags = ::fcntl(socket, F_GETFL);
    ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
    error = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd fds[] = {{socket, POLLOUT, 0}, {_wake.get(), POLLIN, 0}};
      const int ready = _clock.pollFor(fds, 2, kConnectLimitMs);
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (fds[1].revents & POLLIN) {
        error = ECANCELED;
      } else {
        socklen_t length = sizeof(error);
        if (ready < 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      }
    }
    ::fcntl(socket, F_SETFL, flags);
  }
  if (error != 0) {
    LINK_LOG_PRIVACY("SOCKET CONNECT ERROR, IP : %s > ErrorCode %d", server.c_str(), error);
    LINK_LOG_PRIVACY(" SocketManager()[%d]: __clientFd == -1 serverIP = %s, erro = %d", _socketId,
                     server.c_str(), error);
    LINK_LOG_INFO("connect_as_client()[%d] - OUT", _socketId);
    // A connect that closeSocket ended was asked for: no error for the host.
    if (error != ECANCELED && !_stopRequested) postError(LINK_CONNECT_FAILED);
    if (error == ECONNABORTED)
      LINK_LOG_ERROR("ERROR : WSAECONNABORTED 10053 : Software caused connection abort.");
    if (error == ECONNRESET)
      LINK_LOG_ERROR(
          "ERROR : WSAECONNRESET 10054 : Connection reset by peer. An existing connection was forcibly "
          "closed by "
          "the remote host.");
    if (error == ETIMEDOUT) LINK_LOG_ERROR("ERROR : WSAETIMEDOUT 10060 : Connection timed out.");
    return LINK_CONNECT_FAILED;
  }
  if (_stopRequested) return LINK_CONNECT_FAILED;
  LINK_LOG_PRIVACY("SOCKET CONNECT SUCCESS, IP : %s", server.c_str());
  LINK_LOG_INFO("connect_as_client()[%d] success(%d)", _socketId, socket);
  beginConnection(socket, server);
  LINK_LOG_INFO("SocketManager[%d]: Send onConnnect event ", _socketId);
  if (_listener) _listener->onConnectedListener(_socketId, server.c_str());
  LINK_LOG_INFO("connect_as_client()[%d] - OUT", _socketId);
  return LINK_OK;
}

int SocketManager::connectAsServer(int socket) {
  LINK_LOG_INFO("connect_as_server()[%d] - IN", _socketId);
  std::string local;
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    // The PC listens only where it was told to: the loopback address unless another is given.
    if (_localAddress.empty()) _localAddress = kLoopback;
    local = _localAddress;
  }
  LINK_LOG_PRIVACY("Server_IP = %s", local.c_str());
  sockaddr_in address;
  if (!parseAddress(local, _port, address) ||
      ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    LINK_LOG_ERROR("SocketManager()[%d]: ERROR on binding - Code: %d", _socketId, errno);
    postError(LINK_BIND_FAILED);
    return LINK_BIND_FAILED;
  }
  socklen_t length = sizeof(address);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    _boundPort = ntohs(address.sin_port);
  if (::listen(socket, 10) != 0) {
    LINK_LOG_ERROR("listen: %s", std::strerror(errno));
    postError(LINK_LISTEN_FAILED);
    return LINK_LISTEN_FAILED;
  }
  LINK_LOG_INFO("SocketManager()[%d]: listening on port %d", _socketId, int(_boundPort));
  while (_connectThreadRunning) {
    LINK_LOG_INFO("SocketManager()[%d]: waiting for connections...", _socketId);
    sockaddr_in peer{};
    socklen_t peerLength = sizeof(peer);
    const int accepted = ::accept4(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (accepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (!_stopRequested) LINK_LOG_ERROR(" SocketManager()[%d]: pc_client_fd == -1", _socketId);
      LINK_LOG_INFO("connect_as_server()[%d] - OUT", _socketId);
      return _stopRequested ? LINK_OK : LINK_ACCEPT_FAILED;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof(text));
    LINK_LOG_PRIVACY("client IP: %s", text);
    if (_socketConnected) {
      // One phone at a time: a second connection would share this connection's state.
      LINK_LOG_ERROR("SocketManager()[%d]: a connection runs already; the new one is refused", _socketId);
      ::close(accepted);
      continue;
    }
    joinFinished(_receiveThread);
    {
      std::lock_guard<std::mutex> lock(_stateLock);
      _acceptedSocket.reset(accepted);
    }
    const int on = 1;
    ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    if (_stopRequested) break;
    LINK_LOG_INFO("SocketManager()[%d]: Send onAccept event ", _socketId);
    beginConnection(accepted, text);
    LINK_LOG_INFO("SocketManager()[%d]: Send accept event ", _socketId);
    if (_listener) _listener->onAcceptListener(_socketId, text);
  }
  LINK_LOG_INFO("connect_as_server()[%d] - OUT", _socketId);
  return LINK_OK;
}

void SocketManager::beginConnection(int socket, const std::string& peer) {
  const int type = determineConnectionType(socket, peer);
  _connectionType = type;
  if (type == CONNECTION_USB) {
    LINK_LOG_INFO("Connected via USB");
    _udpMode = false;
  } else {
    LINK_LOG_PRIVACY("local address : %s\n", _interfaceAddress.c_str());
    _udpMode = true;
  }
  auto looper = std::make_shared<SendThreadLooper>(_socketId, true, _clock);
  std::shared_ptr<SendThreadLooper> previous;
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    _connectionSocket = socket;
    _peerAddress = peer;
    previous = std::move(_looper);
  }
  if (previous) {
    LINK_LOG_INFO("SocketManager[%d]: Destroy existed thread looper ", _socketId);
    previous->stop();
  }
  LINK_LOG_INFO("SocketManager[%d]: Create new thread looper ", _socketId);
  if (_secured) {
    LINK_LOG_INFO(_serverRole ? "Using Secured KMS" : "Using Secured KMS Client");
    looper->start(socket, true, _security);
  } else {
    LINK_LOG_INFO(_serverRole ? "Using non-Secured KMS" : "Using Non-Secured KMS Client");
    looper->start(socket, false, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    _looper = looper;
  }
  _connected = false;
  _socketConnected = true;
  _receiveBuffer.reset();
  _receiving = true;
  _receiveThread = std::thread(&SocketManager::receiveThreadMain, this, socket);
}

int SocketManager::determineConnectionType(int socket, const std::string& peer) {
  if (peer == kLoopback) return CONNECTION_USB;
  sockaddr_in local{};
  socklen_t length = sizeof(local);
  char text[INET_ADDRSTRLEN] = {};
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    LINK_LOG_INFO("getsockname success.");
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
  } else {
    LINK_LOG_ERROR("getsockname failed %d (%d).", errno, socket);
  }
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    _interfaceAddress = text;
  }
  LINK_LOG_PRIVACY("========== Accepted Interface IP %s ==========", text);
  const char* interfaceKind = "";
  win::ULONG size = 0;
  if (win::GetAdaptersInfo(nullptr, &size) == win::ERROR_BUFFER_OVERFLOW && size > 0) {
    std::vector<uint8_t> buffer(size);
    auto* adapters = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data());
    if (win::GetAdaptersInfo(adapters, &size) == win::ERROR_SUCCESS) {
      for (auto* adapter = adapters; adapter; adapter = adapter->Next)
        for (auto* ip = &adapter->IpAddressList; ip; ip = ip->Next)
          if (std::strcmp(ip->IpAddress.String, text) == 0)
            interfaceKind = adapter->Type == win::IF_TYPE_IEEE80211 ? "wlan" : "rndis";
    }
  }
  LINK_LOG_PRIVACY("Accurate Conn type = %d, Interface = %s, ip = %s", 1, interfaceKind, text);
  return CONNECTION_NETWORK;
}

void SocketManager::receiveThreadMain(int socket) {
  t_ownThread = this;
  LINK_LOG_INFO("receive_thread_main() - IN");
  LINK_LOG_INFO("receive_thread_loop()[%d] - IN", _socketId);
  std::vector<uint8_t> buffer(kReceiveChunk);
  for (;;) {
    const int result = receiveData(socket, buffer.data(), buffer.size());
    if (result < 0) {
      LINK_LOG_INFO(" receiveData Return (%d)", result);
      break;
    }
  }
  LINK_LOG_INFO("receive_thread_loop()[%d] - OUT", _socketId);
  if (_listener) _listener->onSocketDestroy();
  _receiving = false;
}

int SocketManager::receiveData(int socket, uint8_t* buffer, size_t size) {
  ssize_t got;
  do {
    got = ::recv(socket, buffer, size, 0);
  } while (got < 0 && errno == EINTR);
  // closeSocket shut the socket down: the close is this side's own, nobody is told of it.
  if (got <= 0 && _stopRequested) return -1;
  if (got < 0) {
    LINK_LOG_ERROR("recv() == SOCKET_ERROR. receive_data()[%d] - OUT", _socketId);
    LINK_LOG_ERROR("LastError : %d, __isSocketConnected = %d", errno, int(_socketConnected.load()));
    if (!_socketConnected) return -1;
    lostConnection(false);
    return LINK_RECEIVE_FAILED;
  }
  if (got == 0) {
    LINK_LOG_INFO("Client is disconnected [%d]", _socketId);
    lostConnection(true);
    LINK_LOG_INFO("receive_data() - [%d] - OUT", _socketId);
    return LINK_PEER_CLOSED;
  }
  _connected = true;
  _receiveBuffer.write(buffer, size_t(got));
  const std::string peer = peerAddress();
  const bool whole = cutPackets(_receiveBuffer, [&](std::vector<uint8_t> packet) {
    if (_listener) _listener->onReceiveListener(_socketId, peer.c_str(), std::move(packet));
  });
  if (!whole) {
    // A header below its own size: nothing after it can be cut into packets again.
    LINK_LOG_ERROR("receive_data()[%d] - a packet length below 4: the connection is closed", _socketId);
    ::shutdown(socket, SHUT_RDWR);
    lostConnection(false);
    return LINK_RECEIVE_FAILED;
  }
  return LINK_OK;
}

void SocketManager::lostConnection(bool peerClosed) {
  if (!_socketConnected.exchange(false) && !peerClosed) return;
  if (!peerClosed) LINK_LOG_INFO("Socket connected.");
  const std::string peer = peerAddress();
  if (_listener) _listener->onClientCloseListener(_socketId, peer.c_str());
  std::shared_ptr<SendThreadLooper> looper;
  {
    std::lock_guard<std::mutex> lock(_stateLock);
    looper = std::move(_looper);
    _peerAddress.clear();
  }
  if (looper) {
    LINK_LOG_INFO("Stop SendThreadLooper [%d]", _socketId);
    looper->stop();
  }
  _connected = false;
  _receiveBuffer.reset();
}

}  // namespace MorvaneKeldaNamespace
