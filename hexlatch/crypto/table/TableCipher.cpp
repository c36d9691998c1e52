#include "QvntTableCipher.h"

#include "CryptoIds.h"

const uint8_t QVNT_TABLE_CIPHER_OFFSETS[4][4] = {
    {0, 1, 2, 3},
    {1, 0, 3, 2},
    {2, 3, 0, 1},
    {3, 2, 1, 0},
};

namespace {

constexpr uint32_t kTableBytesPerRound = 16 * 256 * 4;

template <int R>
void transform(const uint8_t* set, const uint8_t* in, uint8_t* out) {
  const uint8_t* positions = set + kTableBytesPerRound * R;
  const uint8_t* selectors = positions + 32 * (R + 1);
  uint8_t state[16] = {};
  uint8_t prev[16];
  for (int i = 0; i < 16; ++i) {
    state[positions[i] & 15] = in[i];
  }
  for (int i = 0; i < 16; ++i) {
    prev[i] = state[i];
  }
  for (int r = 0; r < R - 1; ++r) {
    const uint8_t* tables = set + kTableBytesPerRound * r;
    const uint8_t* entry[16];
    for (int j = 0; j < 16; ++j) {
      entry[j] = tables + 4 * (256 * j + state[j]);
    }
    const uint8_t* p = positions + 32 * (r + 1);
    for (int c = 0; c < 4; ++c) {
      const uint8_t* write = p + 8 * c;
      const uint8_t* read = write + 4;
      for (int k = 0; k < 4; ++k) {
        uint8_t v = 0;
        for (int m = 0; m < 4; ++m) {
          int i = read[m] & 15;
          const uint8_t* offsets = QVNT_TABLE_CIPHER_OFFSETS[selectors[4 * r + (prev[i] & 3)] & 3];
          v ^= entry[i][offsets[k]];
        }
        state[write[k] & 15] = v;
      }
    }
    for (int i = 0; i < 16; ++i) {
      prev[i] = state[i];
    }
  }
  const uint8_t* tables = set + kTableBytesPerRound * (R - 1);
  const uint8_t* last = positions + 32 * R;
  uint8_t result[16] = {};
  for (int j = 0; j < 16; ++j) {
    const uint8_t* e = tables + 4 * (256 * j + state[j]);
    result[last[j] & 15] = e[QVNT_TABLE_CIPHER_OFFSETS[selectors[4 * (R - 1) + (state[j] & 3)] & 3][0]];
  }
  for (int j = 0; j < 16; ++j) {
    out[j] = result[j];
  }
}

}  // namespace

int32_t QVNT_TableCipherBlock(const uint8_t* tableSet, uint32_t size, const uint8_t* in, uint8_t* out) {
  if (tableSet == nullptr || in == nullptr || out == nullptr) {
    return QVNT_ERR_TABLE_NULL;
  }
  switch (size) {
    case QVNT_TABLE_SET_SIZE_10:
      transform<10>(tableSet, in, out);
      return QVNT_OK;
    case QVNT_TABLE_SET_SIZE_12:
      transform<12>(tableSet, in, out);
      return QVNT_OK;
    case QVNT_TABLE_SET_SIZE_14:
      transform<14>(tableSet, in, out);
      return QVNT_OK;
    default:
      return QVNT_ERR_TABLE_SIZE;
  }
}
