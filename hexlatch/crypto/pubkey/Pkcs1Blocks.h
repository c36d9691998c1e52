// The PKCS#1 encodings on octet strings, as RSA applies them: messages keep every byte,
// leading zeros included, and blocks are exactly the modulus length (emLen for PSS).
#pragma once

#include <cstdint>

#include "hash/HashAlgorithm.h"

namespace qvnt::pkcs1 {

// The hash of an accepted hash id (0 meaning SHA-1), or null.
const QvntHashAlgorithm* acceptedHash(int32_t hashId);

int32_t mgf1(const QvntHashAlgorithm* h, uint8_t* mask, const uint8_t* seed, uint32_t seedLen,
             uint32_t maskLen);

// em: k bytes. m on decoding: room for k bytes; *mLen receives the message length.
int32_t oaepEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t k, const uint8_t* m, uint32_t mLen);
int32_t oaepDecode(const QvntHashAlgorithm* h, uint8_t* m, uint32_t* mLen, const uint8_t* em, uint32_t k);
int32_t v15EncryptEncode(uint8_t* em, uint32_t k, const uint8_t* m, uint32_t mLen);
int32_t v15EncryptDecode(uint8_t* m, uint32_t* mLen, const uint8_t* em, uint32_t k);

// em: k bytes; hash: hLen bytes.
int32_t v15SignEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t k, const uint8_t* hash);
int32_t v15SignCheck(const QvntHashAlgorithm* h, const uint8_t* em, uint32_t k, const uint8_t* hash);

// em: pssLength(modulusBits) bytes.
inline uint32_t pssLength(uint32_t modulusBits) { return modulusBits == 0 ? 0 : (modulusBits - 1 + 7) / 8; }
int32_t pssEncode(const QvntHashAlgorithm* h, uint8_t* em, uint32_t modulusBits, const uint8_t* hash);
int32_t pssCheck(const QvntHashAlgorithm* h, const uint8_t* em, uint32_t modulusBits, const uint8_t* hash);

}  // namespace qvnt::pkcs1
