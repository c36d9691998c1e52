// The word-array layer under the big numbers: plain arrays of 32-bit words, least
// significant first, with explicit lengths. Outputs may alias an input of the same position
// unless noted. Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/HeapBuffer.h"

namespace qvnt::words {

// Length without the most significant zero words.
inline uint32_t significant(const uint32_t* a, uint32_t n) {
  while (n > 0 && a[n - 1] == 0) {
    --n;
  }
  return n;
}

inline uint32_t bitLength(uint32_t w) { return w == 0 ? 0 : 32 - static_cast<uint32_t>(__builtin_clz(w)); }

// -1, 0 or 1; leading zero words do not count.
int compare(const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);

// r[0..na) = a + b with na >= nb; returns the carry out.
uint32_t add(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);
// r[0..na) = a - b with na >= nb; returns the borrow out.
uint32_t sub(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);

// r[0..n) += a[0..n) * w; returns the carry word.
uint32_t mulAddWord(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t w);
// r[0..n) -= a[0..n) * w; returns the borrow word.
uint32_t mulSubWord(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t w);

// r[0..na+nb) = a * b, schoolbook, for the short operands of the curves; long ones go through
// bn::product on 64-bit limbs. r must not alias a or b.
void mul(uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);
// r[0..2n) = a * a, each cross product computed once and doubled; r must not alias a.
void square(uint32_t* r, const uint32_t* a, uint32_t n);

// r[0..n) = a << bits (bits < 32); returns the bits shifted out at the top.
uint32_t shiftLeft(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t bits);
// r[0..n) = a >> bits (bits < 32); returns the bits shifted out at the bottom, in the top
// of the word.
uint32_t shiftRight(uint32_t* r, const uint32_t* a, uint32_t n, uint32_t bits);

uint32_t gcdWord(uint32_t a, uint32_t b);
// a[0..n) mod w, from the most significant end.
uint32_t modWord(const uint32_t* a, uint32_t n, uint32_t w);

// Words of scratch that divide() needs for a dividend of na and a divisor of nb words.
inline size_t divideScratch(uint32_t na, uint32_t nb) { return size_t{na} + 1 + nb; }

// Long division of a[0..na) by b[0..nb) (b's top word nonzero, na >= nb): q[0..na-nb+1)
// receives the quotient and r[0..nb) the remainder; either may be null. scratch holds
// divideScratch(na, nb) words. Outputs must not alias the inputs.
void divide(uint32_t* q, uint32_t* r, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb,
            uint32_t* scratch);

// -m0^-1 mod 2^32 for an odd m0, by Newton iteration.
uint32_t montgomeryInverse(uint32_t m0);

// Words of scratch for one operation.
using Scratch = HeapBuffer<uint32_t>;

}  // namespace qvnt::words
