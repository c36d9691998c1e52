// The 64-bit limb layer: Karatsuba's split product and square against the schoolbook
// product, over odd and even lengths and the operands that drive its carries and its
// negative differences to their ends.
#include <gtest/gtest.h>

#include <vector>

#include "CryptoTestSupport.h"
#include "bignum/Limbs.h"

using qvnt::limbs::Limb;

namespace {

enum class Pattern { Random, AllOnes, HighHalfOnes, LowHalfOnes, Zero };

std::vector<Limb> operand(Pattern p, uint32_t n, cryptotest::TestRandom& rnd) {
  std::vector<Limb> a(n);
  for (uint32_t i = 0; i < n; ++i) {
    switch (p) {
      case Pattern::Random:
        a[i] = (Limb{rnd.next()} << 32) | rnd.next();
        break;
      case Pattern::AllOnes:
        a[i] = ~Limb{0};
        break;
      // Halves of opposite sizes: the differences of the split turn negative.
      case Pattern::HighHalfOnes:
        a[i] = i >= n / 2 ? ~Limb{0} : 0;
        break;
      case Pattern::LowHalfOnes:
        a[i] = i < n / 2 ? ~Limb{0} : 1;
        break;
      case Pattern::Zero:
        a[i] = 0;
        break;
    }
  }
  return a;
}

TEST(Limbs, SplitProductsEqualTheSchoolbookProduct) {
  cryptotest::TestRandom rnd(0x11a4b501);
  const Pattern patterns[] = {Pattern::Random, Pattern::AllOnes, Pattern::HighHalfOnes, Pattern::LowHalfOnes,
                              Pattern::Zero};
  for (uint32_t n : {6u, 7u, 11u, 12u, 13u, 16u, 23u, 24u, 25u, 31u, 32u, 47u, 48u, 63u, 64u, 65u, 96u}) {
    for (Pattern pa : patterns) {
      for (Pattern pb : patterns) {
        std::vector<Limb> a = operand(pa, n, rnd), b = operand(pb, n, rnd);
        std::vector<Limb> expected(2 * n), got(2 * n), scratch(16 * n + 64);
        qvnt::limbs::mulSchoolbook(expected.data(), a.data(), n, b.data(), n);
        SCOPED_TRACE(testing::Message() << "n " << n << ", patterns " << int(pa) << " and " << int(pb));
        // Split all the way down, split once, and the library's own threshold.
        for (uint32_t threshold : {6u, n, qvnt::limbs::kKaratsubaLimbs}) {
          qvnt::limbs::mulKaratsuba(got.data(), a.data(), b.data(), n, threshold, scratch.data());
          EXPECT_EQ(got, expected) << "threshold " << threshold;
        }
        if (pb == Pattern::Random) {
          std::vector<Limb> square(2 * n), big(qvnt::limbs::mulScratch(n) + 1);
          qvnt::limbs::mulSchoolbook(expected.data(), a.data(), n, a.data(), n);
          qvnt::limbs::square(square.data(), a.data(), n, big.data());
          EXPECT_EQ(square, expected) << "square";
        }
      }
    }
  }
}

}  // namespace
