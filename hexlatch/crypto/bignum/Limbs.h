// The 64-bit layer under the long products and the exponentiations: the magnitudes of the
// word arrays (WordArith.h) two words to a limb, least significant first. A product of limbs
// takes a quarter of the multiplications of the same product in 32-bit words. Nothing here
// allocates, and no product branches on its operands' values: its time depends on the lengths
// alone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvnt::limbs {

using Limb = uint64_t;

// Limbs that hold n words.
constexpr uint32_t forWords(uint32_t n) { return (n + 1) / 2; }
// out[0..n) = w[0..nw), zeros above; nw <= 2n.
void fromWords(Limb* out, uint32_t n, const uint32_t* w, uint32_t nw);
// w[0..nw) = the low nw words of l.
void toWords(uint32_t* w, uint32_t nw, const Limb* l);

// From this many limbs on, equal-length products split by Karatsuba: the crossover that
// bench_bignum measures on this kind of machine (it prints the schoolbook and the split
// product side by side).
inline constexpr uint32_t kKaratsubaLimbs = 24;

// Limbs of scratch that mul() and square() need for operands of at most n limbs.
size_t mulScratch(uint32_t n);
// r[0..na+nb) = a·b; r must not alias a or b. Karatsuba when na == nb >= kKaratsubaLimbs.
void mul(Limb* r, const Limb* a, uint32_t na, const Limb* b, uint32_t nb, Limb* scratch);
// r[0..2n) = a·a; r must not alias a.
void square(Limb* r, const Limb* a, uint32_t n, Limb* scratch);

// The two forms on their own, for the benchmark that measures the crossover: product
// scanning, and Karatsuba down to parts below threshold limbs.
void mulSchoolbook(Limb* r, const Limb* a, uint32_t na, const Limb* b, uint32_t nb);
void mulKaratsuba(Limb* r, const Limb* a, const Limb* b, uint32_t n, uint32_t threshold, Limb* scratch);

// -m0^-1 mod 2^64 for an odd m0.
Limb montgomeryInverse(Limb m0);

// Montgomery products modulo an odd m[0..n) with the radix R = 2^(64n): out[0..n) =
// a·b·R^-1 mod m for a, b < m. out may alias a or b; scratch holds montScratch(n) limbs. The
// multiplication and the reduction run column by column in one pass, and the last
// subtraction is taken or not by a mask.
constexpr size_t montScratch(uint32_t n) { return 2 * size_t{n}; }
void montMul(Limb* out, const Limb* a, const Limb* b, const Limb* m, uint32_t n, Limb minusInverse,
             Limb* scratch);
// The same for a·a, each cross product computed once and doubled.
void montSquare(Limb* out, const Limb* a, const Limb* m, uint32_t n, Limb minusInverse, Limb* scratch);

}  // namespace qvnt::limbs
