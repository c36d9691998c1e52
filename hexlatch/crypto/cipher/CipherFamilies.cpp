// The cipher ids' state records and slots.
#include "QvntMemory.h"
#include "cipher/BlockCipher.h"
#include "cipher/CipherSlots.h"
#include "core/AlgorithmFamily.h"

namespace {

void* newBlockCipherState(int32_t) { return QVNT_Malloc(blockCipherStateSize()); }

void releaseBlockCipherState(int32_t, void* state) {
  QVNT_Wipe(state, blockCipherStateSize());
  QVNT_Free(state);
}

void fillBlockCipherFamilySlots(CryptoCoreContainer* c) {
  switch (c->id) {
    case ID_AES128:
      c->encryptBlock = QVNT_AES128_EncBlock;
      c->decryptBlock = QVNT_AES128_DecBlock;
      break;
    case ID_AES192:
      c->encryptBlock = QVNT_AES192_EncBlock;
      c->decryptBlock = QVNT_AES192_DecBlock;
      break;
    case ID_AES256:
      c->encryptBlock = QVNT_AES256_EncBlock;
      c->decryptBlock = QVNT_AES256_DecBlock;
      break;
    case ID_DES:
      c->encryptBlock = QVNT_DES_EncBlock;
      c->decryptBlock = QVNT_DES_DecBlock;
      break;
    case ID_TDES:
      c->encryptBlock = QVNT_TDES_EncBlock;
      c->decryptBlock = QVNT_TDES_DecBlock;
      break;
    default:
      return;
  }
  fillBlockCipherSlots(c);
}

void* newStreamCipherState(int32_t id) { return QVNT_Malloc(streamCipherStateSize(id)); }

void releaseStreamCipherState(int32_t id, void* state) {
  QVNT_Wipe(state, streamCipherStateSize(id));
  QVNT_Free(state);
}

const AlgorithmFamily kBlockCipherFamily = {newBlockCipherState, releaseBlockCipherState,
                                            fillBlockCipherFamilySlots};
const AlgorithmFamily kStreamCipherFamily = {newStreamCipherState, releaseStreamCipherState,
                                             fillStreamCipherSlots};

}  // namespace

const AlgorithmFamily& blockCipherFamily() { return kBlockCipherFamily; }

const AlgorithmFamily& streamCipherFamily() { return kStreamCipherFamily; }
