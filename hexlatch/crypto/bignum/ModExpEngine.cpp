// The exponentiations: Montgomery products on 64-bit limbs (bignum/Limbs.h) with the radix
// 2^(64n) of an n-limb modulus, all working memory taken once per call. QVNT_BN_ModExp and
// QVNT_BN_ModExp2 run fixed windows with masked table reads, so that a secret exponent does not
// show through the timing; QVNT_BN_ModExp2Vartime scans the exponent in sliding windows, for
// public exponents only.
#include <atomic>
#include <cstring>

#include "QvntBigNum.h"
#include "bignum/BigNumInternal.h"
#include "bignum/Limbs.h"
#include "bignum/WordArith.h"
#include "core/HeapBuffer.h"

using qvnt::bn::isNegative;
using qvnt::bn::missing;
using qvnt::bn::sigLength;
using qvnt::limbs::Limb;
using qvnt::words::Scratch;

namespace {

// The working memory of one call, taken once: limbs for the modulus, the products and the
// caller's table, words for the base, the long division and the caller's own.
struct Work {
  Work(uint32_t w, size_t callerLimbs, size_t callerWords)
      : w(w),
        n(qvnt::limbs::forWords(w)),
        limbArea(size_t{n} * 2 + qvnt::limbs::montScratch(n) + callerLimbs),
        wordArea(size_t{w} + divideWords() + callerWords) {}
  bool ok() const { return limbArea.ok() && wordArea.ok(); }

  // The long division that brings a value into Montgomery form: the value shifted by 2n words,
  // the remainder, and the division's own scratch.
  size_t divideWords() const {
    return 2 * size_t{n} + 2 * size_t{w} + qvnt::words::divideScratch(2 * n + w, w);
  }
  uint32_t* base() const { return wordArea.get(); }
  uint32_t* callerWords() const { return wordArea.get() + w + divideWords(); }
  Limb* callerLimbs() const { return limbArea.get() + 2 * size_t{n} + qvnt::limbs::montScratch(n); }

  uint32_t w;
  uint32_t n;
  qvnt::HeapBuffer<Limb> limbArea;  // the modulus, a spare row, the products' scratch, the caller's
  Scratch wordArea;                 // the base, the division, the caller's
};

// The modulus of one exponentiation with everything its products need.
struct Engine {
  Engine(const QVNT_BN* modulus, const Work& work)
      : m32(modulus->words),
        w(work.w),
        n(work.n),
        m(work.limbArea.get()),
        spare(m + n),
        scratch(spare + n),
        divideWork(work.base() + w) {
    qvnt::limbs::fromWords(m, n, m32, w);
    minusInverse = qvnt::limbs::montgomeryInverse(m[0]);
  }

  void mul(Limb* out, const Limb* a, const Limb* b) const {
    qvnt::limbs::montMul(out, a, b, m, n, minusInverse, scratch);
  }
  void sqr(Limb* out, const Limb* a) const { qvnt::limbs::montSquare(out, a, m, n, minusInverse, scratch); }
  // out = x·2^(64n) mod m for x[0..w) below m, by long division.
  void enter(Limb* out, const uint32_t* x) const {
    uint32_t* shifted = divideWork;
    uint32_t* rem = shifted + 2 * n + w;
    std::memset(shifted, 0, size_t{2} * n * sizeof(uint32_t));
    std::memcpy(shifted + 2 * n, x, size_t{w} * sizeof(uint32_t));
    qvnt::words::divide(nullptr, rem, shifted, 2 * n + w, m32, w, rem + w);
    qvnt::limbs::fromWords(out, n, rem, w);
  }
  // r = x·2^(-64n) mod m, a product with one: the way out of Montgomery form.
  int32_t leave(QVNT_BN* r, Limb* x) const {
    std::memset(spare, 0, size_t{n} * sizeof(Limb));
    spare[0] = 1;
    mul(x, x, spare);
    qvnt::limbs::toWords(divideWork, w, x);
    return qvnt::bn::store(r, divideWork, w, false);
  }

  const uint32_t* m32;
  uint32_t w;
  uint32_t n;
  Limb* m;
  Limb* spare;
  Limb* scratch;  // limbs::montScratch(n)
  uint32_t* divideWork;
  Limb minusInverse = 0;
};

inline uint32_t bitAt(const uint32_t* e, uint32_t i) { return (e[i / 32] >> (i % 32)) & 1; }

// The value of bits [low, low + count) of e, count <= 8.
inline uint32_t bitsAt(const uint32_t* e, uint32_t low, uint32_t count) {
  uint32_t v = 0;
  for (uint32_t k = count; k-- > 0;) {
    v = (v << 1) | bitAt(e, low + k);
  }
  return v;
}

// Null checks, and r cleared unless it is an input.
bool present(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  if (missing(r) || missing(a) || missing(e) || missing(m)) {
    return false;
  }
  if (r != a && r != e && r != m) {
    QVNT_BN_Clear(r);
  }
  return true;
}

// Common first steps: checks, and the base reduced into w words. 1 in *done when r is
// already final. A zero exponent gives one at once only with oneAtOnce; otherwise an even
// modulus is refused first, as square-and-multiply has always done.
int32_t prepare(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m, uint32_t* base,
                bool oneAtOnce, bool* done) {
  *done = false;
  uint32_t w = sigLength(m);
  if (w == 0 || isNegative(e)) {
    return QVNT_ERR_INVALID;
  }
  QVNT_BN view{0, 0, w, base};
  int32_t rc = QVNT_BN_ModRed(&view, a, m);
  if (rc != QVNT_OK) {
    return rc;
  }
  if (qvnt::bn::isZero(&view)) {
    *done = true;
    return qvnt::bn::setWord(r, 0);
  }
  if (oneAtOnce && qvnt::bn::isZero(e)) {
    *done = true;
    return qvnt::bn::setWord(r, 1);
  }
  if (!qvnt::bn::isOdd(m)) {
    return QVNT_ERR_NO_INVERSE;
  }
  return QVNT_OK;
}

// The start that every exponentiation shares once it has asked for its working memory: the
// checks and the base reduced. False, with the status to return in *rc, when nothing is left
// to compute.
bool started(const Work& work, QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m,
             bool oneAtOnce, int32_t* rc) {
  bool done = false;
  *rc = work.ok() ? prepare(r, a, e, m, work.base(), oneAtOnce, &done) : QVNT_ERR_NO_MEMORY;
  return *rc == QVNT_OK && !done;
}

// r = a^e mod m by fixed windows of the given width over every bit of e's significant words:
// each window squares width times and multiplies by the table entry of its bits, picked by
// reading every entry under a mask. Only the modulus and the count of e's words shape the
// products and the memory they touch.
int32_t fixedWindows(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m, uint32_t width,
                     bool oneAtOnce) {
  qvnt::bn::detail::countExp(true);
  if (!present(r, a, e, m)) {
    return QVNT_ERR_NULL;
  }
  const uint32_t expWords = sigLength(e);
  const uint32_t windows = (32 * expWords + width - 1) / width;
  const uint32_t paddedWords = (windows * width + 31) / 32;
  const uint32_t entries = 1u << width;
  const uint32_t w = sigLength(m);
  const uint32_t n = qvnt::limbs::forWords(w);
  Work work(w, size_t{entries + 2} * n, size_t{paddedWords} + w);
  int32_t rc;
  if (!started(work, r, a, e, m, oneAtOnce, &rc)) {
    return rc;
  }
  const Engine eng(m, work);
  Limb* acc = work.callerLimbs();
  Limb* pick = acc + n;
  Limb* table = pick + n;
  uint32_t* exp = work.callerWords();
  uint32_t* one = exp + paddedWords;
  std::memcpy(exp, e->words, size_t{expWords} * sizeof(uint32_t));
  one[0] = 1;

  // table[k] = base^k in Montgomery form.
  eng.enter(table, one);
  eng.enter(table + n, work.base());
  for (uint32_t k = 2; k < entries; ++k) {
    eng.mul(table + size_t{k} * n, table + size_t{k - 1} * n, table + n);
  }
  std::memcpy(acc, table, size_t{n} * sizeof(Limb));
  for (uint32_t win = windows; win-- > 0;) {
    for (uint32_t k = 0; k < width; ++k) {
      eng.sqr(acc, acc);
    }
    const uint32_t v = bitsAt(exp, win * width, width);
    std::memset(pick, 0, size_t{n} * sizeof(Limb));
    for (uint32_t k = 0; k < entries; ++k) {
      const Limb mask = 0 - static_cast<Limb>(((k ^ v) - 1u) >> 31);  // all ones when k == v
      const Limb* entry = table + size_t{k} * n;
      for (uint32_t j = 0; j < n; ++j) {
        pick[j] |= entry[j] & mask;
      }
    }
    eng.mul(acc, acc, pick);
  }
  return eng.leave(r, acc);
}

}  // namespace

int32_t QVNT_BN_ModExp(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  // Square-and-multiply: windows of one bit, the product with the base or with one.
  return fixedWindows(r, a, e, m, 1, false);
}

int32_t QVNT_BN_ModExp2(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  return fixedWindows(r, a, e, m, sigLength(e) < 16 ? 4 : 5, true);
}

int32_t QVNT_BN_ModExp2Vartime(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  qvnt::bn::detail::countExp(false);
  if (!present(r, a, e, m)) {
    return QVNT_ERR_NULL;
  }
  const uint32_t expBits = QVNT_BN_BitLen(e);
  const uint32_t width = expBits < 512 ? 4 : expBits < 1024 ? 5 : 6;
  const uint32_t oddPowers = 1u << (width - 1);
  const uint32_t w = sigLength(m);
  const uint32_t n = qvnt::limbs::forWords(w);
  // The square of the base, the accumulator, the odd powers.
  Work work(w, size_t{oddPowers + 2} * n, 0);
  int32_t rc;
  if (!started(work, r, a, e, m, true, &rc)) {
    return rc;
  }
  const Engine eng(m, work);
  Limb* square = work.callerLimbs();
  Limb* acc = square + n;
  Limb* table = acc + n;

  eng.enter(table, work.base());
  eng.sqr(square, table);
  for (uint32_t k = 1; k < oddPowers; ++k) {
    eng.mul(table + size_t{k} * n, table + size_t{k - 1} * n, square);
  }

  // The accumulator starts as one; squarings of one are skipped.
  bool accIsOne = true;
  for (uint32_t i = expBits; i-- > 0;) {
    if (bitAt(e->words, i) == 0) {
      if (!accIsOne) {
        eng.sqr(acc, acc);
      }
      continue;
    }
    uint32_t len = i + 1 < width ? i + 1 : width;
    uint32_t v = bitsAt(e->words, i + 1 - len, len);
    uint32_t zeros = static_cast<uint32_t>(__builtin_ctz(v));
    uint32_t odd = v >> zeros;
    const Limb* power = table + size_t{odd / 2} * n;
    if (!accIsOne) {
      for (uint32_t k = 0; k < len - zeros; ++k) {
        eng.sqr(acc, acc);
      }
      eng.mul(acc, acc, power);
    } else {
      std::memcpy(acc, power, size_t{n} * sizeof(Limb));
      accIsOne = false;
    }
    for (uint32_t k = 0; k < zeros; ++k) {
      eng.sqr(acc, acc);
    }
    i -= len - 1;
  }
  return eng.leave(r, acc);
}

namespace qvnt::bn {

namespace {

std::atomic<uint64_t> g_constantTimeCalls{0};
std::atomic<uint64_t> g_vartimeCalls{0};

}  // namespace

void detail::countExp(bool constantTime) {
  (constantTime ? g_constantTimeCalls : g_vartimeCalls).fetch_add(1, std::memory_order_relaxed);
}

ExpCalls expCalls() {
  return {g_constantTimeCalls.load(std::memory_order_relaxed),
          g_vartimeCalls.load(std::memory_order_relaxed)};
}

}  // namespace qvnt::bn
