// How the container reaches the algorithms: every id of the table belongs to one family,
// which makes the id's state record, releases it, and fills the id's slots.
#pragma once

#include <cstdint>

#include "CryptoCoreContainer.h"
#include "CryptoIds.h"

struct AlgorithmFamily {
  // A new zero-filled state record for the id (QVNT_Malloc), or null when memory runs out or
  // the id keeps none.
  void* (*newState)(int32_t id);
  // Releases the record and whatever it owns; null when QVNT_Free of the record suffices.
  void (*releaseState)(int32_t id, void* state);
  void (*fillSlots)(CryptoCoreContainer* c);
};

const AlgorithmFamily& randomFamily();
const AlgorithmFamily& hashFamily();
const AlgorithmFamily& macFamily();
const AlgorithmFamily& blockCipherFamily();
const AlgorithmFamily& streamCipherFamily();
const AlgorithmFamily& publicKeyFamily();

// The state record behind a container's holder, or null when the container, its holder or
// the record is missing.
template <typename State>
State* containerState(CryptoCoreContainer* c) {
  if (c == nullptr || c->context == nullptr) {
    return nullptr;
  }
  return static_cast<State*>(*c->context);
}
