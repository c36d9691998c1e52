// Diffie-Hellman over a prime field: a prime and generator generated or given, key pairs and
// shared secrets of the prime's byte length.
#include "QvntMemory.h"
#include "bignum/BigNumInternal.h"
#include "core/AlgorithmFamily.h"
#include "pubkey/KeyMaterial.h"
#include "pubkey/PublicKeySchemes.h"

using qvnt::bn::Temp;

namespace {

constexpr uint32_t kGenerator = 5;

struct DhRecord {
  uint32_t length;  // bytes of p and of every value exchanged
  QVNT_BN* prime;
  QVNT_BN* generator;
};

DhRecord* recordOf(CryptoCoreContainer* c) { return containerState<DhRecord>(c); }

uint32_t capacityFor(uint32_t bytes) { return bytes / 2 + 1; }

void releaseNumbers(DhRecord* st) {
  QVNT_Free(st->prime);
  QVNT_Free(st->generator);
  st->prime = nullptr;
  st->generator = nullptr;
  st->length = 0;
}

// Takes over p and g (both owned by the record from here on).
void replaceNumbers(DhRecord* st, QVNT_BN* p, QVNT_BN* g, uint32_t length) {
  releaseNumbers(st);
  st->prime = p;
  st->generator = g;
  st->length = length;
}

uint32_t roundsFor(uint32_t bytes) { return bytes < 15 ? 30 : bytes < 64 ? 15 : bytes < 128 ? 5 : 3; }

int32_t dhGenerateParams(CryptoCoreContainer* c, uint8_t* prime, uint32_t primeLen, uint8_t* generator) {
  DhRecord* st = recordOf(c);
  if (st == nullptr || prime == nullptr || generator == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (primeLen == 0) {
    return QVNT_ERR_INVALID;
  }
  QVNT_BN* p = QVNT_BN_Alloc(capacityFor(primeLen));
  QVNT_BN* g = QVNT_BN_Alloc(capacityFor(primeLen));
  int32_t rc = p != nullptr && g != nullptr ? QVNT_OK : QVNT_ERR_NO_MEMORY;
  if (rc == QVNT_OK && (rc = qvnt::pk::randomPrime(p, 8 * primeLen, roundsFor(primeLen))) == QVNT_OK &&
      (rc = qvnt::bn::setWord(g, kGenerator)) == QVNT_OK &&
      (rc = QVNT_BN2OS(p, primeLen, prime)) == QVNT_OK &&
      (rc = QVNT_BN2OS(g, primeLen, generator)) == QVNT_OK) {
    replaceNumbers(st, p, g, primeLen);
    return QVNT_OK;
  }
  QVNT_Free(p);
  QVNT_Free(g);
  return rc;
}

int32_t dhSetParams(CryptoCoreContainer* c, const uint8_t* prime, uint32_t primeLen, const uint8_t* generator,
                    uint32_t generatorLen) {
  DhRecord* st = recordOf(c);
  if (st == nullptr || prime == nullptr || generator == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t capacity = capacityFor(primeLen > generatorLen ? primeLen : generatorLen);
  QVNT_BN* p = QVNT_BN_Alloc(capacity);
  QVNT_BN* g = QVNT_BN_Alloc(capacity);
  int32_t rc = p != nullptr && g != nullptr ? QVNT_OK : QVNT_ERR_NO_MEMORY;
  if (rc == QVNT_OK && (rc = QVNT_OS2BN(prime, primeLen, p)) == QVNT_OK &&
      (rc = QVNT_OS2BN(generator, generatorLen, g)) == QVNT_OK) {
    replaceNumbers(st, p, g, (QVNT_BN_BitLen(p) + 7) / 8);
    return QVNT_OK;
  }
  QVNT_Free(p);
  QVNT_Free(g);
  return rc;
}

// p - 1, the exclusive upper bound of private and public values, which lie in [2, p - 2].
// QVNT_ERR_INVALID when no parameters are set or p is too small to hold such a range.
int32_t upperBound(const DhRecord* st, QVNT_BN* bound) {
  if (st->prime == nullptr || st->generator == nullptr || QVNT_BN_BitLen(st->prime) < 3) {
    return QVNT_ERR_INVALID;
  }
  Temp one(1);
  if (!one.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::bn::setWord(one, 1);
  return QVNT_BN_Sub(bound, st->prime, one);
}

bool inRange(const QVNT_BN* v, const QVNT_BN* bound) {
  return QVNT_BN_BitLen(v) >= 2 && QVNT_BN_Cmp(v, bound) < 0;
}

int32_t dhGenerateKeyPair(CryptoCoreContainer* c, uint8_t* privateValue, uint8_t* publicValue) {
  DhRecord* st = recordOf(c);
  if (st == nullptr || privateValue == nullptr || publicValue == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t words = capacityFor(st->length) + 1;
  Temp bound(words), x(words), y(words);
  if (!bound.ok() || !x.ok() || !y.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = upperBound(st, bound)) != QVNT_OK || (rc = qvnt::pk::randomBelow(x, bound, 2)) != QVNT_OK ||
      (rc = QVNT_BN_ModExp2(y, st->generator, x, st->prime)) != QVNT_OK ||
      (rc = QVNT_BN2OS(x, st->length, privateValue)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN2OS(y, st->length, publicValue);
}

int32_t dhComputeSecret(CryptoCoreContainer* c, const uint8_t* privateValue, const uint8_t* peerPublic,
                        uint8_t* secret) {
  DhRecord* st = recordOf(c);
  if (st == nullptr || privateValue == nullptr || peerPublic == nullptr || secret == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t words = capacityFor(st->length) + 1;
  Temp bound(words), x(words), y(words), z(words);
  if (!bound.ok() || !x.ok() || !y.ok() || !z.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc;
  if ((rc = upperBound(st, bound)) != QVNT_OK || (rc = QVNT_OS2BN(privateValue, st->length, x)) != QVNT_OK ||
      (rc = QVNT_OS2BN(peerPublic, st->length, y)) != QVNT_OK) {
    return rc;
  }
  // 0, 1 and p - 1 (and anything outside the field) would force the secret into a set of
  // at most two values.
  if (!inRange(y, bound) || !inRange(x, bound)) {
    return QVNT_ERR_GENERAL;
  }
  if ((rc = QVNT_BN_ModExp2(z, y, x, st->prime)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN2OS(z, st->length, secret);
}

}  // namespace

void* newDhState() { return QVNT_Malloc(sizeof(DhRecord)); }

void releaseDhState(void* state) {
  auto* st = static_cast<DhRecord*>(state);
  releaseNumbers(st);
  QVNT_Wipe(st, sizeof(DhRecord));
  QVNT_Free(st);
}

void fillDhSlots(CryptoCoreContainer* c) {
  c->dhGenerateParams = dhGenerateParams;
  c->dhSetParams = dhSetParams;
  c->dhGenerateKeyPair = dhGenerateKeyPair;
  c->dhComputeSecret = dhComputeSecret;
}
