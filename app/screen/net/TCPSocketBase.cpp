#include "app/screen/net/TCPSocketBase.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/link/SocketSupport.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {
constexpr int kSocketBufferBytes = 0x100000;
constexpr size_t kBlockBytes = 4096;
// A send that the peer does not take within this time fails instead of blocking its caller.
constexpr int kSendTimeoutMs = 5000;

}  // namespace

TCPSocketBase::~TCPSocketBase() {
  _delegate.store(nullptr);
  closeSocket();
  link_socket::JoinUnlessSelf(_thread);
}

int TCPSocketBase::connectSocket(const std::string& host, int port) {
  std::lock_guard<std::mutex> lock(_lock);
  if (_started.load()) {
    _Log(1, L"TCPSocketBase::connectSocket", __LINE__, L"ERROR_SOCKET_ALREADY_CREATED");
    return TCP_ERROR_ALREADY_STARTED;
  }
  if (_thread.joinable()) _thread.join();  // the thread of a connection that ended by itself
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return TCP_ERROR_NO_SOCKET;
  const int on = 1;
  const int size = kSocketBufferBytes;
  const timeval sendTimeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  if (setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0 ||
      setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout)) != 0)
    return TCP_ERROR_SOCKET_OPTION;
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  _wake = link_socket::NewWake();
  if (!_wake) return TCP_ERROR_NO_SOCKET;
  _socket = std::move(fd);
  _started = true;
  _thread = std::thread([this, host, port] { Run(host, port); });
  return TCP_OK;
}

bool TCPSocketBase::ConnectAsClient(const std::string& host, int port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(uint16_t(port));
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1) return false;
  if (::connect(_socket.get(), reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0) {
    if (errno != EINPROGRESS) return false;
    if (link_socket::WaitReady(_socket.get(), _wake.get(), POLLOUT, -1) != 1) return false;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(_socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  // Sends block from here on (bounded by the send time-out); receiving polls.
  const int flags = fcntl(_socket.get(), F_GETFL);
  fcntl(_socket.get(), F_SETFL, flags & ~O_NONBLOCK);
  return true;
}

void TCPSocketBase::Run(std::string host, int port) {
  if (!ConnectAsClient(host, port)) {
    _Log(1, L"TCPSocketBase::connectAsClient", __LINE__, L"ERROR_CANNOT_CONNECT_TO_SERVER");
    _started = false;
    if (ITCPSocketDelegate* delegate = _delegate.load()) delegate->TCP_ConnectFailed();
    return;
  }
  _connected = true;
  if (ITCPSocketDelegate* delegate = _delegate.load()) delegate->TCP_Connected();
  ReceiveLoop();
}

void TCPSocketBase::ReceiveLoop() {
  char block[kBlockBytes];
  for (;;) {
    if (link_socket::WaitReady(_socket.get(), _wake.get(), POLLIN, -1) != 1) break;
    const ssize_t n = ::recv(_socket.get(), block, sizeof(block), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      _Log(1, L"TCPSocketBase::receiveThreadLoop", __LINE__,
           L"[MorvaneKelda RTSP] recv() == -1. receive_data() - OUT");
      ReportDisconnect();
      break;
    }
    if (n == 0) {
      _Log(1, L"TCPSocketBase::receiveThreadLoop", __LINE__,
           L"[MorvaneKelda RTSP] Client is disconnected (recv() == 0)");
      ReportDisconnect();
      break;
    }
    SLogBin(1, reinterpret_cast<const unsigned char*>(block), (unsigned long)n, 0);
    if (ITCPSocketDelegate* delegate = _delegate.load()) delegate->TCP_ReceiveData(block, int(n));
  }
}

void TCPSocketBase::ReportDisconnect() {
  if (!_connected.exchange(false)) return;
  if (ITCPSocketDelegate* delegate = _delegate.load()) delegate->TCP_Disconnected();
}

void TCPSocketBase::closeSocket() {
  std::lock_guard<std::mutex> lock(_lock);
  _started = false;
  if (!_socket) return;
  _Log(1, L"TCPSocketBase::closeSocket", __LINE__, L"[MorvaneKelda RTSP] closeSocket() - shutdown socket");
  ::shutdown(_socket.get(), SHUT_RDWR);
  if (_wake) link_socket::Wake(_wake);
  if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
  ReportDisconnect();
  if (!_thread.joinable()) {
    std::lock_guard<std::mutex> sendLock(_sendLock);
    _socket.reset();
    _wake.reset();
  }
  // Called on the connection's own thread, the descriptors stay until that thread is joined
  // by the next connect or by the destructor: its loop still reads them on the way out.
}

int TCPSocketBase::Send(const std::string& text) {
  std::lock_guard<std::mutex> lock(_sendLock);
  if (!_connected.load()) return -1;
  SLogBin(1, reinterpret_cast<const unsigned char*>(text.data()), (unsigned long)text.size(), 1);
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(_socket.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    sent += size_t(n);
  }
  return int(sent);
}

}  // namespace MorvaneKeldaMain
