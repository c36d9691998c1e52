// Container slots of the cipher ids: set-up, update and finish with modes and padding for the
// block ciphers, set-up and crypt for the stream ciphers.
#pragma once

#include <cstddef>

#include "CryptoCoreContainer.h"

size_t blockCipherStateSize();
void fillBlockCipherSlots(CryptoCoreContainer* c);

size_t streamCipherStateSize(int32_t id);
void fillStreamCipherSlots(CryptoCoreContainer* c);
