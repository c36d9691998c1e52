#include <gtest/gtest.h>

#include <cstring>

#include "CryptoTestSupport.h"
#include "QvntTableCipher.h"
#include "TableSetGenerator.h"

using namespace cryptotest;

namespace {

TEST(TableCipher, InverseTableSetUndoesTheForwardSet) {
  for (int rounds : {10, 12, 14}) {
    TableSetPair sets = makeInvertibleTableSets(rounds, 1000 + rounds);
    auto size = static_cast<uint32_t>(sets.forward.size());
    ASSERT_EQ(size, 16440u * rounds + 32);
    TestRandom rnd(rounds);
    for (int n = 0; n < 50; ++n) {
      Bytes in = rnd.bytes(16), enc(16), dec(16);
      ASSERT_EQ(QVNT_TableCipherBlock(sets.forward.data(), size, in.data(), enc.data()), 0);
      ASSERT_EQ(QVNT_TableCipherBlock(sets.inverse.data(), size, enc.data(), dec.data()), 0);
      ASSERT_NE(toHex(enc), toHex(in));
      ASSERT_EQ(toHex(dec), toHex(in)) << rounds << " rounds";
    }
    // In place: the input is read completely before any output byte is written.
    Bytes block = rnd.bytes(16), copy = block, enc(16);
    QVNT_TableCipherBlock(sets.forward.data(), size, copy.data(), enc.data());
    ASSERT_EQ(QVNT_TableCipherBlock(sets.forward.data(), size, block.data(), block.data()), 0);
    EXPECT_EQ(toHex(block), toHex(enc));
  }
}

// A set made for one round count does not invert under another count's size.
TEST(TableCipher, RoundCountComesFromTheSize) {
  TableSetPair ten = makeInvertibleTableSets(10, 7);
  std::vector<uint8_t> padded = ten.inverse;
  padded.resize(QVNT_TABLE_SET_SIZE_12);
  Bytes in = TestRandom(3).bytes(16), enc(16), dec(16);
  QVNT_TableCipherBlock(ten.forward.data(), QVNT_TABLE_SET_SIZE_10, in.data(), enc.data());
  ASSERT_EQ(QVNT_TableCipherBlock(padded.data(), QVNT_TABLE_SET_SIZE_12, enc.data(), dec.data()), 0);
  EXPECT_NE(toHex(dec), toHex(in));
}

TEST(TableCipher, SizeAndNullErrors) {
  std::vector<uint8_t> set(QVNT_TABLE_SET_SIZE_14 + 1);
  uint8_t in[16] = {}, out[16];
  for (uint32_t size : {0u, 164431u, 164433u, 197311u, 230191u, 230193u, 16440u * 11 + 32}) {
    std::memset(out, 0x3c, 16);
    EXPECT_EQ(QVNT_TableCipherBlock(set.data(), size, in, out), QVNT_ERR_TABLE_SIZE) << size;
    for (uint8_t b : out) {
      ASSERT_EQ(b, 0x3c);
    }
  }
  EXPECT_EQ(QVNT_TableCipherBlock(nullptr, QVNT_TABLE_SET_SIZE_10, in, out), QVNT_ERR_TABLE_NULL);
  EXPECT_EQ(QVNT_TableCipherBlock(set.data(), QVNT_TABLE_SET_SIZE_10, nullptr, out), QVNT_ERR_TABLE_NULL);
  EXPECT_EQ(QVNT_TableCipherBlock(set.data(), QVNT_TABLE_SET_SIZE_10, in, nullptr), QVNT_ERR_TABLE_NULL);
  EXPECT_EQ(static_cast<uint32_t>(QVNT_ERR_TABLE_NULL), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(QVNT_ERR_TABLE_SIZE), 0x80000002u);
}

}  // namespace
