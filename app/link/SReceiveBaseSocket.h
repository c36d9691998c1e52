// The receive socket of the raw screen stream: a client connection to the phone's video port
// on which every packet is an 8-byte header and a payload. Bytes 0 to 3 are a kind word, all
// zero for request data and anything else for response data; byte 0 not being 0 also travels
// on as the packet's flag. Bytes 4 to 7 are the payload length, little-endian (unlike the
// main channel's big-endian header). Nothing is sent on it.
//
// Threads: as MorvaneKeldaSocket. The owner's data slots are called on the receive thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/link/MorvaneKeldaSocket.h"

struct ReceiveFrameHeader {
  uint8_t kind[4];           // all zero: request data
  uint8_t payloadLength[4];  // little-endian
};
static_assert(offsetof(ReceiveFrameHeader, kind) == 0);
static_assert(offsetof(ReceiveFrameHeader, payloadLength) == 4);
static_assert(sizeof(ReceiveFrameHeader) == 8);

// The owner of a receive socket: the socket family's listener (connection, error and log
// reports) with the two data slots of the framed stream. connectionId is the socket's number
// (its port); payload is behind the header and valid for the call only; flag is 1 when the
// header's first byte is not 0.
class IReceiveSocketDelegate : public IMorvaneKeldaSocketEventListener {
 public:
  virtual void onReceiveRequestData(int /*connectionId*/, const char* /*payload*/, int /*length*/,
                                    int /*flag*/) {}
  virtual void onReceiveResponseData(int /*connectionId*/, const char* /*payload*/, int /*length*/,
                                     int /*flag*/) {}
};

class SReceiveBaseSocket : public MorvaneKeldaSocket {
 public:
  // The longest payload the PC takes. The phone's length is a 32-bit number, and the packet
  // is collected whole before it is delivered: an unbounded one would let a peer make the PC
  // hold up to 4 GiB. A longer one announced ends the connection with onError.
  static constexpr uint32_t kMaxPayloadLength = 8u << 20;

  // owner is not owned; it hears everything the socket reports.
  explicit SReceiveBaseSocket(IReceiveSocketDelegate* owner);
  ~SReceiveBaseSocket() override;

  // Null detaches the owner: received packets are dropped from then on. Any thread.
  void SetReceiveDelegate(IReceiveSocketDelegate* owner);

  int GetHeaderSize() override;
  // Also keeps the header's flag for the packet that follows.
  int GetPacketLength(int headerSize, const char* header) override;
  void onReceiveListener(int socketId, const char* peerAddress, char* packet, int length) override;

 private:
  // The base class's listener: the owner as it stands, so that detaching the owner also ends
  // its connection reports.
  class Forwarder : public IMorvaneKeldaSocketEventListener {
   public:
    explicit Forwarder(std::atomic<IReceiveSocketDelegate*>& owner) : _owner(owner) {}
    void onConnected(int connectionType, const wchar_t* peerAddress) override;
    void onConnectFailed(int connectionType, const wchar_t* text) override;
    void onDisconnected(int connectionType, const wchar_t* peerAddress) override;
    void onError(int errorCode, int detail) override;
    void onLog(CString text) override;
    void onPreListen(int socketId) override;

   private:
    std::atomic<IReceiveSocketDelegate*>& _owner;
  };

  std::atomic<IReceiveSocketDelegate*> _owner;
  Forwarder _forwarder{_owner};
  std::atomic<int> _flag{0};
};
