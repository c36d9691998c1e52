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

// The RSA ids: a key record for the id's modulus length (64, 128, 256 or 384 bytes).
uint32_t rsaModulusLength(int32_t id);
void* newRsaState(int32_t id);
size_t rsaStateSize(int32_t id);
void fillRsaSlots(CryptoCoreContainer* c);

// ID_ECDSA and ID_ECDH: the EC key record (curve, base point, d, Q).
void* newEcState();
size_t ecStateSize();
void fillEcSlots(CryptoCoreContainer* c);
