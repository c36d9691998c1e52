// The two MAC constructions behind the MAC ids: CMAC over AES-128 (ID_CMAC) and HMAC over the
// library's hashes (ID_HMD5 .. ID_HSHA224).
#pragma once

#include <cstddef>

#include "CryptoCoreContainer.h"

// The one-shot MAC slot over a construction's own initialise, update and finish: the key and
// the tag buffer are checked first, then the first failing status is returned.
template <auto Init, auto Update, auto Final>
int32_t macOneShot(CryptoCoreContainer* c, const uint8_t* key, uint32_t keyLen, const uint8_t* data,
                   uint32_t len, uint8_t* mac, uint32_t* macLen) {
  if (key == nullptr || mac == nullptr) {
    return QVNT_ERR_NULL;
  }
  int32_t rc = Init(c, key, keyLen);
  if (rc == QVNT_OK) {
    rc = Update(c, data, len);
  }
  if (rc == QVNT_OK) {
    rc = Final(c, mac, macLen);
  }
  return rc;
}

size_t cmacStateSize();
void fillCmacSlots(CryptoCoreContainer* c);

size_t hmacStateSize();
// Releases the key block and inner hash that a keyed, unfinished HMAC state still holds.
void releaseHmacKeying(void* state);
void fillHmacSlots(CryptoCoreContainer* c);
