// Arithmetic in GF(2^8) for building the cipher tables at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace qvnt {

// Product of a and b modulo the polynomial poly (with its x^8 term, e.g. 0x11b).
constexpr uint8_t gfMul(uint8_t a, uint8_t b, unsigned poly) {
  unsigned x = a, r = 0;
  for (unsigned y = b; y != 0; y >>= 1) {
    if (y & 1) {
      r ^= x;
    }
    x <<= 1;
    if (x & 0x100) {
      x ^= poly;
    }
  }
  return static_cast<uint8_t>(r);
}

// The AES S-box (FIPS 197): multiplicative inverse modulo 0x11b, then the affine map.
constexpr std::array<uint8_t, 256> makeAesSbox() {
  std::array<uint8_t, 256> sbox{};
  for (unsigned x = 0; x < 256; ++x) {
    uint8_t inv = 0;
    for (unsigned y = 1; y < 256 && x != 0; ++y) {
      if (gfMul(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x11b) == 1) {
        inv = static_cast<uint8_t>(y);
        break;
      }
    }
    unsigned b = inv, s = inv;
    for (int i = 0; i < 4; ++i) {
      b = ((b << 1) | (b >> 7)) & 0xff;
      s ^= b;
    }
    sbox[x] = static_cast<uint8_t>(s ^ 0x63);
  }
  return sbox;
}

inline constexpr std::array<uint8_t, 256> kAesSbox = makeAesSbox();

}  // namespace qvnt
