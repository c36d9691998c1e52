// The public-key schemes behind the public-key ids: each makes its state record and fills
// its slots; publicKeyFamily() in PublicKeyFamily.cpp joins them to the container.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CryptoCoreContainer.h"

// ID_DSA: the DSA key record (p, q, g, y, x).
void* newDsaState();
size_t dsaStateSize();
void fillDsaSlots(CryptoCoreContainer* c);

// ID_DH: the DH record, which owns its prime and generator.
void* newDhState();
void releaseDhState(void* state);
void fillDhSlots(CryptoCoreContainer* c);
