#include <algorithm>
#include <cstring>

#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "QvntRandom.h"
#include "bignum/BigNumInternal.h"
#include "bignum/Limbs.h"
#include "core/HeapBuffer.h"
#include "bignum/WordArith.h"

using qvnt::bn::isNegative;
using qvnt::bn::missing;
using qvnt::bn::sigLength;
using qvnt::bn::store;
using qvnt::words::Scratch;

namespace qvnt::bn {

int32_t store(QVNT_BN* r, const uint32_t* w, uint32_t n, bool negative) {
  n = words::significant(w, n);
  if (n > r->capacity) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  if (n > 0 && r->words != w) {
    std::memmove(r->words, w, size_t{n} * sizeof(uint32_t));
  }
  // Words above the length stay zero, whatever an earlier value left there.
  uint32_t old = std::min(r->length, r->capacity);
  if (old > n) {
    std::memset(r->words + n, 0, size_t{old - n} * sizeof(uint32_t));
  }
  r->length = n;
  r->sign = (n != 0 && negative) ? 1 : 0;
  return QVNT_OK;
}

int32_t setWord(QVNT_BN* r, uint32_t v) { return store(r, &v, 1, false); }

int32_t product(uint32_t* out, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  const uint32_t la = limbs::forWords(na), lb = limbs::forWords(nb);
  const bool same = a == b && na == nb;
  HeapBuffer<limbs::Limb> t(2 * (size_t{la} + lb) + limbs::mulScratch(la > lb ? la : lb));
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  limbs::Limb* x = t.get();
  limbs::Limb* y = x + la;
  limbs::Limb* p = y + lb;
  limbs::fromWords(x, la, a, na);
  limbs::fromWords(y, lb, b, nb);
  if (same) {
    limbs::square(p, x, la, p + la + lb);
  } else {
    limbs::mul(p, x, la, y, lb, p + la + lb);
  }
  limbs::toWords(out, na + nb, p);
  return QVNT_OK;
}

}  // namespace qvnt::bn

namespace {

// r = (-1)^negA |a| + (-1)^negB |b|.
int32_t addSigned(QVNT_BN* r, const QVNT_BN* a, bool negA, const QVNT_BN* b, bool negB) {
  uint32_t na = sigLength(a), nb = sigLength(b);
  if (na < nb || (na == nb && qvnt::words::compare(a->words, na, b->words, nb) < 0)) {
    std::swap(a, b);
    std::swap(na, nb);
    std::swap(negA, negB);
  }
  // Now |a| >= |b|, and the result takes a's sign.
  Scratch t(size_t{na} + 1);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  if (negA == negB) {
    t.get()[na] = qvnt::words::add(t.get(), a->words, na, b->words, nb);
    return store(r, t.get(), na + 1, negA);
  }
  qvnt::words::sub(t.get(), a->words, na, b->words, nb);
  return store(r, t.get(), na, negA);
}

// out[0..nm) = the residue of (-1)^negative |a[0..na)| modulo m[0..nm) (m's top word nonzero).
int32_t residue(uint32_t* out, const uint32_t* a, uint32_t na, bool negative, const uint32_t* m,
                uint32_t nm) {
  na = qvnt::words::significant(a, na);
  std::memset(out, 0, size_t{nm} * sizeof(uint32_t));
  if (qvnt::words::compare(a, na, m, nm) < 0) {
    std::memcpy(out, a, size_t{na} * sizeof(uint32_t));
  } else {
    Scratch scratch(qvnt::words::divideScratch(na, nm));
    if (!scratch.ok()) {
      return QVNT_ERR_NO_MEMORY;
    }
    qvnt::words::divide(nullptr, out, a, na, m, nm, scratch.get());
  }
  if (negative && qvnt::words::significant(out, nm) != 0) {
    qvnt::words::sub(out, m, nm, out, nm);
  }
  return QVNT_OK;
}

}  // namespace

QVNT_BN* QVNT_BN_Alloc(uint32_t words) {
  void* block = QVNT_Malloc(QVNT_BN_BlockSize(words));
  return QVNT_BN_Init(block, words);
}

QVNT_BN* QVNT_BN_Init(void* buffer, uint32_t words) {
  if (buffer == nullptr) {
    return nullptr;
  }
  auto* a = static_cast<QVNT_BN*>(buffer);
  a->sign = 0;
  a->length = 0;
  a->capacity = words;
  a->words = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(buffer) + sizeof(QVNT_BN));
  std::memset(a->words, 0, size_t{words} * sizeof(uint32_t));
  return a;
}

int32_t QVNT_BN_Clear(QVNT_BN* a) {
  if (missing(a)) {
    return QVNT_ERR_NULL;
  }
  a->sign = 0;
  a->length = 0;
  QVNT_Wipe(a->words, size_t{a->capacity} * sizeof(uint32_t));
  return QVNT_OK;
}

int32_t QVNT_BN_Copy(QVNT_BN* dst, const QVNT_BN* src) {
  if (missing(dst) || missing(src)) {
    return QVNT_ERR_NULL;
  }
  if (dst == src) {
    return QVNT_OK;
  }
  return store(dst, src->words, src->length, isNegative(src));
}

int32_t QVNT_BN_Cmp(const QVNT_BN* a, const QVNT_BN* b) {
  uint32_t na = missing(a) ? 0 : a->length;
  uint32_t nb = missing(b) ? 0 : b->length;
  return qvnt::words::compare(na ? a->words : nullptr, na, nb ? b->words : nullptr, nb);
}

int32_t QVNT_BN_CmpSigned(const QVNT_BN* a, const QVNT_BN* b) {
  bool negA = !missing(a) && isNegative(a);
  bool negB = !missing(b) && isNegative(b);
  if (negA != negB) {
    return negA ? -1 : 1;
  }
  int32_t c = QVNT_BN_Cmp(a, b);
  return negA ? -c : c;
}

int32_t QVNT_BN_Add(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b) {
  if (missing(r) || missing(a) || missing(b)) {
    return QVNT_ERR_NULL;
  }
  return addSigned(r, a, isNegative(a), b, isNegative(b));
}

int32_t QVNT_BN_Sub(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b) {
  if (missing(r) || missing(a) || missing(b)) {
    return QVNT_ERR_NULL;
  }
  if (a == b) {
    return qvnt::bn::setWord(r, 0);
  }
  return addSigned(r, a, isNegative(a), b, !isNegative(b));
}

int32_t QVNT_BN_Mul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b) {
  if (missing(r) || missing(a) || missing(b)) {
    return QVNT_ERR_NULL;
  }
  uint32_t na = sigLength(a), nb = sigLength(b);
  if (na == 0 || nb == 0) {
    return qvnt::bn::setWord(r, 0);
  }
  Scratch t(size_t{na} + nb);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = qvnt::bn::product(t.get(), a->words, na, b->words, nb);
  return rc != QVNT_OK ? rc : store(r, t.get(), na + nb, isNegative(a) != isNegative(b));
}

int32_t QVNT_BN_Div(QVNT_BN* q, QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b) {
  if (missing(a) || missing(b) || (q != nullptr && q->words == nullptr) ||
      (r != nullptr && r->words == nullptr)) {
    return QVNT_ERR_NULL;
  }
  uint32_t na = sigLength(a), nb = sigLength(b);
  if (nb == 0) {
    return QVNT_ERR_INVALID;
  }
  bool negA = isNegative(a);
  bool negQ = negA != isNegative(b);
  if (qvnt::words::compare(a->words, na, b->words, nb) < 0) {
    if (r != nullptr && r != a) {
      int32_t rc = store(r, a->words, na, negA);
      if (rc != QVNT_OK) {
        return rc;
      }
    }
    return q != nullptr ? qvnt::bn::setWord(q, 0) : QVNT_OK;
  }
  uint32_t nq = na - nb + 1;
  Scratch t(size_t{nq} + nb + qvnt::words::divideScratch(na, nb));
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* quotient = t.get();
  uint32_t* remainder = quotient + nq;
  qvnt::words::divide(quotient, remainder, a->words, na, b->words, nb, remainder + nb);
  // Both destinations are checked before either is written.
  if ((q != nullptr && qvnt::words::significant(quotient, nq) > q->capacity) ||
      (r != nullptr && qvnt::words::significant(remainder, nb) > r->capacity)) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  if (q != nullptr) {
    store(q, quotient, nq, negQ);
  }
  if (r != nullptr) {
    store(r, remainder, nb, negA);
  }
  return QVNT_OK;
}

int32_t QVNT_BN_SHL(QVNT_BN* r, const QVNT_BN* a, uint32_t n) {
  if (missing(r) || missing(a)) {
    return QVNT_ERR_NULL;
  }
  uint32_t na = sigLength(a);
  if (na == 0) {
    return qvnt::bn::setWord(r, 0);
  }
  uint32_t whole = n / 32;
  // The result needs at least na + whole words: refuse early rather than take a scratch
  // of a size that only an absurd shift count asks for.
  if (size_t{na} + whole > size_t{r->capacity}) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  Scratch t(size_t{na} + whole + 1);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  t.get()[na + whole] = qvnt::words::shiftLeft(t.get() + whole, a->words, na, n % 32);
  return store(r, t.get(), na + whole + 1, isNegative(a));
}

int32_t QVNT_BN_SHR(QVNT_BN* r, const QVNT_BN* a, uint32_t n) {
  if (missing(r) || missing(a)) {
    return QVNT_ERR_NULL;
  }
  uint32_t na = sigLength(a);
  uint32_t whole = n / 32;
  if (whole >= na) {
    return qvnt::bn::setWord(r, 0);
  }
  Scratch t(na - whole);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::words::shiftRight(t.get(), a->words + whole, na - whole, n % 32);
  return store(r, t.get(), na - whole, isNegative(a));
}

uint32_t QVNT_BN_BitLen(const QVNT_BN* a) {
  if (missing(a)) {
    return 0;
  }
  uint32_t n = sigLength(a);
  return n == 0 ? 0 : 32 * (n - 1) + qvnt::words::bitLength(a->words[n - 1]);
}

int32_t QVNT_BN_Rand(QVNT_BN* r, uint32_t bits) {
  if (missing(r)) {
    return QVNT_ERR_NULL;
  }
  uint32_t n = bits / 32 + (bits % 32 != 0);
  if (n > r->capacity) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  Scratch t(n);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  if (QVNT_RandomBytes(reinterpret_cast<uint8_t*>(t.get()), size_t{n} * sizeof(uint32_t)) != QVNT_OK) {
    return QVNT_ERR_GENERAL;
  }
  if (bits % 32 != 0) {
    t.get()[n - 1] &= (1u << (bits % 32)) - 1;
  }
  QVNT_BN_Clear(r);
  std::memcpy(r->words, t.get(), size_t{n} * sizeof(uint32_t));
  r->length = n;
  return QVNT_OK;
}

int32_t QVNT_BN_ModRed(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* m) {
  if (missing(r) || missing(a) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  uint32_t nm = sigLength(m);
  if (nm == 0) {
    return QVNT_ERR_INVALID;
  }
  Scratch t(nm);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = residue(t.get(), a->words, a->length, isNegative(a), m->words, nm);
  return rc != QVNT_OK ? rc : store(r, t.get(), nm, false);
}

namespace {

// r = (a ± b) mod m: both operands are taken to their residues first, then added or
// subtracted with one correction by m.
int32_t addOrSubtractModulo(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m, bool subtract) {
  if (missing(r) || missing(a) || missing(b) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  uint32_t nm = sigLength(m);
  if (nm == 0) {
    return QVNT_ERR_INVALID;
  }
  Scratch t(2 * (size_t{nm} + 1));
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* x = t.get();
  uint32_t* y = x + nm + 1;
  int32_t rc = residue(x, a->words, a->length, isNegative(a), m->words, nm);
  if (rc == QVNT_OK) {
    rc = residue(y, b->words, b->length, isNegative(b), m->words, nm);
  }
  if (rc != QVNT_OK) {
    return rc;
  }
  if (subtract) {
    if (qvnt::words::sub(x, x, nm, y, nm) != 0) {
      qvnt::words::add(x, x, nm, m->words, nm);
    }
  } else {
    x[nm] = qvnt::words::add(x, x, nm, y, nm);
    if (qvnt::words::compare(x, nm + 1, m->words, nm) >= 0) {
      qvnt::words::sub(x, x, nm + 1, m->words, nm);
    }
  }
  return store(r, x, nm, false);
}

}  // namespace

int32_t QVNT_BN_ModAdd(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m) {
  return addOrSubtractModulo(r, a, b, m, false);
}

int32_t QVNT_BN_ModSub(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m) {
  return addOrSubtractModulo(r, a, b, m, true);
}

int32_t QVNT_BN_ModMul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m) {
  if (missing(r) || missing(a) || missing(b) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  uint32_t nm = sigLength(m);
  if (nm == 0) {
    return QVNT_ERR_INVALID;
  }
  uint32_t na = sigLength(a), nb = sigLength(b);
  Scratch t(size_t{na} + nb + nm);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* product = t.get();
  uint32_t* out = product + na + nb;
  int32_t rc = qvnt::bn::product(product, a->words, na, b->words, nb);
  if (rc == QVNT_OK) {
    rc = residue(out, product, na + nb, isNegative(a) != isNegative(b), m->words, nm);
  }
  return rc != QVNT_OK ? rc : store(r, out, nm, false);
}

int32_t QVNT_BN_ModInv(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* m) {
  if (missing(r) || missing(a) || missing(m)) {
    return QVNT_ERR_NULL;
  }
  if (isNegative(a)) {
    return QVNT_ERR_NEGATIVE;
  }
  uint32_t nm = sigLength(m);
  if (nm == 0) {
    return QVNT_ERR_INVALID;
  }
  // Every value of the iteration stays below m; products get room for twice its words.
  const uint32_t cap = 2 * nm + 2;
  qvnt::bn::Temp mm(cap), u(cap), v(cap), s0(cap), s1(cap), t(cap), p(cap);
  if (!mm.ok() || !u.ok() || !v.ok() || !s0.ok() || !s1.ok() || !t.ok() || !p.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  store(mm, m->words, nm, false);
  QVNT_BN_Copy(u, mm);
  int32_t rc = QVNT_BN_ModRed(v, a, mm);
  if (rc != QVNT_OK) {
    return rc;
  }
  qvnt::bn::setWord(s0, 0);
  qvnt::bn::setWord(s1, 1);
  while (!qvnt::bn::isZero(v)) {
    if (qvnt::bn::equalsWord(v, 1)) {
      return QVNT_BN_Copy(r, s1);
    }
    if ((rc = QVNT_BN_Div(t, u, u, v)) != QVNT_OK || (rc = QVNT_BN_Mul(p, t, s1)) != QVNT_OK ||
        (rc = QVNT_BN_Add(s0, s0, p)) != QVNT_OK) {
      return rc;
    }
    if (qvnt::bn::isZero(u)) {
      break;
    }
    if (qvnt::bn::equalsWord(u, 1)) {
      return QVNT_BN_Sub(r, mm, s0);
    }
    if ((rc = QVNT_BN_Div(t, v, v, u)) != QVNT_OK || (rc = QVNT_BN_Mul(p, t, s0)) != QVNT_OK ||
        (rc = QVNT_BN_Add(s1, s1, p)) != QVNT_OK) {
      return rc;
    }
  }
  qvnt::bn::setWord(r, 0);
  return QVNT_ERR_NO_INVERSE;
}

int32_t QVNT_BN_CheckCoprime(const QVNT_BN* a, const QVNT_BN* b) {
  if (missing(a) || missing(b)) {
    return QVNT_ERR_NULL;
  }
  uint32_t cap = std::max(sigLength(a), sigLength(b)) + 1;
  qvnt::bn::Temp x(cap), y(cap);
  if (!x.ok() || !y.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  bool aFirst = QVNT_BN_Cmp(a, b) >= 0;
  QVNT_BN* big = x;
  QVNT_BN* small = y;
  store(big, (aFirst ? a : b)->words, (aFirst ? a : b)->length, false);
  store(small, (aFirst ? b : a)->words, (aFirst ? b : a)->length, false);
  while (!qvnt::bn::isZero(small)) {
    int32_t rc = QVNT_BN_ModRed(big, big, small);
    if (rc != QVNT_OK) {
      return rc;
    }
    std::swap(big, small);
  }
  return qvnt::bn::equalsWord(big, 1) ? QVNT_OK : QVNT_ERR_GENERAL;
}

int32_t QVNT_OS2BN(const uint8_t* octets, uint32_t length, QVNT_BN* r) {
  if (octets == nullptr || missing(r)) {
    return QVNT_ERR_INVALID;
  }
  while (length > 0 && *octets == 0) {
    ++octets;
    --length;
  }
  uint32_t n = length / 4 + (length % 4 != 0);
  if (n > r->capacity) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  QVNT_BN_Clear(r);
  for (uint32_t i = 0; i < length; ++i) {
    uint32_t pos = length - 1 - i;  // byte position from the least significant end
    r->words[pos / 4] |= uint32_t{octets[i]} << (8 * (pos % 4));
  }
  r->length = n;
  return QVNT_OK;
}

int32_t QVNT_BN2OS(const QVNT_BN* a, uint32_t n, uint8_t* out) {
  if (missing(a) || out == nullptr) {
    return QVNT_ERR_NULL;
  }
  uint32_t bytes = (QVNT_BN_BitLen(a) + 7) / 8;
  if (bytes > n) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  std::memset(out, 0, n - bytes);
  for (uint32_t pos = 0; pos < bytes; ++pos) {
    out[n - 1 - pos] = static_cast<uint8_t>(a->words[pos / 4] >> (8 * (pos % 4)));
  }
  return QVNT_OK;
}

int32_t QVNT_BN2FixedOS(const QVNT_BN* a, uint32_t n, uint8_t* out) { return QVNT_BN2OS(a, n, out); }
