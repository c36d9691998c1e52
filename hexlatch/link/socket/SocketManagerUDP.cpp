#include "socket/SocketManagerUDP.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/FrameworkLog.h"
#include "framework/LinkResult.h"
#include "notify/NotifyFromNative.h"
#include "send/SendThreadLooper.h"
#include "socket/ISocketManagerListener.h"

namespace MorvaneKeldaNamespace {

namespace {
constexpr size_t kDatagram = 4096;
constexpr int kSocketBufferSize = 1048576;
constexpr const char kLoopback[] = "127.0.0.1";
}  // namespace

SocketManagerUDP::SocketManagerUDP(ISocketManagerListener* listener, const char* peerAddress, bool serverRole,
                                   NotifyFromNative* notifier, int port)
    : _listener(listener),
      _notifier(notifier),
      _serverRole(serverRole),
      _port(port),
      _peerAddress(peerAddress && *peerAddress ? peerAddress : kLoopback),
      _wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  LINK_LOG_INFO("Create SocketBufferStream");
  LINK_LOG_INFO("Connect as %s", serverRole ? "Server" : "Client");
}

SocketManagerUDP::~SocketManagerUDP() { closeSocket(); }

std::shared_ptr<SendThreadLooper> SocketManagerUDP::sendThreadLooper() {
  std::lock_guard<std::mutex> lock(_lock);
  return _looper;
}

int SocketManagerUDP::createSocket(const char* peerAddress) {
  LINK_LOG_INFO("startListen()[%d] - IN", kSocketId);
  if (_listening.exchange(true)) {
    LINK_LOG_ERROR("SocketManagerUDP()[%d]: is_listening == false", kSocketId);
    return LINK_ALREADY_CREATED;
  }
  {
    std::lock_guard<std::mutex> lock(_lock);
    _peerAddress = peerAddress && *peerAddress ? peerAddress : kLoopback;
    if (!_serverRole) _connectionType = _peerAddress == kLoopback ? 0 : 1;
  }
  if (_connectThread.joinable()) _connectThread.join();
  _connectThread = std::thread([this] { connectThreadMain(); });
  LINK_LOG_INFO("startListen()[%d] - OUT", kSocketId);
  return LINK_OK;
}

int SocketManagerUDP::connectThreadMain() {
  LINK_LOG_INFO("connect_thread_main() - IN");
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    LINK_LOG_ERROR("ERROR opening socket - error code:%d", errno);
    _listening = false;
    return LINK_SOCKET_CREATE_FAILED;
  }
  LINK_LOG_INFO("UDP socket is created successfully");
  if (::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSocketBufferSize, sizeof(int)) != 0)
    LINK_LOG_ERROR("can't setsockopt SO_SNDBUF");
  const int on = 1;
  if (::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0)
    LINK_LOG_ERROR("can't setsockopt SO_REUSEADDR");
  const int lowDelay = IPTOS_LOWDELAY;
  if (::setsockopt(socket, IPPROTO_IP, IP_TOS, &lowDelay, sizeof(lowDelay)) != 0)
    LINK_LOG_ERROR("can't setsockopt IPTOS_LOWDELAY");
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(uint16_t(_port));
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  std::string peer;
  {
    std::lock_guard<std::mutex> lock(_lock);
    _socket.reset(socket);
    peer = _peerAddress;
  }
  LINK_LOG_PRIVACY("Server_IP = %s", peer.c_str());
  if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    LINK_LOG_ERROR("SocketManagerUDP()[%d]: ERROR on binding - Code: %d", kSocketId, errno);
    if (_notifier) _notifier->post(DUETTO_ERROR, LINK_BIND_FAILED, -1);
    _listening = false;
    return LINK_BIND_FAILED;
  }
  LINK_LOG_INFO("UDP socket is binded successfully");
  auto looper = std::make_shared<SendThreadLooper>(kSocketId, false);
  looper->start(socket, false, nullptr, peer.c_str(), _port);
  {
    std::lock_guard<std::mutex> lock(_lock);
    _looper = looper;
  }
  _receiving = true;
  _receiveThread = std::thread([this, socket] { receiveThreadMain(socket); });
  _listening = false;
  LINK_LOG_INFO("connect_thread_main() - OUT ret = %d", 0);
  return LINK_OK;
}

void SocketManagerUDP::receiveThreadMain(int socket) {
  LINK_LOG_INFO("receive_thread_main() - IN");
  std::vector<uint8_t> buffer(kDatagram);
  while (_receiving) {
    if (receiveData(socket, buffer.data(), buffer.size()) < 0) break;
  }
  _stream.reset();
  _receiving = false;
  LINK_LOG_INFO("receive_thread_main() - OUT");
}

int SocketManagerUDP::receiveData(int socket, uint8_t* buffer, size_t size) {
  pollfd fds[] = {{socket, POLLIN, 0}, {_wake.get(), POLLIN, 0}};
  if (::poll(fds, 2, -1) < 0) return errno == EINTR ? 0 : -1;
  if (fds[1].revents) return -1;  // closeSocket
  sockaddr_in sender{};
  socklen_t senderLength = sizeof(sender);
  const ssize_t got =
      ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &senderLength);
  if (got < 0) {
    LINK_LOG_ERROR("recvfrom() == -1. receive_data()[%d] - OUT", kSocketId);
    return 0;
  }
  std::string peer;
  {
    std::lock_guard<std::mutex> lock(_lock);
    peer = _peerAddress;
  }
  // Only the phone's datagrams count: anyone else on the network could send to this port.
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &sender.sin_addr, text, sizeof(text));
  if (peer != text) {
    LINK_LOG_PRIVACY("A datagram from %s, not the phone, is dropped", text);
    return 0;
  }
  if (got == 0) {
    LINK_LOG_INFO("Client is disconnected [%d]", kSocketId);
    std::shared_ptr<SendThreadLooper> looper;
    {
      std::lock_guard<std::mutex> lock(_lock);
      looper = std::move(_looper);
      _peerAddress.clear();
    }
    if (looper) {
      LINK_LOG_INFO("Stop SendThreadLooper ");
      looper->stop();
    }
    _stream.reset();
    LINK_LOG_INFO("receive_data() - [%d] - OUT", kSocketId);
    return LINK_PEER_CLOSED;
  }
  _stream.write(buffer, size_t(got));
  if (!cutPackets(_stream, [&](std::vector<uint8_t> packet) {
        if (_listener) _listener->onReceiveListener(kSocketId, peer.c_str(), std::move(packet));
      })) {
    // A header below its own size: what is buffered cannot be cut any more.
    LINK_LOG_ERROR("receive_data()[%d] - a packet length below 4: the buffered bytes are dropped", kSocketId);
    _stream.reset();
  }
  return 0;
}

int SocketManagerUDP::closeSocket() {
  LINK_LOG_INFO("[%d]stopListen() - IN", kSocketId);
  if (_connectThread.joinable()) _connectThread.join();
  _listening = false;
  std::shared_ptr<SendThreadLooper> looper;
  {
    std::lock_guard<std::mutex> lock(_lock);
    looper = std::move(_looper);
  }
  if (looper) looper->stop();
  _receiving = false;
  const uint64_t one = 1;
  if (::write(_wake.get(), &one, sizeof(one)) < 0) LINK_LOG_ERROR("wake failed: %d", errno);
  if (_receiveThread.joinable()) _receiveThread.join();
  uint64_t drained;
  while (::read(_wake.get(), &drained, sizeof(drained)) > 0) {
  }
  {
    std::lock_guard<std::mutex> lock(_lock);
    _socket.reset();
  }
  LINK_LOG_INFO("[%d]closeSocket() - OUT", kSocketId);
  return LINK_OK;
}

}  // namespace MorvaneKeldaNamespace
