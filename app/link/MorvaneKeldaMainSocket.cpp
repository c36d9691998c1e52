#include "app/link/MorvaneKeldaMainSocket.h"

#include <cstring>

namespace {

constexpr char kLogClass[] = "MorvaneKeldaMainSocket";

void PutBigEndian32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

uint32_t GetBigEndian32(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

}  // namespace

MorvaneKeldaMainSocket::~MorvaneKeldaMainSocket() { MorvaneKeldaSocket::Destroy(); }

int MorvaneKeldaMainSocket::GetHeaderSize() { return int(sizeof(MainChannelHeader)); }

int MorvaneKeldaMainSocket::GetPacketLength(int headerSize, const char* header) {
  if (headerSize != int(sizeof(MainChannelHeader))) return 0;
  MainChannelHeader h;
  std::memcpy(&h, header, sizeof h);
  const uint32_t payload = GetBigEndian32(h.payloadLength);
  if (payload > kMaxPayloadLength) return -1;
  return int(payload + sizeof(MainChannelHeader));
}

std::vector<char> MorvaneKeldaMainSocket::MakePacket(int requestId, const void* data, int64_t length, bool) {
  if (length < 0 || length > int64_t(kMaxPayloadLength)) return {};
  std::vector<char> packet(sizeof(MainChannelHeader) + size_t(length));
  MainChannelHeader h;
  PutBigEndian32(h.payloadLength, uint32_t(length));
  PutBigEndian32(h.requestId, uint32_t(requestId));
  std::memcpy(packet.data(), &h, sizeof h);
  if (length) std::memcpy(packet.data() + sizeof h, data, size_t(length));
  return packet;
}

void MorvaneKeldaMainSocket::onReceiveListener(int socketId, const char*, char* packet, int length) {
  SOCKET_LOG(SOCKET_LOG_INFO, "onReceiveListener() is called");
  if (length < int(sizeof(MainChannelHeader))) return;
  if (IMorvaneKeldaSocketEventListener* l = listener())
    l->onReceiveRequest(socketId, packet + sizeof(MainChannelHeader),
                        length - int(sizeof(MainChannelHeader)));
}
