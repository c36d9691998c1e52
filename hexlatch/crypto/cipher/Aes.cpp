#include "cipher/Aes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cipher/AesHw.h"
#include "cipher/Gf256.h"
#include "core/Bits.h"
#include "core/CpuPaths.h"

using qvnt::gfMul;
using qvnt::kAesSbox;
using qvnt::load32be;
using qvnt::rotr32;
using qvnt::store32be;
using qvnt::xorBytes;

namespace {

constexpr uint32_t word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return (uint32_t{b0} << 24) | (uint32_t{b1} << 16) | (uint32_t{b2} << 8) | b3;
}

struct AesTables {
  uint32_t te[4][256];
  uint32_t td[4][256];
  uint8_t invSbox[256];
};

// Round tables: te[0][x] is the MixColumns column of S[x] for the first state row, te[k] the
// same rotated by k bytes; td likewise for the inverse cipher.
constexpr AesTables makeTables() {
  AesTables t{};
  for (unsigned x = 0; x < 256; ++x) {
    t.invSbox[kAesSbox[x]] = static_cast<uint8_t>(x);
  }
  for (unsigned x = 0; x < 256; ++x) {
    uint8_t s = kAesSbox[x];
    uint8_t i = t.invSbox[x];
    uint32_t e = word(gfMul(s, 2, 0x11b), s, s, gfMul(s, 3, 0x11b));
    uint32_t d = word(gfMul(i, 14, 0x11b), gfMul(i, 9, 0x11b), gfMul(i, 13, 0x11b), gfMul(i, 11, 0x11b));
    for (int k = 0; k < 4; ++k) {
      t.te[k][x] = rotr32(e, 8 * k);
      t.td[k][x] = rotr32(d, 8 * k);
    }
  }
  return t;
}

constexpr AesTables kT = makeTables();
constexpr uint32_t kRcon[10] = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                0x20000000, 0x40000000, 0x80000000, 0x1b000000, 0x36000000};

inline uint32_t subWord(uint32_t w) {
  return word(kAesSbox[w >> 24], kAesSbox[(w >> 16) & 0xff], kAesSbox[(w >> 8) & 0xff], kAesSbox[w & 0xff]);
}

inline uint32_t invMixColumn(uint32_t w) {
  // td applies InvSubBytes first, so feed it S[b] to get InvMixColumns alone.
  return kT.td[0][kAesSbox[w >> 24]] ^ kT.td[1][kAesSbox[(w >> 16) & 0xff]] ^
         kT.td[2][kAesSbox[(w >> 8) & 0xff]] ^ kT.td[3][kAesSbox[w & 0xff]];
}

int roundsFor(int keyBits) {
  switch (keyBits) {
    case 128:
      return 10;
    case 192:
      return 12;
    case 256:
      return 14;
    default:
      return 0;
  }
}

}  // namespace

int QVNT_AES_SetEncKey(uint32_t* rk, const uint8_t* key, int keyBits) {
  int rounds = roundsFor(keyBits);
  if (rounds == 0) {
    return 0;
  }
  int nk = keyBits / 32;
  int total = 4 * (rounds + 1);
  for (int i = 0; i < nk; ++i) {
    rk[i] = load32be(key + 4 * i);
  }
  for (int i = nk; i < total; ++i) {
    uint32_t temp = rk[i - 1];
    if (i % nk == 0) {
      temp = subWord(qvnt::rotl32(temp, 8)) ^ kRcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      temp = subWord(temp);
    }
    rk[i] = rk[i - nk] ^ temp;
  }
  return rounds;
}

int QVNT_AES_SetDecKey(uint32_t* rk, const uint8_t* key, int keyBits) {
  int rounds = QVNT_AES_SetEncKey(rk, key, keyBits);
  if (rounds == 0) {
    return 0;
  }
  // Equivalent inverse cipher: round keys in reverse order, InvMixColumns on the inner ones.
  for (int i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
    for (int k = 0; k < 4; ++k) {
      uint32_t t = rk[i + k];
      rk[i + k] = rk[j + k];
      rk[j + k] = t;
    }
  }
  for (int i = 4; i < 4 * rounds; ++i) {
    rk[i] = invMixColumn(rk[i]);
  }
  return rounds;
}

#define AES_ENC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, k)                                                     \
  o0 = kT.te[0][i0 >> 24] ^ kT.te[1][(i1 >> 16) & 0xff] ^ kT.te[2][(i2 >> 8) & 0xff] ^ kT.te[3][i3 & 0xff] ^ \
       (k)[0];                                                                                               \
  o1 = kT.te[0][i1 >> 24] ^ kT.te[1][(i2 >> 16) & 0xff] ^ kT.te[2][(i3 >> 8) & 0xff] ^ kT.te[3][i0 & 0xff] ^ \
       (k)[1];                                                                                               \
  o2 = kT.te[0][i2 >> 24] ^ kT.te[1][(i3 >> 16) & 0xff] ^ kT.te[2][(i0 >> 8) & 0xff] ^ kT.te[3][i1 & 0xff] ^ \
       (k)[2];                                                                                               \
  o3 = kT.te[0][i3 >> 24] ^ kT.te[1][(i0 >> 16) & 0xff] ^ kT.te[2][(i1 >> 8) & 0xff] ^ kT.te[3][i2 & 0xff] ^ \
       (k)[3]

#define AES_DEC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, k)                                                     \
  o0 = kT.td[0][i0 >> 24] ^ kT.td[1][(i3 >> 16) & 0xff] ^ kT.td[2][(i2 >> 8) & 0xff] ^ kT.td[3][i1 & 0xff] ^ \
       (k)[0];                                                                                               \
  o1 = kT.td[0][i1 >> 24] ^ kT.td[1][(i0 >> 16) & 0xff] ^ kT.td[2][(i3 >> 8) & 0xff] ^ kT.td[3][i2 & 0xff] ^ \
       (k)[1];                                                                                               \
  o2 = kT.td[0][i2 >> 24] ^ kT.td[1][(i1 >> 16) & 0xff] ^ kT.td[2][(i0 >> 8) & 0xff] ^ kT.td[3][i3 & 0xff] ^ \
       (k)[2];                                                                                               \
  o3 = kT.td[0][i3 >> 24] ^ kT.td[1][(i2 >> 16) & 0xff] ^ kT.td[2][(i1 >> 8) & 0xff] ^ kT.td[3][i0 & 0xff] ^ \
       (k)[3]

namespace {

// The rounds from the round key k on, for both directions: 2·pairs - 1 inner rounds, then the
// last round, on the lanes' states s, written to out. Lanes consecutive blocks go through
// side by side: each round's table reads wait on the round before, and a second block fills
// that wait.
template <bool Inverse, int Lanes>
inline void finishRounds(const uint32_t* k, int pairs, uint32_t (*s)[4], uint8_t* out) {
  uint32_t t[Lanes][4];
  for (int r = pairs;; k += 8) {
#pragma GCC unroll 2
    for (int l = 0; l < Lanes; ++l) {
      if constexpr (Inverse) {
        AES_DEC_ROUND(t[l][0], t[l][1], t[l][2], t[l][3], s[l][0], s[l][1], s[l][2], s[l][3], k);
      } else {
        AES_ENC_ROUND(t[l][0], t[l][1], t[l][2], t[l][3], s[l][0], s[l][1], s[l][2], s[l][3], k);
      }
    }
    if (--r == 0) {
      break;
    }
#pragma GCC unroll 2
    for (int l = 0; l < Lanes; ++l) {
      if constexpr (Inverse) {
        AES_DEC_ROUND(s[l][0], s[l][1], s[l][2], s[l][3], t[l][0], t[l][1], t[l][2], t[l][3], k + 4);
      } else {
        AES_ENC_ROUND(s[l][0], s[l][1], s[l][2], s[l][3], t[l][0], t[l][1], t[l][2], t[l][3], k + 4);
      }
    }
  }
  k += 4;
#pragma GCC unroll 2
  for (int l = 0; l < Lanes; ++l) {
    const uint32_t t0 = t[l][0], t1 = t[l][1], t2 = t[l][2], t3 = t[l][3];
    uint8_t* o = out + 16 * l;
    if constexpr (Inverse) {
      const uint8_t* I = kT.invSbox;
      store32be(o, word(I[t0 >> 24], I[(t3 >> 16) & 0xff], I[(t2 >> 8) & 0xff], I[t1 & 0xff]) ^ k[0]);
      store32be(o + 4, word(I[t1 >> 24], I[(t0 >> 16) & 0xff], I[(t3 >> 8) & 0xff], I[t2 & 0xff]) ^ k[1]);
      store32be(o + 8, word(I[t2 >> 24], I[(t1 >> 16) & 0xff], I[(t0 >> 8) & 0xff], I[t3 & 0xff]) ^ k[2]);
      store32be(o + 12, word(I[t3 >> 24], I[(t2 >> 16) & 0xff], I[(t1 >> 8) & 0xff], I[t0 & 0xff]) ^ k[3]);
    } else {
      const uint8_t* S = kAesSbox.data();
      store32be(o, word(S[t0 >> 24], S[(t1 >> 16) & 0xff], S[(t2 >> 8) & 0xff], S[t3 & 0xff]) ^ k[0]);
      store32be(o + 4, word(S[t1 >> 24], S[(t2 >> 16) & 0xff], S[(t3 >> 8) & 0xff], S[t0 & 0xff]) ^ k[1]);
      store32be(o + 8, word(S[t2 >> 24], S[(t3 >> 16) & 0xff], S[(t0 >> 8) & 0xff], S[t1 & 0xff]) ^ k[2]);
      store32be(o + 12, word(S[t3 >> 24], S[(t0 >> 16) & 0xff], S[(t1 >> 8) & 0xff], S[t2 & 0xff]) ^ k[3]);
    }
  }
}

// Lanes consecutive blocks of in through the whole cipher.
template <bool Inverse, int Lanes>
void crypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  uint32_t s[Lanes][4];
#pragma GCC unroll 2
  for (int l = 0; l < Lanes; ++l) {
    for (int j = 0; j < 4; ++j) {
      s[l][j] = load32be(in + 16 * l + 4 * j) ^ rk[j];
    }
  }
  finishRounds<Inverse, Lanes>(rk + 4, rounds / 2, s, out);
}

// count consecutive blocks, two at a time where there are two.
template <bool Inverse>
void cryptBlocks(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out, size_t count) {
  for (; count >= 2; count -= 2, in += 32, out += 32) {
    crypt<Inverse, 2>(rk, rounds, in, out);
  }
  if (count > 0) {
    crypt<Inverse, 1>(rk, rounds, in, out);
  }
}

}  // namespace

void QVNT_AES_Encrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  qvnt::aesEcb(rk, rounds, false, in, out, 1);
}

void QVNT_AES_Decrypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  qvnt::aesEcb(rk, rounds, true, in, out, 1);
}

namespace qvnt {

void aesEcb(const uint32_t* rk, int rounds, bool inverse, const uint8_t* in, uint8_t* out, size_t count) {
#if QVNT_X86_PATHS
  if (cpuPathInUse(kCpuAes)) {
    aesHwEcb(rk, rounds, inverse, in, out, count);
    return;
  }
#endif
  inverse ? cryptBlocks<true>(rk, rounds, in, out, count) : cryptBlocks<false>(rk, rounds, in, out, count);
}

void aesCbcEncrypt(const uint32_t* rk, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                   size_t count) {
#if QVNT_X86_PATHS
  if (cpuPathInUse(kCpuAes)) {
    aesHwCbcEncrypt(rk, rounds, chain, in, out, count);
    return;
  }
#endif
  for (; count > 0; --count, in += 16, out += 16) {
    xorBytes(chain, chain, in, 16);
    crypt<false, 1>(rk, rounds, chain, chain);
    std::memcpy(out, chain, 16);
  }
}

void aesCbcDecrypt(const uint32_t* rk, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                   size_t count) {
#if QVNT_X86_PATHS
  if (cpuPathInUse(kCpuAes)) {
    aesHwCbcDecrypt(rk, rounds, chain, in, out, count);
    return;
  }
#endif
  // Two blocks at a time, kept before the output may overwrite them.
  while (count > 0) {
    const size_t n = count >= 2 ? 2 : 1;
    uint8_t saved[32], plain[32];
    std::memcpy(saved, in, 16 * n);
    cryptBlocks<true>(rk, rounds, saved, plain, n);
    xorBytes(out, plain, chain, 16);
    if (n == 2) {
      xorBytes(out + 16, plain + 16, saved, 16);
    }
    std::memcpy(chain, saved + 16 * (n - 1), 16);
    count -= n;
    in += 16 * n;
    out += 16 * n;
  }
}

void aesCtr(const uint32_t* rk, int rounds, uint8_t* chain, uint32_t counter, const uint8_t* in, uint8_t* out,
            size_t count) {
#if QVNT_X86_PATHS
  if (cpuPathInUse(kCpuAes)) {
    aesHwCtr(rk, rounds, chain, counter, in, out, count);
    return;
  }
#endif
  if (count == 0) {
    return;
  }
  // The counter changes only the last word of the block, and within a run of blocks that share
  // its upper three bytes only its low byte. So what the first two rounds take from the other
  // bytes is computed once per call or per run: per block the first round makes one table read
  // instead of sixteen, the second four.
  const auto& te = kT.te;
  const uint32_t s0 = load32be(chain) ^ rk[0], s1 = load32be(chain + 4) ^ rk[1],
                 s2 = load32be(chain + 8) ^ rk[2];
  const uint32_t* k1 = rk + 4;
  const uint32_t* k2 = rk + 8;
  const uint32_t a0 = te[0][s0 >> 24] ^ te[1][(s1 >> 16) & 0xff] ^ te[2][(s2 >> 8) & 0xff] ^ k1[0];
  const uint32_t a1 = te[0][s1 >> 24] ^ te[1][(s2 >> 16) & 0xff] ^ te[3][s0 & 0xff] ^ k1[1];
  const uint32_t a2 = te[0][s2 >> 24] ^ te[2][(s0 >> 8) & 0xff] ^ te[3][s1 & 0xff] ^ k1[2];
  const uint32_t a3 = te[1][(s0 >> 16) & 0xff] ^ te[2][(s1 >> 8) & 0xff] ^ te[3][s2 & 0xff] ^ k1[3];
  while (count > 0) {
    const uint32_t s3 = counter ^ rk[3];
    const uint32_t t1 = a1 ^ te[2][(s3 >> 8) & 0xff], t2 = a2 ^ te[1][(s3 >> 16) & 0xff],
                   t3 = a3 ^ te[0][s3 >> 24];
    const uint32_t b0 = te[1][(t1 >> 16) & 0xff] ^ te[2][(t2 >> 8) & 0xff] ^ te[3][t3 & 0xff] ^ k2[0];
    const uint32_t b1 = te[0][t1 >> 24] ^ te[1][(t2 >> 16) & 0xff] ^ te[2][(t3 >> 8) & 0xff] ^ k2[1];
    const uint32_t b2 = te[0][t2 >> 24] ^ te[1][(t3 >> 16) & 0xff] ^ te[3][t1 & 0xff] ^ k2[2];
    const uint32_t b3 = te[0][t3 >> 24] ^ te[2][(t1 >> 8) & 0xff] ^ te[3][t2 & 0xff] ^ k2[3];
    for (size_t run = std::min<size_t>(count, 256 - (counter & 0xff)); run > 0;) {
      const int n = run >= 2 ? 2 : 1;
      uint32_t u[2][4];
      for (int l = 0; l < n; ++l) {
        const uint32_t t0 = a0 ^ te[3][((counter + static_cast<uint32_t>(l)) ^ rk[3]) & 0xff];
        u[l][0] = b0 ^ te[0][t0 >> 24];
        u[l][1] = b1 ^ te[3][t0 & 0xff];
        u[l][2] = b2 ^ te[2][(t0 >> 8) & 0xff];
        u[l][3] = b3 ^ te[1][(t0 >> 16) & 0xff];
      }
      uint8_t stream[32];
      if (n == 2) {
        finishRounds<false, 2>(rk + 12, (rounds - 2) / 2, u, stream);
      } else {
        finishRounds<false, 1>(rk + 12, (rounds - 2) / 2, u, stream);
      }
      xorBytes(out, stream, in, 16 * static_cast<size_t>(n));
      counter += static_cast<uint32_t>(n);
      run -= static_cast<size_t>(n);
      count -= static_cast<size_t>(n);
      in += 16 * n;
      out += 16 * n;
    }
  }
  store32be(chain + 12, counter - 1);
}

}  // namespace qvnt
