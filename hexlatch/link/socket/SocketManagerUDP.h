// The datagram path beside the event channel on a network link: mouse events go to the phone
// as datagrams, and datagrams from the phone are cut into packets and handed to the event
// channel like those of its TCP socket. UDP port 30829 at both ends.
//
// Threads: createSocket starts a connect thread that binds the socket and starts the receive
// and send threads; the receive thread calls the listener. closeSocket (not from the receive
// thread) ends them all and waits for them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"
#include "socket/SocketBufferStream.h"

namespace MorvaneKeldaNamespace {

class ISocketManagerListener;
class NotifyFromNative;
class SendThreadLooper;

class SocketManagerUDP {
 public:
  static constexpr int kSocketId = -2;
  static constexpr int kPort = 30829;

  SocketManagerUDP(ISocketManagerListener* listener, const char* peerAddress, bool serverRole,
                   NotifyFromNative* notifier, int port = kPort);
  ~SocketManagerUDP();
  SocketManagerUDP(const SocketManagerUDP&) = delete;
  SocketManagerUDP& operator=(const SocketManagerUDP&) = delete;

  // -1999 while the connect thread runs; else 0 and the socket is set up on the connect thread.
  int createSocket(const char* peerAddress);
  int closeSocket();
  // The send thread for the mouse events, or null before the socket is bound.
  std::shared_ptr<SendThreadLooper> sendThreadLooper();
  // The socket is bound and its receive thread runs.
  bool isReceiving() const { return _receiving; }
  int connectionType() const { return _connectionType; }

 private:
  int connectThreadMain();
  void receiveThreadMain(int socket);
  int receiveData(int socket, uint8_t* buffer, size_t size);

  ISocketManagerListener* _listener;
  NotifyFromNative* _notifier;
  const bool _serverRole;
  const int _port;
  std::atomic<int> _connectionType{-1};
  SocketBufferStream _stream;
  std::mutex _lock;  // the address text, the looper, the descriptor
  std::string _peerAddress;
  win::base::UniqueFd _socket;
  win::base::UniqueFd _wake;  // eventfd: ends the receive thread's wait
  std::shared_ptr<SendThreadLooper> _looper;
  std::thread _connectThread;
  std::thread _receiveThread;
  std::atomic<bool> _listening{false};
  std::atomic<bool> _receiving{false};
};

}  // namespace MorvaneKeldaNamespace
