// SHA-224 and SHA-256 (FIPS 180-4): one absorb and one compression serve both. The core
// operations check nothing: callers pass valid contexts and buffers.
#pragma once

#include <cstdint>

struct QVNT_SHA256_CTX {
  uint64_t compressed;  // message bytes already compressed (whole blocks)
  uint32_t pending;     // bytes waiting in the buffer, 0..63
  uint8_t buffer[128];  // two blocks: finishing may need both
  uint32_t state[8];
};

void QVNT_SHA224_Init(QVNT_SHA256_CTX* ctx);
void QVNT_SHA256_Init(QVNT_SHA256_CTX* ctx);
void QVNT_SHA256_Update(QVNT_SHA256_CTX* ctx, const uint8_t* data, uint32_t len);
// Write 28 and 32 bytes and clear the context.
void QVNT_SHA224_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest);
void QVNT_SHA256_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest);
// Compresses count consecutive 64-byte blocks, through the processor's SHA instructions where
// it has them.
void QVNT_SHA256_Transform(uint32_t state[8], const uint8_t* blocks, uint32_t count);
