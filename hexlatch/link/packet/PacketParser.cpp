#include "packet/PacketParser.h"

#include <algorithm>

#include "packet/LinkPacket.h"

namespace MorvaneKeldaNamespace {

PacketParser::PacketParser(std::vector<uint8_t> packet) : _packet(std::move(packet)) {
  if (_packet.size() < kPacketHeaderSize) _packet.resize(kPacketHeaderSize, 0);
  PacketHeader header;
  std::memcpy(&header, _packet.data(), sizeof(header));
  _version = int8_t(header.version);
  _type = int8_t(header.type);
  _totalLength = int(readBe(header.totalLength));
  const int held = int(_packet.size() - kPacketHeaderSize);
  _payloadLength = std::clamp(_totalLength - int(kPacketHeaderSize), 0, held);
}

}  // namespace MorvaneKeldaNamespace
