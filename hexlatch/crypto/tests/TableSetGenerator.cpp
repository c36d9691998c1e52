#include "TableSetGenerator.h"

#include <array>
#include <numeric>

#include "CryptoTestSupport.h"
#include "QvntTableCipher.h"
#include "cipher/Gf256.h"

namespace cryptotest {

namespace {

using Perm16 = std::array<int, 16>;
using Perm256 = std::array<uint8_t, 256>;

// The AES column mixing matrix and its inverse.
constexpr uint8_t kMix[4][4] = {{2, 3, 1, 1}, {1, 2, 3, 1}, {1, 1, 2, 3}, {3, 1, 1, 2}};
constexpr uint8_t kUnmix[4][4] = {{14, 11, 13, 9}, {9, 14, 11, 13}, {13, 9, 14, 11}, {11, 13, 9, 14}};

template <size_t N, typename T>
std::array<T, N> shuffled(TestRandom& rnd) {
  std::array<T, N> a;
  for (size_t i = 0; i < N; ++i) {
    a[i] = static_cast<T>(i);
  }
  for (size_t i = N - 1; i > 0; --i) {
    std::swap(a[i], a[rnd.below(static_cast<uint32_t>(i + 1))]);
  }
  return a;
}

template <size_t N, typename T>
std::array<T, N> inverted(const std::array<T, N>& a) {
  std::array<T, N> inv{};
  for (size_t i = 0; i < N; ++i) {
    inv[static_cast<size_t>(a[i])] = static_cast<T>(i);
  }
  return inv;
}

// What one layer of a table set computes, described independently of the set's layout.
struct Layer {
  std::array<Perm256, 16> bytes;  // bijection applied at each state position
  // Mixing (not in the final layer): column c reads positions read[c][m], writes
  // write[c][k] = XOR over m of matrix[k][m] * byte at read[c][m].
  std::array<std::array<int, 4>, 4> read{};
  std::array<std::array<int, 4>, 4> write{};
  const uint8_t (*matrix)[4] = kMix;
};

struct Description {
  Perm16 load{};  // input byte i enters state position load[i]
  std::vector<Layer> layers;
  Perm16 store{};  // state position j leaves as output byte store[j]
};

class Writer {
 public:
  Writer(int rounds, TestRandom& rnd) : _rounds(rounds), _rnd(rnd), _set(rnd.bytes(16440u * rounds + 32)) {}

  std::vector<uint8_t> write(const Description& d) {
    for (int i = 0; i < 16; ++i) {
      position(0, i, d.load[i]);
    }
    for (int r = 0; r < _rounds; ++r) {
      const Layer& layer = d.layers[r];
      std::array<uint8_t, 4> selector;
      for (auto& s : selector) {
        s = static_cast<uint8_t>(_rnd.below(4) | (_rnd.below(64) << 2));
      }
      std::copy(selector.begin(), selector.end(), _set.begin() + selectorsAt() + 4 * r);
      if (r == _rounds - 1) {
        for (int j = 0; j < 16; ++j) {
          position(_rounds, j, d.store[j]);
          for (int x = 0; x < 256; ++x) {
            entry(r, j, x)[offsets(selector, x)[0]] = layer.bytes[j][x];
          }
        }
        break;
      }
      for (int c = 0; c < 4; ++c) {
        for (int k = 0; k < 4; ++k) {
          position(r + 1, 8 * c + k, layer.write[c][k]);
          position(r + 1, 8 * c + 4 + k, layer.read[c][k]);
        }
        for (int m = 0; m < 4; ++m) {
          int j = layer.read[c][m];
          for (int x = 0; x < 256; ++x) {
            uint8_t y = layer.bytes[j][x];
            for (int k = 0; k < 4; ++k) {
              entry(r, j, x)[offsets(selector, x)[k]] = qvnt::gfMul(layer.matrix[k][m], y, 0x11b);
            }
          }
        }
      }
    }
    return _set;
  }

 private:
  size_t selectorsAt() const { return 16384u * _rounds + 32u * (_rounds + 1); }

  void position(int block, int index, int value) {
    _set[16384u * _rounds + 32u * block + index] = static_cast<uint8_t>(value | (_rnd.below(16) << 4));
  }

  uint8_t* entry(int r, int j, int x) { return &_set[4u * (256u * (16u * r + j) + x)]; }

  static const uint8_t* offsets(const std::array<uint8_t, 4>& selector, int x) {
    return QVNT_TABLE_CIPHER_OFFSETS[selector[x & 3] & 3];
  }

  int _rounds;
  TestRandom& _rnd;
  std::vector<uint8_t> _set;
};

}  // namespace

TableSetPair makeInvertibleTableSets(int rounds, uint64_t seed) {
  TestRandom rnd(seed);
  Description fwd;
  fwd.load = shuffled<16, int>(rnd);
  fwd.store = shuffled<16, int>(rnd);
  fwd.layers.resize(rounds);
  for (int r = 0; r < rounds; ++r) {
    Layer& layer = fwd.layers[r];
    for (auto& b : layer.bytes) {
      b = shuffled<256, uint8_t>(rnd);
    }
    Perm16 reads = shuffled<16, int>(rnd), writes = shuffled<16, int>(rnd);
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) {
        layer.read[c][k] = reads[4 * c + k];
        layer.write[c][k] = writes[4 * c + k];
      }
    }
  }

  // The inverse: the output permutation undone on the way in, then for each forward layer
  // from the last, its bijections inverted, followed by the preceding layer's mixing
  // inverted (reads and writes swap, the matrix inverts); the load undone on the way out.
  Description inv;
  Perm16 storeInverse = inverted(fwd.store), loadInverse = inverted(fwd.load);
  inv.load = storeInverse;
  inv.store = loadInverse;
  inv.layers.resize(rounds);
  for (int t = 0; t < rounds; ++t) {
    const Layer& undo = fwd.layers[rounds - 1 - t];
    Layer& layer = inv.layers[t];
    for (int j = 0; j < 16; ++j) {
      layer.bytes[j] = inverted(undo.bytes[j]);
    }
    if (t < rounds - 1) {
      const Layer& mixing = fwd.layers[rounds - 2 - t];
      layer.read = mixing.write;
      layer.write = mixing.read;
      layer.matrix = kUnmix;
    }
  }
  return {Writer(rounds, rnd).write(fwd), Writer(rounds, rnd).write(inv)};
}

}  // namespace cryptotest
