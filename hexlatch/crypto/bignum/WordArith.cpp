#include "bignum/WordArith.h"

#include <cstring>

namespace qvnt::words {

int compare(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  na = significant(a, na);
  nb = significant(b, nb);
  if (na != nb) {
    return na < nb ? -1 : 1;
  }
  for (uint32_t i = na; i-- > 0;) {
    if (a[i] != b[i]) {
      return a[i] < b[i] ? -1 : 1;
    }
  }
  return 0;
}

uint32_t add(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  uint64_t carry = 0;
  uint32_t i = 0;
  for (; i < nb; ++i) {
    carry += uint64_t{a[i]} + b[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  for (; i < na; ++i) {
    carry += a[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t sub(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  uint32_t borrow = 0;
  uint32_t i = 0;
  for (; i < nb; ++i) {
    uint64_t d = uint64_t{a[i]} - b[i] - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  for (; i < na; ++i) {
    uint64_t d = uint64_t{a[i]} - borrow;
    r[i] = static_cast<uint32_t>(d);
    borrow = static_cast<uint32_t>(d >> 63);
  }
  return borrow;
}

uint32_t mulAddWord(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t w) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    carry += uint64_t{a[i]} * w + r[i];
    r[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  return static_cast<uint32_t>(carry);
}

uint32_t mulSubWord(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t w) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t p = uint64_t{a[i]} * w + carry;
    uint32_t lo = static_cast<uint32_t>(p);
    carry = (p >> 32) + (r[i] < lo);
    r[i] -= lo;
  }
  return static_cast<uint32_t>(carry);
}

void mul(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb) {
  if (na == 0 || nb == 0) {
    std::memset(r, 0, (size_t{na} + nb) * sizeof(uint32_t));
    return;
  }
  // Product scanning: each result word is one column of products summed in a wide
  // accumulator, which keeps the carries off the multiplications' path.
  unsigned __int128 acc = 0;
  for (uint32_t k = 0; k + 1 < na + nb; ++k) {
    uint32_t lo = k + 1 > nb ? k + 1 - nb : 0;
    uint32_t hi = k < na - 1 ? k : na - 1;
    for (uint32_t i = lo; i <= hi; ++i) {
      acc += uint64_t{a[i]} * b[k - i];
    }
    r[k] = static_cast<uint32_t>(acc);
    acc >>= 32;
  }
  r[na + nb - 1] = static_cast<uint32_t>(acc);
}

void square(uint32_t* r, const uint32_t* a, uint32_t n) {
  if (n == 0) {
    return;
  }
  // Column k holds a[i]·a[k - i] twice for i < k - i: each cross product is computed
  // once and doubled, and the square a[k/2]^2 joins even columns.
  unsigned __int128 acc = 0;
  for (uint32_t k = 0; k + 1 < 2 * n; ++k) {
    uint32_t lo = k + 1 > n ? k + 1 - n : 0;
    unsigned __int128 cross = 0;
    for (uint32_t i = lo; 2 * i < k; ++i) {
      cross += uint64_t{a[i]} * a[k - i];
    }
    acc += cross << 1;
    if (k % 2 == 0) {
      acc += uint64_t{a[k / 2]} * a[k / 2];
    }
    r[k] = static_cast<uint32_t>(acc);
    acc >>= 32;
  }
  r[2 * n - 1] = static_cast<uint32_t>(acc);
}

uint32_t shiftLeft(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t bits) {
  if (bits == 0) {
    if (r != a && n > 0) {
      std::memmove(r, a, size_t{n} * sizeof(uint32_t));
    }
    return 0;
  }
  uint32_t out = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t w = a[i];
    r[i] = (w << bits) | out;
    out = w >> (32 - bits);
  }
  return out;
}

uint32_t shiftRight(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t bits) {
  if (bits == 0) {
    if (r != a && n > 0) {
      std::memmove(r, a, size_t{n} * sizeof(uint32_t));
    }
    return 0;
  }
  uint32_t out = 0;
  for (uint32_t i = n; i-- > 0;) {
    uint32_t w = a[i];
    r[i] = (w >> bits) | out;
    out = w << (32 - bits);
  }
  return out;
}

uint32_t gcdWord(uint32_t a, uint32_t b) {
  while (b != 0) {
    uint32_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

uint32_t modWord(const uint32_t* a, uint32_t n, uint32_t w) {
  uint64_t rem = 0;
  for (uint32_t i = n; i-- > 0;) {
    rem = ((rem << 32) | a[i]) % w;
  }
  return static_cast<uint32_t>(rem);
}

void divide(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb,
            uint32_t* scratch) {
  if (nb == 1) {
    uint64_t rem = 0;
    for (uint32_t i = na; i-- > 0;) {
      uint64_t cur = (rem << 32) | a[i];
      if (q != nullptr) {
        q[i] = static_cast<uint32_t>(cur / b[0]);
      }
      rem = cur % b[0];
    }
    if (r != nullptr) {
      r[0] = static_cast<uint32_t>(rem);
    }
    return;
  }
  // Normalise so that the divisor's top bit is set; then each quotient word estimated from
  // the top two dividend words is at most two too large.
  uint32_t s = static_cast<uint32_t>(__builtin_clz(b[nb - 1]));
  uint32_t* un = scratch;
  uint32_t* vn = scratch + na + 1;
  shiftLeft(vn, b, nb, s);
  un[na] = shiftLeft(un, a, na, s);
  const uint32_t vTop = vn[nb - 1];
  for (uint32_t j = na - nb + 1; j-- > 0;) {
    uint32_t top = un[j + nb];
    uint32_t qhat;
    if (top >= vTop) {
      qhat = 0xFFFFFFFFu;
    } else {
      qhat = static_cast<uint32_t>(((uint64_t{top} << 32) | un[j + nb - 1]) / vTop);
    }
    uint32_t borrow = mulSubWord(un + j, vn, nb, qhat);
    un[j + nb] = top - borrow;
    bool negative = top < borrow;
    while (negative) {
      --qhat;
      uint64_t t = uint64_t{un[j + nb]} + add(un + j, un + j, nb, vn, nb);
      un[j + nb] = static_cast<uint32_t>(t);
      negative = (t >> 32) == 0;
    }
    if (q != nullptr) {
      q[j] = qhat;
    }
  }
  if (r != nullptr) {
    shiftRight(r, un, nb, s);
  }
}

uint32_t montgomeryInverse(uint32_t m0) {
  // c = m0 is right modulo 8 for odd m0; each step doubles the correct bits.
  uint32_t c = m0;
  for (int i = 0; i < 5 && m0 * c != 1; ++i) {
    c *= 2 - m0 * c;
  }
  return 0u - c;
}

}  // namespace qvnt::words
