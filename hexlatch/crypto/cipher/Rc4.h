// RC4 stream cipher; no keystream bytes are discarded.
#pragma once

#include <cstdint>

struct QVNT_RC4_CTX {
  uint32_t i;
  uint32_t j;
  uint8_t S[256];
};

// Key scheduling; an empty key has no keystream and is refused with QVNT_ERR_INVALID
// (QVNT_ERR_NULL for a null state or key). Returns 0 otherwise.
int QVNT_RC4_SetKey(QVNT_RC4_CTX* ctx, const uint8_t* key, uint32_t keyLen);
// out = in XOR keystream; in and out may be the same. Returns 0.
int QVNT_RC4_Crypt(QVNT_RC4_CTX* ctx, const uint8_t* in, uint32_t len, uint8_t* out);
