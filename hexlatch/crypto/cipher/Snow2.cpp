#include "cipher/Snow2.h"

#include <array>

#include "CryptoIds.h"
#include "cipher/Gf256.h"
#include "core/Bits.h"

using qvnt::gfMul;
using qvnt::kAesSbox;
using qvnt::load32be;

namespace {

// The register's field: GF(2^8) with beta a root of x^8 + x^7 + x^5 + x^3 + 1, extended by
// alpha, a root of x^4 + beta^23 x^3 + beta^245 x^2 + beta^48 x + beta^239.
constexpr unsigned kBetaPoly = 0x1a9;

constexpr uint8_t betaPower(int k) {
  uint8_t r = 1;
  for (int i = 0; i < k; ++i) {
    r = gfMul(r, 2, kBetaPoly);
  }
  return r;
}

constexpr uint32_t bytesOf(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
  return (uint32_t{b3} << 24) | (uint32_t{b2} << 16) | (uint32_t{b1} << 8) | b0;
}

struct Snow2Tables {
  uint32_t alphaMul[256];
  uint32_t alphaInvMul[256];
  uint32_t t[4][256];
};

constexpr Snow2Tables makeTables() {
  Snow2Tables tab{};
  const uint8_t b23 = betaPower(23), b245 = betaPower(245), b48 = betaPower(48), b239 = betaPower(239);
  const uint8_t b16 = betaPower(16), b39 = betaPower(39), b6 = betaPower(6), b64 = betaPower(64);
  for (unsigned x = 0; x < 256; ++x) {
    uint8_t c = static_cast<uint8_t>(x);
    tab.alphaMul[x] = bytesOf(gfMul(c, b23, kBetaPoly), gfMul(c, b245, kBetaPoly), gfMul(c, b48, kBetaPoly),
                              gfMul(c, b239, kBetaPoly));
    tab.alphaInvMul[x] = bytesOf(gfMul(c, b16, kBetaPoly), gfMul(c, b39, kBetaPoly), gfMul(c, b6, kBetaPoly),
                                 gfMul(c, b64, kBetaPoly));
    // The S-box layer: the AES S-box on each byte, then the AES MixColumns matrix with the
    // least significant byte as the column's first entry.
    uint8_t s = kAesSbox[x];
    uint8_t s2 = gfMul(s, 2, 0x11b), s3 = gfMul(s, 3, 0x11b);
    tab.t[0][x] = bytesOf(s3, s, s, s2);
    tab.t[1][x] = bytesOf(s, s, s2, s3);
    tab.t[2][x] = bytesOf(s, s2, s3, s);
    tab.t[3][x] = bytesOf(s2, s3, s, s);
  }
  return tab;
}

constexpr Snow2Tables kTab = makeTables();

inline uint32_t mulAlpha(uint32_t w) { return (w << 8) ^ kTab.alphaMul[w >> 24]; }

inline uint32_t divAlpha(uint32_t w) { return (w >> 8) ^ kTab.alphaInvMul[w & 0xff]; }

inline uint32_t sboxLayer(uint32_t w) {
  return kTab.t[0][w & 0xff] ^ kTab.t[1][(w >> 8) & 0xff] ^ kTab.t[2][(w >> 16) & 0xff] ^ kTab.t[3][w >> 24];
}

// One clock at ring position p; returns the keystream word, or folds the FSM output into
// the feedback during initialisation.
template <bool Init>
inline uint32_t clock(QVNT_SNOW2_CTX* ctx, uint32_t p) {
  uint32_t* s = ctx->s;
  uint32_t fsm = Init ? ((s[(p + 15) & 15] + ctx->r1) ^ ctx->r2) : 0;
  uint32_t fresh = mulAlpha(s[p & 15]) ^ s[(p + 2) & 15] ^ divAlpha(s[(p + 11) & 15]) ^ fsm;
  uint32_t r1 = ctx->r2 + s[(p + 5) & 15];
  ctx->r2 = sboxLayer(ctx->r1);
  ctx->r1 = r1;
  s[p & 15] = fresh;
  return (fresh + r1) ^ ctx->r2 ^ s[(p + 1) & 15];
}

}  // namespace

int QVNT_SNOW2_LoadKey(QVNT_SNOW2_CTX* ctx, const uint8_t* key, uint32_t keyLen, const uint8_t* iv) {
  uint32_t* s = ctx->s;
  if (keyLen == 16) {
    for (int i = 0; i < 4; ++i) {
      uint32_t k = load32be(key + 4 * i);
      s[15 - i] = k;
      s[11 - i] = ~k;
      s[7 - i] = k;
      s[3 - i] = ~k;
    }
  } else if (keyLen == 32) {
    for (int i = 0; i < 8; ++i) {
      uint32_t k = load32be(key + 4 * i);
      s[15 - i] = k;
      s[7 - i] = ~k;
    }
  } else {
    return QVNT_ERR_INVALID;
  }
  // The IV's words in byte order are IV3, IV2, IV1, IV0.
  s[15] ^= load32be(iv + 12);
  s[12] ^= load32be(iv + 8);
  s[10] ^= load32be(iv + 4);
  s[9] ^= load32be(iv);
  ctx->r1 = ctx->r2 = 0;
  ctx->pos = 0;
  for (uint32_t n = 0; n < 32; ++n) {
    clock<true>(ctx, n);
  }
  return 0;
}

int QVNT_SNOW2_Word(QVNT_SNOW2_CTX* ctx, uint32_t* word) {
  *word = clock<false>(ctx, ctx->pos);
  ctx->pos = (ctx->pos + 1) & 15;
  return 0;
}

int QVNT_SNOW2_Block(QVNT_SNOW2_CTX* ctx, uint32_t* words) {
  uint32_t p = ctx->pos;
  for (uint32_t n = 0; n < 16; ++n) {
    words[n] = clock<false>(ctx, p + n);
  }
  return 0;
}
