// Helpers shared by the big-number code and the public-key schemes built on it.
#pragma once

#include <cstdint>

#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "bignum/WordArith.h"

namespace qvnt::bn {

// 1 for a null number or one without words: what every operation refuses as missing.
inline bool missing(const QVNT_BN* a) { return a == nullptr || a->words == nullptr; }

inline uint32_t sigLength(const QVNT_BN* a) { return words::significant(a->words, a->length); }

inline bool isZero(const QVNT_BN* a) { return sigLength(a) == 0; }

inline bool isNegative(const QVNT_BN* a) { return a->sign != 0 && !isZero(a); }

inline bool isOdd(const QVNT_BN* a) { return a->length > 0 && (a->words[0] & 1) != 0; }

// Writes a magnitude of n words and a sign into r: QVNT_ERR_BUFFER_SMALL, with r left as it
// was, when the significant words do not fit. w may be r's own words.
int32_t store(QVNT_BN* r, const uint32_t* w, uint32_t n, bool negative);

// r = the single word v.
int32_t setWord(QVNT_BN* r, uint32_t v);

// out[0..na+nb) = a·b (a squaring when a and b are the same array), on 64-bit limbs with
// Karatsuba for long operands. out must not alias a or b. QVNT_ERR_NO_MEMORY when its
// working memory cannot be taken.
int32_t product(uint32_t* out, const uint32_t* a, uint32_t na, const uint32_t* b, uint32_t nb);

// 1 when a equals the single word v.
inline bool equalsWord(const QVNT_BN* a, uint32_t v) {
  uint32_t n = sigLength(a);
  return v == 0 ? n == 0 : (n == 1 && a->words[0] == v);
}

// A number of its own block for the length of one operation: wiped and released at the end
// of the scope. ok() is false when the allocation failed.
class Temp {
 public:
  explicit Temp(uint32_t words) : _bn(QVNT_BN_Alloc(words)) {}
  ~Temp() {
    if (_bn != nullptr) {
      QVNT_Wipe(_bn->words, size_t{_bn->capacity} * sizeof(uint32_t));
      QVNT_Free(_bn);
    }
  }
  Temp(const Temp&) = delete;
  Temp& operator=(const Temp&) = delete;

  bool ok() const { return _bn != nullptr; }
  QVNT_BN* get() const { return _bn; }
  operator QVNT_BN*() const { return _bn; }
  QVNT_BN* operator->() const { return _bn; }

 private:
  QVNT_BN* _bn;
};

// Calls of the exponentiations since the process started, by kind: the constant-time ones
// (QVNT_BN_ModExp, QVNT_BN_ModExp2) and the variable-time one (QVNT_BN_ModExp2Vartime). For
// the tests that pin which kind an operation takes.
struct ExpCalls {
  uint64_t constantTime;
  uint64_t vartime;
};
ExpCalls expCalls();

namespace detail {
void countExp(bool constantTime);
}  // namespace detail

}  // namespace qvnt::bn
