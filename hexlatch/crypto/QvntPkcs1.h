// The message encodings of PKCS#1 (RFC 8017) that RSA applies before its public-key
// operation and checks after it, and the mask generation function MGF1 they share.
//
// Hash ids: 0 or ID_SHA1, ID_MD5, ID_SHA256, ID_SHA384, ID_SHA512; any other id (SHA-224
// included) answers QVNT_ERR_INVALID before anything is written. k is the modulus length in
// bytes. Messages come in and go out as big numbers, so their length is that of the
// number's significant bytes. Each encoder has two directions, ID_ENCODE and ID_DECODE; any
// other value returns 0 and does nothing. Every call takes its work area from the heap and
// wipes and releases it before returning. Any thread; nothing is kept between calls.
#pragma once

#include <cstdint>

#include "QvntBigNum.h"

// mask = the first maskLen bytes of Hash(seed || C) for C = 0, 1, ... (4 bytes, most
// significant first). A mask length of 0 writes nothing.
int32_t QVNT_MGF1(int32_t hashId, uint8_t* mask, const uint8_t* seed, uint32_t seedLen, uint32_t maskLen);

// EME-OAEP with an empty label. Encode: QVNT_ERR_TOO_LONG for a message longer than
// k - 2·hLen - 2 bytes. Decode: QVNT_ERR_INVALID for any malformed block, with out cleared.
int32_t QVNT_EME_OAEP(QVNT_BN* out, const QVNT_BN* in, int32_t direction, int32_t hashId, uint32_t k);

// EME-PKCS1-v1_5. Encode: QVNT_ERR_TOO_LONG for a message longer than k - 11 bytes; the
// padding is drawn from the generator, every byte non-zero. Decode: the whole block is
// checked (0x00 0x02, at least 8 non-zero padding bytes, a 0x00 separator); every failure
// answers QVNT_ERR_INVALID the same way, with out cleared.
int32_t QVNT_EME_PKCS1_V15(QVNT_BN* out, const QVNT_BN* in, int32_t direction, uint32_t k);

// EMSA-PKCS1-v1_5 with a DigestInfo, over the hLen-byte hash value the caller computed.
// Encode writes out and ignores in; decode checks in (the representative recovered from a
// signature) against the hash value: QVNT_ERR_INVALID for a malformed start of the block,
// QVNT_ERR_VERIFY for a different digest, hash value or trailing bytes.
int32_t QVNT_EMSA_PKCS1_V15(QVNT_BN* out, const QVNT_BN* in, const uint8_t* hash, int32_t direction,
                            int32_t hashId, uint32_t k);

// EMSA-PSS with MGF1 of the same hash and a 20-byte salt; decode accepts any salt length.
// QVNT_ERR_VERIFY for a block that does not match the hash value.
int32_t QVNT_EMSA_PSS(QVNT_BN* out, const QVNT_BN* in, const uint8_t* hash, uint32_t modulusBits,
                      int32_t direction, int32_t hashId);
