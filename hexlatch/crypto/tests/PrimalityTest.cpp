// The primality test on published primes, Carmichael numbers and strong pseudoprimes.
#include <gtest/gtest.h>

#include "BigNumTestSupport.h"

using namespace cryptotest;

namespace {

// The 1024-bit MODP prime of RFC 2409 (Oakley group 2).
const char* kOakley1024 =
    "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
    "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
    "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece65381ffffffffffffffff";

TEST(MillerRabin, KnownPrimesPass) {
  EXPECT_EQ(QVNT_BN_MillerRabin(bnFromHex(kOakley1024).get(), 3), 0);
  // Mersenne primes 2^127 - 1 and 2^521 - 1, and primes of one word, the trial table's
  // own factors among them.
  std::string m521 = "1" + std::string(130, 'f');
  for (std::string hex : {std::string(32, 'f').replace(0, 1, "7"), m521}) {
    EXPECT_EQ(QVNT_BN_MillerRabin(bnFromHex(hex).get(), 20), 0) << hex;
  }
  for (const char* hex : {"3", "5", "125", "fffffffb", "f46cee57", "7fffffff"}) {
    EXPECT_EQ(QVNT_BN_MillerRabin(bnFromHex(hex).get(), 5), 0) << hex;
  }
}

TEST(MillerRabin, Rfc3526PrimesPass) {
  std::string path = packageVectors("asymmetric/DH/rfc3526.txt");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  int tested = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    BnPtr p = bnFromHex(rec.text("P"), 300);
    // The largest groups get one round each: their worth here is the long exponent.
    uint32_t rounds = QVNT_BN_BitLen(p.get()) > 4096 ? 1 : 2;
    EXPECT_EQ(QVNT_BN_MillerRabin(p.get(), rounds), 0) << "bits " << QVNT_BN_BitLen(p.get());
    ++tested;
  }
  EXPECT_EQ(tested, 6);
}

TEST(MillerRabin, CompositesFail) {
  const char* composites[] = {
      // Carmichael numbers of one word: 561, 1105, 1729, 41041, 825265.
      "231",
      "451",
      "6c1",
      "a051",
      "c97b1",
      // Chernick numbers (6k+1)(12k+1)(18k+1), all three factors prime and none in the
      // trial table: Carmichael numbers of 131, 281 and 611 bits.
      "51000003a254c00de9cb3051c17833091",
      "144000000000000000035290bc0000000000002e84d4949b0000000000d91ad0307a6c1",
      "51000000000000000000000000000000000000000000052550d6c00000000000000000000000000000000000001be5"
      "3cf3777d4000000000000000000000000000000000326857a6d88d91d99",
      // Strong pseudoprimes to every prime base up to 23, 37 and 41.
      "351591274f9af9fb",
      "437ae92817f9fc85b7e5",
      "2be6951adc5b22410a5fd",
      // 2^128 + 1, a product of two primes of 56 and 73 bits.
      "100000000000000000000000000000001",
  };
  for (const char* hex : composites) {
    EXPECT_EQ(QVNT_BN_MillerRabin(bnFromHex(hex).get(), 30), QVNT_ERR_INVALID) << hex;
  }
  // The Oakley prime times 293: the trial stage alone finds it, without any round.
  BnPtr p = bnFromHex(kOakley1024), f = bnFromHex("125"), n = bnAlloc(40);
  ASSERT_EQ(QVNT_BN_Mul(n.get(), p.get(), f.get()), 0);
  EXPECT_EQ(QVNT_BN_MillerRabin(n.get(), 0), QVNT_ERR_INVALID);
}

TEST(MillerRabin, RefusesZeroEvenAndOne) {
  for (const char* hex : {"0", "1", "2", "4", "10000000000000000000000000000000000000"}) {
    EXPECT_EQ(QVNT_BN_MillerRabin(bnFromHex(hex).get(), 3), QVNT_ERR_INVALID) << hex;
  }
  EXPECT_EQ(QVNT_BN_MillerRabin(nullptr, 3), QVNT_ERR_NULL);
}

}  // namespace
