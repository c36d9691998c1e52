#include "QvntMemory.h"

#include <string.h>

#include <cstdlib>

void* QVNT_Malloc(size_t size) {
  // calloc(0) may return null; a zero-byte request still gets a distinct block.
  return std::calloc(size == 0 ? 1 : size, 1);
}

void QVNT_Free(void* block) { std::free(block); }

void QVNT_PutUint32BE(uint32_t value, uint8_t* out) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

void QVNT_GetUint32BE(const uint8_t* in, uint32_t* value) {
  *value = (uint32_t{in[0]} << 24) | (uint32_t{in[1]} << 16) | (uint32_t{in[2]} << 8) | in[3];
}

void QVNT_Wipe(void* block, size_t size) {
  // Word-wide, and kept by the compiler although nothing reads the block again.
  explicit_bzero(block, size);
}

int QVNT_MemEqualCT(const void* a, const void* b, size_t len) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (size_t i = 0; i < len; ++i) {
    diff |= x[i] ^ y[i];
  }
  return diff == 0;
}
