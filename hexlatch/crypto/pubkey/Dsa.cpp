// DSA with a 160-bit q: domain parameters from a SHA-1 seed search, key pairs, signatures of
// 20-byte r and s.
#include <cstring>

#include "QvntMemory.h"
#include "QvntRandom.h"
#include "bignum/BigNumInternal.h"
#include "core/AlgorithmFamily.h"
#include "hash/Sha1.h"
#include "pubkey/KeyMaterial.h"
#include "pubkey/PublicKeySchemes.h"

using qvnt::bn::Temp;

namespace {

constexpr uint32_t kWords = 65;
constexpr uint32_t kSeedBytes = 20;
constexpr uint32_t kPartBytes = 20;  // r and s
constexpr uint32_t kQRounds = 18;
constexpr uint32_t kPRounds = 5;

struct DsaRecord {
  QVNT_BN p, q, g, y, x;
  uint32_t words[5][kWords];
};

DsaRecord* recordOf(CryptoCoreContainer* c) { return containerState<DsaRecord>(c); }

// seed + 1 with the carry running from byte 0 toward byte 19.
void incrementFromFront(uint8_t* seed) {
  for (uint32_t i = 0; i < kSeedBytes && ++seed[i] == 0; ++i) {
  }
}

// seed + add on its last four bytes taken least significant byte first; a carry out of them
// runs from byte 15 toward byte 0.
void advanceTail(uint8_t* seed, uint32_t add) {
  uint32_t tail =
      uint32_t{seed[16]} | uint32_t{seed[17]} << 8 | uint32_t{seed[18]} << 16 | uint32_t{seed[19]} << 24;
  uint32_t sum = tail + add;
  for (uint32_t i = 0; i < 4; ++i) {
    seed[16 + i] = static_cast<uint8_t>(sum >> (8 * i));
  }
  if (sum < tail) {
    for (uint32_t i = 16; i-- > 0 && ++seed[i] == 0;) {
    }
  }
}

void sha1(const uint8_t* data, uint32_t len, uint8_t* digest) {
  QVNT_SHA1_CTX ctx;
  QVNT_SHA1_Init(&ctx);
  QVNT_SHA1_Update(&ctx, data, len);
  QVNT_SHA1_Final(&ctx, digest);
}

// Step of the search: a prime q from a fresh seed, then one candidate p from the seed after
// it. 1 in *found when p is prime.
int32_t searchOnce(DsaRecord* st, uint32_t bitsL, uint8_t* seed, bool* found) {
  *found = false;
  const uint32_t n = (bitsL - 1) / 160;
  uint8_t u[20], v[20], next[kSeedBytes];
  do {
    int32_t rc = QVNT_RandomBytes(seed, kSeedBytes);
    if (rc != QVNT_OK) {
      return rc;
    }
    seed[0] |= 0x80;
    seed[kSeedBytes - 1] |= 1;
    std::memcpy(next, seed, kSeedBytes);
    incrementFromFront(next);
    sha1(seed, kSeedBytes, u);
    sha1(next, kSeedBytes, v);
    for (int i = 0; i < 20; ++i) {
      u[i] ^= v[i];
    }
    u[0] |= 0x80;
    u[19] |= 1;
    QVNT_OS2BN(u, 20, &st->q);
  } while (QVNT_BN_MillerRabin(&st->q, kQRounds) != QVNT_OK);
  incrementFromFront(seed);

  Temp x(kWords), c(kWords), twoQ(kWords), one(1);
  uint8_t* w = static_cast<uint8_t*>(QVNT_Malloc(20 * (n + 1)));
  if (!x.ok() || !c.ok() || !twoQ.ok() || !one.ok() || w == nullptr) {
    QVNT_Free(w);
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::bn::setWord(one, 1);
  int32_t rc = QVNT_BN_SHL(twoQ, &st->q, 1);
  for (uint32_t counter = 0; rc == QVNT_OK && counter < 4096; ++counter) {
    for (uint32_t j = 0; j <= n; ++j) {
      sha1(seed, kSeedBytes, w + 20 * (n - j));
      advanceTail(seed, n + 2);
    }
    uint8_t* xBytes = w + 20 * (n + 1) - bitsL / 8;
    xBytes[0] |= 0x80;
    if ((rc = QVNT_OS2BN(xBytes, bitsL / 8, x)) != QVNT_OK || (rc = QVNT_BN_ModRed(c, x, twoQ)) != QVNT_OK ||
        (rc = QVNT_BN_Sub(&st->p, x, c)) != QVNT_OK || (rc = QVNT_BN_Add(&st->p, &st->p, one)) != QVNT_OK) {
      break;
    }
    if (QVNT_BN_BitLen(&st->p) == bitsL) {
      rc = QVNT_BN_MillerRabin(&st->p, kPRounds);
      *found = rc == QVNT_OK;
      rc = rc == QVNT_ERR_INVALID ? QVNT_OK : rc;
      break;
    }
  }
  QVNT_Wipe(w, 20 * (n + 1));
  QVNT_Free(w);
  return rc;
}

int32_t dsaGenerateParams(CryptoCoreContainer* c, int32_t sizeIndex, uint8_t* p, uint32_t* pLen, uint8_t* q,
                          uint32_t* qLen, uint8_t* g, uint32_t* gLen) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr || p == nullptr || q == nullptr || g == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (sizeIndex < 0 || sizeIndex > 8) {
    return QVNT_ERR_INVALID;
  }
  const uint32_t bitsL = 512 + 64 * static_cast<uint32_t>(sizeIndex);
  uint8_t seed[kSeedBytes];
  bool found = false;
  while (!found) {
    int32_t rc = searchOnce(st, bitsL, seed, &found);
    if (rc != QVNT_OK) {
      return rc;
    }
  }

  // g = h^((p-1)/q) for a random h in [2, p-2] (h = 0 would give g = 0, h = 1 and p - 1
  // give 1), until g != 1.
  Temp e(kWords), h(kWords), pMinus1(kWords), one(1);
  uint8_t* hBytes = static_cast<uint8_t*>(QVNT_Malloc(bitsL / 8));
  if (!e.ok() || !h.ok() || !pMinus1.ok() || !one.ok() || hBytes == nullptr) {
    QVNT_Free(hBytes);
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::bn::setWord(one, 1);
  int32_t rc = QVNT_BN_Sub(pMinus1, &st->p, one);
  if (rc == QVNT_OK) {
    rc = QVNT_BN_Div(e, nullptr, pMinus1, &st->q);
  }
  uint8_t v[16];
  std::memcpy(v, seed, sizeof(v));
  while (rc == QVNT_OK) {
    if ((rc = QVNT_RNG_X931(v, bitsL, hBytes)) != QVNT_OK ||
        (rc = QVNT_OS2BN(hBytes, bitsL / 8, h)) != QVNT_OK) {
      break;
    }
    if (QVNT_BN_BitLen(h) < 2 || QVNT_BN_Cmp(h, pMinus1) >= 0) {
      continue;
    }
    if ((rc = QVNT_BN_ModExp2Vartime(&st->g, h, e, &st->p)) == QVNT_OK && !qvnt::bn::equalsWord(&st->g, 1)) {
      break;
    }
  }
  QVNT_Free(hBytes);
  if (rc != QVNT_OK) {
    return rc;
  }
  if ((rc = qvnt::pk::writeFixed(&st->p, bitsL / 8, p, pLen)) != QVNT_OK ||
      (rc = qvnt::pk::writeFixed(&st->q, kPartBytes, q, qLen)) != QVNT_OK) {
    return rc;
  }
  return qvnt::pk::writeWords(&st->g, g, gLen);
}

int32_t dsaSetParams(CryptoCoreContainer* c, const uint8_t* p, uint32_t pLen, const uint8_t* q, uint32_t qLen,
                     const uint8_t* g, uint32_t gLen) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr || p == nullptr || q == nullptr || g == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!qvnt::pk::fitsWords(p, pLen, kWords) || !qvnt::pk::fitsWords(q, qLen, kWords) ||
      !qvnt::pk::fitsWords(g, gLen, kWords)) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  QVNT_OS2BN(p, pLen, &st->p);
  QVNT_OS2BN(q, qLen, &st->q);
  return QVNT_OS2BN(g, gLen, &st->g);
}

int32_t dsaGenerateKeyPair(CryptoCoreContainer* c, uint8_t* y, uint32_t* yLen, uint8_t* x, uint32_t* xLen) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr || y == nullptr || x == nullptr) {
    return QVNT_ERR_NULL;
  }
  int32_t rc = qvnt::pk::randomBelow(&st->x, &st->q, 1);
  if (rc == QVNT_OK) {
    rc = QVNT_BN_ModExp(&st->y, &st->g, &st->x, &st->p);
  }
  if (rc == QVNT_OK) {
    rc = qvnt::pk::writeWords(&st->y, y, yLen);
  }
  return rc == QVNT_OK ? qvnt::pk::writeWords(&st->x, x, xLen) : rc;
}

int32_t dsaSetKeyPair(CryptoCoreContainer* c, const uint8_t* y, uint32_t yLen, const uint8_t* x,
                      uint32_t xLen) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (!qvnt::pk::fitsWords(y, yLen, kWords) || !qvnt::pk::fitsWords(x, xLen, kWords)) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  int32_t rc = y != nullptr ? QVNT_OS2BN(y, yLen, &st->y) : QVNT_OK;
  return rc == QVNT_OK && x != nullptr ? QVNT_OS2BN(x, xLen, &st->x) : rc;
}

// The digest as a number: its leftmost 160 bits, as DSA with a 160-bit q takes it.
int32_t digestNumber(QVNT_BN* m, const uint8_t* digest, uint32_t len) {
  return QVNT_OS2BN(digest, len < kPartBytes ? len : kPartBytes, m);
}

int32_t dsaSign(CryptoCoreContainer* c, const uint8_t* digest, uint32_t len, uint8_t* signature,
                uint32_t* signatureLen) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr || digest == nullptr || signature == nullptr) {
    return QVNT_ERR_NULL;
  }
  Temp m(kWords), k(kWords), gk(kWords), r(kWords), w(kWords), s(kWords);
  if (!m.ok() || !k.ok() || !gk.ok() || !r.ok() || !w.ok() || !s.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = digestNumber(m, digest, len);
  // r or s of zero would make a signature that verifies nothing: draw k again.
  while (rc == QVNT_OK) {
    if ((rc = qvnt::pk::randomBelow(k, &st->q, 1)) != QVNT_OK ||
        (rc = QVNT_BN_ModExp2(gk, &st->g, k, &st->p)) != QVNT_OK ||
        (rc = QVNT_BN_ModRed(r, gk, &st->q)) != QVNT_OK || (rc = QVNT_BN_ModInv(w, k, &st->q)) != QVNT_OK ||
        (rc = QVNT_BN_ModMul(s, &st->x, r, &st->q)) != QVNT_OK ||
        (rc = QVNT_BN_ModAdd(s, s, m, &st->q)) != QVNT_OK ||
        (rc = QVNT_BN_ModMul(s, s, w, &st->q)) != QVNT_OK) {
      break;
    }
    if (!qvnt::bn::isZero(r) && !qvnt::bn::isZero(s)) {
      break;
    }
  }
  if (rc == QVNT_OK && (rc = QVNT_BN2OS(r, kPartBytes, signature)) == QVNT_OK &&
      (rc = QVNT_BN2OS(s, kPartBytes, signature + kPartBytes)) == QVNT_OK && signatureLen != nullptr) {
    *signatureLen = 2 * kPartBytes;
  }
  return rc;
}

// 1 when 1 <= v <= q - 1.
bool inSignatureRange(const QVNT_BN* v, const QVNT_BN* q) {
  return !qvnt::bn::isZero(v) && QVNT_BN_Cmp(v, q) < 0;
}

int32_t dsaVerify(CryptoCoreContainer* c, const uint8_t* digest, uint32_t len, const uint8_t* signature,
                  uint32_t signatureLen, int32_t* result) {
  DsaRecord* st = recordOf(c);
  if (st == nullptr || digest == nullptr || signature == nullptr || result == nullptr) {
    return QVNT_ERR_NULL;
  }
  // Until the check has run to its end, the outcome reads as a mismatch.
  *result = QVNT_ERR_VERIFY;
  if (signatureLen != 2 * kPartBytes) {
    return QVNT_ERR_INVALID;
  }
  Temp r(kWords), s(kWords), m(kWords), w(kWords), u1(kWords), u2(kWords), a(kWords), b(kWords);
  if (!r.ok() || !s.ok() || !m.ok() || !w.ok() || !u1.ok() || !u2.ok() || !a.ok() || !b.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  QVNT_OS2BN(signature, kPartBytes, r);
  QVNT_OS2BN(signature + kPartBytes, kPartBytes, s);
  if (!inSignatureRange(r, &st->q) || !inSignatureRange(s, &st->q)) {
    return QVNT_ERR_GENERAL;
  }
  int32_t rc;
  if ((rc = digestNumber(m, digest, len)) != QVNT_OK || (rc = QVNT_BN_ModInv(w, s, &st->q)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(u1, m, w, &st->q)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(u2, r, w, &st->q)) != QVNT_OK ||
      (rc = QVNT_BN_ModExp2Vartime(a, &st->g, u1, &st->p)) != QVNT_OK ||
      (rc = QVNT_BN_ModExp2Vartime(b, &st->y, u2, &st->p)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(a, a, b, &st->p)) != QVNT_OK || (rc = QVNT_BN_ModRed(a, a, &st->q)) != QVNT_OK) {
    return rc;
  }
  *result = QVNT_BN_Cmp(a, r) == 0 ? QVNT_OK : QVNT_ERR_VERIFY;
  return QVNT_OK;
}

}  // namespace

void* newDsaState() {
  auto* st = static_cast<DsaRecord*>(QVNT_Malloc(sizeof(DsaRecord)));
  if (st != nullptr) {
    qvnt::pk::layOut({&st->p, &st->q, &st->g, &st->y, &st->x}, st->words[0], kWords);
  }
  return st;
}

size_t dsaStateSize() { return sizeof(DsaRecord); }

void fillDsaSlots(CryptoCoreContainer* c) {
  c->sign = dsaSign;
  c->verify = dsaVerify;
  c->dsaGenerateParams = dsaGenerateParams;
  c->dsaSetParams = dsaSetParams;
  c->dsaGenerateKeyPair = dsaGenerateKeyPair;
  c->dsaSetKeyPair = dsaSetKeyPair;
}
