#include "hash/Sha1.h"

#include <bit>
#include <cstring>

#include "QvntMemory.h"
#include "core/Bits.h"
#include "core/CpuPaths.h"
#include "hash/BitCountAbsorb.h"
#include "hash/ShaHw.h"

using qvnt::rotl32;
using qvnt::store32be;

namespace {

// Loads the block into the buffer and puts its words in host order, so that the compression
// reads them as plain words.
void loadBlock(QVNT_SHA1_CTX* ctx, const uint8_t* block) {
  if (block != ctx->buffer) {
    std::memcpy(ctx->buffer, block, 64);
  }
  if (!ctx->bigEndian) {
    for (int i = 0; i < 64; i += 4) {
      uint32_t w;
      std::memcpy(&w, ctx->buffer + i, 4);
      w = __builtin_bswap32(w);
      std::memcpy(ctx->buffer + i, &w, 4);
    }
  }
}

// Each block passes through the buffer, as loadBlock puts it, and is compressed there.
void compressBlocks(QVNT_SHA1_CTX* ctx, const uint8_t* blocks, uint32_t count) {
#if QVNT_X86_PATHS
  // x86 stores words least significant byte first, so the flag always asks for the swap.
  if (qvnt::cpuPathInUse(qvnt::kCpuSha)) {
    qvnt::sha1HwLoadAndCompress(ctx->state, ctx->buffer, blocks, count);
    return;
  }
#endif
  for (uint32_t i = 0; i < count; ++i) {
    loadBlock(ctx, blocks + 64 * i);
    QVNT_SHA1_Transform(ctx->state, ctx->buffer);
  }
}

}  // namespace

void QVNT_SHA1_Init(QVNT_SHA1_CTX* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->state[4] = 0xc3d2e1f0;
  ctx->lengthLow = ctx->lengthHigh = 0;
  ctx->bigEndian = std::endian::native == std::endian::big ? 1 : 0;
}

// Rounds in groups of five so that the working variables rotate by renaming instead of moves.
// The message schedule is kept in a ring of 16 words.
#define SHA1_W(i) \
  (w[(i)&15] = rotl32(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_R0(a, b, c, d, e, i)                              \
  e += rotl32(a, 5) + (d ^ (b & (c ^ d))) + w[i] + 0x5a827999; \
  b = rotl32(b, 30)
#define SHA1_R1(a, b, c, d, e, i)                                   \
  e += rotl32(a, 5) + (d ^ (b & (c ^ d))) + SHA1_W(i) + 0x5a827999; \
  b = rotl32(b, 30)
#define SHA1_R2(a, b, c, d, e, i)                           \
  e += rotl32(a, 5) + (b ^ c ^ d) + SHA1_W(i) + 0x6ed9eba1; \
  b = rotl32(b, 30)
#define SHA1_R3(a, b, c, d, e, i)                                         \
  e += rotl32(a, 5) + ((b & c) + (d & (b ^ c))) + SHA1_W(i) + 0x8f1bbcdc; \
  b = rotl32(b, 30)
#define SHA1_R4(a, b, c, d, e, i)                           \
  e += rotl32(a, 5) + (b ^ c ^ d) + SHA1_W(i) + 0xca62c1d6; \
  b = rotl32(b, 30)
#define SHA1_FIVE(R, i)      \
  R(a, b, c, d, e, (i));     \
  R(e, a, b, c, d, (i) + 1); \
  R(d, e, a, b, c, (i) + 2); \
  R(c, d, e, a, b, (i) + 3); \
  R(b, c, d, e, a, (i) + 4)

namespace {

void portableTransform(uint32_t state[5], const uint8_t* hostWords) {
  uint32_t w[16];
  std::memcpy(w, hostWords, 64);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  SHA1_FIVE(SHA1_R0, 0);
  SHA1_FIVE(SHA1_R0, 5);
  SHA1_FIVE(SHA1_R0, 10);
  SHA1_R0(a, b, c, d, e, 15);
  SHA1_R1(e, a, b, c, d, 16);
  SHA1_R1(d, e, a, b, c, 17);
  SHA1_R1(c, d, e, a, b, 18);
  SHA1_R1(b, c, d, e, a, 19);
  SHA1_FIVE(SHA1_R2, 20);
  SHA1_FIVE(SHA1_R2, 25);
  SHA1_FIVE(SHA1_R2, 30);
  SHA1_FIVE(SHA1_R2, 35);
  SHA1_FIVE(SHA1_R3, 40);
  SHA1_FIVE(SHA1_R3, 45);
  SHA1_FIVE(SHA1_R3, 50);
  SHA1_FIVE(SHA1_R3, 55);
  SHA1_FIVE(SHA1_R4, 60);
  SHA1_FIVE(SHA1_R4, 65);
  SHA1_FIVE(SHA1_R4, 70);
  SHA1_FIVE(SHA1_R4, 75);

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

void QVNT_SHA1_Transform(uint32_t state[5], const uint8_t* hostWords) {
#if QVNT_X86_PATHS
  if (qvnt::cpuPathInUse(qvnt::kCpuSha)) {
    qvnt::sha1HwTransform(state, hostWords);
    return;
  }
#endif
  portableTransform(state, hostWords);
}

void QVNT_SHA1_Update(QVNT_SHA1_CTX* ctx, const uint8_t* data, uint32_t len) {
  qvnt::absorbCountingBits(
      ctx->lengthLow, ctx->lengthHigh, ctx->buffer, data, len,
      [ctx](const uint8_t* blocks, uint32_t count) { compressBlocks(ctx, blocks, count); });
}

void QVNT_SHA1_Final(QVNT_SHA1_CTX* ctx, uint8_t* digest) {
  uint32_t pending = (ctx->lengthLow >> 3) & 63;
  ctx->buffer[pending++] = 0x80;
  if (pending > 56) {
    std::memset(ctx->buffer + pending, 0, 64 - pending);
    compressBlocks(ctx, ctx->buffer, 1);
    pending = 0;
  }
  std::memset(ctx->buffer + pending, 0, 56 - pending);
  store32be(ctx->buffer + 56, ctx->lengthHigh);
  store32be(ctx->buffer + 60, ctx->lengthLow);
  compressBlocks(ctx, ctx->buffer, 1);
  for (int i = 0; i < 5; ++i) {
    store32be(digest + 4 * i, ctx->state[i]);
  }
  QVNT_Wipe(ctx, sizeof(*ctx));
}
