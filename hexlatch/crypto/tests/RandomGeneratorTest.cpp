#include <gtest/gtest.h>

#include <cstring>

#include "CryptoTestSupport.h"
#include "QvntRandom.h"

using namespace cryptotest;

namespace {

// The generator runs AES.
class RandomGenerator : public OnBothCpuPaths<qvnt::kCpuAes> {};

TEST_P(RandomGenerator, ConstructionKnownAnswers) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("rng_x931.txt"))) {
    Bytes key = r.bytes("Key"), dt = r.bytes("DT"), v = r.bytes("V"), expected = r.bytes("Output");
    auto bits = static_cast<uint32_t>(r.number("Bits"));
    Bytes out(expected.size() + 1, 0xee);
    ASSERT_EQ(QVNT_RNG_X931_Keyed(key.data(), dt.data(), v.data(), bits, out.data()), 0);
    EXPECT_EQ(toHex(out.data(), expected.size()), r.text("Output")) << "line " << r.line;
    EXPECT_EQ(out[expected.size()], 0xee) << "wrote past ceil(bits / 8) at line " << r.line;
    EXPECT_EQ(toHex(v), r.text("NextV")) << "line " << r.line;
    ++count;
  }
  EXPECT_EQ(count, 10);
}

TEST_P(RandomGenerator, OutputFollowsEveryInput) {
  TestRandom rnd(100);
  const Bytes key = rnd.bytes(16), dt = rnd.bytes(16), v0 = rnd.bytes(16);
  auto run = [](Bytes key, Bytes dt, Bytes v) {
    Bytes out(40);
    QVNT_RNG_X931_Keyed(key.data(), dt.data(), v.data(), 320, out.data());
    return toHex(out);
  };
  const std::string base = run(key, dt, v0);
  EXPECT_EQ(run(key, dt, v0), base);
  for (size_t word = 0; word < 4; ++word) {
    Bytes changed = dt;
    changed[4 * word] ^= 1;
    EXPECT_NE(run(key, changed, v0), base) << "time vector word " << word;
  }
  Bytes otherKey = key, otherV = v0;
  otherKey[15] ^= 0x80;
  otherV[0] ^= 1;
  EXPECT_NE(run(otherKey, dt, v0), base);
  EXPECT_NE(run(key, dt, otherV), base);
}

TEST_P(RandomGenerator, LengthsAreWholeBytes) {
  const uint8_t key[16] = {1}, dt[16] = {2};
  struct Case {
    uint32_t bits;
    size_t bytes;
  };
  for (Case tc :
       {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{128, 16}, Case{136, 17}, Case{129, 17}}) {
    uint8_t v[16] = {3}, before[16];
    std::memcpy(before, v, 16);
    Bytes out(40, 0xcc);
    ASSERT_EQ(QVNT_RNG_X931_Keyed(key, dt, v, tc.bits, out.data()), 0);
    size_t written = 0;
    while (written < out.size() && out[out.size() - 1 - written] == 0xcc) {
      ++written;
    }
    EXPECT_EQ(out.size() - written <= tc.bytes && out[tc.bytes] == 0xcc, true) << tc.bits;
    EXPECT_EQ(std::memcmp(v, before, 16) == 0, tc.bits == 0) << tc.bits;
  }
}

TEST_P(RandomGenerator, SystemSeededCallsDiffer) {
  uint8_t v[16] = {}, a[32], b[32];
  ASSERT_EQ(QVNT_RNG_X931(v, 256, a), 0);
  std::memset(v, 0, 16);
  ASSERT_EQ(QVNT_RNG_X931(v, 256, b), 0);
  EXPECT_NE(toHex(a, 32), toHex(b, 32));  // a fresh time vector at every call
  EXPECT_EQ(QVNT_RNG_X931(nullptr, 8, a), QVNT_ERR_NULL);
  EXPECT_EQ(QVNT_RNG_X931(v, 8, nullptr), QVNT_ERR_NULL);
  uint8_t raw1[32] = {}, raw2[32] = {};
  ASSERT_EQ(QVNT_RandomBytes(raw1, 32), 0);
  ASSERT_EQ(QVNT_RandomBytes(raw2, 32), 0);
  EXPECT_NE(toHex(raw1, 32), toHex(raw2, 32));
}

TEST_P(RandomGenerator, Container) {
  ContainerPtr a = makeContainer(ID_RNG), b = makeContainer(ID_RNG);
  ASSERT_NE(a, nullptr);
  // Each container's seed value starts from the operating system's generator.
  EXPECT_NE(toHex(static_cast<uint8_t*>(*a->context), 16), toHex(static_cast<uint8_t*>(*b->context), 16));
  const uint8_t seed[16] = {9, 8, 7};
  ASSERT_EQ(a->seedRandom(a.get(), seed), 0);
  EXPECT_EQ(toHex(static_cast<uint8_t*>(*a->context), 16), toHex(seed, 16));
  uint8_t out[17];
  ASSERT_EQ(a->generateRandom(a.get(), 136, out), 0);
  EXPECT_NE(toHex(static_cast<uint8_t*>(*a->context), 16), toHex(seed, 16));  // V moves on
  EXPECT_EQ(a->seedRandom(a.get(), nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(a->generateRandom(a.get(), 8, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(a->generateRandom(nullptr, 8, out), QVNT_ERR_NULL);

  // A container whose state record could not be allocated writes nothing.
  CryptoCoreContainer empty = *a;
  void* noState = nullptr;
  empty.context = &noState;
  std::memset(out, 0x77, sizeof(out));
  EXPECT_EQ(empty.generateRandom(&empty, 136, out), QVNT_ERR_NULL);
  EXPECT_EQ(empty.seedRandom(&empty, seed), QVNT_ERR_NULL);
  for (uint8_t byte : out) {
    ASSERT_EQ(byte, 0x77);
  }
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(RandomGenerator);

}  // namespace
