// The bytes a socket received and has not yet cut into packets. Under its own lock, since the
// datagram path and the stream path both keep one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace MorvaneKeldaNamespace {

class SocketBufferStream {
 public:
  void write(const uint8_t* bytes, size_t count);
  // Up to count bytes; how many were read. With peek the bytes stay.
  size_t read(uint8_t* buffer, size_t count, bool peek);
  size_t available();
  void reset();

 private:
  std::mutex _lock;
  std::vector<uint8_t> _bytes;
  size_t _readPosition = 0;
};

// Hands every complete packet buffered in stream to deliver, in order; a partial packet stays
// for the next bytes. False when a header announces a total below the 4 header bytes: such a
// stream cannot be cut any further.
bool cutPackets(SocketBufferStream& stream, const std::function<void(std::vector<uint8_t>)>& deliver);

}  // namespace MorvaneKeldaNamespace
