#include "cipher/Aes.h"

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

// Both directions share the frame: initial key addition, pairs of inner rounds, last round.
template <bool Inverse>
void crypt(const uint32_t* rk, int rounds, const uint8_t* in, uint8_t* out) {
  uint32_t s0 = load32be(in) ^ rk[0];
  uint32_t s1 = load32be(in + 4) ^ rk[1];
  uint32_t s2 = load32be(in + 8) ^ rk[2];
  uint32_t s3 = load32be(in + 12) ^ rk[3];
  uint32_t t0, t1, t2, t3;
  const uint32_t* k = rk + 4;
  for (int r = rounds / 2;; k += 8) {
    if constexpr (Inverse) {
      AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, k);
    } else {
      AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, k);
    }
    if (--r == 0) {
      break;
    }
    if constexpr (Inverse) {
      AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, k + 4);
    } else {
      AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, k + 4);
    }
  }
  k += 4;
  if constexpr (Inverse) {
    const uint8_t* I = kT.invSbox;
    store32be(out, word(I[t0 >> 24], I[(t3 >> 16) & 0xff], I[(t2 >> 8) & 0xff], I[t1 & 0xff]) ^ k[0]);
    store32be(out + 4, word(I[t1 >> 24], I[(t0 >> 16) & 0xff], I[(t3 >> 8) & 0xff], I[t2 & 0xff]) ^ k[1]);
    store32be(out + 8, word(I[t2 >> 24], I[(t1 >> 16) & 0xff], I[(t0 >> 8) & 0xff], I[t3 & 0xff]) ^ k[2]);
    store32be(out + 12, word(I[t3 >> 24], I[(t2 >> 16) & 0xff], I[(t1 >> 8) & 0xff], I[t0 & 0xff]) ^ k[3]);
  } else {
    const uint8_t* S = kAesSbox.data();
    store32be(out, word(S[t0 >> 24], S[(t1 >> 16) & 0xff], S[(t2 >> 8) & 0xff], S[t3 & 0xff]) ^ k[0]);
    store32be(out + 4, word(S[t1 >> 24], S[(t2 >> 16) & 0xff], S[(t3 >> 8) & 0xff], S[t0 & 0xff]) ^ k[1]);
    store32be(out + 8, word(S[t2 >> 24], S[(t3 >> 16) & 0xff], S[(t0 >> 8) & 0xff], S[t1 & 0xff]) ^ k[2]);
    store32be(out + 12, word(S[t3 >> 24], S[(t0 >> 16) & 0xff], S[(t1 >> 8) & 0xff], S[t2 & 0xff]) ^ k[3]);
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
  for (; count > 0; --count, in += 16, out += 16) {
    inverse ? crypt<true>(rk, rounds, in, out) : crypt<false>(rk, rounds, in, out);
  }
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
    crypt<false>(rk, rounds, chain, chain);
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
  for (; count > 0; --count, in += 16, out += 16) {
    uint8_t saved[16], plain[16];
    std::memcpy(saved, in, 16);
    crypt<true>(rk, rounds, in, plain);
    xorBytes(out, plain, chain, 16);
    std::memcpy(chain, saved, 16);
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
  for (; count > 0; --count, ++counter, in += 16, out += 16) {
    uint8_t stream[16];
    store32be(chain + 12, counter);
    crypt<false>(rk, rounds, chain, stream);
    xorBytes(out, stream, in, 16);
  }
}

}  // namespace qvnt
