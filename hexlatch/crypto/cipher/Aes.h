// AES (FIPS 197) with 128-, 192- and 256-bit keys in its table-driven form. Round keys are
// words of four bytes taken most significant first; a schedule needs room for 60 words. The
// blocks run through the processor's AES instructions where it has them, on the same
// schedules (core/CpuPaths.h).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int QVNT_AES_MAX_ROUND_KEY_WORDS = 60;

// Build the encryption or decryption schedule; return the round count Nr (10, 12, 14), or 0
// for a key length other than 128, 192 or 256 bits (nothing is written then).
int QVNT_AES_SetEncKey(uint32_t* roundKeys, const uint8_t* key, int keyBits);
int QVNT_AES_SetDecKey(uint32_t* roundKeys, const uint8_t* key, int keyBits);

// One 16-byte block; input and output may be the same buffer.
void QVNT_AES_Encrypt(const uint32_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out);
void QVNT_AES_Decrypt(const uint32_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out);

namespace qvnt {

// count consecutive 16-byte blocks at once, out possibly in itself; what count one-block steps
// of the mode do, without the per-block set-up. chain is the 16-byte chaining block, updated
// as the steps leave it.
void aesEcb(const uint32_t* roundKeys, int rounds, bool inverse, const uint8_t* in, uint8_t* out,
            size_t count);
void aesCbcEncrypt(const uint32_t* roundKeys, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                   size_t count);
void aesCbcDecrypt(const uint32_t* roundKeys, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                   size_t count);
// The key stream of the counter blocks: the chain's first 12 bytes and counter, counter + 1, ...
// (modulo 2^32, most significant byte first) in the last four; the chain ends holding the last
// counter block.
void aesCtr(const uint32_t* roundKeys, int rounds, uint8_t* chain, uint32_t counter, const uint8_t* in,
            uint8_t* out, size_t count);

}  // namespace qvnt
