#include "hash/ShaHw.h"

#include "core/CpuPaths.h"

#if QVNT_X86_PATHS

#include <immintrin.h>

#include "hash/Sha2Core.h"

#define QVNT_SHA_TARGET __attribute__((target("sha,sse4.1")))

namespace {

QVNT_SHA_TARGET inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

// SHA-1. The instructions hold four state words or four message words per register with the
// first in the top lane; E rides in the top lane of the message words of each group of four
// rounds, and sha1nexte derives it from A four rounds back.
//
// Four rounds with the message group m and the round function f (0..3).
#define SHA1_ROUNDS(f, m)             \
  e = _mm_sha1nexte_epu32(before, m); \
  before = abcd;                      \
  abcd = _mm_sha1rnds4_epu32(abcd, e, f)
// m0 becomes the group after m3: m0..m3 are the four groups before it, oldest first.
#define SHA1_SCHEDULE(m0, m1, m2, m3) \
  m0 = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3)
#define SHA1_NEXT_ROUNDS(f, m0, m1, m2, m3) \
  SHA1_SCHEDULE(m0, m1, m2, m3);            \
  SHA1_ROUNDS(f, m0)

namespace {

// One block, its words in m0..m3 (four each, the first in the top lane), on the state in
// state (A..D) and in the top lane of stateE (whose other lanes stay zero). The state is
// worked on in locals and written back once: behind the references every round would store
// it and load it back on its critical path.
QVNT_SHA_TARGET inline void sha1Block(__m128i& state, __m128i& stateE, __m128i m0, __m128i m1, __m128i m2,
                                      __m128i m3) {
  const __m128i abcdStart = state;
  const __m128i eStart = stateE;
  __m128i abcd = abcdStart;
  __m128i before = abcd;
  __m128i e = _mm_add_epi32(eStart, m0);
  abcd = _mm_sha1rnds4_epu32(abcd, e, 0);  // rounds 0-3
  SHA1_ROUNDS(0, m1);
  SHA1_ROUNDS(0, m2);
  SHA1_ROUNDS(0, m3);
  SHA1_NEXT_ROUNDS(0, m0, m1, m2, m3);  // rounds 16-19
  SHA1_NEXT_ROUNDS(1, m1, m2, m3, m0);
  SHA1_NEXT_ROUNDS(1, m2, m3, m0, m1);
  SHA1_NEXT_ROUNDS(1, m3, m0, m1, m2);
  SHA1_NEXT_ROUNDS(1, m0, m1, m2, m3);
  SHA1_NEXT_ROUNDS(1, m1, m2, m3, m0);  // rounds 36-39
  SHA1_NEXT_ROUNDS(2, m2, m3, m0, m1);
  SHA1_NEXT_ROUNDS(2, m3, m0, m1, m2);
  SHA1_NEXT_ROUNDS(2, m0, m1, m2, m3);
  SHA1_NEXT_ROUNDS(2, m1, m2, m3, m0);
  SHA1_NEXT_ROUNDS(2, m2, m3, m0, m1);  // rounds 56-59
  SHA1_NEXT_ROUNDS(3, m3, m0, m1, m2);
  SHA1_NEXT_ROUNDS(3, m0, m1, m2, m3);
  SHA1_NEXT_ROUNDS(3, m1, m2, m3, m0);
  SHA1_NEXT_ROUNDS(3, m2, m3, m0, m1);
  SHA1_NEXT_ROUNDS(3, m3, m0, m1, m2);  // rounds 76-79

  // The final E is A of four rounds back, rotated, plus the E the block started with.
  stateE = _mm_sha1nexte_epu32(before, eStart);
  state = _mm_add_epi32(abcd, abcdStart);
}

QVNT_SHA_TARGET inline void sha1LoadState(const uint32_t state[5], __m128i& abcd, __m128i& e) {
  abcd = _mm_shuffle_epi32(load(reinterpret_cast<const uint8_t*>(state)), 0x1b);
  e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

QVNT_SHA_TARGET inline void sha1StoreState(uint32_t state[5], __m128i abcd, __m128i e) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace

QVNT_SHA_TARGET void qvnt::sha1HwTransform(uint32_t state[5], const uint8_t* hostWords) {
  __m128i abcd, e;
  sha1LoadState(state, abcd, e);
  // The words are in host order already: only their order in the register turns round.
  sha1Block(abcd, e, _mm_shuffle_epi32(load(hostWords), 0x1b), _mm_shuffle_epi32(load(hostWords + 16), 0x1b),
            _mm_shuffle_epi32(load(hostWords + 32), 0x1b), _mm_shuffle_epi32(load(hostWords + 48), 0x1b));
  sha1StoreState(state, abcd, e);
}

QVNT_SHA_TARGET void qvnt::sha1HwLoadAndCompress(uint32_t state[5], uint8_t* buffer, const uint8_t* blocks,
                                                 uint32_t count) {
  const __m128i byteSwapWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  __m128i abcd, e;
  sha1LoadState(state, abcd, e);
  for (; count > 0; --count, blocks += 64) {
    __m128i m[4];
    for (int i = 0; i < 4; ++i) {
      __m128i words = _mm_shuffle_epi8(load(blocks + 16 * i), byteSwapWords);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + 16 * i), words);
      m[i] = _mm_shuffle_epi32(words, 0x1b);
    }
    sha1Block(abcd, e, m[0], m[1], m[2], m[3]);
  }
  sha1StoreState(state, abcd, e);
}

#undef SHA1_ROUNDS
#undef SHA1_SCHEDULE
#undef SHA1_NEXT_ROUNDS

// SHA-256. The instructions keep the state as A, B, E, F and C, D, G, H (register names
// list the lanes from the top) and take message words first in the bottom lane, two rounds
// per instruction.
//
// Four rounds with the message group m and the constants K[i..i+3]. The first pair of rounds
// writes the new A, B, E, F over C, D, G, H, whose values it no longer needs; the second
// takes the old A, B, E, F as its C, D, G, H. So each variable holds its words again after.
#define SHA256_ROUNDS(m, i)                                                          \
  wk = _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + (i)))); \
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);                                      \
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e))
// m0 becomes the group after m3: m0..m3 are the four groups before it, oldest first.
#define SHA256_SCHEDULE(m0, m1, m2, m3) \
  m0 = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(m0, m1), _mm_alignr_epi8(m3, m2, 4)), m3)
#define SHA256_NEXT_ROUNDS(m0, m1, m2, m3, i) \
  SHA256_SCHEDULE(m0, m1, m2, m3);            \
  SHA256_ROUNDS(m0, i)

QVNT_SHA_TARGET void qvnt::sha256HwTransform(uint32_t state[8], const uint8_t* blocks, uint32_t count) {
  const uint32_t* K = Sha2Traits<uint32_t>::K;
  const __m128i byteSwapWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  __m128i cdab = _mm_shuffle_epi32(load(reinterpret_cast<const uint8_t*>(state)), 0xb1);
  __m128i efgh = _mm_shuffle_epi32(load(reinterpret_cast<const uint8_t*>(state + 4)), 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abefStart = abef;
    const __m128i cdghStart = cdgh;
    __m128i m0 = _mm_shuffle_epi8(load(blocks), byteSwapWords);
    __m128i m1 = _mm_shuffle_epi8(load(blocks + 16), byteSwapWords);
    __m128i m2 = _mm_shuffle_epi8(load(blocks + 32), byteSwapWords);
    __m128i m3 = _mm_shuffle_epi8(load(blocks + 48), byteSwapWords);
    __m128i wk;
    SHA256_ROUNDS(m0, 0);
    SHA256_ROUNDS(m1, 4);
    SHA256_ROUNDS(m2, 8);
    SHA256_ROUNDS(m3, 12);
    for (int i = 16; i < 64; i += 16) {
      SHA256_NEXT_ROUNDS(m0, m1, m2, m3, i);
      SHA256_NEXT_ROUNDS(m1, m2, m3, m0, i + 4);
      SHA256_NEXT_ROUNDS(m2, m3, m0, m1, i + 8);
      SHA256_NEXT_ROUNDS(m3, m0, m1, m2, i + 12);
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);
  }

  __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#undef SHA256_ROUNDS
#undef SHA256_SCHEDULE
#undef SHA256_NEXT_ROUNDS

#endif
