// SHA-1 (FIPS 180-4). The core operations check nothing: callers pass valid contexts and buffers.
#pragma once

#include <cstdint>

struct QVNT_SHA1_CTX {
  uint32_t state[5];
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  uint8_t buffer[64];  // a whole block is copied here, its words put in host order, then compressed
  uint32_t bigEndian;  // 1 on a host that stores words most significant byte first
};

void QVNT_SHA1_Init(QVNT_SHA1_CTX* ctx);
void QVNT_SHA1_Update(QVNT_SHA1_CTX* ctx, const uint8_t* data, uint32_t len);
// Writes 20 bytes and clears the context.
void QVNT_SHA1_Final(QVNT_SHA1_CTX* ctx, uint8_t* digest);
// One block whose 16 words are already in host order; the processor's SHA instructions run
// it where it has them.
void QVNT_SHA1_Transform(uint32_t state[5], const uint8_t* hostWords);
