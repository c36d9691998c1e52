#include "app/link/SocketManager.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include "app/link/SocketLibLog.h"
#include "app/link/SocketSupport.h"
#include "platform/net/Net.h"
#include "platform/sync/Sync.h"

std::atomic<int> g_receiveChunkSize{1459};

namespace {

constexpr char kLogClass[] = "SocketManager";
constexpr auto kReceivePause = std::chrono::milliseconds(5);

// The name of the adapter whose first address is ip: "rndis" for an Ethernet type, "wlan"
// for 802.11, empty for none; "rndis" when the adapters cannot be read.
std::string InterfaceFromIP(const std::string& ip) {
  ULONG size = 0;
  ULONG r = win::GetAdaptersInfo(nullptr, &size);
  std::vector<char> buffer;
  while (r == win::ERROR_BUFFER_OVERFLOW) {
    buffer.assign(size, 0);
    r = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (r == win::ERROR_NO_DATA) return "";
  if (r != 0) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] GetAdaptersInfo Error (%d), Force connect USB", int(r));
    return "rndis";
  }
  for (auto* a = reinterpret_cast<const win::IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    if (ip != a->IpAddressList.IpAddress.String) continue;
    if (a->Type == win::MIB_IF_TYPE_ETHERNET) return "rndis";
    if (a->Type == win::IF_TYPE_IEEE80211) return "wlan";
  }
  return "";
}

void SetBlocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

}  // namespace

using namespace link_socket;

SocketManager::SocketManager(int port, bool isServer, ISocketManagerListener* owner,
                             IPacketMaker* packetMaker)
    : _socketId(port),
      _owner(owner),
      _packetMaker(packetMaker),
      _bufferStream(std::make_unique<SocketBufferStream>()),
      _wake(NewWake()),
      _port(port),
      _isServer(isServer),
      _receiveEvent(win::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {
  win::ResetEvent(_receiveEvent);
  SOCKET_LOG(SOCKET_LOG_INFO, "Create SocketBufferStream");
  SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Connect as %s", isServer ? "Server" : "Client");
}

SocketManager::~SocketManager() {
  closeSocket();
  JoinUnlessSelf(_receiveThread);
  JoinUnlessSelf(_connectThread);
  _sendLooper.reset();
  _bufferStream->reset();
  _bufferStream.reset();
  SOCKET_LOG(SOCKET_LOG_INFO, "Destroy SocketBufferStream");
  win::CloseHandle(_receiveEvent);
  SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] SocketManager is destroyed (port = %d)", _port);
}

namespace {
// The manager whose callback this thread is in, and how deep.
thread_local const SocketManager* t_callbackOf = nullptr;
thread_local int t_callbackDepth = 0;
}  // namespace

ISocketManagerListener* SocketManager::enterCallback() {
  std::lock_guard<std::mutex> lock(_callbackLock);
  if (!_owner) return nullptr;
  ++_activeCallbacks;
  if (t_callbackOf != this) t_callbackDepth = 0;
  t_callbackOf = this;
  ++t_callbackDepth;
  return _owner;
}

void SocketManager::leaveCallback() {
  std::lock_guard<std::mutex> lock(_callbackLock);
  --_activeCallbacks;
  if (--t_callbackDepth == 0) t_callbackOf = nullptr;
  _callbackDone.notify_all();
}

void SocketManager::forgetOwner() {
  std::unique_lock<std::mutex> lock(_callbackLock);
  _owner = nullptr;
  // A callback that makes its owner go (Destroy from onDisconnected) is still running on this
  // thread; every other one must have returned.
  const int own = t_callbackOf == this ? t_callbackDepth : 0;
  _callbackDone.wait(lock, [&] { return _activeCallbacks == own; });
}

// Every call into the owner counts as active, so that forgetOwner waits for the calls in
// progress on other threads; an exception from the owner is logged and goes no further.
#define NOTIFY_OWNER(call)                                                            \
  do {                                                                                \
    if (ISocketManagerListener* owner_ = enterCallback()) {                           \
      try {                                                                           \
        owner_->call;                                                                 \
      } catch (const std::exception& e) {                                             \
        SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] Exception occured: %s ", e.what()); \
      }                                                                               \
      leaveCallback();                                                                \
    }                                                                                 \
  } while (0)

std::string SocketManager::localAddress() {
  std::lock_guard<std::mutex> lock(_addressLock);
  return _localAddress;
}

void SocketManager::setAcceptOnly(std::string address) {
  std::lock_guard<std::mutex> lock(_addressLock);
  _acceptOnly = std::move(address);
}

std::string SocketManager::peerAddress() {
  std::lock_guard<std::mutex> lock(_addressLock);
  return _peerAddress;
}

int SocketManager::createSocket(const std::string& address) {
  std::lock_guard<std::recursive_mutex> control(_controlLock);
  if (_started) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] SocketManager()[%d]: is already created", _socketId);
    return _isServer ? SOCKET_ERROR_SERVER_BUSY : SOCKET_ERROR_CLIENT_BUSY;
  }
  // The thread of the last attempt has ended (or is just returning).
  JoinUnlessSelf(_connectThread);
  Drain(_wake);
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    _started = true;
  }
  {
    std::lock_guard<std::mutex> lock(_addressLock);
    _serverAddress = address;
  }
  _connectThread = std::thread([this, self = shared_from_this()] { connectThreadFunc(); });
  return SOCKET_SUCCESS;
}

int SocketManager::waitReady(int fd, short events, int timeoutMs) {
  return WaitReady(fd, _wake.get(), events, timeoutMs);
}

int SocketManager::connectThreadFunc() {
  int result = SOCKET_SUCCESS;
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int one = 1;
  if (!fd) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] ERROR opening socket - error code:%d", errno);
    result = SOCKET_ERROR_OPEN;
  } else if (::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    result = SOCKET_ERROR_REUSE_ADDRESS;
  } else {
    int size = 0;
    socklen_t length = sizeof size;
    ::getsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, &length);
    SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Got size: %d", size);
    if (::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes) != 0 ||
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes) != 0)
      SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] can't setsockopt SO_SNDBUF");
    SetNoDelay(fd.get());
    _connectLoopRunning = true;
    bool closed = false;
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (!_started) {
        closed = true;
      } else {
        _ownSocket = std::move(fd);
        if (_sendLooper)
          SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] __pSendThreadLooper is not null. 0x%x",
                     unsigned(reinterpret_cast<uintptr_t>(_sendLooper.get())));
        _sendLooper = std::make_unique<SendThreadLooper>(_socketId, _packetMaker);
      }
    }
    if (!closed) result = _isServer ? connectAsServer() : connectAsClient();
  }
  _connectLoopRunning = false;
  _started = false;
  if (result != SOCKET_SUCCESS) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] connect thread ends (%d)", result);
    // A client's owner that retries hears at once that this attempt is over.
    if (!_isServer) NOTIFY_OWNER(onConnectionFailedListener(_socketId, "connect failed"));
  }
  return result;
}

int SocketManager::connectAsClient() {
  const std::string server = [&] {
    std::lock_guard<std::mutex> lock(_addressLock);
    return _serverAddress;
  }();
  if (server.empty()) return SOCKET_ERROR_CLIENT_BUSY;
  int fd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    fd = _ownSocket.get();
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(_port));
  int error = EINVAL;
  bool ok = ::inet_pton(AF_INET, server.c_str(), &to.sin_addr) == 1;
  if (ok) {
    // A connect of our own with a deadline that closeSocket can end at once, where a plain
    // connect would wait for the system's own retries.
    SetBlocking(fd, false);
    ok = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (!ok && errno == EINPROGRESS) {
      const int ready = waitReady(fd, POLLOUT, int(_connectTimeout.count()));
      socklen_t length = sizeof error;
      if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
        ok = true;
      else if (ready == 0)
        error = ETIMEDOUT;
      else if (ready < 0)
        error = ECANCELED;
    } else if (!ok) {
      error = errno;
    }
    SetBlocking(fd, true);
  }
  if (!ok) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] SocketManager()[%d]: __clientFd == -1 serverIP = %s, Err = %d",
               _socketId, server.c_str(), error);
    return SOCKET_ERROR_CLIENT_BUSY;
  }
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    if (!_started) return SOCKET_ERROR_CLIENT_BUSY;
    _peerSocket = fd;
  }
  {
    std::lock_guard<std::mutex> lock(_addressLock);
    _peerAddress = server;
  }
  determineConntectionType();
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    if (!_sendLooper) return SOCKET_ERROR_CLIENT_BUSY;
    if (_sendLooper->isRunning()) _sendLooper->stop();
    if (_connectionType == CONNECTION_TYPE_WIFI)
      SOCKET_LOG(SOCKET_LOG_PRIVATE, "[SocketLib] local address : %s\n", localAddress().c_str());
    else
      SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Connected via USB");
    _sendLooper->start(fd);
  }
  // Only now may sends queue: starting the looper drops what was queued before. What the
  // phone sends is read from here on, so an answer to it finds the connection up.
  _connected = true;
  startReceiveThread();
  const std::string peer = peerAddress();
  NOTIFY_OWNER(onConnectedListener(_socketId, peer.c_str()));
  return SOCKET_SUCCESS;
}

int SocketManager::connectAsServer() {
  std::string server;
  {
    std::lock_guard<std::mutex> lock(_addressLock);
    if (_serverAddress.empty()) _serverAddress = "127.0.0.1";
    server = _serverAddress;
  }
  SOCKET_LOG(SOCKET_LOG_PRIVATE, "[SocketLib] Server_IP = %s", server.c_str());
  int listenFd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    listenFd = _ownSocket.get();
  }
  // Bound to the address given, not to every interface: a server for a USB phone is reached
  // only through the loopback the connectivity library forwards on.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(_port));
  if (::inet_pton(AF_INET, server.c_str(), &at.sin_addr) != 1 ||
      ::bind(listenFd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] SocketManager()[%d]: ERROR on binding - Code: %d", _socketId,
               errno);
    return SOCKET_ERROR_BIND;
  }
  NOTIFY_OWNER(onPreListenListener(_socketId));
  if (::listen(listenFd, 10) != 0) return SOCKET_ERROR_LISTEN;
  socklen_t length = sizeof at;
  if (::getsockname(listenFd, reinterpret_cast<sockaddr*>(&at), &length) == 0)
    _listeningPort = ntohs(at.sin_port);
  while (_connectLoopRunning) {
    SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] SocketManager()[%d]: waiting for connections...", _socketId);
    if (waitReady(listenFd, POLLIN, -1) != 1) break;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const int client = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (client < 0) {
      if (!_connectLoopRunning) break;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] SocketManager()[%d]: pc_client_fd == -1", _socketId);
      return SOCKET_ERROR_ACCEPT;
    }
    {
      std::unique_lock<std::mutex> lock(_addressLock);
      if (!_acceptOnly.empty() && AddressText(from) != _acceptOnly) {
        lock.unlock();
        SOCKET_LOG(SOCKET_LOG_PRIVATE, "[SocketLib] refused client IP: %s", AddressText(from).c_str());
        ::close(client);
        continue;
      }
    }
    SetNoDelay(client);
    // One peer at a time: a newer one takes the place of the one before.
    dropPeer();
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (!_started) {
        ::close(client);
        break;
      }
      _acceptedSocket.reset(client);
      _peerSocket = client;
    }
    int headerSize = 0;
    if (ISocketManagerListener* o = enterCallback()) {
      headerSize = o->GetHeaderSize();
      leaveCallback();
    }
    {
      std::lock_guard<std::mutex> lock(_addressLock);
      _peerAddress = AddressText(from);
    }
    SOCKET_LOG(SOCKET_LOG_PRIVATE, "[SocketLib] accepted client IP: %s", peerAddress().c_str());
    determineConntectionType();
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (_sendLooper) {
        if (_sendLooper->isRunning()) _sendLooper->stop();
        if (_connectionType == CONNECTION_TYPE_USB)
          SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Connected via USB");
        _sendLooper->start(client);
      }
    }
    _connected = true;
    if (headerSize > 0) startReceiveThread();
    const std::string peer = peerAddress();
    NOTIFY_OWNER(onAcceptListener(_socketId, peer.c_str()));
  }
  return SOCKET_SUCCESS;
}

void SocketManager::dropPeer() {
  win::base::UniqueFd old;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    old.reset(_acceptedSocket.release());
    _peerSocket = -1;
  }
  if (!old) return;
  _receiving = false;
  ::shutdown(old.get(), SHUT_RDWR);
  JoinUnlessSelf(_receiveThread);
  std::lock_guard<std::mutex> lock(_fdLock);
  if (_sendLooper) {
    _sendLooper->stop();
    _sendLooper->cancelTasks();
  }
  _connected = false;
}

void SocketManager::determineConntectionType() {
  const std::string peer = peerAddress();
  if (peer == "127.0.0.1") {
    _connectionType = CONNECTION_TYPE_USB;
  } else {
    int fd;
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      fd = _peerSocket;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0)
      SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] getsockname failed (%d)", errno);
    const std::string text = AddressText(local);
    {
      std::lock_guard<std::mutex> lock(_addressLock);
      _localAddress = text;
    }
    _connectionType =
        InterfaceFromIP(text).find("rndis") != std::string::npos ? CONNECTION_TYPE_USB : CONNECTION_TYPE_WIFI;
  }
  SOCKET_LOG(SOCKET_LOG_PRIVATE, "[SocketLib] Accurate Conn type = %d, ip = %s", _connectionType.load(),
             peer.c_str());
}

void SocketManager::startReceiveThread() {
  _receiving = true;
  _receiveThread =
      std::thread([this, self = shared_from_this()]() mutable { receiveThreadLoop(std::move(self)); });
}

void SocketManager::receiveThreadLoop(
    std::shared_ptr<SocketManager> /*self: keeps the manager while the thread runs*/) {
  std::vector<char> buffer(size_t(g_receiveChunkSize.load()));
  _bufferStream->reset();
  while (_receiving) {
    win::ResetEvent(_receiveEvent);
    const int r = receiveData(buffer.data());
    win::SetEvent(_receiveEvent);
    if (r < 0) {
      SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] receiveData Return (%d)", r);
      break;
    }
  }
  if (_connectionType == CONNECTION_TYPE_USB || _connectionType == CONNECTION_TYPE_WIFI)
    NOTIFY_OWNER(onSocketDestroy());
  _receiving = false;
}

int SocketManager::receiveData(char* buffer) {
  {
    std::lock_guard<std::mutex> lock(_callbackLock);
    if (!_owner) {
      SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] SocketManager owner is NULL");
      return SOCKET_ERROR_NO_OWNER;
    }
  }
  std::this_thread::sleep_for(kReceivePause);
  int fd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    fd = _peerSocket;
  }
  ssize_t n;
  do {
    n = ::recv(fd, buffer, size_t(g_receiveChunkSize.load()), 0);
  } while (n < 0 && errno == EINTR);
  const int error = errno;
  // Closed from our side: nothing to report.
  if (!_receiving) return SOCKET_ERROR_GENERAL;
  if (n < 0) {
    if (!_connected) return SOCKET_ERROR_GENERAL;
    _connected = false;
    NOTIFY_OWNER(onErrorListener(_socketId, error, 0));
    _hasData = false;
    return SOCKET_ERROR_RECEIVE;
  }
  if (n == 0) {
    SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Connection is closed by Client");
    // Before the owner hears of it: what it sends in answer must already meet "no peer".
    _connected = false;
    if (_connectionType == CONNECTION_TYPE_USB || _connectionType == CONNECTION_TYPE_WIFI) {
      const std::string peer = peerAddress();
      NOTIFY_OWNER(onClientCloseListener(_socketId, peer.c_str()));
    }
    // Shut down before the send thread is stopped, as every other close does: a send that a
    // peer no longer reads would otherwise hold the stop (and _fdLock) for good.
    ::shutdown(fd, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (_sendLooper && _sendLooper->isRunning()) _sendLooper->stop();
      if (_peerSocket == fd) _peerSocket = -1;
    }
    _hasData = false;
    std::lock_guard<std::mutex> lock(_addressLock);
    _peerAddress.clear();
    return SOCKET_ERROR_CLOSED_BY_PEER;
  }
  _hasData = true;
  _bufferStream->append(buffer, size_t(n));
  if (!parsePackets()) {
    // The stream cannot be cut any further: the connection ends here.
    ::shutdown(fd, SHUT_RDWR);
    _connected = false;
    _hasData = false;
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (_sendLooper && _sendLooper->isRunning()) _sendLooper->stop();
    }
    NOTIFY_OWNER(onErrorListener(_socketId, SOCKET_ERROR_PACKET_LENGTH, 0));
    return SOCKET_ERROR_RECEIVE;
  }
  return SOCKET_SUCCESS;
}

bool SocketManager::parsePackets() {
  int headerSize = 0;
  if (ISocketManagerListener* o = enterCallback()) {
    headerSize = o->GetHeaderSize();
    leaveCallback();
  }
  if (headerSize <= 0) {
    _bufferStream->reset();
    return true;
  }
  std::vector<char> header(static_cast<size_t>(headerSize));
  while (_receiving && _bufferStream->available() >= size_t(headerSize)) {
    if (_bufferStream->read(header.data(), header.size(), true) < header.size()) break;
    ISocketManagerListener* o = enterCallback();
    if (!o) return true;
    const int length = o->GetPacketLength(headerSize, header.data());
    leaveCallback();
    SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] Received packet length = %d", length);
    if (length < headerSize) {
      SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] packet length %d is not allowed, the connection is closed",
                 length);
      return false;
    }
    if (size_t(length) > _bufferStream->available()) {
      SOCKET_LOG(SOCKET_LOG_INFO,
                 "[SocketLib] packet length is bigger than available data, so the packet is not received "
                 "completely");
      break;
    }
    std::vector<char> packet(size_t(length) + 1, 0);
    const size_t got = _bufferStream->read(packet.data(), size_t(length), false);
    if (got > 0) {
      const std::string peer = peerAddress();
      NOTIFY_OWNER(onReceiveListener(_socketId, peer.c_str(), packet.data(), int(got)));
    }
    if (_bufferStream->available() == 0) _bufferStream->reset();
  }
  SOCKET_LOG(SOCKET_LOG_INFO, "[SocketLib] All packets are parsed");
  return true;
}

int SocketManager::submit(SendTask task) {
  if (!_connected) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "_sockMgr::cancel_file_sending - No client connected");
    return SOCKET_ERROR_NO_PEER;
  }
  std::lock_guard<std::mutex> lock(_fdLock);
  if (!_sendLooper) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "SendLooper is null");
    return SOCKET_ERROR_NO_SEND_LOOPER;
  }
  const int id = _sendLooper->submitTask(std::move(task));
  return id < 0 ? id : SOCKET_SUCCESS;
}

bool SocketManager::isServerConnected() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    fd = _ownSocket.get();
  }
  int value = 0;
  socklen_t length = sizeof value;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, &length) != 0) {
    SOCKET_LOG(SOCKET_LOG_ERROR, "[SocketLib] Server is not connected");
    return false;
  }
  return true;
}

bool SocketManager::waitSent(std::chrono::milliseconds timeout) {
  // Held for the bounded wait: the looper is replaced and destroyed under this lock.
  std::lock_guard<std::mutex> lock(_fdLock);
  return !_sendLooper || _sendLooper->waitSent(timeout);
}

void SocketManager::closeSocket() {
  win::base::UniqueFd own, accepted;
  std::unique_ptr<SendThreadLooper> looper;
  std::thread receiveThread, connectThread;
  {
    std::lock_guard<std::recursive_mutex> control(_controlLock);
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      _started = false;
      _connectLoopRunning = false;
      _receiving = false;
      own.reset(_ownSocket.release());
      accepted.reset(_acceptedSocket.release());
      _peerSocket = -1;
      looper = std::move(_sendLooper);
    }
    Wake(_wake);
    // Shut down first, so that every thread blocked on them returns; closed only once
    // those threads have ended, so that no thread can reach a descriptor number that
    // meanwhile names something else.
    if (accepted) ::shutdown(accepted.get(), SHUT_RDWR);
    if (own) ::shutdown(own.get(), SHUT_RDWR);
    receiveThread = std::move(_receiveThread);
    connectThread = std::move(_connectThread);
  }
  JoinUnlessSelf(receiveThread);
  looper.reset();
  JoinUnlessSelf(connectThread);
  _hasData = false;
  _connected = false;
}
