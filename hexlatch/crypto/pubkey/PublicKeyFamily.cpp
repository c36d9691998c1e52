// The public-key ids (RSA, DSA, ECDSA, Diffie-Hellman, ECDH) and their slots. This is the one
// place where their algorithms join the container: each id gets its state record from
// newState and its slot functions from fillSlots.
#include "QvntMemory.h"
#include "core/AlgorithmFamily.h"
#include "pubkey/PublicKeySchemes.h"

namespace {

bool isRsa(int32_t id) { return rsaModulusLength(id) != 0; }

void* newPublicKeyState(int32_t id) {
  if (isRsa(id)) {
    return newRsaState(id);
  }
  switch (id) {
    case ID_DSA:
      return newDsaState();
    case ID_DH:
      return newDhState();
    case ID_ECDSA:
    case ID_ECDH:
      return newEcState();
    default:
      return nullptr;
  }
}

// Key records hold private values: they are wiped before they are released.
void releasePublicKeyState(int32_t id, void* state) {
  if (id == ID_DH) {
    releaseDhState(state);
    return;
  }
  size_t size = isRsa(id) ? rsaStateSize(id) : id == ID_DSA ? dsaStateSize() : ecStateSize();
  QVNT_Wipe(state, size);
  QVNT_Free(state);
}

void fillPublicKeySlots(CryptoCoreContainer* c) {
  if (isRsa(c->id)) {
    fillRsaSlots(c);
    return;
  }
  switch (c->id) {
    case ID_DSA:
      fillDsaSlots(c);
      break;
    case ID_DH:
      fillDhSlots(c);
      break;
    case ID_ECDSA:
    case ID_ECDH:
      fillEcSlots(c);
      break;
    default:
      break;
  }
}

const AlgorithmFamily kPublicKeyFamily = {newPublicKeyState, releasePublicKeyState, fillPublicKeySlots};

}  // namespace

const AlgorithmFamily& publicKeyFamily() { return kPublicKeyFamily; }
