// Container slots of the hash ids: the state record is the hash's own context.
#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"
#include "hash/HashAlgorithm.h"

namespace {

int32_t hashInit(CryptoCoreContainer* c) {
  void* ctx = containerState<void>(c);
  if (ctx == nullptr) {
    return QVNT_ERR_NULL;
  }
  QVNT_HashById(c->id)->init(ctx);
  return QVNT_OK;
}

int32_t hashUpdate(CryptoCoreContainer* c, const uint8_t* data, uint32_t len) {
  void* ctx = containerState<void>(c);
  if (ctx == nullptr || (data == nullptr && len != 0)) {
    return QVNT_ERR_NULL;
  }
  QVNT_HashById(c->id)->update(ctx, data, len);
  return QVNT_OK;
}

int32_t hashFinal(CryptoCoreContainer* c, uint8_t* digest) {
  void* ctx = containerState<void>(c);
  if (ctx == nullptr || digest == nullptr) {
    return QVNT_ERR_NULL;
  }
  QVNT_HashById(c->id)->final(ctx, digest);
  return QVNT_OK;
}

int32_t hashDigest(CryptoCoreContainer* c, const uint8_t* data, uint32_t len, uint8_t* digest) {
  void* ctx = containerState<void>(c);
  if (ctx == nullptr || digest == nullptr || (data == nullptr && len != 0)) {
    return QVNT_ERR_NULL;
  }
  const QvntHashAlgorithm* hash = QVNT_HashById(c->id);
  hash->init(ctx);
  hash->update(ctx, data, len);
  hash->final(ctx, digest);
  return QVNT_OK;
}

void* newHashState(int32_t id) { return QVNT_Malloc(QVNT_HashById(id)->contextSize); }

void fillHashSlots(CryptoCoreContainer* c) {
  c->hashInit = hashInit;
  c->hashUpdate = hashUpdate;
  c->hashFinal = hashFinal;
  c->hashDigest = hashDigest;
}

const AlgorithmFamily kHashFamily = {newHashState, nullptr, fillHashSlots};

}  // namespace

const AlgorithmFamily& hashFamily() { return kHashFamily; }
