// The RTSP connection: a TCP client whose one thread connects and then receives, handing
// every block to its delegate. Closing wakes the thread wherever it waits, so a close never
// hangs on a silent or unreachable peer.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"

namespace MorvaneKeldaMain {

class ITCPSocketDelegate {
 public:
  virtual ~ITCPSocketDelegate() = default;
  // Thread: the connection's thread (TCP_Disconnected also the closing thread).
  virtual void TCP_Connected() = 0;
  virtual void TCP_ConnectFailed() = 0;
  virtual void TCP_Disconnected() = 0;
  virtual void TCP_ReceiveData(const char* data, int length) = 0;
};

enum TcpSocketResult : int {
  TCP_OK = 0,
  TCP_ERROR_ALREADY_STARTED = -1999,
  TCP_ERROR_NO_SOCKET = -1991,
  TCP_ERROR_SOCKET_OPTION = -1990,
};

class TCPSocketBase {
 public:
  explicit TCPSocketBase(ITCPSocketDelegate* delegate = nullptr) : _delegate(delegate) {}
  ~TCPSocketBase();
  TCPSocketBase(const TCPSocketBase&) = delete;
  TCPSocketBase& operator=(const TCPSocketBase&) = delete;

  // Starts connecting to the dotted IPv4 host; the outcome reaches the delegate. Thread: any.
  int connectSocket(const std::string& host, int port);
  // Shuts the connection down and ends its thread (waited for unless called on it).
  // Thread: any.
  void closeSocket();

  // The whole text, or -1; the byte count on success. Thread: any (sends are serialised).
  int Send(const std::string& text);
  bool IsConnected() const { return _connected.load(); }

  void SetDelegate(ITCPSocketDelegate* delegate) { _delegate.store(delegate); }

 private:
  void Run(std::string host, int port);
  bool ConnectAsClient(const std::string& host, int port);
  void ReceiveLoop();
  void ReportDisconnect();

  std::atomic<ITCPSocketDelegate*> _delegate;
  std::mutex _lock;      // start and close
  std::mutex _sendLock;  // one message on the wire at a time
  win::base::UniqueFd _socket;
  win::base::UniqueFd _wake;  // an eventfd that ends the thread's waits
  std::thread _thread;
  std::atomic<bool> _started{false};
  std::atomic<bool> _connected{false};
};

}  // namespace MorvaneKeldaMain
