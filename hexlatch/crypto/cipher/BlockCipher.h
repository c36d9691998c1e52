// The block ciphers by algorithm id: key schedules, and one-block operations with a raw key.
#pragma once

#include <cstdint>

#include "CryptoIds.h"
#include "cipher/Aes.h"
#include "cipher/Des.h"

// Room for any schedule: AES 60 words, DES 32, triple DES 96.
inline constexpr int QVNT_MAX_SCHEDULE_WORDS = 96;

// Build the encryption or decryption schedule of the id's cipher:
//   ID_AES128 16-byte key, ID_AES192 24, ID_AES256 32, ID_DES 8, ID_TDES 16 (K1, K2),
//   ID_TDES3 24 (K1, K2, K3).
// 0, QVNT_ERR_NULL for a missing key or output, QVNT_ERR_INVALID for another id (nothing
// is written then).
int32_t QVNT_SetEncKeyById(int32_t id, const uint8_t* key, uint32_t* roundKeys);
int32_t QVNT_SetDecKeyById(int32_t id, const uint8_t* key, uint32_t* roundKeys);

// Block length in bytes of the id's cipher (16 AES, 8 DES and triple DES), 0 for another id.
inline uint32_t QVNT_BlockLengthById(int32_t id) {
  switch (id) {
    case ID_AES128:
    case ID_AES192:
    case ID_AES256:
      return 16;
    case ID_DES:
    case ID_TDES:
    case ID_TDES3:
      return 8;
    default:
      return 0;
  }
}

// The AES round count of the id (10, 12 or 14), 0 for an id of another cipher.
inline int QVNT_AesRoundsById(int32_t id) {
  switch (id) {
    case ID_AES128:
      return 10;
    case ID_AES192:
      return 12;
    case ID_AES256:
      return 14;
    default:
      return 0;
  }
}

// One block through the id's cipher with a schedule of QVNT_SetEncKeyById or
// QVNT_SetDecKeyById; inverse picks the AES inverse cipher (DES runs in the direction of its
// schedule). in and out may be the same. 0, or QVNT_ERR_INVALID for another id. Inline: the
// mode steps call it for every block.
inline int32_t QVNT_CryptBlockById(int32_t id, const uint32_t* roundKeys, const uint8_t* in, uint8_t* out,
                                   bool inverse) {
  if (int rounds = QVNT_AesRoundsById(id); rounds != 0) {
    (inverse ? QVNT_AES_Decrypt : QVNT_AES_Encrypt)(roundKeys, rounds, in, out);
    return QVNT_OK;
  }
  switch (id) {
    case ID_DES:
      QVNT_DES_Crypt(roundKeys, in, out);
      return QVNT_OK;
    case ID_TDES:
    case ID_TDES3:
      QVNT_TDES_Crypt(roundKeys, in, out);
      return QVNT_OK;
    default:
      return QVNT_ERR_INVALID;
  }
}

// One block with a raw key: the schedule lives in a local buffer only. Each returns 0, or
// QVNT_ERR_NULL for a missing buffer.
int32_t QVNT_AES128_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_AES128_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_AES192_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_AES192_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_AES256_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_AES256_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_DES_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_DES_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
// Two-key form only (16 bytes).
int32_t QVNT_TDES_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
int32_t QVNT_TDES_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key);
