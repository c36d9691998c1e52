// How many pictures begin in a piece of a stream, for pacing a stream that is fed from a
// file: in a transport stream, a packet that starts a video PES; in raw H.264, a slice NAL
// unit whose first macroblock is 0. Start codes cut between two pieces are not seen.
#pragma once

#include <cstddef>
#include <cstdint>

namespace MorvaneKeldaMain {

inline int PictureStarts(const uint8_t* data, size_t length, bool raw) {
  int starts = 0;
  if (!raw) {
    constexpr size_t kPacket = 188;
    for (size_t at = 0; at + kPacket <= length; at += kPacket) {
      const uint8_t* p = data + at;
      if (p[0] != 0x47 || !(p[1] & 0x40) || !(p[3] & 0x10)) continue;  // sync, unit start, payload
      size_t payload = 4;
      if (p[3] & 0x20) payload += 1 + size_t(p[4]);  // adaptation field
      if (payload + 4 > kPacket) continue;
      if (p[payload] == 0 && p[payload + 1] == 0 && p[payload + 2] == 1 && (p[payload + 3] & 0xF0) == 0xE0)
        ++starts;
    }
    return starts;
  }
  for (size_t i = 0; i + 4 < length; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    const int type = data[i + 3] & 0x1F;
    if ((type == 1 || type == 5) && (data[i + 4] & 0x80)) ++starts;  // first_mb_in_slice == 0
  }
  return starts;
}

}  // namespace MorvaneKeldaMain
