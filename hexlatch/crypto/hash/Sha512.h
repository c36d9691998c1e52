// SHA-384 and SHA-512 (FIPS 180-4): one absorb and one compression serve both. The core
// operations check nothing: callers pass valid contexts and buffers.
#pragma once

#include <cstdint>

struct QVNT_SHA512_CTX {
  uint64_t compressed[2];  // message bytes already compressed, low word first
  uint32_t pending;        // bytes waiting in the buffer, 0..127
  uint8_t buffer[256];     // two blocks: finishing may need both
  uint64_t state[8];
};

void QVNT_SHA384_Init(QVNT_SHA512_CTX* ctx);
void QVNT_SHA512_Init(QVNT_SHA512_CTX* ctx);
void QVNT_SHA512_Update(QVNT_SHA512_CTX* ctx, const uint8_t* data, uint32_t len);
// Write 48 and 64 bytes and clear the context.
void QVNT_SHA384_Final(QVNT_SHA512_CTX* ctx, uint8_t* digest);
void QVNT_SHA512_Final(QVNT_SHA512_CTX* ctx, uint8_t* digest);
// Compresses count consecutive 128-byte blocks.
void QVNT_SHA512_Transform(uint64_t state[8], const uint8_t* blocks, uint32_t count);
