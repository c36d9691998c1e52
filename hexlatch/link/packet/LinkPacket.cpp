#include "packet/LinkPacket.h"

namespace MorvaneKeldaNamespace {

void writeHeader(uint8_t* out, uint8_t type, size_t totalLength) {
  PacketHeader header{kOwnProtocolVersion, type, {}};
  writeBe(header.totalLength, totalLength);
  std::memcpy(out, &header, sizeof(header));
}

std::vector<uint8_t> buildPacket(uint8_t type, const void* payload, size_t payloadSize,
                                 std::string_view trailing) {
  const size_t total = kPacketHeaderSize + payloadSize + trailing.size();
  std::vector<uint8_t> packet(total);
  writeHeader(packet.data(), type, total);
  if (payloadSize) std::memcpy(packet.data() + kPacketHeaderSize, payload, payloadSize);
  if (!trailing.empty())
    std::memcpy(packet.data() + kPacketHeaderSize + payloadSize, trailing.data(), trailing.size());
  return packet;
}

std::vector<uint8_t> buildFileStart(uint64_t size, uint64_t offset, std::string_view relativePath,
                                    int peerVersion) {
  FileStartPayload start{};
  writeBe(start.size, size);
  if (peerVersion >= 2) {
    writeBe(start.offset, offset);
    return buildPacket(FILE_TRANSMISSION_START, start, relativePath);
  }
  std::vector<uint8_t> packet =
      buildPacket(FILE_TRANSMISSION_START, &start, sizeof(start.size), relativePath);
  packet.resize(packet.size() + sizeof(start.offset), 0);
  writeHeader(packet.data(), FILE_TRANSMISSION_START, packet.size());
  return packet;
}

}  // namespace MorvaneKeldaNamespace
