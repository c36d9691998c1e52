// A block transformation computed by table lookups alone. The key is not an argument: it is
// encoded in the table set, which the caller supplies as data, so the engine computes whatever
// keyed 16-byte transformation the set was made for.
//
// A table set for R rounds (R = 10, 12 or 14) is 16440 * R + 32 bytes:
//   lookup tables  16384 * R  entry (r, j, x) of 4 bytes at 4 * (256 * (16 * r + j) + x)
//   positions      32 * (R+1) R+1 blocks of 32 bytes; only the low 4 bits of a byte count
//   selectors      16 * R     byte 4 * r + i selects the byte offsets of round r for
//                             entries chosen by a byte whose low two bits are i
//   trailing       8 * R      not read
#pragma once

#include <cstdint>

inline constexpr uint32_t QVNT_TABLE_SET_SIZE_10 = 164432;
inline constexpr uint32_t QVNT_TABLE_SET_SIZE_12 = 197312;
inline constexpr uint32_t QVNT_TABLE_SET_SIZE_14 = 230192;

// The byte-offset table that table sets are made for: a selector s (its low two bits) picks
// row s, and QVNT_TABLE_CIPHER_OFFSETS[s][k] is the byte of a 4-byte entry that contributes
// to output byte k of a column. Each row is a permutation of 0..3.
extern const uint8_t QVNT_TABLE_CIPHER_OFFSETS[4][4];

// Transforms one 16-byte block; in and out may be the same. 0, QVNT_ERR_TABLE_NULL for a null
// argument, QVNT_ERR_TABLE_SIZE for a size other than the three above (nothing is written
// then). Any thread: the table set is only read.
int32_t QVNT_TableCipherBlock(const uint8_t* tableSet, uint32_t size, const uint8_t* in, uint8_t* out);
