#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"
#include "mac/MacSlots.h"

namespace {

void* newMacState(int32_t id) { return QVNT_Malloc(id == ID_CMAC ? cmacStateSize() : hmacStateSize()); }

void releaseMacState(int32_t id, void* state) {
  // An HMAC container destroyed between initialise and finish still owns its key block.
  if (id != ID_CMAC) {
    releaseHmacKeying(state);
  }
  QVNT_Wipe(state, id == ID_CMAC ? cmacStateSize() : hmacStateSize());
  QVNT_Free(state);
}

void fillMacSlots(CryptoCoreContainer* c) {
  if (c->id == ID_CMAC) {
    fillCmacSlots(c);
  } else {
    fillHmacSlots(c);
  }
}

const AlgorithmFamily kMacFamily = {newMacState, releaseMacState, fillMacSlots};

}  // namespace

const AlgorithmFamily& macFamily() { return kMacFamily; }
