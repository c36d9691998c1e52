// The main control channel of a connected phone. Every packet, both ways, is a 4-byte
// big-endian payload length, a 4-byte big-endian request id and the payload; requests and
// responses are framed alike, and on receipt only the payload goes up (onReceiveRequest).
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/link/MorvaneKeldaSocket.h"

// The main channel's packet header.
struct MainChannelHeader {
  uint8_t payloadLength[4];  // big-endian
  uint8_t requestId[4];      // big-endian
};
static_assert(offsetof(MainChannelHeader, payloadLength) == 0);
static_assert(offsetof(MainChannelHeader, requestId) == 4);
static_assert(sizeof(MainChannelHeader) == 8);

class MorvaneKeldaMainSocket : public MorvaneKeldaSocket {
 public:
  // The longest payload the PC takes; a longer one announced by the phone ends the
  // connection with onError.
  static constexpr uint32_t kMaxPayloadLength = 16u << 20;

  ~MorvaneKeldaMainSocket() override;

  int GetHeaderSize() override;
  int GetPacketLength(int headerSize, const char* header) override;
  std::vector<char> MakePacket(int requestId, const void* data, int64_t length, bool isRequest) override;
  void onReceiveListener(int socketId, const char* peerAddress, char* packet, int length) override;
};
