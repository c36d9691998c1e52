// The word-level exponentiation engine: Montgomery products with the radix 2^(32w) of a
// w-word modulus. QVNT_BN_ModExp2 runs fixed windows with masked table reads, so that a
// secret exponent does not show through the timing; QVNT_BN_ModExp2Vartime scans the
// exponent in sliding windows, for public exponents only.
#include <atomic>
#include <cstring>

#include "QvntBigNum.h"
#include "bignum/BigNumInternal.h"
#include "bignum/MontgomeryWords.h"
#include "bignum/WordArith.h"

using qvnt::bn::isNegative;
using qvnt::bn::missing;
using qvnt::bn::sigLength;
using qvnt::words::Scratch;

namespace {

// The modulus of one exponentiation with everything its products need.
struct Engine {
  const uint32_t* m;
  uint32_t w;
  uint32_t minusInverse;
  uint32_t* scratch;  // qvnt::mont::scratchWords(w, w)

  void mul(uint32_t* out, const uint32_t* a, const uint32_t* b) const {
    qvnt::mont::multiply(out, a, b, m, w, w, minusInverse, scratch);
  }
  void sqr(uint32_t* out, const uint32_t* a) const {
    qvnt::mont::square(out, a, m, w, w, minusInverse, scratch);
  }
  // out = x·2^(32w) mod m for x < m, by long division; work holds divideWork() words.
  void enter(uint32_t* out, const uint32_t* x, uint32_t* work) const {
    uint32_t* shifted = work;
    std::memset(shifted, 0, size_t{w} * sizeof(uint32_t));
    std::memcpy(shifted + w, x, size_t{w} * sizeof(uint32_t));
    qvnt::words::divide(nullptr, out, shifted, 2 * w, m, w, shifted + 2 * w);
  }
  size_t divideWork() const { return 2 * size_t{w} + qvnt::words::divideScratch(2 * w, w); }
  // out = x·2^(-32w) mod m: the way out of Montgomery form.
  void leave(uint32_t* out, const uint32_t* x) const {
    std::memcpy(scratch, x, size_t{w} * sizeof(uint32_t));
    std::memset(scratch + w, 0, size_t{w} * sizeof(uint32_t));
    qvnt::mont::reduce(out, scratch, m, w, w, minusInverse);
  }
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

// Common first steps: checks, and the base reduced into w words. 1 in *done when r is
// already final.
int32_t prepare(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m, uint32_t* base,
                bool* done) {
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
  if (qvnt::bn::isZero(e)) {
    *done = true;
    return qvnt::bn::setWord(r, 1);
  }
  if (!qvnt::bn::isOdd(m)) {
    return QVNT_ERR_NO_INVERSE;
  }
  return QVNT_OK;
}

uint32_t slidingWidth(uint32_t expBits) { return expBits < 512 ? 4 : expBits < 1024 ? 5 : 6; }

}  // namespace

int32_t QVNT_BN_ModExp2Vartime(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  qvnt::bn::detail::countExp(false);
  if (missing(r) || missing(a) || missing(e) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  if (r != a && r != e && r != m) {
    QVNT_BN_Clear(r);
  }
  const uint32_t w = sigLength(m);
  const uint32_t expBits = QVNT_BN_BitLen(e);
  const uint32_t width = slidingWidth(expBits);
  const uint32_t oddPowers = 1u << (width - 1);
  // base, square, odd powers, accumulator, scratch of the products, division work.
  const size_t tableWords = size_t{oddPowers} * w;
  Engine eng{m->words, w, 0, nullptr};
  Scratch work(size_t{w} * 3 + tableWords + qvnt::mont::scratchWords(w, w) + eng.divideWork() + 1);
  if (!work.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* base = work.get();
  uint32_t* square = base + w;
  uint32_t* acc = square + w;
  uint32_t* table = acc + w;
  eng.scratch = table + tableWords;
  uint32_t* divWork = eng.scratch + qvnt::mont::scratchWords(w, w);

  bool done = false;
  int32_t rc = prepare(r, a, e, m, base, &done);
  if (rc != QVNT_OK || done) {
    return rc;
  }
  eng.minusInverse = qvnt::words::montgomeryInverse(m->words[0]);

  eng.enter(table, base, divWork);
  eng.sqr(square, table);
  for (uint32_t k = 1; k < oddPowers; ++k) {
    eng.mul(table + k * w, table + (k - 1) * w, square);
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
    if (!accIsOne) {
      for (uint32_t k = 0; k < len - zeros; ++k) {
        eng.sqr(acc, acc);
      }
      eng.mul(acc, acc, table + (odd / 2) * w);
    } else {
      std::memcpy(acc, table + (odd / 2) * w, size_t{w} * sizeof(uint32_t));
      accIsOne = false;
    }
    for (uint32_t k = 0; k < zeros; ++k) {
      eng.sqr(acc, acc);
    }
    i -= len - 1;
  }
  eng.leave(acc, acc);
  return qvnt::bn::store(r, acc, w, false);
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

int32_t QVNT_BN_ModExp2(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m) {
  qvnt::bn::detail::countExp(true);
  if (missing(r) || missing(a) || missing(e) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  if (r != a && r != e && r != m) {
    QVNT_BN_Clear(r);
  }
  const uint32_t w = sigLength(m);
  // Every bit of the exponent's words is scanned: only their count shows, which for a secret
  // drawn below a public bound is that bound's.
  const uint32_t expBits = 32 * sigLength(e);
  const uint32_t width = expBits < 512 ? 4 : 5;
  const uint32_t entries = 1u << width;
  const uint32_t windows = (expBits + width - 1) / width;
  const uint32_t expWords = (windows * width + 31) / 32 + 1;
  const size_t tableWords = size_t{entries} * w;
  Engine eng{m->words, w, 0, nullptr};
  Scratch work(size_t{w} * 3 + expWords + tableWords + qvnt::mont::scratchWords(w, w) + eng.divideWork());
  if (!work.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* base = work.get();
  uint32_t* acc = base + w;
  uint32_t* pick = acc + w;
  uint32_t* exp = pick + w;
  uint32_t* table = exp + expWords;
  eng.scratch = table + tableWords;
  uint32_t* divWork = eng.scratch + qvnt::mont::scratchWords(w, w);

  bool done = false;
  int32_t rc = prepare(r, a, e, m, base, &done);
  if (rc != QVNT_OK || done) {
    return rc;
  }
  std::memcpy(exp, e->words, size_t{sigLength(e)} * sizeof(uint32_t));
  eng.minusInverse = qvnt::words::montgomeryInverse(m->words[0]);

  // table[k] = base^k in Montgomery form; table[0] is one, 2^(32w) mod m.
  uint32_t* one = table;
  std::memset(acc, 0, size_t{w} * sizeof(uint32_t));
  acc[0] = 1;
  eng.enter(one, acc, divWork);
  eng.enter(table + w, base, divWork);
  for (uint32_t k = 2; k < entries; ++k) {
    eng.mul(table + k * w, table + (k - 1) * w, table + w);
  }

  std::memcpy(acc, one, size_t{w} * sizeof(uint32_t));
  for (uint32_t win = windows; win-- > 0;) {
    for (uint32_t k = 0; k < width; ++k) {
      eng.sqr(acc, acc);
    }
    uint32_t v = bitsAt(exp, win * width, width);
    std::memset(pick, 0, size_t{w} * sizeof(uint32_t));
    for (uint32_t k = 0; k < entries; ++k) {
      uint32_t mask = 0u - static_cast<uint32_t>(((k ^ v) - 1u) >> 31);  // all ones when k == v
      const uint32_t* entry = table + size_t{k} * w;
      for (uint32_t j = 0; j < w; ++j) {
        pick[j] |= entry[j] & mask;
      }
    }
    eng.mul(acc, acc, pick);
  }
  eng.leave(acc, acc);
  return qvnt::bn::store(r, acc, w, false);
}
