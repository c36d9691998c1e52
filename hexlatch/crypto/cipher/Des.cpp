#include "cipher/Des.h"

#include <array>
#include <cstring>

#include "core/Bits.h"

using qvnt::load32le;
using qvnt::rotl32;
using qvnt::rotr32;
using qvnt::store32le;

// Layout of the halves during the rounds. After the initial permutation each half holds
// standard bit k (1 = leftmost) at word bit k-1, rotated right by three more places. Then
// the expansion groups 2, 4, 6, 8 lie at bits 0, 8, 16, 24 of the half and groups 3, 5, 7, 1
// at the same places of the half rotated right by four, so a round is eight byte-aligned
// lookups in tables that combine each S-box with the P permutation. The subkeys are packed
// to match: word A holds groups 2, 4, 6, 8 and word B groups 3, 5, 7, 1, six bits a byte.

namespace {

constexpr uint8_t kSbox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Word bit of standard half bit k (1..32) during the rounds.
constexpr int roundBit(int k) { return (k - 1 - 3 + 32) % 32; }

// sp[j][v]: the P-permuted output of S-box j+1 for the six group bits v (group bit 1 lowest),
// in the round layout.
constexpr std::array<std::array<uint32_t, 64>, 8> makeSpTables() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  int pInverse[33] = {};
  for (int i = 0; i < 32; ++i) {
    pInverse[kP[i]] = i + 1;
  }
  for (int j = 0; j < 8; ++j) {
    for (int v = 0; v < 64; ++v) {
      int b[7] = {0, (v >> 0) & 1, (v >> 1) & 1, (v >> 2) & 1, (v >> 3) & 1, (v >> 4) & 1, (v >> 5) & 1};
      int row = (b[1] << 1) | b[6];
      int col = (b[2] << 3) | (b[3] << 2) | (b[4] << 1) | b[5];
      int s = kSbox[j][16 * row + col];
      uint32_t out = 0;
      for (int m = 1; m <= 4; ++m) {
        if ((s >> (4 - m)) & 1) {
          out |= uint32_t{1} << roundBit(pInverse[4 * j + m]);
        }
      }
      sp[j][v] = out;
    }
  }
  return sp;
}

constexpr auto kSp = makeSpTables();

// The PC-2 bits of one 28-bit key half, four chunks of six: pc2Bit[h][c][i] is the half's bit
// number (1..28) of chunk c's bit i, pc2Out the subkey bit (0..23 within the half) it feeds.
struct Pc2Chunks {
  int halfBit[2][4][6];
  uint32_t table[2][4][64];
};

// Table entries hold the half's 24 subkey bits as four bytes, one expansion group per byte.
constexpr Pc2Chunks makePc2Chunks() {
  Pc2Chunks p{};
  for (int h = 0; h < 2; ++h) {
    int n = 0;
    int subkeyBit[24] = {};
    for (int bit = 1; bit <= 28; ++bit) {
      for (int t = 0; t < 24; ++t) {
        if (kPc2[24 * h + t] == 28 * h + bit) {
          p.halfBit[h][n / 6][n % 6] = bit;
          subkeyBit[n] = t;
          ++n;
        }
      }
    }
    for (int c = 0; c < 4; ++c) {
      for (int v = 0; v < 64; ++v) {
        uint32_t entry = 0;
        for (int i = 0; i < 6; ++i) {
          if ((v >> i) & 1) {
            int t = subkeyBit[6 * c + i];
            entry |= uint32_t{1} << (8 * (t / 6) + t % 6);
          }
        }
        p.table[h][c][v] = entry;
      }
    }
  }
  return p;
}

constexpr Pc2Chunks kPc2Chunks = makePc2Chunks();

inline uint32_t halfBitValue(uint32_t half, int bit) { return (half >> (28 - bit)) & 1; }

uint32_t pc2Half(uint32_t half, int h) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t v = 0;
    for (int i = 0; i < 6; ++i) {
      v |= halfBitValue(half, kPc2Chunks.halfBit[h][c][i]) << i;
    }
    out |= kPc2Chunks.table[h][c][v];
  }
  return out;
}

inline uint32_t rotate28(uint32_t half, int n) { return ((half << n) | (half >> (28 - n))) & 0x0fffffff; }

inline void permOp(uint32_t& a, uint32_t& b, int n, uint32_t mask) {
  uint32_t t = ((a >> n) ^ b) & mask;
  b ^= t;
  a ^= t << n;
}

inline uint32_t f(uint32_t r, const uint32_t* k) {
  uint32_t x = r ^ k[0];
  uint32_t y = rotr32(r, 4) ^ k[1];
  return kSp[1][x & 63] ^ kSp[3][(x >> 8) & 63] ^ kSp[5][(x >> 16) & 63] ^ kSp[7][(x >> 24) & 63] ^
         kSp[2][y & 63] ^ kSp[4][(y >> 8) & 63] ^ kSp[6][(y >> 16) & 63] ^ kSp[0][(y >> 24) & 63];
}

}  // namespace

int QVNT_DES_SetKey(uint32_t* subkeys, const uint8_t* key, int first, int step) {
  uint32_t c = 0, d = 0;
  for (int i = 0; i < 28; ++i) {
    int bc = kPc1[i] - 1, bd = kPc1[28 + i] - 1;
    c = (c << 1) | ((key[bc / 8] >> (7 - bc % 8)) & 1);
    d = (d << 1) | ((key[bd / 8] >> (7 - bd % 8)) & 1);
  }
  for (int n = 0; n < 16; ++n) {
    c = rotate28(c, kShifts[n]);
    d = rotate28(d, kShifts[n]);
    uint32_t gc = pc2Half(c, 0);  // groups 1..4, one a byte
    uint32_t gd = pc2Half(d, 1);  // groups 5..8
    uint32_t* k = subkeys + 2 * (first + n * step);
    k[0] = ((gc >> 8) & 0x3f) | ((gc >> 16) & 0x3f00) | ((gd << 8) & 0x3f0000) | (gd & 0x3f000000);
    k[1] = ((gc >> 16) & 0x3f) | ((gd << 8) & 0x3f00) | (gd & 0x3f0000) | ((gc << 24) & 0x3f000000);
  }
  return 0;
}

int QVNT_DES_Crypt(const uint32_t* subkeys, const uint8_t* in, uint8_t* out) {
  uint32_t l = load32le(in);
  uint32_t r = load32le(in + 4);
  // Initial permutation: afterwards r holds the left half and l the right half.
  permOp(r, l, 4, 0x0f0f0f0f);
  permOp(l, r, 16, 0x0000ffff);
  permOp(r, l, 2, 0x33333333);
  permOp(l, r, 8, 0x00ff00ff);
  permOp(r, l, 1, 0x55555555);
  uint32_t a = rotr32(r, 3);
  uint32_t b = rotr32(l, 3);
  for (int i = 0; i < 32; i += 4) {
    a ^= f(b, subkeys + i);
    b ^= f(a, subkeys + i + 2);
  }
  // The output block is R16 then L16; the final permutation undoes the initial one.
  r = rotl32(b, 3);
  l = rotl32(a, 3);
  permOp(r, l, 1, 0x55555555);
  permOp(l, r, 8, 0x00ff00ff);
  permOp(r, l, 2, 0x33333333);
  permOp(l, r, 16, 0x0000ffff);
  permOp(r, l, 4, 0x0f0f0f0f);
  store32le(out, l);
  store32le(out + 4, r);
  return 0;
}

int QVNT_TDES_SetKey(uint32_t* sk, const uint8_t* key, int keyLen, int direction) {
  const uint8_t* k1 = key;
  const uint8_t* k2 = key + 8;
  const uint8_t* k3 = keyLen == 24 ? key + 16 : key;
  uint32_t* set1 = sk;
  uint32_t* set2 = sk + QVNT_DES_SUBKEY_WORDS;
  uint32_t* set3 = sk + 2 * QVNT_DES_SUBKEY_WORDS;
  if (direction == 1) {
    QVNT_DES_SetKey(set1, k1, 0, 1);
    QVNT_DES_SetKey(set2, k2, 15, -1);
    QVNT_DES_SetKey(set3, k3, 0, 1);
  } else {
    QVNT_DES_SetKey(set3, k1, 15, -1);
    QVNT_DES_SetKey(set2, k2, 0, 1);
    QVNT_DES_SetKey(set1, k3, 15, -1);
  }
  return 0;
}

int QVNT_TDES_Crypt(const uint32_t* sk, const uint8_t* in, uint8_t* out) {
  uint8_t block[8];
  QVNT_DES_Crypt(sk, in, block);
  QVNT_DES_Crypt(sk + QVNT_DES_SUBKEY_WORDS, block, block);
  QVNT_DES_Crypt(sk + 2 * QVNT_DES_SUBKEY_WORDS, block, out);
  return 0;
}
