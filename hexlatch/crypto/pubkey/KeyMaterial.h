// What the public-key schemes share: random numbers for keys, nonces and primes, and the
// moves of numbers between octet strings and their records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "QvntBigNum.h"
#include "core/HeapBuffer.h"

namespace qvnt::pk {

// Bytes of work area for one operation.
using Buffer = HeapBuffer<uint8_t>;

// Fills ceil(bits / 8) bytes from the library's generator, with a seed value drawn from the
// operating system for the call.
int32_t randomBytes(uint8_t* out, uint32_t bits);

// r = a uniform random number in [low, bound - 1], by rejection from bitLen(bound) bits.
// QVNT_ERR_INVALID when the range is empty.
int32_t randomBelow(QVNT_BN* r, const QVNT_BN* bound, uint32_t low);

// A random prime of exactly bits bits (top bit set, odd) that passes rounds of
// Miller-Rabin. r needs ceil(bits / 32) words.
int32_t randomPrime(QVNT_BN* r, uint32_t bits, uint32_t rounds);

// Lays the record's numbers out in order over consecutive runs of capacity words.
void layOut(std::initializer_list<QVNT_BN*> numbers, uint32_t* words, uint32_t capacity);

// 1 when the octet string's significant bytes fit a number of that many words; a null
// string (a value not given) fits.
bool fitsWords(const uint8_t* octets, uint32_t len, uint32_t words);

// a as four bytes per word of its length, the count into len when it is not null.
int32_t writeWords(const QVNT_BN* a, uint8_t* out, uint32_t* len);
// a as exactly n bytes, n into len when it is not null.
int32_t writeFixed(const QVNT_BN* a, uint32_t n, uint8_t* out, uint32_t* len);

}  // namespace qvnt::pk
