#include "pubkey/EcPoint.h"

#include <cstring>
#include <initializer_list>

#include "QvntMemory.h"
#include "bignum/BigNumInternal.h"
#include "bignum/MontgomeryWords.h"
#include "bignum/WordArith.h"
#include "core/HeapBuffer.h"

using qvnt::bn::missing;
using qvnt::bn::Temp;

namespace qvnt::ec {

namespace {

constexpr uint32_t W = kMaxFieldWords;
constexpr uint32_t kOddMultiples = 8;  // P, 3P, ..., 15P
constexpr uint32_t kMaxDigits = 32 * 19 + 2;

using Fe = uint32_t[W];

struct Point {
  Fe x, y, z;
  Fe t;       // a·z^4, kept by the running point for its doublings
  Fe z2, z3;  // z^2 and z^3, kept by the precomputed points for the additions
  uint32_t infinity;
};

// Everything one multiplication works in, taken from the heap once.
struct Work {
  uint32_t w;
  uint32_t minusInverse;
  Fe m, one, a, rr;
  uint32_t scratch[2 * W + 1];
  Fe t0, t1, t2, t3, t4, t5, t6, t7;
  Point table[2][kOddMultiples];
  Point acc, negated;
  int8_t digits[2][kMaxDigits];
  uint32_t digitCount[2];
  uint32_t kWords[20];
};

struct Field {
  Work& k;

  uint32_t w() const { return k.w; }
  void mul(uint32_t* out, const uint32_t* a, const uint32_t* b) const {
    mont::multiply(out, a, b, k.m, k.w, k.w + 1, k.minusInverse, k.scratch);
  }
  void sqr(uint32_t* out, const uint32_t* a) const {
    mont::square(out, a, k.m, k.w, k.w + 1, k.minusInverse, k.scratch);
  }
  void add(uint32_t* out, const uint32_t* a, const uint32_t* b) const {
    uint32_t carry = words::add(out, a, k.w, b, k.w);
    if (carry != 0 || words::compare(out, k.w, k.m, k.w) >= 0) {
      words::sub(out, out, k.w, k.m, k.w);
    }
  }
  void sub(uint32_t* out, const uint32_t* a, const uint32_t* b) const {
    if (words::sub(out, a, k.w, b, k.w) != 0) {
      words::add(out, out, k.w, k.m, k.w);
    }
  }
  void neg(uint32_t* out, const uint32_t* a) const {
    if (isZero(a)) {
      std::memset(out, 0, sizeof(Fe));
    } else {
      words::sub(out, k.m, k.w, a, k.w);
    }
  }
  bool isZero(const uint32_t* a) const { return words::significant(a, k.w) == 0; }
  bool equal(const uint32_t* a, const uint32_t* b) const {
    return std::memcmp(a, b, k.w * sizeof(uint32_t)) == 0;
  }
  void copy(uint32_t* out, const uint32_t* a) const { std::memcpy(out, a, sizeof(Fe)); }
  // Into Montgomery form (x·R mod p) and out of it.
  void enter(uint32_t* out, const uint32_t* a) const { mul(out, a, k.rr); }
  void leave(uint32_t* out, const uint32_t* a) const {
    Fe plainOne = {1};
    mul(out, a, plainOne);
  }
};

// t = a·z^4.
void refreshT(const Field& f, Point& p) {
  f.sqr(f.k.t7, p.z);
  f.sqr(f.k.t7, f.k.t7);
  f.mul(p.t, f.k.t7, f.k.a);
}

void refreshZPowers(const Field& f, Point& p) {
  f.sqr(p.z2, p.z);
  f.mul(p.z3, p.z2, p.z);
}

// p = 2p in the modified Jacobian form (x, y, z, a·z^4).
void dbl(const Field& f, Point& p) {
  if (p.infinity != 0) {
    return;
  }
  if (f.isZero(p.y)) {
    p.infinity = 1;
    return;
  }
  Work& k = f.k;
  uint32_t *xx = k.t0, *yy = k.t1, *yyyy = k.t2, *s = k.t3, *mm = k.t4, *u = k.t5;
  f.sqr(xx, p.x);
  f.sqr(yy, p.y);
  f.sqr(yyyy, yy);
  f.mul(s, p.x, yy);
  f.add(s, s, s);
  f.add(s, s, s);  // S = 4·x·y^2
  f.add(mm, xx, xx);
  f.add(mm, mm, xx);
  f.add(mm, mm, p.t);  // M = 3x^2 + a·z^4
  f.add(u, yyyy, yyyy);
  f.add(u, u, u);
  f.add(u, u, u);  // U = 8y^4
  f.mul(p.z, p.y, p.z);
  f.add(p.z, p.z, p.z);  // z' = 2yz
  f.sqr(p.x, mm);
  f.sub(p.x, p.x, s);
  f.sub(p.x, p.x, s);  // x' = M^2 - 2S
  f.sub(s, s, p.x);
  f.mul(p.y, mm, s);
  f.sub(p.y, p.y, u);  // y' = M(S - x') - U
  f.mul(p.t, u, p.t);
  f.add(p.t, p.t, p.t);  // a·z'^4 = 16y^4·a·z^4
}

// acc += q, q with its cached z^2 and z^3; acc keeps its a·z^4.
void add(const Field& f, Point& acc, const Point& q) {
  if (q.infinity != 0) {
    return;
  }
  if (acc.infinity != 0) {
    acc = q;
    refreshT(f, acc);
    return;
  }
  Work& k = f.k;
  uint32_t *z1z1 = k.t0, *u1 = k.t1, *u2 = k.t2, *s1 = k.t3, *s2 = k.t4, *h = k.t5, *r = k.t6;
  f.sqr(z1z1, acc.z);
  f.mul(u1, acc.x, q.z2);
  f.mul(u2, q.x, z1z1);
  f.mul(s1, acc.y, q.z3);
  f.mul(s2, z1z1, acc.z);
  f.mul(s2, q.y, s2);
  f.sub(h, u2, u1);
  f.sub(r, s2, s1);
  if (f.isZero(h)) {
    if (f.isZero(r)) {
      dbl(f, acc);  // the same point
    } else {
      acc.infinity = 1;  // its negative
    }
    return;
  }
  uint32_t *hh = k.t0, *hhh = k.t2, *v = k.t4;
  f.sqr(hh, h);
  f.mul(hhh, h, hh);
  f.mul(v, u1, hh);
  f.sqr(acc.x, r);
  f.sub(acc.x, acc.x, hhh);
  f.sub(acc.x, acc.x, v);
  f.sub(acc.x, acc.x, v);  // x3 = r^2 - H^3 - 2·U1·H^2
  f.sub(v, v, acc.x);
  f.mul(v, r, v);
  f.mul(s1, s1, hhh);
  f.sub(acc.y, v, s1);  // y3 = r(U1·H^2 - x3) - S1·H^3
  f.mul(acc.z, acc.z, q.z);
  f.mul(acc.z, acc.z, h);  // z3 = z1·z2·H
  refreshT(f, acc);
}

// 1 when the number does not fit the field's words or is negative.
bool unusable(const QVNT_BN* a, uint32_t w) { return qvnt::bn::isNegative(a) || qvnt::bn::sigLength(a) > w; }

void load(uint32_t* out, const QVNT_BN* a) {
  std::memset(out, 0, sizeof(Fe));
  std::memcpy(out, a->words, qvnt::bn::sigLength(a) * sizeof(uint32_t));
}

// The field constants of the curve.
int32_t prepare(Work& k, const Curve& curve) {
  const uint32_t w = qvnt::bn::sigLength(curve.p);
  if (w == 0 || w > W || !qvnt::bn::isOdd(curve.p) || unusable(curve.a, w)) {
    return QVNT_ERR_INVALID;
  }
  QVNT_MONT* ctx = QVNT_MONT_Alloc(w + 1);
  if (ctx == nullptr) {
    return QVNT_ERR_NO_MEMORY;
  }
  int32_t rc = QVNT_MONT_Set(ctx, curve.p);
  if (rc == QVNT_OK) {
    k.w = w;
    k.minusInverse = ctx->minusInverse;
    load(k.m, curve.p);
    load(k.rr, &ctx->rr);
    Field f{k};
    Fe plain = {1};
    f.enter(k.one, plain);
    load(plain, curve.a);
    f.enter(k.a, plain);
  }
  QVNT_Free(ctx);
  return rc;
}

// The odd multiples P, 3P, ..., 15P of an affine point, with their z powers.
void precompute(const Field& f, Point* table, const QVNT_BN* px, const QVNT_BN* py) {
  Point& p = table[0];
  std::memset(&p, 0, sizeof(Point));
  Fe plain;
  load(plain, px);
  f.enter(p.x, plain);
  load(plain, py);
  f.enter(p.y, plain);
  f.copy(p.z, f.k.one);
  refreshT(f, p);
  refreshZPowers(f, p);
  Point twice = p;
  dbl(f, twice);
  refreshZPowers(f, twice);
  for (uint32_t i = 1; i < kOddMultiples; ++i) {
    table[i] = table[i - 1];
    add(f, table[i], twice);
    refreshZPowers(f, table[i]);
  }
}

// Signed digits of k, least significant first: each zero or odd in [-15, 15].
uint32_t recode(Work& k, const QVNT_BN* scalar, int8_t* digits) {
  uint32_t n = qvnt::bn::sigLength(scalar);
  uint32_t* t = k.kWords;
  std::memset(t, 0, sizeof(k.kWords));
  std::memcpy(t, scalar->words, n * sizeof(uint32_t));
  const uint32_t len = n + 1;
  uint32_t count = 0;
  while (words::significant(t, len) != 0) {
    int32_t d = 0;
    if (t[0] & 1) {
      d = static_cast<int32_t>(t[0] & 31);
      if (d >= 16) {
        d -= 32;
      }
      if (d > 0) {
        t[0] -= static_cast<uint32_t>(d);
      } else {
        uint32_t up = static_cast<uint32_t>(-d);
        words::add(t, t, len, &up, 1);
      }
    }
    digits[count++] = static_cast<int8_t>(d);
    words::shiftRight(t, t, len, 1);
  }
  return count;
}

void addDigit(const Field& f, Point& acc, const Point* table, int8_t d) {
  if (d > 0) {
    add(f, acc, table[d / 2]);
  } else if (d < 0) {
    Point& neg = f.k.negated;
    neg = table[-d / 2];
    f.neg(neg.y, neg.y);
    add(f, acc, neg);
  }
}

// The affine coordinates of acc.
int32_t toAffine(const Field& f, const Curve& curve, Point& acc, QVNT_BN* rx, QVNT_BN* ry) {
  if (acc.infinity != 0) {
    return QVNT_ERR_INFINITY;
  }
  Work& k = f.k;
  f.leave(k.t0, acc.x);
  f.leave(k.t1, acc.y);
  f.leave(k.t2, acc.z);
  if (f.isZero(k.t2)) {
    return QVNT_ERR_INFINITY;
  }
  const uint32_t cap = 2 * W + 2;
  Temp x(cap), y(cap), z(cap), zi(cap), zi2(cap);
  if (!x.ok() || !y.ok() || !z.ok() || !zi.ok() || !zi2.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  qvnt::bn::store(x, k.t0, k.w, false);
  qvnt::bn::store(y, k.t1, k.w, false);
  qvnt::bn::store(z, k.t2, k.w, false);
  int32_t rc;
  if ((rc = QVNT_BN_ModInv(zi, z, curve.p)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(zi2, zi, zi, curve.p)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(x, x, zi2, curve.p)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(zi2, zi2, zi, curve.p)) != QVNT_OK ||
      (rc = QVNT_BN_ModMul(y, y, zi2, curve.p)) != QVNT_OK) {
    return rc;
  }
  if ((rc = QVNT_BN_Copy(rx, x)) != QVNT_OK) {
    return rc;
  }
  return QVNT_BN_Copy(ry, y);
}

}  // namespace

namespace {

struct Term {
  const QVNT_BN* k;
  const QVNT_BN* x;
  const QVNT_BN* y;
};

// (rx, ry) = the sum of k·P over one or two terms, the doublings shared (Shamir's method).
// badInput answers a negative or oversized scalar or coordinate.
int32_t sumOfProducts(const Curve& curve, QVNT_BN* rx, QVNT_BN* ry, const Term* terms, uint32_t count,
                      int32_t badInput) {
  if (missing(rx) || missing(ry) || missing(curve.p) || missing(curve.a)) {
    return QVNT_ERR_NULL;
  }
  for (uint32_t t = 0; t < count; ++t) {
    if (missing(terms[t].k) || missing(terms[t].x) || missing(terms[t].y)) {
      return QVNT_ERR_NULL;
    }
  }
  HeapBuffer<Work> work(1);
  if (!work.ok()) {
    return QVNT_ERR_NO_MEMORY;
  }
  Work& wk = *work.get();
  int32_t rc = prepare(wk, curve);
  if (rc != QVNT_OK) {
    return rc;
  }
  for (uint32_t t = 0; t < count; ++t) {
    if (qvnt::bn::isNegative(terms[t].k) || qvnt::bn::sigLength(terms[t].k) > 19 ||
        unusable(terms[t].x, wk.w) || unusable(terms[t].y, wk.w)) {
      return badInput;
    }
  }
  Field f{wk};
  uint32_t top = 0;
  for (uint32_t t = 0; t < count; ++t) {
    precompute(f, wk.table[t], terms[t].x, terms[t].y);
    wk.digitCount[t] = recode(wk, terms[t].k, wk.digits[t]);
    top = wk.digitCount[t] > top ? wk.digitCount[t] : top;
  }
  wk.acc.infinity = 1;
  for (uint32_t i = top; i-- > 0;) {
    dbl(f, wk.acc);
    for (uint32_t t = 0; t < count; ++t) {
      if (i < wk.digitCount[t]) {
        addDigit(f, wk.acc, wk.table[t], wk.digits[t][i]);
      }
    }
  }
  return toAffine(f, curve, wk.acc, rx, ry);
}

}  // namespace

int32_t multiply(const Curve& curve, QVNT_BN* rx, QVNT_BN* ry, const QVNT_BN* k, const QVNT_BN* px,
                 const QVNT_BN* py) {
  const Term term{k, px, py};
  return sumOfProducts(curve, rx, ry, &term, 1, QVNT_ERR_INVALID);
}

int32_t multiplyTwo(const Curve& curve, QVNT_BN* rx, QVNT_BN* ry, const QVNT_BN* u1, const QVNT_BN* gx,
                    const QVNT_BN* gy, const QVNT_BN* u2, const QVNT_BN* qx, const QVNT_BN* qy) {
  const Term terms[] = {{u1, gx, gy}, {u2, qx, qy}};
  return sumOfProducts(curve, rx, ry, terms, 2, QVNT_ERR_GENERAL);
}

bool onCurve(const Curve& curve, const QVNT_BN* x, const QVNT_BN* y) {
  if (missing(x) || missing(y) || missing(curve.p) || missing(curve.a) || missing(curve.b) ||
      qvnt::bn::isNegative(x) || qvnt::bn::isNegative(y) || QVNT_BN_Cmp(x, curve.p) >= 0 ||
      QVNT_BN_Cmp(y, curve.p) >= 0 || qvnt::bn::isZero(curve.p)) {
    return false;
  }
  const uint32_t cap = 2 * qvnt::bn::sigLength(curve.p) + 2;
  Temp lhs(cap), rhs(cap), t(cap);
  if (!lhs.ok() || !rhs.ok() || !t.ok()) {
    return false;
  }
  // y^2 against (x^2 + a)·x + b.
  return QVNT_BN_ModMul(lhs, y, y, curve.p) == QVNT_OK && QVNT_BN_ModMul(t, x, x, curve.p) == QVNT_OK &&
         QVNT_BN_ModAdd(t, t, curve.a, curve.p) == QVNT_OK && QVNT_BN_ModMul(t, t, x, curve.p) == QVNT_OK &&
         QVNT_BN_ModAdd(rhs, t, curve.b, curve.p) == QVNT_OK && QVNT_BN_Cmp(lhs, rhs) == 0;
}

}  // namespace qvnt::ec
