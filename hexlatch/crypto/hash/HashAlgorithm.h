// The hashes of the library behind one shape, chosen by algorithm id: what the hash slots,
// HMAC and the message encodings use when the hash is a parameter.
#pragma once

#include <cstddef>
#include <cstdint>

struct QvntHashAlgorithm {
  int32_t id;             // ID_MD5 .. ID_SHA224
  uint32_t digestLength;  // bytes
  uint32_t blockLength;   // bytes
  size_t contextSize;     // bytes of the context record
  void (*init)(void* ctx);
  void (*update)(void* ctx, const uint8_t* data, uint32_t len);
  void (*final)(void* ctx, uint8_t* digest);
};

// The hash of a hash id (1021-1026), or null for any other id.
const QvntHashAlgorithm* QVNT_HashById(int32_t id);

// Largest digest and block lengths of the hashes above.
inline constexpr uint32_t QVNT_MAX_DIGEST_LENGTH = 64;
inline constexpr uint32_t QVNT_MAX_HASH_BLOCK_LENGTH = 128;
