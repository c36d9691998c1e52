// The two MAC constructions behind the MAC ids: CMAC over AES-128 (ID_CMAC) and HMAC over the
// library's hashes (ID_HMD5 .. ID_HSHA224).
#pragma once

#include <cstddef>

#include "CryptoCoreContainer.h"

size_t cmacStateSize();
void fillCmacSlots(CryptoCoreContainer* c);

size_t hmacStateSize();
// Releases the key block and inner hash that a keyed, unfinished HMAC state still holds.
void releaseHmacKeying(void* state);
void fillHmacSlots(CryptoCoreContainer* c);
