// The big-number operations against OpenSSL's BN on random operands of 512, 1024 and 2048
// bits, with a fixed seed and a bounded count. Operand lengths vary below the size so that
// unequal lengths, short divisors and values around word boundaries all occur.
#include <gtest/gtest.h>

#include <openssl/bn.h>

#include "BigNumTestSupport.h"
#include "bignum/BigNumInternal.h"

using namespace cryptotest;

namespace {

constexpr uint32_t kSizes[] = {512, 1024, 2048};
constexpr int kRounds = 24;
constexpr uint32_t kCapacity = 2 * 2048 / 32 + 8;

struct Ctx {
  BN_CTX* ctx = BN_CTX_new();
  ~Ctx() { BN_CTX_free(ctx); }
};

// An operand of 2 to bits bits: full size half of the time, otherwise a random length.
std::string operand(TestRandom& rnd, uint32_t bits, bool allowSign) {
  uint32_t len = rnd.below(2) == 0 ? bits : 2 + rnd.below(bits - 1);
  std::string hex = randomHex(rnd, len);
  return allowSign && rnd.below(2) == 0 ? "-" + hex : hex;
}

std::string oddModulus(TestRandom& rnd, uint32_t bits) {
  std::string hex = randomHex(rnd, bits);
  hex.back() = "13579bdf"[rnd.below(8)];
  return hex;
}

TEST(BigNumDifferential, AddSubMulDivWithSigns) {
  TestRandom rnd(0xb19a0001);
  Ctx c;
  for (uint32_t bits : kSizes) {
    for (int round = 0; round < kRounds; ++round) {
      std::string ah = operand(rnd, bits, true), bh = operand(rnd, bits, true);
      BnPtr a = bnFromHex(ah, kCapacity), b = bnFromHex(bh, kCapacity);
      BnPtr r = bnAlloc(kCapacity), q = bnAlloc(kCapacity);
      OsslBn oa = osslFromHex(ah), ob = osslFromHex(bh), orr(BN_new()), oq(BN_new());
      SCOPED_TRACE("a = " + ah + "\nb = " + bh);

      ASSERT_EQ(QVNT_BN_Add(r.get(), a.get(), b.get()), 0);
      BN_add(orr.get(), oa.get(), ob.get());
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_Sub(r.get(), a.get(), b.get()), 0);
      BN_sub(orr.get(), oa.get(), ob.get());
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_Mul(r.get(), a.get(), b.get()), 0);
      BN_mul(orr.get(), oa.get(), ob.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_Mul(r.get(), a.get(), a.get()), 0);
      BN_sqr(orr.get(), oa.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      // Dividend of up to twice the size: the long-division path with many words.
      BnPtr wide = bnAlloc(kCapacity);
      ASSERT_EQ(QVNT_BN_Mul(wide.get(), a.get(), b.get()), 0);
      ASSERT_EQ(QVNT_BN_Add(wide.get(), wide.get(), a.get()), 0);
      OsslBn ow = toOssl(wide.get());
      for (const QVNT_BN* divisor : {b.get(), a.get()}) {
        OsslBn od = toOssl(divisor);
        ASSERT_EQ(QVNT_BN_Div(q.get(), r.get(), wide.get(), divisor), 0);
        BN_div(oq.get(), orr.get(), ow.get(), od.get(), c.ctx);
        EXPECT_EQ(bnHex(q.get()), osslHex(oq.get()));
        EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));
      }

      uint32_t shift = rnd.below(200);
      ASSERT_EQ(QVNT_BN_SHL(r.get(), a.get(), shift), 0);
      BN_lshift(orr.get(), oa.get(), static_cast<int>(shift));
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));
      ASSERT_EQ(QVNT_BN_SHR(r.get(), a.get(), shift), 0);
      BN_rshift(orr.get(), oa.get(), static_cast<int>(shift));
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));
    }
  }
}

TEST(BigNumDifferential, ModularArithmeticAndInverse) {
  TestRandom rnd(0xb19a0002);
  Ctx c;
  for (uint32_t bits : kSizes) {
    for (int round = 0; round < kRounds; ++round) {
      std::string mh = operand(rnd, bits, false);
      std::string ah = operand(rnd, bits + 64, true), bh = operand(rnd, bits, true);
      BnPtr m = bnFromHex(mh, kCapacity), a = bnFromHex(ah, kCapacity), b = bnFromHex(bh, kCapacity);
      BnPtr r = bnAlloc(kCapacity);
      OsslBn om = osslFromHex(mh), oa = osslFromHex(ah), ob = osslFromHex(bh), orr(BN_new());
      SCOPED_TRACE("m = " + mh + "\na = " + ah + "\nb = " + bh);

      ASSERT_EQ(QVNT_BN_ModRed(r.get(), a.get(), m.get()), 0);
      BN_nnmod(orr.get(), oa.get(), om.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_ModAdd(r.get(), a.get(), b.get(), m.get()), 0);
      BN_mod_add(orr.get(), oa.get(), ob.get(), om.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_ModSub(r.get(), a.get(), b.get(), m.get()), 0);
      BN_mod_sub(orr.get(), oa.get(), ob.get(), om.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      ASSERT_EQ(QVNT_BN_ModMul(r.get(), a.get(), b.get(), m.get()), 0);
      BN_mod_mul(orr.get(), oa.get(), ob.get(), om.get(), c.ctx);
      EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));

      // Inverse of |a|: even moduli and shared factors give "no inverse" on both sides.
      a->sign = 0;
      BN_set_negative(oa.get(), 0);
      BIGNUM* inv = BN_mod_inverse(orr.get(), oa.get(), om.get(), c.ctx);
      int32_t rc = QVNT_BN_ModInv(r.get(), a.get(), m.get());
      if (inv == nullptr) {
        EXPECT_EQ(rc, QVNT_ERR_NO_INVERSE);
        EXPECT_EQ(bnHex(r.get()), "0");
      } else {
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));
      }
      EXPECT_EQ(QVNT_BN_CheckCoprime(a.get(), m.get()) == 0, inv != nullptr);
    }
  }
}

TEST(BigNumDifferential, Exponentiations) {
  TestRandom rnd(0xb19a0003);
  Ctx c;
  for (uint32_t bits : kSizes) {
    for (int round = 0; round < kRounds / 2; ++round) {
      std::string mh = oddModulus(rnd, bits);
      std::string ah = operand(rnd, bits + 32, false);
      // Short, medium and full-length exponents pick every window width.
      uint32_t eBits = round % 3 == 0 ? 1 + rnd.below(64) : round % 3 == 1 ? 400 + rnd.below(700) : bits;
      std::string eh = randomHex(rnd, eBits);
      BnPtr m = bnFromHex(mh, kCapacity), a = bnFromHex(ah, kCapacity), e = bnFromHex(eh, kCapacity);
      OsslBn om = osslFromHex(mh), oa = osslFromHex(ah), oe = osslFromHex(eh), orr(BN_new());
      BN_mod_exp(orr.get(), oa.get(), oe.get(), om.get(), c.ctx);
      std::string expected = osslHex(orr.get());
      SCOPED_TRACE("m = " + mh + "\na = " + ah + "\ne = " + eh);

      BnPtr r = bnAlloc(kCapacity);
      ASSERT_EQ(QVNT_BN_ModExp2(r.get(), a.get(), e.get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), expected);
      if (round < 4) {
        ASSERT_EQ(QVNT_BN_ModExp(r.get(), a.get(), e.get(), m.get()), 0);
        EXPECT_EQ(bnHex(r.get()), expected);
      }
      ASSERT_EQ(QVNT_BN_ModExp2Vartime(r.get(), a.get(), e.get(), m.get()), 0);
      EXPECT_EQ(bnHex(r.get()), expected);
    }
  }
}

// Moduli whose words are all ones, or all zeros but the ends: every carry of the Montgomery
// products runs the full length, and odd word counts leave half a limb on top.
TEST(BigNumDifferential, ExponentiationsModuloExtremeValues) {
  TestRandom rnd(0xb19a0004);
  Ctx c;
  for (uint32_t bits : {96u, 512u, 1056u, 2048u}) {
    std::string ones(bits / 4, 'f');
    std::string sparse = "1" + std::string(bits / 4 - 1, '0');
    sparse.back() = '1';
    for (const std::string& mh : {ones, sparse}) {
      std::string ah = operand(rnd, bits, false), eh = randomHex(rnd, bits);
      BnPtr m = bnFromHex(mh, kCapacity), a = bnFromHex(ah, kCapacity), e = bnFromHex(eh, kCapacity);
      OsslBn om = osslFromHex(mh), oa = osslFromHex(ah), oe = osslFromHex(eh), orr(BN_new());
      BN_mod_exp(orr.get(), oa.get(), oe.get(), om.get(), c.ctx);
      SCOPED_TRACE("m = " + mh + "\na = " + ah + "\ne = " + eh);
      using Exp = int32_t (*)(QVNT_BN*, const QVNT_BN*, const QVNT_BN*, const QVNT_BN*);
      for (Exp exp : {QVNT_BN_ModExp, QVNT_BN_ModExp2, QVNT_BN_ModExp2Vartime}) {
        BnPtr r = bnAlloc(kCapacity);
        ASSERT_EQ(exp(r.get(), a.get(), e.get(), m.get()), 0);
        EXPECT_EQ(bnHex(r.get()), osslHex(orr.get()));
      }
    }
  }
}

}  // namespace
