#include "cipher/AesHw.h"

#include "core/CpuPaths.h"

#if QVNT_X86_PATHS

#include <immintrin.h>

#define QVNT_AES_TARGET __attribute__((target("aes,ssse3")))

namespace {

// Blocks in flight at once where the mode lets them run side by side: each instruction takes
// several cycles, but the unit starts one or two per cycle, so eight keep it busy.
constexpr size_t kLanes = 8;

QVNT_AES_TARGET inline __m128i load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

QVNT_AES_TARGET inline void store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// The round keys as the instructions take them, converted once per call: the schedule holds
// each word as a number, the instructions want its bytes in state order, most significant
// first.
template <int Rounds>
struct Keys {
  QVNT_AES_TARGET explicit Keys(const uint32_t* words) {
    const __m128i byteSwapWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
#pragma GCC unroll 15
    for (int r = 0; r <= Rounds; ++r) {
      k[r] = _mm_shuffle_epi8(load(reinterpret_cast<const uint8_t*>(words + 4 * r)), byteSwapWords);
    }
  }
  __m128i k[Rounds + 1];
};

// Count blocks s[0..Count) through the cipher, each round applied to all of them before the
// next, so that independent blocks overlap in the unit.
template <int Rounds, bool Inverse, size_t Count>
QVNT_AES_TARGET inline void cryptLanes(const Keys<Rounds>& keys, __m128i* s) {
#pragma GCC unroll 8
  for (size_t j = 0; j < Count; ++j) {
    s[j] = _mm_xor_si128(s[j], keys.k[0]);
  }
#pragma GCC unroll 14
  for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
    for (size_t j = 0; j < Count; ++j) {
      s[j] = Inverse ? _mm_aesdec_si128(s[j], keys.k[r]) : _mm_aesenc_si128(s[j], keys.k[r]);
    }
  }
#pragma GCC unroll 8
  for (size_t j = 0; j < Count; ++j) {
    s[j] = Inverse ? _mm_aesdeclast_si128(s[j], keys.k[Rounds]) : _mm_aesenclast_si128(s[j], keys.k[Rounds]);
  }
}

template <int Rounds, bool Inverse>
QVNT_AES_TARGET void ecb(const uint32_t* rk, const uint8_t* in, uint8_t* out, size_t count) {
  const Keys<Rounds> keys(rk);
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i s[kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      s[j] = load(in + 16 * j);
    }
    cryptLanes<Rounds, Inverse, kLanes>(keys, s);
    for (size_t j = 0; j < kLanes; ++j) {
      store(out + 16 * j, s[j]);
    }
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i s = load(in);
    cryptLanes<Rounds, Inverse, 1>(keys, &s);
    store(out, s);
  }
}

// Each block waits for the one before it: the keys stay in registers, and the chain too.
template <int Rounds>
QVNT_AES_TARGET void cbcEncrypt(const uint32_t* rk, uint8_t* chain, const uint8_t* in, uint8_t* out,
                                size_t count) {
  const Keys<Rounds> keys(rk);
  __m128i c = load(chain);
  for (; count > 0; --count, in += 16, out += 16) {
    c = _mm_xor_si128(c, load(in));
    cryptLanes<Rounds, false, 1>(keys, &c);
    store(out, c);
  }
  store(chain, c);
}

// The blocks of a batch are read before any of its output is written, so out may be in
// itself.
template <int Rounds>
QVNT_AES_TARGET void cbcDecrypt(const uint32_t* rk, uint8_t* chain, const uint8_t* in, uint8_t* out,
                                size_t count) {
  const Keys<Rounds> keys(rk);
  __m128i previous = load(chain);
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i c[kLanes], s[kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      s[j] = c[j] = load(in + 16 * j);
    }
    cryptLanes<Rounds, true, kLanes>(keys, s);
    store(out, _mm_xor_si128(s[0], previous));
    for (size_t j = 1; j < kLanes; ++j) {
      store(out + 16 * j, _mm_xor_si128(s[j], c[j - 1]));
    }
    previous = c[kLanes - 1];
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i c = load(in), s = c;
    cryptLanes<Rounds, true, 1>(keys, &s);
    store(out, _mm_xor_si128(s, previous));
    previous = c;
  }
  store(chain, previous);
}

// Counter blocks: the chain's first twelve bytes and the counter in the last four, most
// significant first. The counter lives as a number in the top lane, where adding one wraps at
// 2^32 without touching the other lanes, and is put in byte order for each block.
template <int Rounds>
QVNT_AES_TARGET void ctr(const uint32_t* rk, uint8_t* chain, uint32_t counter, const uint8_t* in,
                         uint8_t* out, size_t count) {
  if (count == 0) {
    return;
  }
  const Keys<Rounds> keys(rk);
  const __m128i prefix = _mm_and_si128(load(chain), _mm_set_epi32(0, -1, -1, -1));
  const __m128i counterBytes = _mm_set_epi8(12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i one = _mm_set_epi32(1, 0, 0, 0);
  __m128i number = _mm_set_epi32(static_cast<int>(counter), 0, 0, 0);
  __m128i block = prefix;
  for (; count >= kLanes; count -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
    __m128i s[kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      s[j] = block = _mm_or_si128(prefix, _mm_shuffle_epi8(number, counterBytes));
      number = _mm_add_epi32(number, one);
    }
    cryptLanes<Rounds, false, kLanes>(keys, s);
    for (size_t j = 0; j < kLanes; ++j) {
      store(out + 16 * j, _mm_xor_si128(s[j], load(in + 16 * j)));
    }
  }
  for (; count > 0; --count, in += 16, out += 16) {
    __m128i s = block = _mm_or_si128(prefix, _mm_shuffle_epi8(number, counterBytes));
    number = _mm_add_epi32(number, one);
    cryptLanes<Rounds, false, 1>(keys, &s);
    store(out, _mm_xor_si128(s, load(in)));
  }
  // The chain keeps the last counter block, as the one-block step leaves it.
  store(chain, block);
}

}  // namespace

// Each entry point picks the unrolled code of its round count.
#define QVNT_AES_BY_ROUNDS(rounds, call) \
  switch (rounds) {                      \
    case 10:                             \
      call(10);                          \
      break;                             \
    case 12:                             \
      call(12);                          \
      break;                             \
    default:                             \
      call(14);                          \
      break;                             \
  }

namespace qvnt {

QVNT_AES_TARGET void aesHwEcb(const uint32_t* rk, int rounds, bool inverse, const uint8_t* in, uint8_t* out,
                              size_t count){
#define QVNT_ECB(R) inverse ? ecb<R, true>(rk, in, out, count) : ecb<R, false>(rk, in, out, count)
    QVNT_AES_BY_ROUNDS(rounds, QVNT_ECB)
#undef QVNT_ECB
}

QVNT_AES_TARGET void aesHwCbcEncrypt(const uint32_t* rk, int rounds, uint8_t* chain, const uint8_t* in,
                                     uint8_t* out, size_t count){
#define QVNT_CBC(R) cbcEncrypt<R>(rk, chain, in, out, count)
    QVNT_AES_BY_ROUNDS(rounds, QVNT_CBC)
#undef QVNT_CBC
}

QVNT_AES_TARGET void aesHwCbcDecrypt(const uint32_t* rk, int rounds, uint8_t* chain, const uint8_t* in,
                                     uint8_t* out, size_t count){
#define QVNT_CBC(R) cbcDecrypt<R>(rk, chain, in, out, count)
    QVNT_AES_BY_ROUNDS(rounds, QVNT_CBC)
#undef QVNT_CBC
}

QVNT_AES_TARGET void aesHwCtr(const uint32_t* rk, int rounds, uint8_t* chain, uint32_t counter,
                              const uint8_t* in, uint8_t* out, size_t count) {
#define QVNT_CTR(R) ctr<R>(rk, chain, counter, in, out, count)
  QVNT_AES_BY_ROUNDS(rounds, QVNT_CTR)
#undef QVNT_CTR
}

}  // namespace qvnt

#undef QVNT_AES_BY_ROUNDS

#endif
