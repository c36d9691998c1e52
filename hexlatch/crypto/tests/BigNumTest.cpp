// The big-number operations on hand-picked values: signs, capacities, conversions and the
// answers for inputs outside each operation's range.
#include <gtest/gtest.h>

#include <cstring>

#include "BigNumTestSupport.h"
#include "QvntMemory.h"

using namespace cryptotest;

namespace {

struct SignedCase {
  const char* a;
  const char* b;
  const char* sum;
  const char* difference;
};

TEST(BigNum, SignedAdditionAndSubtraction) {
  const SignedCase cases[] = {
      {"-5", "3", "-2", "-8"},
      {"3", "-5", "-2", "8"},
      {"-5", "-3", "-8", "-2"},
      {"5", "3", "8", "2"},
      {"3", "5", "8", "-2"},
      {"-3", "-5", "-8", "2"},
      {"0", "-7", "-7", "7"},
      {"-7", "0", "-7", "-7"},
      {"5", "-5", "0", "a"},
      // Carry and borrow across words.
      {"ffffffffffffffff", "1", "10000000000000000", "fffffffffffffffe"},
      {"10000000000000000", "-1", "ffffffffffffffff", "10000000000000001"},
      {"-10000000000000000", "1", "-ffffffffffffffff", "-10000000000000001"},
  };
  for (const SignedCase& c : cases) {
    BnPtr a = bnFromHex(c.a), b = bnFromHex(c.b), r = bnAlloc(8);
    ASSERT_EQ(QVNT_BN_Add(r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.sum) << c.a << " + " << c.b;
    ASSERT_EQ(QVNT_BN_Sub(r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.difference) << c.a << " - " << c.b;
  }
}

TEST(BigNum, ResultMayBeAnInput) {
  BnPtr a = bnFromHex("123456789abcdef0123"), b = bnFromHex("-fedcba9876543210");
  ASSERT_EQ(QVNT_BN_Add(a.get(), a.get(), b.get()), 0);
  EXPECT_EQ(bnHex(a.get()), "122468acf13579acf13");
  ASSERT_EQ(QVNT_BN_Mul(b.get(), a.get(), b.get()), 0);
  EXPECT_EQ(bnHex(b.get()), "-120fc45ece00e65c88bae8b93d86a5aa730");
  ASSERT_EQ(QVNT_BN_Sub(a.get(), a.get(), a.get()), 0);
  EXPECT_EQ(bnHex(a.get()), "0");
  EXPECT_EQ(a->sign, 0);
}

TEST(BigNum, DivisionTruncatesAndKeepsTheDividendsSign) {
  struct Case {
    const char* a;
    const char* b;
    const char* q;
    const char* r;
  } cases[] = {
      {"17", "5", "4", "3"},
      {"-17", "5", "-4", "-3"},
      {"17", "-5", "-4", "3"},
      {"-17", "-5", "4", "-3"},
      {"3", "5", "0", "3"},
      {"-3", "5", "0", "-3"},
      {"0", "5", "0", "0"},
      // Multi-word divisors where the quotient estimate needs its corrections.
      {"100000000000000000000000000000000", "80000000000000000000000000000001", "1",
       "7fffffffffffffffffffffffffffffff"},
      {"7fffffff800000010000000000000000", "800000008000000200000003", "fffffffe", "100000006"},
  };
  for (const Case& c : cases) {
    BnPtr a = bnFromHex(c.a), b = bnFromHex(c.b), q = bnAlloc(8), r = bnAlloc(8);
    ASSERT_EQ(QVNT_BN_Div(q.get(), r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(bnHex(q.get()), c.q) << c.a << " / " << c.b;
    EXPECT_EQ(bnHex(r.get()), c.r) << c.a << " % " << c.b;
    // Each output alone.
    ASSERT_EQ(QVNT_BN_Div(nullptr, r.get(), a.get(), b.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.r);
    ASSERT_EQ(QVNT_BN_Div(q.get(), nullptr, a.get(), b.get()), 0);
    EXPECT_EQ(bnHex(q.get()), c.q);
  }
  BnPtr a = bnFromHex("5"), zero = bnFromHex("0"), q = bnAlloc(2);
  EXPECT_EQ(QVNT_BN_Div(q.get(), nullptr, a.get(), zero.get()), QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_BN_ModRed(q.get(), a.get(), zero.get()), QVNT_ERR_INVALID);
}

TEST(BigNum, ShiftsAndBitLength) {
  BnPtr a = bnFromHex("-1234567890abcdef"), r = bnAlloc(8);
  ASSERT_EQ(QVNT_BN_SHL(r.get(), a.get(), 68), 0);
  EXPECT_EQ(bnHex(r.get()), "-1234567890abcdef00000000000000000");
  ASSERT_EQ(QVNT_BN_SHR(r.get(), r.get(), 72), 0);
  EXPECT_EQ(bnHex(r.get()), "-1234567890abcde");
  ASSERT_EQ(QVNT_BN_SHR(r.get(), a.get(), 64), 0);
  EXPECT_EQ(bnHex(r.get()), "0");
  EXPECT_EQ(QVNT_BN_BitLen(a.get()), 61u);
  EXPECT_EQ(QVNT_BN_BitLen(r.get()), 0u);
  BnPtr small = bnAlloc(2);
  EXPECT_EQ(QVNT_BN_SHL(small.get(), a.get(), 64), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(QVNT_BN_SHL(small.get(), a.get(), 0xffffffffu), QVNT_ERR_BUFFER_SMALL);
}

TEST(BigNum, ModularOperationsGiveResiduesInRange) {
  struct Case {
    const char* a;
    const char* b;
    const char* m;
    const char* sum;
    const char* difference;
    const char* product;
  } cases[] = {
      {"5", "4", "7", "2", "1", "6"},
      {"3", "5", "7", "1", "5", "1"},
      // Operands at or above the modulus are reduced first; negative ones by residue.
      {"15", "8", "7", "1", "6", "0"},
      {"-1", "3", "7", "2", "3", "4"},
      {"ffffffffffffffffffff", "fffffffffffffffffffe", "fffffffffffffffffffd", "3", "1", "2"},
  };
  for (const Case& c : cases) {
    BnPtr a = bnFromHex(c.a), b = bnFromHex(c.b), m = bnFromHex(c.m), r = bnAlloc(8);
    ASSERT_EQ(QVNT_BN_ModAdd(r.get(), a.get(), b.get(), m.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.sum) << c.a << " + " << c.b;
    ASSERT_EQ(QVNT_BN_ModSub(r.get(), a.get(), b.get(), m.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.difference) << c.a << " - " << c.b;
    ASSERT_EQ(QVNT_BN_ModMul(r.get(), a.get(), b.get(), m.get()), 0);
    EXPECT_EQ(bnHex(r.get()), c.product) << c.a << " * " << c.b;
  }
  // A value below the modulus is copied unchanged.
  BnPtr a = bnFromHex("6"), m = bnFromHex("7"), r = bnAlloc(2);
  ASSERT_EQ(QVNT_BN_ModRed(r.get(), a.get(), m.get()), 0);
  EXPECT_EQ(bnHex(r.get()), "6");
}

TEST(BigNum, ModularInverse) {
  BnPtr r = bnAlloc(4), seven = bnFromHex("7");
  ASSERT_EQ(QVNT_BN_ModInv(r.get(), bnFromHex("3").get(), seven.get()), 0);
  EXPECT_EQ(bnHex(r.get()), "5");

  r = bnFromHex("1234");
  EXPECT_EQ(QVNT_BN_ModInv(r.get(), seven.get(), seven.get()), QVNT_ERR_NO_INVERSE);
  EXPECT_EQ(bnHex(r.get()), "0");
  EXPECT_EQ(QVNT_BN_ModInv(r.get(), bnFromHex("-3").get(), seven.get()), QVNT_ERR_NEGATIVE);
  EXPECT_EQ(QVNT_BN_ModInv(r.get(), bnFromHex("6").get(), bnFromHex("9").get()), QVNT_ERR_NO_INVERSE);

  // Inputs above the modulus, and inverses that the first or the second half-step finds.
  const char* cases[][2] = {{"a", "7"}, {"2", "b"}, {"11", "1a"}, {"10001", "c5bb2f36f2cfd7f3a3a5e1c7"}};
  for (auto& c : cases) {
    BnPtr a = bnFromHex(c[0]), m = bnFromHex(c[1]), inv = bnAlloc(8), check = bnAlloc(8);
    ASSERT_EQ(QVNT_BN_ModInv(inv.get(), a.get(), m.get()), 0) << c[0] << " mod " << c[1];
    ASSERT_EQ(QVNT_BN_ModMul(check.get(), inv.get(), a.get(), m.get()), 0);
    EXPECT_EQ(bnHex(check.get()), "1") << c[0] << " mod " << c[1] << " gave " << bnHex(inv.get());
  }
}

TEST(BigNum, Coprimality) {
  EXPECT_EQ(QVNT_BN_CheckCoprime(bnFromHex("10001").get(), bnFromHex("c0ffee00").get()), 0);
  EXPECT_EQ(QVNT_BN_CheckCoprime(bnFromHex("c0ffee00").get(), bnFromHex("10001").get()), 0);
  EXPECT_EQ(QVNT_BN_CheckCoprime(bnFromHex("15").get(), bnFromHex("23").get()), QVNT_ERR_GENERAL);
  EXPECT_EQ(QVNT_BN_CheckCoprime(bnFromHex("5").get(), bnFromHex("0").get()), QVNT_ERR_GENERAL);
  EXPECT_EQ(QVNT_BN_CheckCoprime(bnFromHex("1").get(), bnFromHex("0").get()), 0);
}

TEST(BigNum, OctetStrings) {
  const uint8_t bytes[] = {0x01, 0x00};
  BnPtr r = bnAlloc(4);
  ASSERT_EQ(QVNT_OS2BN(bytes, 2, r.get()), 0);
  EXPECT_EQ(bnHex(r.get()), "100");
  uint8_t out[6];
  ASSERT_EQ(QVNT_BN2OS(r.get(), 4, out), 0);
  EXPECT_EQ(toHex(out, 4), "00000100");

  ASSERT_EQ(QVNT_OS2BN(bytes, 0, r.get()), 0);
  EXPECT_EQ(bnHex(r.get()), "0");
  EXPECT_EQ(r->length, 0u);
  EXPECT_EQ(QVNT_OS2BN(nullptr, 2, r.get()), QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_OS2BN(bytes, 2, nullptr), QVNT_ERR_INVALID);

  BnPtr five = bnFromHex("0102030405"), four = bnFromHex("01020304");
  EXPECT_EQ(QVNT_BN2FixedOS(five.get(), 4, out), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(QVNT_BN2OS(five.get(), 4, out), QVNT_ERR_BUFFER_SMALL);
  ASSERT_EQ(QVNT_BN2FixedOS(four.get(), 6, out), 0);
  EXPECT_EQ(toHex(out, 6), "000001020304");
  EXPECT_EQ(QVNT_BN2FixedOS(nullptr, 6, out), QVNT_ERR_NULL);
  EXPECT_EQ(QVNT_BN2FixedOS(four.get(), 6, nullptr), QVNT_ERR_NULL);

  // Leading zero bytes do not count against the capacity; significant ones do.
  const uint8_t padded[] = {0, 0, 0, 0, 0, 0, 0, 0, 0xde, 0xad, 0xbe, 0xef};
  BnPtr one = bnAlloc(1);
  ASSERT_EQ(QVNT_OS2BN(padded, sizeof(padded), one.get()), 0);
  EXPECT_EQ(bnHex(one.get()), "deadbeef");
  const uint8_t wide[] = {1, 0, 0, 0, 0};
  EXPECT_EQ(QVNT_OS2BN(wide, sizeof(wide), one.get()), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(bnHex(one.get()), "deadbeef");
}

TEST(BigNum, DestinationsTooSmallAreRefusedAndLeftAsTheyWere) {
  BnPtr big = bnFromHex("112233445566778899aabbccddeeff"), small = bnFromHex("abcd", 2);
  EXPECT_EQ(QVNT_BN_Copy(small.get(), big.get()), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(bnHex(small.get()), "abcd");
  EXPECT_EQ(QVNT_BN_Mul(small.get(), big.get(), big.get()), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(bnHex(small.get()), "abcd");
  EXPECT_EQ(QVNT_BN_Add(small.get(), big.get(), big.get()), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(QVNT_BN_Rand(small.get(), 65), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(bnHex(small.get()), "abcd");
  BnPtr q = bnAlloc(1), r = bnAlloc(8);
  EXPECT_EQ(QVNT_BN_Div(q.get(), r.get(), big.get(), bnFromHex("3").get()), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(bnHex(r.get()), "0");
}

TEST(BigNum, AllocationInitAndClear) {
  alignas(8) uint8_t buffer[QVNT_BN_BlockSize(3)];
  std::memset(buffer, 0xa5, sizeof(buffer));
  QVNT_BN* a = QVNT_BN_Init(buffer, 3);
  ASSERT_EQ(a, reinterpret_cast<QVNT_BN*>(buffer));
  EXPECT_EQ(a->capacity, 3u);
  EXPECT_EQ(a->length, 0u);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->words), buffer + sizeof(QVNT_BN));
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(a->words[i], 0u);
  }
  EXPECT_EQ(QVNT_BN_Init(nullptr, 3), nullptr);
  BnPtr b = bnFromHex("-123456789abcdef");
  ASSERT_EQ(QVNT_BN_Clear(b.get()), 0);
  EXPECT_EQ(b->sign, 0);
  EXPECT_EQ(b->length, 0u);
  for (uint32_t i = 0; i < b->capacity; ++i) {
    EXPECT_EQ(b->words[i], 0u);
  }
  EXPECT_EQ(QVNT_BN_Clear(nullptr), QVNT_ERR_NULL);
}

TEST(BigNum, ComparisonsIgnoreLeadingZeroWords) {
  BnPtr a = bnFromHex("5", 4), b = bnFromHex("-5", 4), c = bnFromHex("6");
  a->length = 4;  // unnormalised
  EXPECT_EQ(QVNT_BN_Cmp(a.get(), b.get()), 0);
  EXPECT_EQ(QVNT_BN_CmpSigned(a.get(), b.get()), 1);
  EXPECT_EQ(QVNT_BN_CmpSigned(b.get(), a.get()), -1);
  EXPECT_EQ(QVNT_BN_Cmp(a.get(), c.get()), -1);
  EXPECT_EQ(QVNT_BN_CmpSigned(b.get(), bnFromHex("-6").get()), 1);
}

TEST(BigNum, RandomNumbersHaveTheirBitCount) {
  BnPtr r = bnAlloc(4);
  for (uint32_t bits : {1u, 31u, 32u, 33u, 100u, 128u}) {
    bool topSeen = false;
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(QVNT_BN_Rand(r.get(), bits), 0);
      EXPECT_EQ(r->length, (bits + 31) / 32);
      EXPECT_LE(QVNT_BN_BitLen(r.get()), bits);
      topSeen |= QVNT_BN_BitLen(r.get()) == bits;
    }
    EXPECT_TRUE(topSeen) << bits;
  }
  ASSERT_EQ(QVNT_BN_Rand(r.get(), 0), 0);
  EXPECT_EQ(bnHex(r.get()), "0");
}

// A modulus of the link's key exchange size and smaller ones, each odd.
const char* kOddModuli[] = {
    "f7e75fdc469067ffdc4e847c51f452df",
    "e0a1c9b1a68c3c6b3a1f0ad7d4f2c3b5b8a9e7f6d5c4b3a29180706050403021",
    "10000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
    "01",
};

TEST(ModExp, EdgeCases) {
  for (const char* mh : kOddModuli) {
    BnPtr m = bnFromHex(mh), r = bnAlloc(64), mMinus1 = bnAlloc(64), one = bnFromHex("1");
    ASSERT_EQ(QVNT_BN_Sub(mMinus1.get(), m.get(), one.get()), 0);
    BnPtr base = bnFromHex("1234567"), zero = bnFromHex("0"), odd = bnFromHex("10001");
    using Exp = int32_t (*)(QVNT_BN*, const QVNT_BN*, const QVNT_BN*, const QVNT_BN*);
    for (Exp exp : {QVNT_BN_ModExp, QVNT_BN_ModExp2, QVNT_BN_ModExp2Vartime}) {
      ASSERT_EQ(exp(r.get(), base.get(), zero.get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), "1");
      BnPtr multiple = bnAlloc(64);
      ASSERT_EQ(QVNT_BN_Mul(multiple.get(), m.get(), base.get()), 0);
      ASSERT_EQ(exp(r.get(), multiple.get(), odd.get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), "0");
      ASSERT_EQ(exp(r.get(), mMinus1.get(), odd.get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), bnHex(mMinus1.get())) << mh;
      ASSERT_EQ(exp(r.get(), mMinus1.get(), bnFromHex("10000").get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), "1");
      EXPECT_EQ(exp(r.get(), base.get(), odd.get(), bnFromHex("1000").get()), QVNT_ERR_NO_INVERSE);
      EXPECT_EQ(exp(r.get(), base.get(), odd.get(), zero.get()), QVNT_ERR_INVALID);
      EXPECT_EQ(exp(r.get(), base.get(), bnFromHex("-3").get(), m.get()), QVNT_ERR_INVALID);
      // Result in place of the base.
      BnPtr b = bnFromHex("3", 64);
      ASSERT_EQ(exp(b.get(), b.get(), bnFromHex("5").get(), m.get()), 0);
      EXPECT_EQ(bnHex(b.get()), "f3");
    }
  }
}

TEST(Montgomery, ReductionAndProduct) {
  // N = 2^64 - 59 (two words): R = 2^96.
  BnPtr n = bnFromHex("ffffffffffffffc5");
  QVNT_MONT* ctx = QVNT_MONT_Alloc(4);
  ASSERT_NE(ctx, nullptr);
  BnPtr r = bnAlloc(8), zero = bnFromHex("0");
  ASSERT_EQ(QVNT_MONT_Red(r.get(), bnFromHex("1234").get(), ctx), 0);
  EXPECT_EQ(bnHex(r.get()), "0") << "a context never set gives zero";

  ASSERT_EQ(QVNT_MONT_Set(ctx, n.get()), 0);
  EXPECT_EQ(ctx->bits, 64u);
  EXPECT_EQ(ctx->minusInverse * static_cast<uint32_t>(0xffffffc5u), 0xffffffffu);
  // R^2 mod N = 2^192 mod N = 59^3 = 0x32243.
  EXPECT_EQ(bnHex(&ctx->rr), "32243");
  ASSERT_EQ(QVNT_MONT_Red(r.get(), zero.get(), ctx), 0);
  EXPECT_EQ(bnHex(r.get()), "0");
  // Red(R^2) = R mod N = 2^96 mod N = 59 · 2^32.
  ASSERT_EQ(QVNT_MONT_Red(r.get(), &ctx->rr, ctx), 0);
  EXPECT_EQ(bnHex(r.get()), "3b00000000");
  // Mul(x·R, y·R) = x·y·R; leaving the form gives x·y mod N.
  BnPtr x = bnFromHex("fedcba9876543210"), y = bnFromHex("123456789"), xr = bnAlloc(4), yr = bnAlloc(4);
  ASSERT_EQ(QVNT_MONT_Mul(xr.get(), x.get(), &ctx->rr, ctx), 0);
  ASSERT_EQ(QVNT_MONT_Mul(yr.get(), y.get(), &ctx->rr, ctx), 0);
  ASSERT_EQ(QVNT_MONT_Mul(r.get(), xr.get(), yr.get(), ctx), 0);
  ASSERT_EQ(QVNT_MONT_Red(r.get(), r.get(), ctx), 0);
  BnPtr expected = bnAlloc(8);
  ASSERT_EQ(QVNT_BN_ModMul(expected.get(), x.get(), y.get(), n.get()), 0);
  EXPECT_EQ(bnHex(r.get()), bnHex(expected.get()));

  // The same modulus again leaves the context untouched.
  ctx->rr.words[0] ^= 0x5a5a;
  ASSERT_EQ(QVNT_MONT_Set(ctx, n.get()), 0);
  EXPECT_EQ(bnHex(&ctx->rr), "37819");
  // Another modulus is taken up.
  ASSERT_EQ(QVNT_MONT_Set(ctx, bnFromHex("fffffffb").get()), 0);
  EXPECT_EQ(ctx->bits, 32u);
  EXPECT_EQ(bnHex(&ctx->modulus), "fffffffb");

  EXPECT_EQ(QVNT_MONT_Set(ctx, bnFromHex("1000").get()), QVNT_ERR_NO_INVERSE);
  EXPECT_EQ(QVNT_MONT_Set(ctx, zero.get()), QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_MONT_Set(nullptr, n.get()), QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_MONT_Set(ctx, bnFromHex("123456789abcdef0123456789abcdef1").get()), QVNT_ERR_BUFFER_SMALL);
  QVNT_Free(ctx);
}

// Values of up to 2w + 1 words, far above N·R for a modulus whose top word is small: the
// reduction brings them below N all the same.
TEST(Montgomery, LongValuesAreFullyReduced) {
  // N = 0x123456789 (two words, R = 2^96); the expected values are a·R^-1 mod N.
  BnPtr n = bnFromHex("123456789");
  QVNT_MONT* ctx = QVNT_MONT_Alloc(4);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(QVNT_MONT_Set(ctx, n.get()), 0);
  BnPtr r = bnAlloc(8);
  ASSERT_EQ(QVNT_MONT_Red(r.get(), bnFromHex(std::string(40, 'f')).get(), ctx), 0);
  EXPECT_EQ(bnHex(r.get()), "f5da8c84");
  BnPtr b = bnFromHex(std::string(20, 'f'));
  ASSERT_EQ(QVNT_MONT_Mul(r.get(), b.get(), b.get(), ctx), 0);
  EXPECT_EQ(bnHex(r.get()), "c6e00bf2");
  QVNT_Free(ctx);
}

}  // namespace
