// The absorb of MD5 and SHA-1: a 64-bit message length in bits kept as two 32-bit words, a
// 64-byte block buffer topped up first, then whole blocks handed to the compression, the rest
// kept. Internal to the hash files.
#pragma once

#include <cstdint>
#include <cstring>

namespace qvnt {

// compress(blocks, count) takes count consecutive 64-byte blocks: the buffer (one block) or
// the caller's data.
template <typename Compress>
void absorbCountingBits(uint32_t& low, uint32_t& high, uint8_t* buffer, const uint8_t* data, uint32_t len,
                        Compress compress) {
  if (len == 0) {
    return;
  }
  uint32_t pending = (low >> 3) & 63;
  uint32_t newLow = low + (len << 3);
  if (newLow < low) {
    ++high;
  }
  low = newLow;
  high += len >> 29;

  uint32_t room = 64 - pending;
  uint32_t i = 0;
  if (len >= room) {
    std::memcpy(buffer + pending, data, room);
    compress(buffer, 1);
    uint32_t whole = (len - room) / 64;
    if (whole > 0) {
      compress(data + room, whole);
    }
    i = room + 64 * whole;
    pending = 0;
  }
  std::memcpy(buffer + pending, data + i, len - i);
}

}  // namespace qvnt
