#include "socket/SocketBufferStream.h"

#include <algorithm>
#include <cstring>

#include "packet/LinkPacket.h"

namespace MorvaneKeldaNamespace {

void SocketBufferStream::write(const uint8_t* bytes, size_t count) {
  std::lock_guard<std::mutex> lock(_lock);
  _bytes.insert(_bytes.end(), bytes, bytes + count);
}

size_t SocketBufferStream::read(uint8_t* buffer, size_t count, bool peek) {
  std::lock_guard<std::mutex> lock(_lock);
  const size_t n = std::min(count, _bytes.size() - _readPosition);
  std::memcpy(buffer, _bytes.data() + _readPosition, n);
  if (!peek) {
    _readPosition += n;
    // Consumed bytes go once they are the bigger part, so the buffer stays the size of what
    // is pending.
    if (_readPosition == _bytes.size()) {
      _bytes.clear();
      _readPosition = 0;
    } else if (_readPosition > _bytes.size() / 2) {
      _bytes.erase(_bytes.begin(), _bytes.begin() + std::ptrdiff_t(_readPosition));
      _readPosition = 0;
    }
  }
  return n;
}

size_t SocketBufferStream::available() {
  std::lock_guard<std::mutex> lock(_lock);
  return _bytes.size() - _readPosition;
}

void SocketBufferStream::reset() {
  std::lock_guard<std::mutex> lock(_lock);
  std::vector<uint8_t>().swap(_bytes);
  _readPosition = 0;
}

bool cutPackets(SocketBufferStream& stream, const std::function<void(std::vector<uint8_t>)>& deliver) {
  while (stream.available() >= kPacketHeaderSize) {
    PacketHeader header;
    stream.read(reinterpret_cast<uint8_t*>(&header), sizeof(header), true);
    const size_t total = size_t(readBe(header.totalLength));
    if (total < kPacketHeaderSize) return false;
    if (stream.available() < total) break;
    std::vector<uint8_t> packet(total);
    stream.read(packet.data(), total, false);
    deliver(std::move(packet));
  }
  if (stream.available() == 0) stream.reset();
  return true;
}

}  // namespace MorvaneKeldaNamespace
