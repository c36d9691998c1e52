#include "QvntBigNum.h"
#include "bignum/BigNumInternal.h"
#include "bignum/WordArith.h"

namespace {

// Products of small primes: a candidate that shares a factor with any of them is composite.
constexpr uint32_t kTrialWords[19] = {
    3370213162u, 385499687u,  2276990377u, 3661152369u, 4256267299u, 4267604331u, 3353660405u,
    2125525169u, 3073309843u, 4100779607u, 2159198907u, 883388825u,  1149049813u, 3930881073u,
    4031173723u, 4283803583u, 2603118657u, 2238069743u, 2018927195u,
};

// One word: exact, by trial division up to the square root.
bool isPrimeWord(uint32_t n) {
  if (n < 2 || n % 2 == 0) {
    return n == 2;
  }
  for (uint32_t d = 3; uint64_t{d} * d <= n; d += 2) {
    if (n % d == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t QVNT_BN_MillerRabin(const QVNT_BN* n, uint32_t rounds) {
  if (n == nullptr || n->words == nullptr) {
    return QVNT_ERR_NULL;
  }
  const uint32_t len = qvnt::bn::sigLength(n);
  if (len == 0 || !qvnt::bn::isOdd(n) || qvnt::bn::isNegative(n)) {
    return QVNT_ERR_INVALID;
  }
  // The table below holds primes of one word; such an n would share a "factor" with
  // itself, and n = 1 would pass every round.
  if (len == 1) {
    return isPrimeWord(n->words[0]) ? QVNT_OK : QVNT_ERR_INVALID;
  }
  for (uint32_t t : kTrialWords) {
    if (qvnt::words::gcdWord(t, qvnt::words::modWord(n->words, len, t)) != 1) {
      return QVNT_ERR_INVALID;
    }
  }

  // n - 1 = d·2^s with d odd.
  qvnt::bn::Temp nMinus1(len), d(len), a(len), y(len), one(1);
  if (!nMinus1.ok() || !d.ok() || !a.ok() || !y.ok() || !one.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::bn::setWord(one, 1);
  int32_t rc = QVNT_BN_Sub(nMinus1, n, one);
  uint32_t s = 1;
  while (((n->words[s / 32] >> (s % 32)) & 1) == 0) {
    ++s;
  }
  if (rc != QVNT_OK || (rc = QVNT_BN_SHR(d, nMinus1, s)) != QVNT_OK) {
    return rc;
  }
  const uint32_t bits = QVNT_BN_BitLen(n);
  for (uint32_t round = 0; round < rounds; ++round) {
    // A base below n: the top word is taken modulo n's top word. Bases 0 and 1 prove
    // nothing and are drawn again.
    do {
      if ((rc = QVNT_BN_Rand(a, bits)) != QVNT_OK) {
        return rc;
      }
      a->words[len - 1] %= n->words[len - 1];
      a->length = len;
    } while (qvnt::words::significant(a->words, len) <= 1 && a->words[0] < 2);
    if ((rc = QVNT_BN_ModExp(y, a, d, n)) != QVNT_OK) {
      return rc;
    }
    if (qvnt::bn::equalsWord(y, 1) || QVNT_BN_Cmp(y, nMinus1) == 0) {
      continue;
    }
    bool passed = false;
    for (uint32_t j = 1; j < s && !passed; ++j) {
      if ((rc = QVNT_BN_ModMul(y, y, y, n)) != QVNT_OK) {
        return rc;
      }
      if (qvnt::bn::equalsWord(y, 1)) {
        return QVNT_ERR_INVALID;
      }
      passed = QVNT_BN_Cmp(y, nMinus1) == 0;
    }
    if (!passed) {
      return QVNT_ERR_INVALID;
    }
  }
  return QVNT_OK;
}
