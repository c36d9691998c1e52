// Which exponentiation each public-key operation takes: every secret exponent (a private key,
// a Diffie-Hellman value, a signature's nonce) the constant-time routine, only public ones the
// variable-time one. Counted through the big-number code's call counters.
#include <gtest/gtest.h>

#include <functional>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

#include "BigNumTestSupport.h"
#include "PublicKeyTestSupport.h"
#include "bignum/BigNumInternal.h"

using namespace cryptotest;

namespace {

uint32_t len(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

// One RSA key with its CRT values (from OpenSSL), DSA and DH parameters with a key pair each
// (from the library itself), made before anything is counted.
struct Keys {
  ContainerPtr rsa = makeContainer(ID_RSA1024);
  ContainerPtr dsa = makeContainer(ID_DSA);
  ContainerPtr dh = makeContainer(ID_DH);
  Bytes digest = Bytes(32, 0x5c);
  Bytes rsaSignature, rsaCiphertext, dsaSignature, dhX, dhY;

  Keys() {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    EXPECT_NE(key, nullptr);
    Bytes n = evpNumber(key, OSSL_PKEY_PARAM_RSA_N, 128), e = evpNumber(key, OSSL_PKEY_PARAM_RSA_E),
          d = evpNumber(key, OSSL_PKEY_PARAM_RSA_D, 128), p = evpNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
          q = evpNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2), dP = evpNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
          dQ = evpNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT2),
          qInv = evpNumber(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    EVP_PKEY_free(key);
    EXPECT_EQ(rsa->rsaSetKeyCRT(rsa.get(), PAD_NONE, n.data(), len(n), e.data(), len(e), d.data(), len(d),
                                p.data(), len(p), q.data(), len(q), dP.data(), len(dP), dQ.data(), len(dQ),
                                qInv.data(), len(qInv)),
              0);
    rsaSignature = rsaCiphertext = Bytes(128);
    uint32_t outLen = 0;
    EXPECT_EQ(rsa->sign(rsa.get(), digest.data(), len(digest), rsaSignature.data(), &outLen), 0);
    rsaSignature.resize(outLen);
    EXPECT_EQ(rsa->publicEncrypt(rsa.get(), digest.data(), len(digest), rsaCiphertext.data(), &outLen), 0);
    rsaCiphertext.resize(outLen);

    Bytes dsaP(128), dsaQ(20), dsaG(128), y(128), x(20);
    uint32_t pLen = 0, qLen = 0, gLen = 0, yLen = 0, xLen = 0;
    EXPECT_EQ(
        dsa->dsaGenerateParams(dsa.get(), 0, dsaP.data(), &pLen, dsaQ.data(), &qLen, dsaG.data(), &gLen), 0);
    EXPECT_EQ(dsa->dsaGenerateKeyPair(dsa.get(), y.data(), &yLen, x.data(), &xLen), 0);
    dsaSignature = Bytes(40);
    EXPECT_EQ(dsa->sign(dsa.get(), digest.data(), 20, dsaSignature.data(), &outLen), 0);

    Bytes dhP(64), dhG(64);
    dhX = dhY = Bytes(64);
    EXPECT_EQ(dh->dhGenerateParams(dh.get(), dhP.data(), 64, dhG.data()), 0);
    EXPECT_EQ(dh->dhGenerateKeyPair(dh.get(), dhX.data(), dhY.data()), 0);
  }
};

TEST(SecretExponents, TakeTheConstantTimeExponentiation) {
  Keys k;
  Bytes out(256);
  uint32_t outLen = 0;
  int32_t rsaResult = 1, dsaResult = 1;
  struct Case {
    const char* what;
    std::function<int32_t()> run;
    uint64_t constantTime;
    uint64_t vartime;
  } cases[] = {
      {"RSA signing with d",
       [&] { return k.rsa->sign(k.rsa.get(), k.digest.data(), len(k.digest), out.data(), &outLen); }, 1, 0},
      {"RSA decryption with d",
       [&] {
         return k.rsa->privateDecrypt(k.rsa.get(), k.rsaCiphertext.data(), len(k.rsaCiphertext), out.data(),
                                      &outLen);
       },
       1, 0},
      {"RSA decryption by the CRT",
       [&] {
         return k.rsa->privateDecryptCRT(k.rsa.get(), k.rsaCiphertext.data(), len(k.rsaCiphertext),
                                         out.data(), &outLen);
       },
       2, 0},
      {"DSA signing", [&] { return k.dsa->sign(k.dsa.get(), k.digest.data(), 20, out.data(), &outLen); }, 1,
       0},
      {"Diffie-Hellman key pair",
       [&] { return k.dh->dhGenerateKeyPair(k.dh.get(), out.data(), out.data() + 64); }, 1, 0},
      {"Diffie-Hellman secret",
       [&] { return k.dh->dhComputeSecret(k.dh.get(), k.dhX.data(), k.dhY.data(), out.data()); }, 1, 0},
      // Public exponents may take the faster routine.
      {"RSA encryption with e",
       [&] { return k.rsa->publicEncrypt(k.rsa.get(), k.digest.data(), len(k.digest), out.data(), &outLen); },
       0, 1},
      {"RSA verification with e",
       [&] {
         return k.rsa->verify(k.rsa.get(), k.digest.data(), len(k.digest), k.rsaSignature.data(),
                              len(k.rsaSignature), &rsaResult);
       },
       0, 1},
      {"DSA verification",
       [&] { return k.dsa->verify(k.dsa.get(), k.digest.data(), 20, k.dsaSignature.data(), 40, &dsaResult); },
       0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvnt::bn::ExpCalls before = qvnt::bn::expCalls();
    ASSERT_EQ(c.run(), 0);
    qvnt::bn::ExpCalls after = qvnt::bn::expCalls();
    EXPECT_EQ(after.constantTime - before.constantTime, c.constantTime);
    EXPECT_EQ(after.vartime - before.vartime, c.vartime);
  }
  EXPECT_EQ(rsaResult, 0) << "the signature made above verifies";
  EXPECT_EQ(dsaResult, 0) << "the signature made above verifies";
}

}  // namespace
