#include "pubkey/KeyMaterial.h"

#include "QvntMemory.h"
#include "QvntRandom.h"
#include "bignum/BigNumInternal.h"
#include "bignum/WordArith.h"

namespace qvnt::pk {

int32_t randomBytes(uint8_t* out, uint32_t bits) {
  uint8_t v[16];
  int32_t rc = QVNT_RandomBytes(v, sizeof(v));
  if (rc == QVNT_OK) {
    rc = QVNT_RNG_X931(v, bits, out);
  }
  QVNT_Wipe(v, sizeof(v));
  return rc;
}

namespace {

// r = bits random bits as a number of ceil(bits / 32) words.
int32_t randomNumber(QVNT_BN* r, uint32_t bits) {
  uint32_t n = bits / 32 + (bits % 32 != 0);
  if (n > r->capacity) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  QVNT_BN_Clear(r);
  int32_t rc = randomBytes(reinterpret_cast<uint8_t*>(r->words), 32 * n);
  if (rc != QVNT_OK) {
    return rc;
  }
  if (bits % 32 != 0) {
    r->words[n - 1] &= (1u << (bits % 32)) - 1;
  }
  r->length = words::significant(r->words, n);
  return QVNT_OK;
}

}  // namespace

int32_t randomBelow(QVNT_BN* r, const QVNT_BN* bound, uint32_t low) {
  uint32_t bits = QVNT_BN_BitLen(bound);
  if (bits == 0 || (bits <= 32 && bound->words[0] <= low)) {
    return QVNT_ERR_INVALID;
  }
  for (;;) {
    int32_t rc = randomNumber(r, bits);
    if (rc != QVNT_OK) {
      return rc;
    }
    uint32_t n = bn::sigLength(r);
    bool belowLow = n <= 1 && (n == 0 ? 0 : r->words[0]) < low;
    if (!belowLow && QVNT_BN_Cmp(r, bound) < 0) {
      return QVNT_OK;
    }
  }
}

int32_t randomPrime(QVNT_BN* r, uint32_t bits, uint32_t rounds) {
  if (bits < 2) {
    return QVNT_ERR_INVALID;
  }
  for (;;) {
    int32_t rc = randomNumber(r, bits);
    if (rc != QVNT_OK) {
      return rc;
    }
    uint32_t top = bits - 1;
    r->words[0] |= 1;
    r->words[top / 32] |= 1u << (top % 32);
    r->length = top / 32 + 1;
    rc = QVNT_BN_MillerRabin(r, rounds);
    if (rc == QVNT_OK) {
      return QVNT_OK;
    }
    if (rc != QVNT_ERR_INVALID) {
      return rc;
    }
  }
}

void layOut(std::initializer_list<QVNT_BN*> numbers, uint32_t* words, uint32_t capacity) {
  for (QVNT_BN* n : numbers) {
    *n = QVNT_BN{0, 0, capacity, words};
    words += capacity;
  }
}

bool fitsWords(const uint8_t* octets, uint32_t len, uint32_t words) {
  if (octets == nullptr) {
    return true;
  }
  while (len > 0 && *octets == 0) {
    ++octets;
    --len;
  }
  return len <= 4 * size_t{words};
}

int32_t writeWords(const QVNT_BN* a, uint8_t* out, uint32_t* len) {
  return writeFixed(a, 4 * bn::sigLength(a), out, len);
}

int32_t writeFixed(const QVNT_BN* a, uint32_t n, uint8_t* out, uint32_t* len) {
  int32_t rc = QVNT_BN2OS(a, n, out);
  if (rc == QVNT_OK && len != nullptr) {
    *len = n;
  }
  return rc;
}

}  // namespace qvnt::pk
