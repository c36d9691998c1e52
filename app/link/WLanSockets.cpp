#include "app/link/WLanSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "app/link/SocketSupport.h"
#include "corvex/Log.h"
#include "platform/base/Io.h"
#include "platform/text/DebugOutput.h"

namespace {

using namespace link_socket;

}  // namespace

// --- UDP -----------------------------------------------------------------------------------

WLanUdpSocket::WLanUdpSocket(IWLanUdpSocketDelegate* delegate, bool isReceiver)
    : _delegate(delegate), _wake(NewWake()), _isReceiver(isReceiver) {}

WLanUdpSocket::~WLanUdpSocket() { CloseSocket(); }

void WLanUdpSocket::CreateSocket(int port) {
  bool open;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    open = _sockFd.valid();
  }
  // A socket made again replaces the one before, with its receive thread.
  if (open) CloseSocket();
  if (_creating.exchange(true)) {
    win::OutputDebugStringW(L"[WLANAUTOCON] WLanUdpSocket CreateSocket already create  ");
    return;
  }
  _port = port;
  _Log(1, L"WLanUdpSocket::CreateSocket", __LINE__, L"[WLANAUTOCON] WLanUdpSocket CreateSocket new %d", port);
  JoinUnlessSelf(_setupThread);
  Drain(_wake);
  _setupThread = std::thread([this] { ConnectThreadMain(); });
}

bool WLanUdpSocket::WaitCreated() {
  if (_setupThread.joinable()) _setupThread.join();
  std::lock_guard<std::mutex> lock(_fdLock);
  return _sockFd.valid();
}

void WLanUdpSocket::ConnectThreadMain() {
  _Log(1, L"WLanUdpSocket::ConnectThreadMain", __LINE__, L"[WLANAUTOCON] WLanUdpSocket");
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
  if (!fd) return;  // _creating stays set until the owner closes the socket
  const int one = 1;
  const linger noLinger{1, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kBufferBytes, sizeof kBufferBytes);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &kBufferBytes, sizeof kBufferBytes);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
  bool receive = false;
  if (_isReceiver) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(_port));
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
      win::OutputDebugStringW(L"[WLANAUTOCON]WLanUdpSocket ERROR on BindSocket");
    } else {
      socklen_t length = sizeof at;
      if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &length) == 0)
        _boundPort = ntohs(at.sin_port);
      receive = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    if (!_creating) return;  // closed meanwhile
    _sockFd = std::move(fd);
  }
  if (receive) {
    _receiving = true;
    _receiveThread = std::thread([this] { ReceiveThreadLoop(); });
  }
  _creating = false;
}

void WLanUdpSocket::ReceiveThreadLoop() {
  _Log(1, L"WLanUdpSocket::ReceiveThreadLoop", __LINE__, L"[WLANAUTOCON] ReceiveThreadLoop Start");
  int fd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    fd = _sockFd.get();
  }
  std::vector<char> buffer(kReceiveSize);
  while (_receiving) {
    if (WaitReady(fd, _wake.get(), POLLIN, -1) != 1) break;
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), 0, nullptr, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      _Log(1, L"WLanUdpSocket::ReceiveData", __LINE__,
           L"[WLANAUTOCON]WLanUdpSocket receiveData failed with error: %d\n", errno);
      break;
    }
    if (n == 0 || !_receiving) break;
    if (_delegate) _delegate->UDP_ReceiveData(this, buffer.data(), int(n));
  }
  _receiving = false;
  _Log(1, L"WLanUdpSocket::ReceiveThreadLoop", __LINE__, L"[WLANAUTOCON] ReceiveThreadLoop Stop");
}

void WLanUdpSocket::SetDestination(const std::string& address, int port) {
  std::lock_guard<std::mutex> lock(_fdLock);
  _destination = {};
  _destination.sin_family = AF_INET;
  _destination.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, address.c_str(), &_destination.sin_addr);
}

int WLanUdpSocket::SendData(const char* data, int length) {
  std::lock_guard<std::mutex> lock(_fdLock);
  if (!_sockFd) {
    _Log(1, L"WLanUdpSocket::SendData", __LINE__, L"[WLANAUTOCON] [ERROR] UDP-Socket Error _sockFd : %d", -1);
    return -1;
  }
  const ssize_t n = ::sendto(_sockFd.get(), data, size_t(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&_destination), sizeof _destination);
  if (n < 0)
    _Log(1, L"WLanUdpSocket::SendData", __LINE__,
         L"[WLANAUTOCON] [ERROR] WLanUdpSocket send failed with error: %d\n", errno);
  return int(n);
}

void WLanUdpSocket::CloseSocket() {
  win::base::UniqueFd fd;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    _creating = false;
    _receiving = false;
    fd = std::move(_sockFd);
  }
  Wake(_wake);
  JoinUnlessSelf(_setupThread);
  JoinUnlessSelf(_receiveThread);
  if (fd) ::shutdown(fd.get(), SHUT_RDWR);
}

// --- TCP -----------------------------------------------------------------------------------

WLanTcpSocket::WLanTcpSocket(IWLanTcpSocketDelegate* delegate, bool isServer)
    : _wake(NewWake()), _delegate(delegate), _isServer(isServer) {}

WLanTcpSocket::~WLanTcpSocket() { closeSocket(); }

std::string WLanTcpSocket::PeerIpText() {
  std::lock_guard<std::mutex> lock(_textLock);
  return _ipText;
}

std::string WLanTcpSocket::LocalIpText() {
  std::lock_guard<std::mutex> lock(_textLock);
  return _localIpText;
}

int WLanTcpSocket::waitReady(int fd, short events, int timeoutMs) {
  return WaitReady(fd, _wake.get(), events, timeoutMs);
}

int WLanTcpSocket::connectSocket(const char* address, int port) {
  if (address && std::string(address).size() > kMaxAddressLength) {
    _Log(1, L"WLanTcpSocket::connectSocket", __LINE__,
         L"[WLANAUTOCON] address longer than %d characters refused", int(kMaxAddressLength));
    return -1;
  }
  if (_connecting.exchange(true)) {
    _Log(1, L"WLanTcpSocket::connectSocket", __LINE__,
         L"[WLANAUTOCON] WLanTcpSocket connectSocket already create  ");
    return -1;
  }
  _Log(1, L"WLanTcpSocket::connectSocket", __LINE__, L"[WLANAUTOCON] WLanTcpSocket connectSocket new ");
  {
    std::lock_guard<std::mutex> lock(_textLock);
    if (address) _ipText = address;
  }
  _port = port;
  JoinUnlessSelf(_connectThread);
  Drain(_wake);
  _connectThread = std::thread([this] { connectThreadMain(); });
  _Log(1, L"WLanTcpSocket::connectSocket", __LINE__,
       L"[WLANAUTOCON] WLanTcpSocket create connectThreadMain successfully ");
  return 0;
}

int WLanTcpSocket::connectThreadMain() {
  _Log(1, L"WLanTcpSocket::connectThreadMain", __LINE__, L"[WLANAUTOCON] connectThreadMain (+) ");
  int result = -1;
  if (_isServer) {
    result = connectAsServer();
  } else {
    for (int round = 0; round < kConnectRounds && result != 0 && _connecting; ++round) {
      std::vector<std::string> locals;
      if (_delegate) _delegate->GetLocalIpList(locals);
      for (const std::string& local : locals) {
        result = connectAsClient(local);
        if (result == 0 || !_connecting) break;
      }
    }
  }
  if (result != 0) {
    if (_delegate && _connected) _delegate->TCP_ConnectFailed(this);
    _connecting = false;
  }
  _Log(1, L"WLanTcpSocket::connectThreadMain", __LINE__, L"[WLANAUTOCON] connectThreadMain (-) OUT ret = %d",
       result);
  return result;
}

int WLanTcpSocket::connectAsServer() {
  int code = 0;
  win::base::UniqueFd fd = NewStreamSocket(code);
  if (!fd) return code;
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(_port));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    _Log(1, L"WLanTcpSocket::connectAsServer", __LINE__, L"[WLANAUTOCON] ERROR_CANNOT_BIND_SOCKET : %d",
         errno);
    return -1998;
  }
  if (::listen(fd.get(), 10) != 0) return -1997;
  socklen_t length = sizeof at;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&at), &length) == 0)
    _listeningPort = ntohs(at.sin_port);
  const int listenFd = fd.get();
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    if (!_connecting) return -1;
    _sockFd = std::move(fd);
  }
  _listening = true;
  _Log(1, L"WLanTcpSocket::connectAsServer", __LINE__, L"[WLANAUTOCON] start TCP PC server  socket: ");
  while (_listening) {
    if (waitReady(listenFd, POLLIN, -1) != 1) break;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const int client = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
    if (client < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      _Log(1, L"WLanTcpSocket::connectAsServer", __LINE__, L"[WLANAUTOCON] CANNOT ACCEPT CLIENT SOCKET : %d",
           error);
      // Out of descriptors or memory, the phone's connection waits in the queue while some come
      // free: a pause, not a spin on a socket that stays readable. Any other error is the
      // listening socket's own, and ends the server.
      if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) break;
      if (WaitReady(-1, _wake.get(), POLLIN, kAcceptRetryMs) != 0) break;
      continue;
    }
    SetNoDelay(client);
    _Log(1, L"WLanTcpSocket::connectAsServer", __LINE__,
         L"[WLANAUTOCON] device connect to TCP PC server(connectAsServer) device IP: %S, port = %d \n",
         "********", int(ntohs(from.sin_port)));
    // One phone at a time: the earlier connection ends before the new one is read.
    win::base::UniqueFd old;
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      old = std::move(_clientFd);
    }
    if (old) {
      _receiving = false;
      ::shutdown(old.get(), SHUT_RDWR);
      JoinUnlessSelf(_receiveThread);
    }
    {
      std::lock_guard<std::mutex> lock(_fdLock);
      if (!_listening) {
        ::close(client);
        break;
      }
      _clientFd.reset(client);
    }
    {
      std::lock_guard<std::mutex> lock(_textLock);
      _ipText = AddressText(from);
    }
    CheckLocalIpAddressFromSocket(client);
    _connected = true;
    if (_delegate) _delegate->TCP_Connected(this);
    _Log(1, L"WLanTcpSocket::connectAsServer", __LINE__,
         L"[WLANAUTOCON] TCP PC server accepted successfully ");
    startReceiveThread(client);
  }
  return 0;
}

int WLanTcpSocket::connectAsClient(const std::string& localAddress) {
  const std::string server = PeerIpText();
  if (server.empty()) return -1995;
  int code = 0;
  win::base::UniqueFd fd = NewStreamSocket(code);
  if (!fd) return code;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(_port));
  if (inet_pton(AF_INET, server.c_str(), &to.sin_addr) != 1) return -1995;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  if (inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1 ||
      ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    _Log(1, L"WLanTcpSocket::connectAsClient", __LINE__, L"[WLANAUTOCON] ERROR_CANNOT_BIND_SOCKET: %d\n",
         errno);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK);
  bool ok = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  if (!ok && errno == EINPROGRESS) {
    int error = 0;
    socklen_t length = sizeof error;
    ok = waitReady(fd.get(), POLLOUT, kConnectWaitMs) == 1 &&
         ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  ::fcntl(fd.get(), F_SETFL, flags);
  if (!ok) return -1995;
  const int connected = fd.get();
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    if (!_connecting) return -1995;
    _sockFd = std::move(fd);
  }
  _connected = true;
  CheckLocalIpAddressFromSocket(connected);
  if (_delegate) _delegate->TCP_Connected(this);
  startReceiveThread(connected);
  return 0;
}

void WLanTcpSocket::CheckLocalIpAddressFromSocket(int fd) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    _Log(1, L"WLanTcpSocket::CheckLocalIpAddressFromSocket", __LINE__, L"getsockname failed %d (%d).", -1,
         errno);
    return;
  }
  std::lock_guard<std::mutex> lock(_textLock);
  _localIpText = AddressText(local);
}

void WLanTcpSocket::startReceiveThread(int fd) {
  _receiving = true;
  _receiveThread = std::thread([this, fd] { receiveThreadLoop(fd); });
}

void WLanTcpSocket::reportDisconnected() {
  if (_connected.exchange(false) && _delegate) _delegate->TCP_Disconnected(this);
}

void WLanTcpSocket::receiveThreadLoop(int fd) {
  std::vector<char> buffer(kReceiveSize);
  while (_receiving) {
    const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (!_receiving) break;  // closed from our side
    if (n <= 0) {
      ::shutdown(fd, SHUT_RDWR);
      {
        std::lock_guard<std::mutex> lock(_textLock);
        _ipText.clear();
      }
      reportDisconnected();
      break;
    }
    if (_delegate) _delegate->TCP_ReceiveData(this, buffer.data(), int(n));
  }
  _receiving = false;
}

int WLanTcpSocket::sendToClient(const char* data, int length) {
  std::lock_guard<std::mutex> lock(_fdLock);
  if (!_clientFd || !win::base::SendAll(_clientFd.get(), data, size_t(length))) {
    _Log(1, L"WLanTcpSocket::sendToClient", __LINE__,
         L"[WLANAUTOCON] WLanTcpSocket sendToClient failed with error: %d\n", errno);
    return -1;
  }
  return length;
}

int WLanTcpSocket::sendSocket(const char* data, int length) {
  std::lock_guard<std::mutex> lock(_fdLock);
  if (!_sockFd || !win::base::SendAll(_sockFd.get(), data, size_t(length))) {
    _Log(1, L"WLanTcpSocket::sendSocket", __LINE__,
         L"[WLANAUTOCON] WLanTcpSocket sendSocket failed with error: %d\n", errno);
    return -1;
  }
  return length;
}

int WLanTcpSocket::closeSocket() {
  win::base::UniqueFd own, client;
  {
    std::lock_guard<std::mutex> lock(_fdLock);
    _connecting = false;
    _receiving = false;
    _listening = false;
    own = std::move(_sockFd);
    client = std::move(_clientFd);
  }
  Wake(_wake);
  if (client) ::shutdown(client.get(), SHUT_RDWR);
  if (own) ::shutdown(own.get(), SHUT_RDWR);
  JoinUnlessSelf(_connectThread);
  JoinUnlessSelf(_receiveThread);
  reportDisconnected();
  return 0;
}
