// One received packet, parsed: it owns the packet's bytes for the length of its handling.
#pragma once

#include <cstdint>
#include <vector>

namespace MorvaneKeldaNamespace {

class PacketParser {
 public:
  explicit PacketParser(std::vector<uint8_t> packet);
  virtual ~PacketParser() = default;

  int version() const { return _version; }
  int type() const { return _type; }
  // As the header announces it.
  int totalLength() const { return _totalLength; }
  // The bytes after the header that the packet holds: the announced total less 4, no more than
  // the bytes there are.
  int payloadLength() const { return _payloadLength; }
  const uint8_t* payload() const { return _packet.data() + 4; }
  const std::vector<uint8_t>& bytes() const { return _packet; }

 private:
  std::vector<uint8_t> _packet;
  int _version = 0;
  int _type = 0;
  int _totalLength = 0;
  int _payloadLength = 0;
};

}  // namespace MorvaneKeldaNamespace
