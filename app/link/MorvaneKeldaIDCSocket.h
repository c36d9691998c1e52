// The inter-device command channel's framed socket: a 2-byte big-endian payload length and
// the command text. Received frames go, length header included and followed by a 0 byte, to
// the one process-wide IDC receive callback that the IDC logic sets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/link/MorvaneKeldaSocket.h"

struct IdcFrameHeader {
  uint8_t payloadLength[2];  // big-endian
};
static_assert(offsetof(IdcFrameHeader, payloadLength) == 0);
static_assert(sizeof(IdcFrameHeader) == 2);

// (idcOwner, frame): frame starts with its header and ends with a 0 byte after the payload.
// Called on the receive thread of the socket.
using IDCReceiveCallback = int (*)(void* idcOwner, const char* frame);
void SetIDCReceiveCallback(IDCReceiveCallback callback);

class MorvaneKeldaIDCSocket : public MorvaneKeldaSocket {
 public:
  // Commands are shorter than 32768 bytes; a longer one announced ends the connection with
  // onError.
  static constexpr unsigned kMaxPayloadLength = 32767;

  ~MorvaneKeldaIDCSocket() override;

  void SetIdcOwner(void* idcOwner) { _idcOwner = idcOwner; }

  // -1988 when never initialised.
  int Initialize(int port, int isServer) override;
  int Destroy() override;
  int Connect(const wchar_t* address) override;
  // -1992 when not connected.
  int Disconnect() override;
  int SendPacket(const void* data, int length) override;
  int GetHeaderSize() override;
  int GetPacketLength(int headerSize, const char* header) override;
  void onReceiveListener(int socketId, const char* peerAddress, char* frame, int length) override;
  virtual bool IsEncrypted();

 private:
  void* _idcOwner = nullptr;
  bool _initialised = false;
  bool _connectedToPeer = false;
};

constexpr int IDC_ERROR_NOT_INITIALISED = -1988;
constexpr int IDC_ERROR_NOT_CONNECTED = -1992;
