// MD5 (RFC 1321). The core operations check nothing: callers pass valid contexts and buffers.
#pragma once

#include <cstdint>

struct QVNT_MD5_CTX {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

void QVNT_MD5_Init(QVNT_MD5_CTX* ctx);
void QVNT_MD5_Update(QVNT_MD5_CTX* ctx, const uint8_t* data, uint32_t len);
// Writes 16 bytes and clears the context.
void QVNT_MD5_Final(QVNT_MD5_CTX* ctx, uint8_t* digest);
void QVNT_MD5_Transform(uint32_t state[4], const uint8_t* block);
