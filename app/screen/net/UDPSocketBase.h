// A UDP socket with a receive thread. The socket is bound first, so the port in use is known
// before the phone is told of it, and started later; only datagrams from the peer's address
// are handed on. Without SO_REUSEADDR: a port that another program holds fails the bind
// instead of sharing its datagrams.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"

namespace MorvaneKeldaMain {

class UDPSocketBase;

class IUDPSocketDelegate {
 public:
  virtual ~IUDPSocketDelegate() = default;
  // Thread: the socket's receive thread.
  virtual void UDP_ReceiveData(UDPSocketBase* socket, uint8_t* data, int length) = 0;
};

// Results of the socket calls, as the sink logs them.
enum UdpSocketResult : int {
  UDP_OK = 0,
  UDP_ERROR_ALREADY_STARTED = -1999,
  UDP_ERROR_BIND = -1998,
  UDP_ERROR_NO_SOCKET = -1991,
  UDP_ERROR_BAD_HOST = -1989,  // the remote host is not a dotted IPv4 address
};

class UDPSocketBase {
 public:
  explicit UDPSocketBase(IUDPSocketDelegate* delegate = nullptr) : _delegate(delegate) {}
  ~UDPSocketBase();
  UDPSocketBase(const UDPSocketBase&) = delete;
  UDPSocketBase& operator=(const UDPSocketBase&) = delete;

  // Creates the socket and binds localPort on every local address (0: the system chooses).
  // A socket already bound keeps its port. Thread: the owner's.
  int Bind(int localPort);
  // The bound port, or 0.
  int LocalPort() const { return _localPort; }

  // Binds when not yet bound, keeps the peer (host, and remotePort when greater than 0 for
  // sending) and starts the receive thread. Thread: the owner's.
  int start(int remotePort, int localPort, const std::string& host);
  bool IsRunning() const { return _running.load(); }
  // Ends the receive thread and closes the socket. Thread: the owner's, never the receive
  // thread.
  void stop();

  // One datagram to the peer's remote port; false when it did not go.
  bool SendTo(const void* data, size_t length);

  void SetDelegate(IUDPSocketDelegate* delegate) { _delegate.store(delegate); }

 private:
  void ReceiveLoop();

  std::atomic<IUDPSocketDelegate*> _delegate;
  std::mutex _lock;  // start and stop
  win::base::UniqueFd _socket;
  win::base::UniqueFd _wake;  // an eventfd that ends the receive loop
  std::thread _thread;
  std::atomic<bool> _running{false};
  int _localPort = 0;
  in_addr _peer{};
  sockaddr_in _remote{};
  bool _hasRemote = false;
};

}  // namespace MorvaneKeldaMain
