// Montgomery products on 32-bit word arrays with a radix of any word count: the reduction of
// the Montgomery context and the products of the elliptic-curve field, whose radix lies one
// word above the modulus. The exponentiations work on 64-bit limbs instead (bignum/Limbs.h).
#pragma once

#include <cstdint>

namespace qvnt::mont {

// Reduction modulo m[0..w) (odd) with the radix 2^(32 * steps), steps >= w: out[0..w) =
// t * 2^(-32 * steps) mod m for t < m * 2^(32 * steps). t holds w + steps words and is
// destroyed; out may not alias t. The final subtraction is taken or not by a mask, so the
// time does not depend on the values.
void reduce(uint32_t* out, uint32_t* t, const uint32_t* m, uint32_t w, uint32_t steps, uint32_t minusInverse);

// out[0..w) = a * b * 2^(-32 * steps) mod m for a, b < m. scratch holds scratchWords(w, steps)
// words; out may alias a or b.
void multiply(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint32_t* m, uint32_t w,
              uint32_t steps, uint32_t minusInverse, uint32_t* scratch);
void square(uint32_t* out, const uint32_t* a, const uint32_t* m, uint32_t w, uint32_t steps,
            uint32_t minusInverse, uint32_t* scratch);

// Words of scratch that multiply() and square() need.
inline uint32_t scratchWords(uint32_t w, uint32_t steps) { return w + steps; }

}  // namespace qvnt::mont
