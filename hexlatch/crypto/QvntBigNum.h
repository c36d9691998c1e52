// The library's multi-precision integers and their arithmetic: what RSA, DSA, Diffie-Hellman,
// the elliptic curves and the link's key exchange compute with.
//
// A QVNT_BN holds a sign and a magnitude of 32-bit words, least significant first. Results
// come first in the argument lists and may be the same number as an input unless noted. A
// result must fit the capacity of its destination: an operation whose result would not fit
// answers QVNT_ERR_BUFFER_SMALL and leaves the destination as it was. Every operation returns
// 0 or a status of CryptoIds.h; QVNT_ERR_NULL for a missing number; QVNT_ERR_NO_MEMORY when a
// temporary cannot be allocated. Temporaries are taken from the heap, wiped and released
// before returning; nothing is cached between calls.
//
// Numbers are not shared between threads; apart from that every operation may run on any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "CryptoIds.h"

struct QVNT_BN {
  int32_t sign;       // 0 for a non-negative value, nonzero for a negative one
  uint32_t length;    // words in use; results drop their most significant zero words
  uint32_t capacity;  // words that the number may hold
  uint32_t* words;    // capacity words, least significant first
};

// Bytes of one block that holds a number's four fields and its words, as QVNT_BN_Alloc and
// QVNT_BN_Init lay it out.
constexpr size_t QVNT_BN_BlockSize(uint32_t words) {
  return sizeof(QVNT_BN) + size_t{words} * sizeof(uint32_t);
}

// A new zero number of that capacity in one zero-filled block (release it with QVNT_Free),
// or null.
QVNT_BN* QVNT_BN_Alloc(uint32_t words);
// Lays a zero number with that capacity out in a caller buffer of QVNT_BN_BlockSize(words)
// bytes; returns the buffer, or null for a null buffer.
QVNT_BN* QVNT_BN_Init(void* buffer, uint32_t words);
// Sign 0, length 0, all capacity words zero.
int32_t QVNT_BN_Clear(QVNT_BN* a);
// Sign, length and words of src into dst.
int32_t QVNT_BN_Copy(QVNT_BN* dst, const QVNT_BN* src);

// -1, 0 or 1 comparing magnitudes, signs ignored; leading zero words do not count. A null
// number compares as zero.
int32_t QVNT_BN_Cmp(const QVNT_BN* a, const QVNT_BN* b);
// Signed comparison: a negative a against a non-negative b gives -1, the reverse 1;
// otherwise the magnitude comparison.
int32_t QVNT_BN_CmpSigned(const QVNT_BN* a, const QVNT_BN* b);

int32_t QVNT_BN_Add(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b);
int32_t QVNT_BN_Sub(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b);
// r's capacity must hold length(a) + length(b) words (significant words).
int32_t QVNT_BN_Mul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b);
// q = |a| / |b| rounded down, with sign a.sign xor b.sign; r = |a| mod |b| with a's sign.
// Either output may be null; q and r must be different numbers. QVNT_ERR_INVALID for a zero
// divisor.
int32_t QVNT_BN_Div(QVNT_BN* q, QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b);
// r = a * 2^n and r = |a| / 2^n rounded down, both keeping a's sign.
int32_t QVNT_BN_SHL(QVNT_BN* r, const QVNT_BN* a, uint32_t n);
int32_t QVNT_BN_SHR(QVNT_BN* r, const QVNT_BN* a, uint32_t n);
// Number of significant bits; 0 for zero or null.
uint32_t QVNT_BN_BitLen(const QVNT_BN* a);
// A random number of that many bits from the operating system's generator; the length is
// set to ceil(bits / 32) words without dropping zero words. QVNT_ERR_GENERAL when the
// generator fails.
int32_t QVNT_BN_Rand(QVNT_BN* r, uint32_t bits);

// Modular operations. Results lie in [0, m); negative operands are taken by their residue.
// QVNT_ERR_INVALID for a zero modulus.
int32_t QVNT_BN_ModRed(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* m);
int32_t QVNT_BN_ModAdd(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m);
int32_t QVNT_BN_ModSub(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m);
int32_t QVNT_BN_ModMul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_BN* m);
// r = a^-1 mod m by the extended Euclidean algorithm. QVNT_ERR_NEGATIVE for a negative a;
// QVNT_ERR_NO_INVERSE, with r set to zero, when gcd(a, m) != 1.
int32_t QVNT_BN_ModInv(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* m);
// 0 when gcd(a, b) = 1, QVNT_ERR_GENERAL otherwise.
int32_t QVNT_BN_CheckCoprime(const QVNT_BN* a, const QVNT_BN* b);

// r = the big-endian octet string (length 0 gives zero). QVNT_ERR_INVALID when octets or r is
// null; QVNT_ERR_BUFFER_SMALL when its significant bytes do not fit r.
int32_t QVNT_OS2BN(const uint8_t* octets, uint32_t length, QVNT_BN* r);
// Writes |a| as exactly n bytes, most significant first, zero bytes in front.
// QVNT_ERR_BUFFER_SMALL when the value needs more than n bytes. QVNT_BN2FixedOS is the same
// operation under the name the record writers use.
int32_t QVNT_BN2OS(const QVNT_BN* a, uint32_t n, uint8_t* out);
int32_t QVNT_BN2FixedOS(const QVNT_BN* a, uint32_t n, uint8_t* out);

// Montgomery arithmetic modulo an odd N of w words, with the radix R = 2^(32 * (w + 1)).
struct QVNT_MONT {
  uint32_t bits;          // bit length of N made up to a multiple of 32; 0 before set-up
  QVNT_BN rr;             // R^2 mod N, to enter Montgomery form
  QVNT_BN modulus;        // N, with one zero word above its length
  uint32_t minusInverse;  // -N^-1 mod 2^32
};

// A new context whose numbers have that capacity (at least N's words plus one), in one block
// released with QVNT_Free; or null.
QVNT_MONT* QVNT_MONT_Alloc(uint32_t words);
// Prepares ctx for N; nothing to do when it already holds N. QVNT_ERR_INVALID for a null
// argument or a zero N; QVNT_ERR_NO_INVERSE for an even N.
int32_t QVNT_MONT_Set(QVNT_MONT* ctx, const QVNT_BN* n);
// r = a * R^-1 mod N; zero when a is zero or ctx was never set.
int32_t QVNT_MONT_Red(QVNT_BN* r, const QVNT_BN* a, const QVNT_MONT* ctx);
// r = a * b * R^-1 mod N.
int32_t QVNT_MONT_Mul(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* b, const QVNT_MONT* ctx);

// r = a^e mod m by square-and-multiply over a Montgomery context built for the call. Each bit
// of e's significant words takes one squaring and one product, the product kept or dropped by
// a mask, so that the exponent may be secret. QVNT_ERR_INVALID for a zero modulus or a
// negative exponent; QVNT_ERR_NO_INVERSE for an even modulus.
int32_t QVNT_BN_ModExp(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m);
// r = a^e mod m by fixed windows over Montgomery products of word arrays, every table entry
// read for each window: the sequence of products and the memory touched depend on the modulus
// and on the count of e's significant words only, so this is the form for secret exponents
// (private keys, Diffie-Hellman values, nonces). r needs m's word count of capacity.
// QVNT_ERR_INVALID for a zero modulus or a negative exponent; QVNT_ERR_NO_INVERSE for an even
// modulus.
int32_t QVNT_BN_ModExp2(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m);
// The same result by sliding windows, faster, but the products it runs follow the bits of e:
// use it only where e is public (a public key's exponent, the exponents of a signature check,
// values derived from public parameters). Errors as QVNT_BN_ModExp2.
int32_t QVNT_BN_ModExp2Vartime(QVNT_BN* r, const QVNT_BN* a, const QVNT_BN* e, const QVNT_BN* m);

// Probabilistic primality test: trial division by a fixed table, then rounds of
// Miller-Rabin with random bases. 0 when n passes; QVNT_ERR_INVALID when n is zero, even,
// one or found composite. A number of one word is decided exactly by trial division.
int32_t QVNT_BN_MillerRabin(const QVNT_BN* n, uint32_t rounds);
