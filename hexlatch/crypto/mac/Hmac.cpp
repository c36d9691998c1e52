// HMAC (RFC 2104, FIPS 198-1) over MD5, SHA-1 and the SHA-2 family. Initialise acquires the
// padded key K0 and the inner hash; finish releases both, so between a finish and the next
// initialise the context holds no keyed state and update and finish answer QVNT_ERR_NULL.
#include <cstring>

#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"
#include "hash/HashAlgorithm.h"
#include "mac/MacSlots.h"

namespace {

struct HmacState {
  int32_t id;
  void* inner;           // inner hash context, owned while keyed
  uint32_t blockLength;  // B
  uint8_t* k0;           // padded key, B bytes, owned while keyed
};

int32_t hashIdOf(int32_t macId) {
  switch (macId) {
    case ID_HMD5:
      return ID_MD5;
    case ID_HSHA1:
      return ID_SHA1;
    case ID_HSHA256:
      return ID_SHA256;
    case ID_HSHA384:
      return ID_SHA384;
    case ID_HSHA512:
      return ID_SHA512;
    case ID_HSHA224:
      return ID_SHA224;
    default:
      return 0;
  }
}

void releaseKeying(HmacState* st) {
  if (st->k0 != nullptr) {
    QVNT_Wipe(st->k0, st->blockLength);
    QVNT_Free(st->k0);
    st->k0 = nullptr;
  }
  if (st->inner != nullptr) {
    const QvntHashAlgorithm* hash = QVNT_HashById(hashIdOf(st->id));
    QVNT_Wipe(st->inner, hash != nullptr ? hash->contextSize : 0);
    QVNT_Free(st->inner);
    st->inner = nullptr;
  }
}

int32_t hmacInit(CryptoCoreContainer* c, const uint8_t* key, uint32_t keyLen) {
  HmacState* st = containerState<HmacState>(c);
  if (st == nullptr || key == nullptr) {
    return QVNT_ERR_NULL;
  }
  // A context initialised again without a finish drops its earlier key first.
  releaseKeying(st);
  st->id = c->id;
  const QvntHashAlgorithm* hash = QVNT_HashById(hashIdOf(st->id));
  if (hash == nullptr) {
    return QVNT_ERR_INVALID;
  }
  uint32_t b = hash->blockLength;
  st->blockLength = b;
  st->k0 = static_cast<uint8_t*>(QVNT_Malloc(b));
  uint8_t* work = static_cast<uint8_t*>(QVNT_Malloc(b));
  st->inner = QVNT_Malloc(hash->contextSize);
  if (st->k0 == nullptr || work == nullptr || st->inner == nullptr) {
    QVNT_Free(work);
    releaseKeying(st);
    return QVNT_ERR_NO_MEMORY;
  }
  if (keyLen > b) {
    hash->init(st->inner);
    hash->update(st->inner, key, keyLen);
    hash->final(st->inner, st->k0);
  } else {
    std::memcpy(st->k0, key, keyLen);
  }
  for (uint32_t i = 0; i < b; ++i) {
    work[i] = st->k0[i] ^ 0x36;
  }
  hash->init(st->inner);
  hash->update(st->inner, work, b);
  QVNT_Wipe(work, b);
  QVNT_Free(work);
  return QVNT_OK;
}

int32_t hmacUpdate(CryptoCoreContainer* c, const uint8_t* data, uint32_t len) {
  if (len == 0) {
    return QVNT_OK;
  }
  HmacState* st = containerState<HmacState>(c);
  if (st == nullptr || data == nullptr || st->inner == nullptr) {
    return QVNT_ERR_NULL;
  }
  const QvntHashAlgorithm* hash = QVNT_HashById(hashIdOf(st->id));
  if (hash == nullptr) {
    return QVNT_ERR_INVALID;
  }
  hash->update(st->inner, data, len);
  return QVNT_OK;
}

int32_t hmacFinal(CryptoCoreContainer* c, uint8_t* mac, uint32_t* macLen) {
  HmacState* st = containerState<HmacState>(c);
  if (st == nullptr || mac == nullptr || st->inner == nullptr || st->k0 == nullptr) {
    return QVNT_ERR_NULL;
  }
  const QvntHashAlgorithm* hash = QVNT_HashById(hashIdOf(st->id));
  if (hash == nullptr) {
    releaseKeying(st);
    return QVNT_ERR_INVALID;
  }
  uint32_t b = st->blockLength;
  for (uint32_t i = 0; i < b; ++i) {
    st->k0[i] ^= 0x5c;
  }
  uint8_t innerDigest[QVNT_MAX_DIGEST_LENGTH];
  hash->final(st->inner, innerDigest);
  hash->init(st->inner);
  hash->update(st->inner, st->k0, b);
  hash->update(st->inner, innerDigest, hash->digestLength);
  hash->final(st->inner, mac);
  QVNT_Wipe(innerDigest, sizeof(innerDigest));
  if (macLen != nullptr) {
    *macLen = hash->digestLength;
  }
  releaseKeying(st);
  return QVNT_OK;
}

}  // namespace

size_t hmacStateSize() { return sizeof(HmacState); }

void releaseHmacKeying(void* state) { releaseKeying(static_cast<HmacState*>(state)); }

void fillHmacSlots(CryptoCoreContainer* c) {
  c->macInit = hmacInit;
  c->macUpdate = hmacUpdate;
  c->macFinal = hmacFinal;
  c->macDigest = macOneShot<hmacInit, hmacUpdate, hmacFinal>;
}
