#include "bignum/Limbs.h"

#include <cstring>

namespace qvnt::limbs {

namespace {

using Wide = unsigned __int128;

// A column sum of products: three limbs, enough for the 2n products of a column of n-limb
// operands. Product scanning sums each column here and hands its low limb on, which keeps
// the carries off the multiplications' path.
struct Column {
  Wide low = 0;  // the two lower limbs
  Limb high = 0;

  void mac(Limb a, Limb b) {
    Wide p = Wide{a} * b;
    low += p;
    high += low < p;
  }
  void add(const Column& c) {
    low += c.low;
    high += c.high + (low < c.low);
  }
  Limb bottom() const { return static_cast<Limb>(low); }
  // The low limb, the rest moved down by one limb.
  Limb take() {
    Limb out = static_cast<Limb>(low);
    low = (low >> 64) | (Wide{high} << 64);
    high = 0;
    return out;
  }
};

// r[0..n) = a[0..n) + b[0..nb) with nb <= n; returns the carry out.
Limb addInto(Limb* r, const Limb* a, uint32_t n, const Limb* b, uint32_t nb) {
  Limb carry = 0;
  uint32_t i = 0;
  for (; i < nb; ++i) {
    Wide s = Wide{a[i]} + b[i] + carry;
    r[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> 64);
  }
  for (; i < n; ++i) {
    Limb v = a[i] + carry;
    carry = v < carry;
    r[i] = v;
  }
  return carry;
}

// d[0..h) = |x0[0..h) - x1[0..l)| with l <= h; true when x1 was the larger. No branch on the
// values: the difference is negated by a mask.
bool absDiff(Limb* d, const Limb* x0, const Limb* x1, uint32_t h, uint32_t l) {
  Limb borrow = 0;
  uint32_t i = 0;
  for (; i < l; ++i) {
    Wide t = Wide{x0[i]} - x1[i] - borrow;
    d[i] = static_cast<Limb>(t);
    borrow = static_cast<Limb>(t >> 64) & 1;
  }
  for (; i < h; ++i) {
    Limb v = x0[i] - borrow;
    borrow = x0[i] < borrow;
    d[i] = v;
  }
  const Limb flip = 0 - borrow;
  Limb carry = borrow;
  for (i = 0; i < h; ++i) {
    Limb v = (d[i] ^ flip) + carry;
    carry = v < carry;
    d[i] = v;
  }
  return borrow != 0;
}

// r[h..) += the middle term: z0 + z2 - t when subtract is set, z0 + z2 + t otherwise, with z0
// = r[0..2h), z2 = r[2h..2n), t = t[0..2h). u holds 2h + 1 limbs. The sign is applied by a
// mask, and the carry runs to the end of r.
void addMiddle(Limb* r, uint32_t n, uint32_t h, const Limb* t, bool subtract, Limb* u) {
  const uint32_t l = n - h;
  u[2 * h] = addInto(u, r, 2 * h, r + 2 * h, 2 * l);
  const Limb flip = 0 - static_cast<Limb>(subtract);
  Limb carry = flip & 1;
  for (uint32_t i = 0; i < 2 * h; ++i) {
    Wide s = Wide{u[i]} + (t[i] ^ flip) + carry;
    u[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> 64);
  }
  u[2 * h] += flip + carry;
  addInto(r + h, r + h, 2 * n - h, u, 2 * h + 1);
}

size_t splitScratch(uint32_t n, uint32_t threshold) {
  size_t total = 0;
  while (n >= threshold) {
    uint32_t h = (n + 1) / 2;
    total += 6 * size_t{h} + 1;
    n = h;
  }
  return total;
}

// Adds column k of a·a (n limbs) to acc: each cross product a[i]·a[k - i], i < k - i,
// computed once and taken twice, and the square a[k/2]^2 of an even column.
void addSquareColumn(Column& acc, const Limb* a, uint32_t n, uint32_t k) {
  Column cross;
  for (uint32_t i = k + 1 > n ? k + 1 - n : 0; 2 * i < k; ++i) {
    cross.mac(a[i], a[k - i]);
  }
  acc.add(cross);
  acc.add(cross);
  if (k % 2 == 0) {
    acc.mac(a[k / 2], a[k / 2]);
  }
}

void squareSchoolbook(Limb* r, const Limb* a, uint32_t n) {
  Column acc;
  for (uint32_t k = 0; k + 1 < 2 * n; ++k) {
    addSquareColumn(acc, a, n, k);
    r[k] = acc.take();
  }
  r[2 * n - 1] = acc.take();
}

void squareKaratsuba(Limb* r, const Limb* a, uint32_t n, uint32_t threshold, Limb* s) {
  if (n < threshold || n < 6) {
    squareSchoolbook(r, a, n);
    return;
  }
  const uint32_t h = (n + 1) / 2, l = n - h;
  Limb* d = s;
  Limb* t = d + h;
  Limb* u = t + 2 * h;
  Limb* rest = u + 2 * h + 1;
  absDiff(d, a, a + h, h, l);
  squareKaratsuba(r, a, h, threshold, rest);
  squareKaratsuba(r + 2 * h, a + h, l, threshold, rest);
  squareKaratsuba(t, d, h, threshold, rest);
  addMiddle(r, n, h, t, true, u);
}

}  // namespace

void fromWords(Limb* out, uint32_t n, const uint32_t* w, uint32_t nw) {
  for (uint32_t i = 0; i < n; ++i) {
    Limb lo = 2 * i < nw ? w[2 * i] : 0;
    Limb hi = 2 * i + 1 < nw ? w[2 * i + 1] : 0;
    out[i] = lo | (hi << 32);
  }
}

void toWords(uint32_t* w, uint32_t nw, const Limb* l) {
  for (uint32_t i = 0; i < nw; ++i) {
    w[i] = static_cast<uint32_t>(l[i / 2] >> (32 * (i % 2)));
  }
}

size_t mulScratch(uint32_t n) { return splitScratch(n, kKaratsubaLimbs); }

namespace {

// The schoolbook product of two operands of N limbs with its loops unrolled: the lengths that
// Karatsuba's halving reaches from the common key sizes.
template <uint32_t N>
void mulFixed(Limb* r, const Limb* a, const Limb* b) {
  Column acc;
#pragma GCC unroll 64
  for (uint32_t k = 0; k + 1 < 2 * N; ++k) {
    const uint32_t hi = k < N - 1 ? k : N - 1;
#pragma GCC unroll 32
    for (uint32_t i = k + 1 > N ? k + 1 - N : 0; i <= hi; ++i) {
      acc.mac(a[i], b[k - i]);
    }
    r[k] = acc.take();
  }
  r[2 * N - 1] = acc.take();
}

}  // namespace

void mulSchoolbook(Limb* r, const Limb* a, uint32_t na, const Limb* b, uint32_t nb) {
  if (na == nb) {
    switch (na) {
      case 8:
        return mulFixed<8>(r, a, b);
      case 12:
        return mulFixed<12>(r, a, b);
      case 16:
        return mulFixed<16>(r, a, b);
      default:
        break;
    }
  }
  if (na == 0 || nb == 0) {
    std::memset(r, 0, (size_t{na} + nb) * sizeof(Limb));
    return;
  }
  Column acc;
  for (uint32_t k = 0; k + 1 < na + nb; ++k) {
    uint32_t hi = k < na - 1 ? k : na - 1;
    for (uint32_t i = k + 1 > nb ? k + 1 - nb : 0; i <= hi; ++i) {
      acc.mac(a[i], b[k - i]);
    }
    r[k] = acc.take();
  }
  r[na + nb - 1] = acc.take();
}

void mulKaratsuba(Limb* r, const Limb* a, const Limb* b, uint32_t n, uint32_t threshold, Limb* s) {
  // Below six limbs the middle term would not fit above the halves.
  if (n < threshold || n < 6) {
    mulSchoolbook(r, a, n, b, n);
    return;
  }
  // a = a1·B^h + a0, b likewise: a·b = z2·B^2h + (z0 + z2 - (a0 - a1)(b0 - b1))·B^h + z0.
  const uint32_t h = (n + 1) / 2, l = n - h;
  Limb* da = s;
  Limb* db = da + h;
  Limb* t = db + h;
  Limb* u = t + 2 * h;
  Limb* rest = u + 2 * h + 1;
  bool negative = absDiff(da, a, a + h, h, l) != absDiff(db, b, b + h, h, l);
  mulKaratsuba(r, a, b, h, threshold, rest);
  mulKaratsuba(r + 2 * h, a + h, b + h, l, threshold, rest);
  mulKaratsuba(t, da, db, h, threshold, rest);
  addMiddle(r, n, h, t, !negative, u);
}

void mul(Limb* r, const Limb* a, uint32_t na, const Limb* b, uint32_t nb, Limb* scratch) {
  if (na == nb && na >= kKaratsubaLimbs) {
    mulKaratsuba(r, a, b, na, kKaratsubaLimbs, scratch);
  } else {
    mulSchoolbook(r, a, na, b, nb);
  }
}

void square(Limb* r, const Limb* a, uint32_t n, Limb* scratch) {
  if (n == 0) {
    return;
  }
  squareKaratsuba(r, a, n, kKaratsubaLimbs, scratch);
}

Limb montgomeryInverse(Limb m0) {
  // c = m0 is right modulo 8 for odd m0; each step doubles the correct bits.
  Limb c = m0;
  for (int i = 0; i < 6 && m0 * c != 1; ++i) {
    c *= 2 - m0 * c;
  }
  return 0 - c;
}

namespace {

// The end of both products: out = res or res - m, chosen by a mask.
void finish(Limb* out, Limb* res, Limb over, const Limb* m, uint32_t n) {
  Limb borrow = 0;
  for (uint32_t i = 0; i < n; ++i) {
    Wide d = Wide{res[i]} - m[i] - borrow;
    out[i] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> 64) & 1;
  }
  // The value over·R + res lies below 2m: take res - m unless that borrows past over.
  const Limb keep = 0 - (over | (borrow ^ 1));
  for (uint32_t i = 0; i < n; ++i) {
    out[i] = (out[i] & keep) | (res[i] & ~keep);
  }
}

}  // namespace

void montMul(Limb* out, const Limb* a, const Limb* b, const Limb* m, uint32_t n, Limb minusInverse,
             Limb* scratch) {
  // Column i gathers a[j]·b[i - j] and q[j]·m[i - j]; in the first n columns q[i] is chosen
  // so that the column's low limb becomes zero. The upper n columns are the result.
  Limb* q = scratch;
  Limb* res = scratch + n;
  Column acc;
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < i; ++j) {
      acc.mac(a[j], b[i - j]);
      acc.mac(q[j], m[i - j]);
    }
    acc.mac(a[i], b[0]);
    q[i] = acc.bottom() * minusInverse;
    acc.mac(q[i], m[0]);
    acc.take();
  }
  for (uint32_t i = n; i + 1 < 2 * n; ++i) {
    for (uint32_t j = i + 1 - n; j < n; ++j) {
      acc.mac(a[j], b[i - j]);
      acc.mac(q[j], m[i - j]);
    }
    res[i - n] = acc.take();
  }
  res[n - 1] = acc.take();
  finish(out, res, acc.take(), m, n);
}

void montSquare(Limb* out, const Limb* a, const Limb* m, uint32_t n, Limb minusInverse, Limb* scratch) {
  Limb* q = scratch;
  Limb* res = scratch + n;
  Column acc;
  for (uint32_t i = 0; i + 1 < 2 * n; ++i) {
    addSquareColumn(acc, a, n, i);
    if (i < n) {
      for (uint32_t j = 0; j < i; ++j) {
        acc.mac(q[j], m[i - j]);
      }
      q[i] = acc.bottom() * minusInverse;
      acc.mac(q[i], m[0]);
      acc.take();
    } else {
      for (uint32_t j = i + 1 - n; j < n; ++j) {
        acc.mac(q[j], m[i - j]);
      }
      res[i - n] = acc.take();
    }
  }
  res[n - 1] = acc.take();
  finish(out, res, acc.take(), m, n);
}

}  // namespace qvnt::limbs
