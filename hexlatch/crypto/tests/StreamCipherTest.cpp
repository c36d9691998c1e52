#include <gtest/gtest.h>

#include "CryptoTestSupport.h"
#include "cipher/Rc4.h"
#include "cipher/Snow2.h"

using namespace cryptotest;

namespace {

TEST(Rc4, Rfc6229Keystreams) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("rc4_rfc6229.txt"))) {
    Bytes key = r.bytes("Key");
    auto offset = static_cast<uint32_t>(r.number("Offset"));
    Bytes zeros(offset + 16), stream(offset + 16);
    QVNT_RC4_CTX ctx;
    ASSERT_EQ(QVNT_RC4_SetKey(&ctx, key.data(), static_cast<uint32_t>(key.size())), 0);
    // Keystream in uneven pieces, the second one in place.
    uint32_t first = offset / 3;
    ASSERT_EQ(QVNT_RC4_Crypt(&ctx, zeros.data(), first, stream.data()), 0);
    std::copy(zeros.begin() + first, zeros.end(), stream.begin() + first);
    ASSERT_EQ(QVNT_RC4_Crypt(&ctx, stream.data() + first, offset + 16 - first, stream.data() + first), 0);
    EXPECT_EQ(toHex(stream.data() + offset, 16), r.text("Keystream")) << "line " << r.line;
    ++count;
  }
  EXPECT_EQ(count, 252);
}

TEST(Rc4, EmptyKeyIsRefused) {
  QVNT_RC4_CTX ctx;
  const uint8_t key[1] = {1};
  EXPECT_EQ(QVNT_RC4_SetKey(&ctx, key, 0), QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_RC4_SetKey(&ctx, nullptr, 1), QVNT_ERR_NULL);
  EXPECT_EQ(QVNT_RC4_SetKey(nullptr, key, 1), QVNT_ERR_NULL);
}

std::vector<uint32_t> snowWords(QVNT_SNOW2_CTX& ctx, size_t n) {
  std::vector<uint32_t> words(n);
  for (auto& w : words) {
    QVNT_SNOW2_Word(&ctx, &w);
  }
  return words;
}

TEST(Snow2, PublishedVectors) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("snow2.txt"))) {
    Bytes key = r.bytes("Key"), iv = r.bytes("IV"), expected = r.bytes("Keystream");
    QVNT_SNOW2_CTX ctx;
    ASSERT_EQ(QVNT_SNOW2_LoadKey(&ctx, key.data(), static_cast<uint32_t>(key.size()), iv.data()), 0);
    std::vector<uint32_t> words = snowWords(ctx, expected.size() / 4);
    Bytes got;
    for (uint32_t w : words) {
      got.insert(got.end(), {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    }
    EXPECT_EQ(toHex(got), r.text("Keystream")) << "line " << r.line;

    QVNT_SNOW2_CTX again;
    QVNT_SNOW2_LoadKey(&again, key.data(), static_cast<uint32_t>(key.size()), iv.data());
    uint32_t block[16];
    ASSERT_EQ(QVNT_SNOW2_Block(&again, block), 0);
    EXPECT_TRUE(std::equal(words.begin(), words.end(), block)) << "line " << r.line;
    ++count;
  }
  EXPECT_EQ(count, 8);
}

// Block and word calls can be mixed: 16 words from a block call equal 16 word calls from any
// starting position of the ring.
TEST(Snow2, BlockEqualsSixteenWordsFromAnyRingPosition) {
  const Bytes key = TestRandom(8).bytes(32), iv = TestRandom(9).bytes(16);
  for (size_t start = 0; start < 16; ++start) {
    QVNT_SNOW2_CTX a, b;
    QVNT_SNOW2_LoadKey(&a, key.data(), 32, iv.data());
    QVNT_SNOW2_LoadKey(&b, key.data(), 32, iv.data());
    snowWords(a, start);
    std::vector<uint32_t> reference = snowWords(b, start + 48);
    uint32_t block[16];
    QVNT_SNOW2_Block(&a, block);
    EXPECT_TRUE(std::equal(block, block + 16, reference.begin() + start)) << start;
    EXPECT_EQ(a.pos, start);
    std::vector<uint32_t> after = snowWords(a, 16);
    QVNT_SNOW2_Block(&a, block);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + start + 16)) << start;
    EXPECT_TRUE(std::equal(block, block + 16, reference.begin() + start + 32)) << start;
  }
}

TEST(Snow2, KeyLengthOtherThan16Or32IsRefused) {
  QVNT_SNOW2_CTX ctx;
  const uint8_t key[32] = {}, iv[16] = {};
  for (uint32_t len : {0u, 8u, 15u, 24u, 33u}) {
    EXPECT_EQ(QVNT_SNOW2_LoadKey(&ctx, key, len, iv), QVNT_ERR_INVALID) << len;
  }
}

}  // namespace
