#include "CryptoCoreContainer.h"

#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"

namespace {

struct IdEntry {
  int32_t id;
  const AlgorithmFamily& (*family)();
};

// The algorithm ids of the library. 1044, 1052 and 1053 are deliberately absent.
constexpr IdEntry kIds[] = {
    {ID_RNG, randomFamily},         {ID_MD5, hashFamily},          {ID_SHA1, hashFamily},
    {ID_SHA256, hashFamily},        {ID_SHA384, hashFamily},       {ID_SHA512, hashFamily},
    {ID_SHA224, hashFamily},        {ID_CMAC, macFamily},          {ID_HMD5, macFamily},
    {ID_HSHA1, macFamily},          {ID_HSHA256, macFamily},       {ID_HSHA384, macFamily},
    {ID_HSHA512, macFamily},        {ID_HSHA224, macFamily},       {ID_AES128, blockCipherFamily},
    {ID_DES, blockCipherFamily},    {ID_TDES, blockCipherFamily},  {ID_AES192, blockCipherFamily},
    {ID_AES256, blockCipherFamily}, {ID_RC4, streamCipherFamily},  {ID_SNOW2, streamCipherFamily},
    {ID_RSA, publicKeyFamily},      {ID_RSA1024, publicKeyFamily}, {ID_RSA2048, publicKeyFamily},
    {ID_RSA3072, publicKeyFamily},  {ID_RSA512, publicKeyFamily},  {ID_DSA, publicKeyFamily},
    {ID_ECDSA, publicKeyFamily},    {ID_DH, publicKeyFamily},      {ID_ECDH, publicKeyFamily},
};

const AlgorithmFamily* familyOf(int32_t id) {
  for (const IdEntry& entry : kIds) {
    if (entry.id == id) {
      return &entry.family();
    }
  }
  return nullptr;
}

}  // namespace

CryptoCoreContainer* create_CryptoCoreContainer(int32_t id) {
  const AlgorithmFamily* family = familyOf(id);
  if (family == nullptr) {
    return nullptr;
  }
  auto* c = static_cast<CryptoCoreContainer*>(QVNT_Malloc(sizeof(CryptoCoreContainer)));
  if (c == nullptr) {
    return nullptr;
  }
  c->context = static_cast<void**>(QVNT_Malloc(sizeof(void*)));
  if (c->context == nullptr) {
    QVNT_Free(c);
    return nullptr;
  }
  c->id = id;
  // A failed state allocation is not reported here: the slots answer QVNT_ERR_NULL.
  *c->context = family->newState(id);
  family->fillSlots(c);
  return c;
}

int32_t destroy_CryptoCoreContainer(CryptoCoreContainer* c) {
  if (c == nullptr) {
    return 0;
  }
  if (c->context != nullptr) {
    void* state = *c->context;
    const AlgorithmFamily* family = familyOf(c->id);
    if (state != nullptr) {
      if (family != nullptr && family->releaseState != nullptr) {
        family->releaseState(c->id, state);
      } else {
        QVNT_Free(state);
      }
    }
    QVNT_Free(c->context);
  }
  QVNT_Free(c);
  return 0;
}
