#include "app/screen/net/UDPSocketBase.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "app/link/SocketSupport.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {
constexpr int kSocketBufferBytes = 0x100000;
constexpr size_t kDatagramBytes = 4096;
}  // namespace

UDPSocketBase::~UDPSocketBase() { stop(); }

int UDPSocketBase::Bind(int localPort) {
  std::lock_guard<std::mutex> lock(_lock);
  if (_socket) return UDP_OK;
  win::base::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return UDP_ERROR_NO_SOCKET;
  const int size = kSocketBufferBytes;
  setsockopt(fd.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(uint16_t(localPort > 0 ? localPort : 0));
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    std::perror("ERROR on binding");
    return UDP_ERROR_BIND;
  }
  socklen_t length = sizeof(local);
  getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &length);
  _localPort = ntohs(local.sin_port);
  _socket = std::move(fd);
  return UDP_OK;
}

int UDPSocketBase::start(int remotePort, int localPort, const std::string& host) {
  if (_running.load()) return UDP_ERROR_ALREADY_STARTED;
  in_addr peer{};
  if (inet_pton(AF_INET, host.c_str(), &peer) != 1) return UDP_ERROR_BAD_HOST;
  const int bound = Bind(localPort);
  if (bound != UDP_OK) return bound;
  std::lock_guard<std::mutex> lock(_lock);
  if (_running.load()) return UDP_ERROR_ALREADY_STARTED;
  if (_thread.joinable()) _thread.join();  // a loop that an empty datagram ended
  _peer = peer;
  _hasRemote = remotePort > 0;
  _remote = sockaddr_in{};
  _remote.sin_family = AF_INET;
  _remote.sin_addr = peer;
  _remote.sin_port = htons(uint16_t(_hasRemote ? remotePort : 0));
  _wake = link_socket::NewWake();
  if (!_wake) return UDP_ERROR_NO_SOCKET;
  _running = true;
  _thread = std::thread([this] { ReceiveLoop(); });
  return UDP_OK;
}

void UDPSocketBase::stop() {
  std::lock_guard<std::mutex> lock(_lock);
  if (_thread.joinable()) {
    link_socket::Wake(_wake);
    _thread.join();
  }
  _running = false;
  if (_socket) ::shutdown(_socket.get(), SHUT_RDWR);
  _socket.reset();
  _wake.reset();
  _localPort = 0;
}

bool UDPSocketBase::SendTo(const void* data, size_t length) {
  if (!_hasRemote || !_socket) return false;
  for (;;) {
    const ssize_t n = ::sendto(_socket.get(), data, length, MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&_remote), sizeof(_remote));
    if (n >= 0) return size_t(n) == length;
    if (errno != EINTR) return false;
  }
}

void UDPSocketBase::ReceiveLoop() {
  uint8_t buffer[kDatagramBytes];
  for (;;) {
    if (link_socket::WaitReady(_socket.get(), _wake.get(), POLLIN, -1) != 1) break;
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t n = ::recvfrom(_socket.get(), buffer, sizeof(buffer), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) continue;  // receive errors are skipped
    if (from.sin_addr.s_addr != _peer.s_addr) continue;
    if (n == 0) break;  // the peer ends the stream with an empty datagram
    if (IUDPSocketDelegate* delegate = _delegate.load()) delegate->UDP_ReceiveData(this, buffer, int(n));
  }
  _running = false;
}

}  // namespace MorvaneKeldaMain
