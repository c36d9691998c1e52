// What a socket manager tells the channel that owns it.
#pragma once

#include <cstdint>
#include <vector>

namespace MorvaneKeldaNamespace {

class ISocketManagerListener {
 public:
  virtual ~ISocketManagerListener() = default;
  // Once per connection, on the manager's connect thread: the phone's connection was accepted
  // (server role) or the connect to it succeeded (client role).
  virtual void onAcceptListener(int socketId, const char* peerAddress) = 0;
  virtual void onConnectedListener(int socketId, const char* peerAddress) = 0;
  virtual void onConnectionFailedListener() = 0;
  // Every complete packet, header included, on the receive thread; the packet is the
  // listener's from then on.
  virtual void onReceiveListener(int socketId, const char* peerAddress, std::vector<uint8_t> packet) = 0;
  // The connection was lost (the phone closed it, a receive failed, or the stream broke).
  virtual void onClientCloseListener(int socketId, const char* peerAddress) = 0;
  // The receive thread ends.
  virtual void onSocketDestroy() = 0;
};

}  // namespace MorvaneKeldaNamespace
