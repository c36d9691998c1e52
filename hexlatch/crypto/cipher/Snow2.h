// SNOW 2.0 stream cipher (ISO/IEC 18033-4): 128- or 256-bit key, 128-bit IV, keystream of
// 32-bit words.
#pragma once

#include <cstdint>

struct QVNT_SNOW2_CTX {
  uint32_t s[16];  // the register as a ring; s[pos] is the oldest word s0
  uint32_t r1;
  uint32_t r2;
  uint32_t pos;
};

// Loads a 16- or 32-byte key and the 16-byte IV and runs the 32 initialisation clocks.
// Returns 0, or QVNT_ERR_INVALID for another key length.
int QVNT_SNOW2_LoadKey(QVNT_SNOW2_CTX* ctx, const uint8_t* key, uint32_t keyLen, const uint8_t* iv16);
// The next keystream word. Returns 0.
int QVNT_SNOW2_Word(QVNT_SNOW2_CTX* ctx, uint32_t* word);
// The next 16 keystream words in order; the ring position ends where it began. Returns 0.
int QVNT_SNOW2_Block(QVNT_SNOW2_CTX* ctx, uint32_t* words16);
