#include "cipher/AesHw.h"

#include "core/CpuPaths.h"

#if QVNT_X86_PATHS

#include <immintrin.h>

namespace {

#define QVNT_AES_TARGET __attribute__((target("aes,ssse3")))

// A round key as the instructions take it: the schedule holds each word as a number, the
// instructions want its bytes in state order, most significant first.
QVNT_AES_TARGET inline __m128i roundKey(const uint32_t* words) {
  const __m128i byteSwapWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), byteSwapWords);
}

}  // namespace

namespace qvnt {

QVNT_AES_TARGET void aesHwEncrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), roundKey(rk));
  for (int r = 1; r < rounds; ++r) {
    s = _mm_aesenc_si128(s, roundKey(rk + 4 * r));
  }
  s = _mm_aesenclast_si128(s, roundKey(rk + 4 * rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

QVNT_AES_TARGET void aesHwDecrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  __m128i s = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), roundKey(rk));
  for (int r = 1; r < rounds; ++r) {
    s = _mm_aesdec_si128(s, roundKey(rk + 4 * r));
  }
  s = _mm_aesdeclast_si128(s, roundKey(rk + 4 * rounds));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s);
}

}  // namespace qvnt

#endif
