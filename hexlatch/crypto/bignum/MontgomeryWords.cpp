#include "bignum/MontgomeryWords.h"

#include <cstring>

#include "bignum/WordArith.h"

namespace qvnt::mont {

void reduce(uint32_t* out, uint32_t* t, const uint32_t* m, uint32_t w, uint32_t steps,
            uint32_t minusInverse) {
  // Column by column (product scanning): column i gathers t[i] and every q[j]·m[i - j]
  // in one accumulator. In the first steps columns q[i] is chosen so that the column's
  // low word becomes zero; it is kept in t[i], which the column has consumed. The
  // remaining w columns are the result, written back over t[steps ...].
  unsigned __int128 acc = 0;
  uint32_t* q = t;
  for (uint32_t i = 0; i < steps; ++i) {
    acc += t[i];
    for (uint32_t j = i + 1 > w ? i + 1 - w : 0; j < i; ++j) {
      acc += uint64_t{q[j]} * m[i - j];
    }
    q[i] = static_cast<uint32_t>(acc) * minusInverse;
    acc += uint64_t{q[i]} * m[0];
    acc >>= 32;
  }
  for (uint32_t i = steps; i < steps + w; ++i) {
    acc += t[i];
    for (uint32_t j = i + 1 - w; j < steps; ++j) {
      acc += uint64_t{q[j]} * m[i - j];
    }
    t[i] = static_cast<uint32_t>(acc);
    acc >>= 32;
  }
  const uint32_t over = static_cast<uint32_t>(acc);
  // The value over·2^(32w) + res lies below 2m: take res - m unless that borrows past over.
  const uint32_t* res = t + steps;
  uint32_t borrow = words::sub(out, res, w, m, w);
  uint32_t mask = 0u - (over | (borrow ^ 1u));
  for (uint32_t i = 0; i < w; ++i) {
    out[i] = (out[i] & mask) | (res[i] & ~mask);
  }
}

void multiply(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t w,
              uint32_t steps, uint32_t minusInverse, uint32_t* scratch) {
  words::mul(scratch, a, w, b, w);
  std::memset(scratch + 2 * w, 0, size_t{steps - w} * sizeof(uint32_t));
  reduce(out, scratch, m, w, steps, minusInverse);
}

void square(uint32_t* out, const uint32_t* a, const uint32_t* m, uint32_t w, uint32_t steps,
            uint32_t minusInverse, uint32_t* scratch) {
  words::square(scratch, a, w);
  std::memset(scratch + 2 * w, 0, size_t{steps - w} * sizeof(uint32_t));
  reduce(out, scratch, m, w, steps, minusInverse);
}

}  // namespace qvnt::mont
