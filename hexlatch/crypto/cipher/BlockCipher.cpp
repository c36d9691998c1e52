#include "cipher/BlockCipher.h"

#include "CryptoIds.h"
#include "QvntMemory.h"
#include "cipher/Aes.h"
#include "cipher/Des.h"

namespace {

// 128, 192 or 256 for the AES ids (Nr = key words + 6), 0 for another id.
int aesKeyBits(int32_t id) {
  int rounds = QVNT_AesRoundsById(id);
  return rounds == 0 ? 0 : 32 * (rounds - 6);
}

int32_t setKeyById(int32_t id, const uint8_t* key, uint32_t* rk, bool encrypt) {
  if (key == nullptr || rk == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (int bits = aesKeyBits(id); bits != 0) {
    encrypt ? QVNT_AES_SetEncKey(rk, key, bits) : QVNT_AES_SetDecKey(rk, key, bits);
    return QVNT_OK;
  }
  switch (id) {
    case ID_DES:
      encrypt ? QVNT_DES_SetKey(rk, key, 0, 1) : QVNT_DES_SetKey(rk, key, 15, -1);
      return QVNT_OK;
    case ID_TDES:
      QVNT_TDES_SetKey(rk, key, 16, encrypt ? 1 : 0);
      return QVNT_OK;
    case ID_TDES3:
      QVNT_TDES_SetKey(rk, key, 24, encrypt ? 1 : 0);
      return QVNT_OK;
    default:
      return QVNT_ERR_INVALID;
  }
}

template <int KeyBits, bool Encrypt>
int32_t aesBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t rk[QVNT_AES_MAX_ROUND_KEY_WORDS];
  if (Encrypt) {
    QVNT_AES_Encrypt(rk, QVNT_AES_SetEncKey(rk, key, KeyBits), in, out);
  } else {
    QVNT_AES_Decrypt(rk, QVNT_AES_SetDecKey(rk, key, KeyBits), in, out);
  }
  QVNT_Wipe(rk, sizeof(rk));
  return QVNT_OK;
}

// Single DES, or triple DES in its two-key form.
template <bool Triple, bool Encrypt>
int32_t desBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  if (out == nullptr || in == nullptr || key == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t sk[3 * QVNT_DES_SUBKEY_WORDS];
  if (Triple) {
    QVNT_TDES_SetKey(sk, key, 16, Encrypt ? 1 : 0);
    QVNT_TDES_Crypt(sk, in, out);
  } else {
    Encrypt ? QVNT_DES_SetKey(sk, key, 0, 1) : QVNT_DES_SetKey(sk, key, 15, -1);
    QVNT_DES_Crypt(sk, in, out);
  }
  QVNT_Wipe(sk, sizeof(sk));
  return QVNT_OK;
}

}  // namespace

int32_t QVNT_SetEncKeyById(int32_t id, const uint8_t* key, uint32_t* roundKeys) {
  return setKeyById(id, key, roundKeys, true);
}

int32_t QVNT_SetDecKeyById(int32_t id, const uint8_t* key, uint32_t* roundKeys) {
  return setKeyById(id, key, roundKeys, false);
}

int32_t QVNT_AES128_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<128, true>(out, in, key);
}
int32_t QVNT_AES128_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<128, false>(out, in, key);
}
int32_t QVNT_AES192_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<192, true>(out, in, key);
}
int32_t QVNT_AES192_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<192, false>(out, in, key);
}
int32_t QVNT_AES256_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<256, true>(out, in, key);
}
int32_t QVNT_AES256_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return aesBlock<256, false>(out, in, key);
}

int32_t QVNT_DES_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return desBlock<false, true>(out, in, key);
}
int32_t QVNT_DES_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return desBlock<false, false>(out, in, key);
}
int32_t QVNT_TDES_EncBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return desBlock<true, true>(out, in, key);
}
int32_t QVNT_TDES_DecBlock(uint8_t* out, const uint8_t* in, const uint8_t* key) {
  return desBlock<true, false>(out, in, key);
}
