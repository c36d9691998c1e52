// The Montgomery context (radix one word above the modulus): reduction and products of
// numbers.
#include <cstring>

#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "bignum/BigNumInternal.h"
#include "bignum/MontgomeryWords.h"
#include "bignum/WordArith.h"

using qvnt::bn::isNegative;
using qvnt::bn::missing;
using qvnt::bn::sigLength;
using qvnt::words::Scratch;

namespace {

uint32_t modulusWords(const QVNT_MONT* ctx) { return ctx->bits / 32; }

// out[0..w) = a·R^-1 mod N for any length of a. The Montgomery step alone needs a below N·R;
// N's top word being nonzero, every value of at most 2w words is, and longer ones are
// divided by N first.
int32_t reduceAny(uint32_t* out, const uint32_t* a, uint32_t na, const QVNT_MONT* ctx) {
  const uint32_t w = modulusWords(ctx);
  const uint32_t steps = w + 1;
  const uint32_t* n = ctx->modulus.words;
  na = qvnt::words::significant(a, na);
  uint32_t tl = na > w + steps ? na : w + steps;
  Scratch t(size_t{tl} + w + qvnt::words::divideScratch(tl, w));
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  std::memcpy(t.get(), a, size_t{na} * sizeof(uint32_t));
  if (na > 2 * w) {
    // a may lie above N·R: bring it below N first; the radix factor is applied after.
    uint32_t* rem = t.get() + tl;
    qvnt::words::divide(nullptr, rem, t.get(), na, n, w, rem + w);
    std::memset(t.get(), 0, size_t{tl} * sizeof(uint32_t));
    std::memcpy(t.get(), rem, size_t{w} * sizeof(uint32_t));
  }
  qvnt::mont::reduce(out, t.get(), n, w, steps, ctx->minusInverse);
  return QVNT_OK;
}

}  // namespace

QVNT_MONT* QVNT_MONT_Alloc(uint32_t words) {
  auto* block = static_cast<uint8_t*>(QVNT_Malloc(sizeof(QVNT_MONT) + 2 * size_t{words} * sizeof(uint32_t)));
  if (block == nullptr) {
    return nullptr;
  }
  auto* ctx = reinterpret_cast<QVNT_MONT*>(block);
  auto* w = reinterpret_cast<uint32_t*>(block + sizeof(QVNT_MONT));
  ctx->rr = QVNT_BN{0, 0, words, w};
  ctx->modulus = QVNT_BN{0, 0, words, w + words};
  return ctx;
}

int32_t QVNT_MONT_Set(QVNT_MONT* ctx, const QVNT_BN* n) {
  if (ctx == nullptr || missing(n) || ctx->rr.words == nullptr || ctx->modulus.words == nullptr) {
    return QVNT_ERR_INVALID;
  }
  const uint32_t w = sigLength(n);
  if (w == 0) {
    return QVNT_ERR_INVALID;
  }
  if (!qvnt::bn::isOdd(n)) {
    return QVNT_ERR_NO_INVERSE;
  }
  if (ctx->bits != 0 && QVNT_BN_Cmp(&ctx->modulus, n) == 0) {
    return QVNT_OK;
  }
  if (w + 1 > ctx->modulus.capacity || w > ctx->rr.capacity) {
    return QVNT_ERR_BUFFER_SMALL;
  }
  // R^2 = 2^(64(w+1)) mod N.
  const uint32_t bigWords = 2 * (w + 1) + 1;
  Scratch t(size_t{bigWords} + w + qvnt::words::divideScratch(bigWords, w));
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  t.get()[bigWords - 1] = 1;
  uint32_t* rem = t.get() + bigWords;
  qvnt::words::divide(nullptr, rem, t.get(), bigWords, n->words, w, rem + w);

  QVNT_BN_Clear(&ctx->modulus);
  std::memcpy(ctx->modulus.words, n->words, size_t{w} * sizeof(uint32_t));
  ctx->modulus.length = w;
  ctx->bits = 32 * w;
  ctx->minusInverse = qvnt::words::montgomeryInverse(n->words[0]);
  QVNT_BN_Clear(&ctx->rr);
  return qvnt::bn::store(&ctx->rr, rem, w, false);
}

int32_t QVNT_MONT_Red(QVNT_BN* r, const QVNT_BN* a, const QVNT_MONT* ctx) {
  if (missing(r) || missing(a) || ctx == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (ctx->bits == 0 || qvnt::bn::isZero(a)) {
    return qvnt::bn::setWord(r, 0);
  }
  const uint32_t w = modulusWords(ctx);
  Scratch out(w);
  if (!out.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = reduceAny(out.get(), a->words, a->length, ctx);
  if (rc != QVNT_OK) {
    return rc;
  }
  return qvnt::bn::store(r, out.get(), w, isNegative(a) != (ctx->modulus.sign != 0));
}

int32_t QVNT_MONT_Mul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_MONT* ctx) {
  if (missing(r) || missing(a) || missing(b) || ctx == nullptr) {
    return QVNT_ERR_NULL;
  }
  if (ctx->bits == 0) {
    return qvnt::bn::setWord(r, 0);
  }
  uint32_t na = sigLength(a), nb = sigLength(b);
  const uint32_t w = modulusWords(ctx);
  Scratch t(size_t{na} + nb + w);
  if (!t.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  uint32_t* product = t.get();
  uint32_t* out = product + na + nb;
  int32_t rc = qvnt::bn::product(product, a->words, na, b->words, nb);
  if (rc == QVNT_OK) {
    rc = reduceAny(out, product, na + nb, ctx);
  }
  if (rc != QVNT_OK) {
    return rc;
  }
  bool negative = (isNegative(a) != isNegative(b)) != (ctx->modulus.sign != 0);
  return qvnt::bn::store(r, out, w, negative);
}
