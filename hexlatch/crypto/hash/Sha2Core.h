// The SHA-2 machinery shared by SHA-224/256 (32-bit words, 64-byte blocks) and SHA-384/512
// (64-bit words, 128-byte blocks): compression, absorb and finish, parameterised by the word
// traits. Internal to the hash files.
#pragma once

#include <cstdint>
#include <cstring>

#include "QvntMemory.h"
#include "core/Bits.h"
#include "hash/Sha256.h"
#include "hash/Sha512.h"

namespace qvnt {

template <typename Word>
struct Sha2Traits;

template <>
struct Sha2Traits<uint32_t> {
  static constexpr int kRounds = 64;
  static constexpr uint32_t kBlock = 64;
  static const uint32_t K[64];
  static uint32_t rotr(uint32_t x, int n) { return rotr32(x, n); }
  static uint32_t load(const uint8_t* p) { return load32be(p); }
  static void store(uint8_t* p, uint32_t v) { store32be(p, v); }
  static uint32_t bigSigma0(uint32_t x) { return rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22); }
  static uint32_t bigSigma1(uint32_t x) { return rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25); }
  static uint32_t smallSigma0(uint32_t x) { return rotr(x, 7) ^ rotr(x, 18) ^ (x >> 3); }
  static uint32_t smallSigma1(uint32_t x) { return rotr(x, 17) ^ rotr(x, 19) ^ (x >> 10); }
  // The compression the absorb and finish run: it picks the processor's path where one exists.
  static void transform(uint32_t* state, const uint8_t* blocks, uint32_t count) {
    QVNT_SHA256_Transform(state, blocks, count);
  }
};

template <>
struct Sha2Traits<uint64_t> {
  static constexpr int kRounds = 80;
  static constexpr uint32_t kBlock = 128;
  static const uint64_t K[80];
  static uint64_t rotr(uint64_t x, int n) { return rotr64(x, n); }
  static uint64_t load(const uint8_t* p) { return load64be(p); }
  static void store(uint8_t* p, uint64_t v) { store64be(p, v); }
  static uint64_t bigSigma0(uint64_t x) { return rotr(x, 28) ^ rotr(x, 34) ^ rotr(x, 39); }
  static uint64_t bigSigma1(uint64_t x) { return rotr(x, 14) ^ rotr(x, 18) ^ rotr(x, 41); }
  static uint64_t smallSigma0(uint64_t x) { return rotr(x, 1) ^ rotr(x, 8) ^ (x >> 7); }
  static uint64_t smallSigma1(uint64_t x) { return rotr(x, 19) ^ rotr(x, 61) ^ (x >> 6); }
  static void transform(uint64_t* state, const uint8_t* blocks, uint32_t count) {
    QVNT_SHA512_Transform(state, blocks, count);
  }
};

// The working variables rotate by renaming: eight rounds bring them back to their places.
// bc carries b ^ c of the coming round, which is a ^ b of the round before, for Maj.
#define QVNT_SHA2_ROUND(a, b, c, d, e, f, g, h, i, wi)                    \
  {                                                                       \
    Word t1 = h + T::bigSigma1(e) + (g ^ (e & (f ^ g))) + T::K[i] + (wi); \
    Word ab = a ^ b;                                                      \
    Word t2 = T::bigSigma0(a) + (b ^ (ab & bc));                          \
    bc = ab;                                                              \
    d += t1;                                                              \
    h = t1 + t2;                                                          \
  }
#define QVNT_SHA2_SCHEDULE(i) \
  (w[(i)&15] += T::smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + T::smallSigma0(w[((i) + 1) & 15]))
#define QVNT_SHA2_LOADED(i) w[(i)]
#define QVNT_SHA2_EIGHT(i, W)                                   \
  QVNT_SHA2_ROUND(a, b, c, d, e, f, g, h, (i), W((i)));         \
  QVNT_SHA2_ROUND(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1)); \
  QVNT_SHA2_ROUND(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2)); \
  QVNT_SHA2_ROUND(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3)); \
  QVNT_SHA2_ROUND(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4)); \
  QVNT_SHA2_ROUND(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5)); \
  QVNT_SHA2_ROUND(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6)); \
  QVNT_SHA2_ROUND(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7))

template <typename Word>
void sha2Compress(Word state[8], const uint8_t* blocks, uint32_t count) {
  using T = Sha2Traits<Word>;
  for (; count > 0; --count, blocks += T::kBlock) {
    Word w[16];
    for (int i = 0; i < 16; ++i) {
      w[i] = T::load(blocks + sizeof(Word) * i);
    }
    Word a = state[0], b = state[1], c = state[2], d = state[3];
    Word e = state[4], f = state[5], g = state[6], h = state[7];
    Word bc = b ^ c;
    QVNT_SHA2_EIGHT(0, QVNT_SHA2_LOADED);
    QVNT_SHA2_EIGHT(8, QVNT_SHA2_LOADED);
    for (int i = 16; i < T::kRounds; i += 16) {
      QVNT_SHA2_EIGHT(i, QVNT_SHA2_SCHEDULE);
      QVNT_SHA2_EIGHT(i + 8, QVNT_SHA2_SCHEDULE);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

#undef QVNT_SHA2_ROUND
#undef QVNT_SHA2_SCHEDULE
#undef QVNT_SHA2_LOADED
#undef QVNT_SHA2_EIGHT

// Message bytes already compressed, for the contexts' two counter forms.
inline void addCompressed(uint64_t& count, uint64_t n) { count += n; }

inline void addCompressed(uint64_t (&count)[2], uint64_t n) {
  count[0] += n;
  count[1] += count[0] < n ? 1 : 0;
}

// Fills the pending buffer; once a block is full, compresses it, then every following whole
// block straight from the caller's data, and keeps the rest pending.
template <typename Word, typename Ctx>
void sha2Absorb(Ctx* ctx, const uint8_t* data, uint32_t len) {
  constexpr uint32_t kBlock = Sha2Traits<Word>::kBlock;
  if (len == 0) {
    return;
  }
  uint32_t pending = ctx->pending;
  uint32_t take = len < kBlock - pending ? len : kBlock - pending;
  std::memcpy(ctx->buffer + pending, data, take);
  if (pending + len < kBlock) {
    ctx->pending = pending + len;
    return;
  }
  Sha2Traits<Word>::transform(ctx->state, ctx->buffer, 1);
  data += take;
  len -= take;
  uint32_t whole = len / kBlock;
  Sha2Traits<Word>::transform(ctx->state, data, whole);
  addCompressed(ctx->compressed, kBlock + uint64_t{whole} * kBlock);
  ctx->pending = len % kBlock;
  std::memcpy(ctx->buffer, data + uint64_t{whole} * kBlock, ctx->pending);
}

// One final block when the 0x80 byte and the length field fit after the pending bytes, else
// two; writes the first digestWords state words and clears the context.
template <typename Word, typename Ctx>
void sha2Finish(Ctx* ctx, uint8_t* digest, int digestWords) {
  constexpr uint32_t kBlock = Sha2Traits<Word>::kBlock;
  constexpr uint32_t kLengthField = 2 * sizeof(Word);
  uint32_t pending = ctx->pending;
  uint32_t blocks = pending < kBlock - kLengthField ? 1 : 2;
  uint8_t* end = ctx->buffer + kBlock * blocks;
  std::memset(ctx->buffer + pending, 0, kBlock * blocks - pending);
  ctx->buffer[pending] = 0x80;
  addCompressed(ctx->compressed, pending);
  // The length in bits: the byte count shifted left by three, across both words for the
  // 128-bit field.
  if constexpr (sizeof(Word) == 4) {
    store64be(end - 8, ctx->compressed << 3);
  } else {
    store64be(end - 16, (ctx->compressed[1] << 3) | (ctx->compressed[0] >> 61));
    store64be(end - 8, ctx->compressed[0] << 3);
  }
  Sha2Traits<Word>::transform(ctx->state, ctx->buffer, blocks);
  for (int i = 0; i < digestWords; ++i) {
    Sha2Traits<Word>::store(digest + sizeof(Word) * i, ctx->state[i]);
  }
  QVNT_Wipe(ctx, sizeof(*ctx));
}

}  // namespace qvnt
