// cipherSetup and cipherUpdate (crypt) of RC4 and SNOW 2.0. Mode and padding ids mean
// nothing to a stream cipher and are ignored. Crypt before a successful set-up is refused:
// an unkeyed state would pass the input through nearly or entirely unchanged.
#include "QvntMemory.h"
#include "cipher/CipherSlots.h"
#include "cipher/Rc4.h"
#include "cipher/Snow2.h"
#include "core/AlgorithmFamily.h"
#include "core/Bits.h"

namespace {

struct Rc4State {
  QVNT_RC4_CTX rc4;
  uint32_t keyed;
};

struct Snow2State {
  QVNT_SNOW2_CTX snow;
  uint32_t keyed;
};

int32_t QVNT_RC4_CipherInit(CryptoCoreContainer* c, int32_t, int32_t, const uint8_t* key, uint32_t keyLen,
                            const uint8_t*) {
  Rc4State* st = containerState<Rc4State>(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  // A refused set-up leaves the state unkeyed, not running on under the earlier key.
  st->keyed = 0;
  if (key == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (keyLen == 0 || keyLen > 32) {
    return QVNT_ERR_INVALID;
  }
  int32_t rc = QVNT_RC4_SetKey(&st->rc4, key, keyLen);
  st->keyed = rc == QVNT_OK;
  return rc;
}

int32_t QVNT_RC4_CipherUpdate(CryptoCoreContainer* c, const uint8_t* in, uint32_t len, uint8_t* out,
                              uint32_t* outLen) {
  Rc4State* st = containerState<Rc4State>(c);
  if (st == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!st->keyed) {
    return QVNT_ERR_INVALID;
  }
  QVNT_RC4_Crypt(&st->rc4, in, len, out);
  if (outLen != nullptr) {
    *outLen = len;
  }
  return QVNT_OK;
}

int32_t QVNT_SNOW2_CipherInit(CryptoCoreContainer* c, int32_t, int32_t, const uint8_t* key, uint32_t keyLen,
                              const uint8_t* iv) {
  Snow2State* st = containerState<Snow2State>(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  st->keyed = 0;
  if (key == nullptr || iv == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (keyLen != 16 && keyLen != 32) {
    return QVNT_ERR_INVALID;
  }
  int32_t rc = QVNT_SNOW2_LoadKey(&st->snow, key, keyLen, iv);
  st->keyed = rc == QVNT_OK;
  return rc;
}

inline void applyWord(uint32_t word, const uint8_t* in, uint8_t* out) {
  qvnt::store32be(out, qvnt::load32be(in) ^ word);
}

int32_t QVNT_SNOW2_CipherUpdate(CryptoCoreContainer* c, const uint8_t* in, uint32_t len, uint8_t* out,
                                uint32_t* outLen) {
  Snow2State* st = containerState<Snow2State>(c);
  if (st == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (len % 4 != 0 || !st->keyed) {
    return QVNT_ERR_INVALID;
  }
  uint32_t i = 0;
  for (; i + 64 <= len; i += 64) {
    uint32_t words[16];
    QVNT_SNOW2_Block(&st->snow, words);
    for (int k = 0; k < 16; ++k) {
      applyWord(words[k], in + i + 4 * k, out + i + 4 * k);
    }
  }
  for (; i < len; i += 4) {
    uint32_t word;
    QVNT_SNOW2_Word(&st->snow, &word);
    applyWord(word, in + i, out + i);
  }
  if (outLen != nullptr) {
    *outLen = len;
  }
  return QVNT_OK;
}

}  // namespace

size_t streamCipherStateSize(int32_t id) { return id == ID_RC4 ? sizeof(Rc4State) : sizeof(Snow2State); }

void fillStreamCipherSlots(CryptoCoreContainer* c) {
  if (c->id == ID_RC4) {
    c->cipherSetup = QVNT_RC4_CipherInit;
    c->cipherUpdate = QVNT_RC4_CipherUpdate;
  } else {
    c->cipherSetup = QVNT_SNOW2_CipherInit;
    c->cipherUpdate = QVNT_SNOW2_CipherUpdate;
  }
}
