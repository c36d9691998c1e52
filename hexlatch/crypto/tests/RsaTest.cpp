// RSA through its containers: key generation and setting, the limits and scheme checks of
// each slot, the published PKCS#1 and FIPS vectors, and interoperation with the openssl
// command in both directions for OAEP, v1.5 encryption, v1.5 and PSS signatures.
#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include "BigNumTestSupport.h"
#include "PublicKeyTestSupport.h"
#include "tests/support/RunProgram.h"

using namespace cryptotest;

namespace {

int32_t scheme(int32_t id, int32_t hash = 0) { return id | (hash << 16); }

struct RsaKey {
  Bytes n, e, d, p, q, dP, dQ, qInv;
  std::vector<std::map<std::string, Bytes>> items;
};

// Room for a generated n, e and d of L bytes each.
RsaKey sizedKey(uint32_t L) {
  RsaKey k;
  k.n = k.e = k.d = Bytes(L);
  return k;
}

int32_t idFor(const Bytes& n) {
  size_t len = n.size();
  for (size_t i = 0; i < n.size() && n[i] == 0; ++i) {
    --len;
  }
  return len == 64    ? ID_RSA512
         : len == 128 ? ID_RSA1024
         : len == 256 ? ID_RSA2048
         : len == 384 ? ID_RSA3072
                      : 0;
}

ContainerPtr withKey(const RsaKey& k, int32_t schemeId, bool crt = true) {
  ContainerPtr c = makeContainer(idFor(k.n));
  auto len = [](const Bytes& b) { return static_cast<uint32_t>(b.size()); };
  auto at = [](const Bytes& b) { return b.empty() ? nullptr : b.data(); };
  if (crt) {
    EXPECT_EQ(c->rsaSetKeyCRT(c.get(), schemeId, at(k.n), len(k.n), at(k.e), len(k.e), at(k.d), len(k.d),
                              at(k.p), len(k.p), at(k.q), len(k.q), at(k.dP), len(k.dP), at(k.dQ), len(k.dQ),
                              at(k.qInv), len(k.qInv)),
              0);
  } else {
    EXPECT_EQ(c->rsaSetKey(c.get(), schemeId, k.n.data(), len(k.n), at(k.e), len(k.e), at(k.d), len(k.d)), 0);
  }
  return c;
}

// The keys and their examples in a file of the PKCS#1 vector set: each key's public part,
// its private part, then one item per "Message..." label.
std::vector<RsaKey> readVectorKeys(const std::string& path) {
  std::vector<RsaKey> keys;
  for (auto& [label, bytes] : readLabelledHexFile(path)) {
    if (label == "Modulus") {
      if (keys.empty() || !keys.back().d.empty()) {
        keys.emplace_back();
        keys.back().n = bytes;
      }
    } else if (label == "Exponent") {
      (keys.back().e.empty() ? keys.back().e : keys.back().d) = bytes;
    } else if (label == "Prime 1") {
      keys.back().p = bytes;
    } else if (label == "Prime 2") {
      keys.back().q = bytes;
    } else if (label == "Prime exponent 1") {
      keys.back().dP = bytes;
    } else if (label == "Prime exponent 2") {
      keys.back().dQ = bytes;
    } else if (label == "Coefficient") {
      keys.back().qInv = bytes;
    } else if (label.rfind("Message", 0) == 0) {
      keys.back().items.push_back({{"Message", bytes}});
    } else if (!keys.empty() && !keys.back().items.empty()) {
      keys.back().items.back()[label] = bytes;
    }
  }
  return keys;
}

std::vector<RsaKey> vectorKeys(const char* file) {
  std::string path = packageVectors(std::string("asymmetric/RSA/") + file);
  return path.empty() ? std::vector<RsaKey>() : readVectorKeys(path);
}

Bytes encrypt(CryptoCoreContainer* c, const Bytes& m, int32_t expected = 0) {
  Bytes out(512);
  uint32_t len = 0;
  EXPECT_EQ(c->publicEncrypt(c, ptr(m), static_cast<uint32_t>(m.size()), out.data(), &len), expected);
  out.resize(expected == 0 ? len : 0);
  return out;
}

Bytes decrypt(CryptoCoreContainer* c, const Bytes& ct, bool crt, int32_t expected = 0) {
  Bytes out(512);
  uint32_t len = 0;
  auto slot = crt ? c->privateDecryptCRT : c->privateDecrypt;
  EXPECT_EQ(slot(c, ct.data(), static_cast<uint32_t>(ct.size()), out.data(), &len), expected);
  out.resize(expected == 0 ? len : 0);
  return out;
}

Bytes sign(CryptoCoreContainer* c, const Bytes& digest, int32_t expected = 0) {
  Bytes out(512);
  uint32_t len = 0;
  EXPECT_EQ(c->sign(c, digest.data(), static_cast<uint32_t>(digest.size()), out.data(), &len), expected);
  out.resize(expected == 0 ? len : 0);
  return out;
}

// The slot's status and the outcome it reported.
std::pair<int32_t, int32_t> verify(CryptoCoreContainer* c, const Bytes& digest, const Bytes& sig) {
  int32_t result = 12345;
  int32_t rc = c->verify(c, ptr(digest), static_cast<uint32_t>(digest.size()), ptr(sig),
                         static_cast<uint32_t>(sig.size()), &result);
  return {rc, result};
}

const std::pair<int32_t, int32_t> kVerified{0, 0};

// --- published vectors ---------------------------------------------------------------------

TEST(RsaVectors, Pkcs1V15SignaturesAreReproducedExactly) {
  std::vector<RsaKey> keys = vectorKeys("pkcs1v15sign-vectors.txt");
  if (keys.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  int checked = 0;
  for (const RsaKey& k : keys) {
    if (idFor(k.n) == 0) {
      continue;  // moduli of 1025 to 1031 and 1536 bits have no container
    }
    ContainerPtr c = withKey(k, scheme(ID_RSASSA_PKCS15, ID_SHA1), false);
    for (const auto& item : k.items) {
      Bytes digest = digestOf("SHA1", item.at("Message"));
      EXPECT_EQ(toHex(sign(c.get(), digest)), toHex(item.at("Signature")));
      EXPECT_EQ(verify(c.get(), digest, item.at("Signature")), kVerified);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 7 * 20);
}

TEST(RsaVectors, EncryptionVectorsDecrypt) {
  struct File {
    const char* name;
    int32_t scheme;
  } files[] = {{"pkcs1v15crypt-vectors.txt", scheme(ID_RSAES_PKCS15)},
               {"pkcs-1v2-1d2-vec/oaep-vect.txt", scheme(ID_RSAES_OAEP, ID_SHA1)}};
  for (const File& f : files) {
    std::vector<RsaKey> keys = vectorKeys(f.name);
    if (keys.empty()) {
      GTEST_SKIP() << "python3-cryptography-vectors is not installed";
    }
    int checked = 0;
    for (const RsaKey& k : keys) {
      if (idFor(k.n) == 0) {
        continue;
      }
      ContainerPtr c = withKey(k, f.scheme);
      for (const auto& item : k.items) {
        for (bool crt : {false, true}) {
          EXPECT_EQ(toHex(decrypt(c.get(), item.at("Encryption"), crt)), toHex(item.at("Message")))
              << f.name << (crt ? " with CRT" : "");
        }
        ++checked;
      }
    }
    EXPECT_GE(checked, 12) << f.name;
  }
}

TEST(RsaVectors, PssSignaturesVerify) {
  std::vector<RsaKey> keys = vectorKeys("pkcs-1v2-1d2-vec/pss-vect.txt");
  if (keys.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  int checked = 0;
  for (const RsaKey& k : keys) {
    if (idFor(k.n) == 0) {
      continue;
    }
    ContainerPtr c = withKey(k, scheme(ID_RSASSA_PSS, ID_SHA1));
    for (const auto& item : k.items) {
      Bytes digest = digestOf("SHA1", item.at("Message"));
      EXPECT_EQ(verify(c.get(), digest, item.at("Signature")), kVerified);
      digest[0] ^= 1;
      EXPECT_EQ(verify(c.get(), digest, item.at("Signature")), std::make_pair(0, QVNT_ERR_VERIFY));
      ++checked;
    }
  }
  EXPECT_EQ(checked, 12);
}

TEST(RsaVectors, Fips186SigVer15) {
  std::string path = packageVectors("asymmetric/RSA/FIPS_186-2/SigVer15_186-3.rsp");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  const std::map<std::string, std::pair<int32_t, const char*>> hashes = {{"SHA1", {ID_SHA1, "SHA1"}},
                                                                         {"SHA256", {ID_SHA256, "SHA256"}},
                                                                         {"SHA384", {ID_SHA384, "SHA384"}},
                                                                         {"SHA512", {ID_SHA512, "SHA512"}}};
  Bytes n;
  int checked = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    if (rec.has("n")) {
      n = rec.bytes("n");
    }
    if (!rec.has("SHAAlg") || idFor(n) == 0) {
      continue;
    }
    auto hash = hashes.find(rec.text("SHAAlg"));
    if (hash == hashes.end()) {
      continue;  // SHA-224 is no hash of the signature schemes
    }
    RsaKey k;
    k.n = n;
    k.e = rec.bytes("e");
    ContainerPtr c = withKey(k, scheme(ID_RSASSA_PKCS15, hash->second.first), false);
    auto [rc, result] = verify(c.get(), digestOf(hash->second.second, rec.bytes("Msg")), rec.bytes("S"));
    EXPECT_EQ(rc, 0) << "line " << rec.line;
    EXPECT_EQ(result == 0, rec.text("Result")[0] == 'P') << "line " << rec.line;
    ++checked;
  }
  EXPECT_GE(checked, 60);
}

// --- the container's own behaviour -------------------------------------------------------

RsaKey firstVectorKey() {
  std::vector<RsaKey> keys = vectorKeys("pkcs1v15crypt-vectors.txt");
  return keys.empty() ? RsaKey{} : keys.front();
}

TEST(Rsa, GeneratedKeysWork) {
  struct Case {
    int32_t id;
    uint32_t L;
  } cases[] = {{ID_RSA512, 64}, {ID_RSA1024, 128}, {ID_RSA, 128}};
  for (const Case& cs : cases) {
    ContainerPtr c = makeContainer(cs.id);
    RsaKey k = sizedKey(cs.L);
    uint32_t nLen = 0, eLen = 0, dLen = 0;
    ASSERT_EQ(c->rsaGenerateKeyPair(c.get(), scheme(PAD_NONE), k.n.data(), &nLen, k.e.data(), &eLen,
                                    k.d.data(), &dLen),
              0);
    EXPECT_EQ(nLen, cs.L);
    EXPECT_EQ(eLen, cs.L);
    EXPECT_EQ(dLen, cs.L);
    uint32_t bits = QVNT_BN_BitLen(bnFromHex(toHex(k.n)).get());
    EXPECT_TRUE(bits == 8 * cs.L || bits == 8 * cs.L - 1) << bits;
    EXPECT_EQ(k.e.back() & 1, 1);
    // Raw RSA both ways on the container and on a second one given n, e and d.
    Bytes m = fromHex("0123456789abcdef");
    Bytes ct = encrypt(c.get(), m);
    EXPECT_EQ(ct.size(), cs.L);
    EXPECT_EQ(toHex(leftPad(decrypt(c.get(), ct, false), 8)), toHex(m));
    ContainerPtr other = withKey(k, scheme(PAD_NONE), false);
    EXPECT_EQ(toHex(leftPad(decrypt(other.get(), ct, false), 8)), toHex(m));
    // Without CRT values the CRT path is refused.
    decrypt(c.get(), ct, true, QVNT_ERR_INVALID);
  }
}

TEST(Rsa, GenerationWithAGivenExponent) {
  ContainerPtr c = makeContainer(ID_RSA1024);
  Bytes n(128), d(128);
  uint32_t nLen = 0, dLen = 0;
  const Bytes f4 = fromHex("010001");
  ASSERT_EQ(c->rsaGenerateKeyPairWithExponent(c.get(), scheme(ID_RSAES_OAEP, ID_SHA256), f4.data(), 3,
                                              n.data(), &nLen, d.data(), &dLen),
            0);
  EXPECT_EQ(nLen, 128u);
  Bytes m = fromHex("00006d657373616765");
  EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), m), false)), toHex(m));
  for (const char* bad : {"04", "01", "00"}) {
    Bytes e = fromHex(bad);
    EXPECT_EQ(c->rsaGenerateKeyPairWithExponent(c.get(), scheme(PAD_NONE), e.data(), 1, n.data(), &nLen,
                                                d.data(), &dLen),
              QVNT_ERR_INVALID)
        << bad;
  }
}

TEST(Rsa, KeyFromPrimes) {
  RsaKey k = firstVectorKey();
  if (k.n.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  ContainerPtr c = makeContainer(ID_RSA1024);
  Bytes n(128), d(128);
  uint32_t nLen = 0, dLen = 0;
  auto fromPrimes = [&](const Bytes& p, const Bytes& q, const Bytes& e) {
    return c->rsaSetKeyFromPrimes(c.get(), scheme(ID_RSAES_PKCS15), e.data(), static_cast<uint32_t>(e.size()),
                                  p.data(), static_cast<uint32_t>(p.size()), q.data(),
                                  static_cast<uint32_t>(q.size()), n.data(), &nLen, d.data(), &dLen);
  };
  ASSERT_EQ(fromPrimes(k.p, k.q, k.e), 0);
  EXPECT_EQ(toHex(n), toHex(k.n));
  Bytes m = fromHex("6b6579");
  EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), m), false)), toHex(m));
  Bytes composite = k.p;
  composite.back() ^= 2;
  EXPECT_EQ(fromPrimes(composite, k.q, k.e), QVNT_ERR_INVALID);
  EXPECT_EQ(fromPrimes(k.p, k.p, k.e), QVNT_ERR_INVALID);
  EXPECT_EQ(fromPrimes(k.p, k.q, fromHex("02")), QVNT_ERR_INVALID) << "e not coprime to phi";
  // The primes of a 1024-bit key make no key of 2048 bits.
  ContainerPtr big = makeContainer(ID_RSA2048);
  EXPECT_EQ(big->rsaSetKeyFromPrimes(big.get(), scheme(ID_RSAES_PKCS15), k.e.data(), 3, k.p.data(), 64,
                                     k.q.data(), 64, n.data(), &nLen, d.data(), &dLen),
            QVNT_ERR_INVALID);
}

TEST(Rsa, LengthLimitsOfTheSchemes) {
  RsaKey k = firstVectorKey();
  if (k.n.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  TestRandom rnd(0x75a00001);
  struct Case {
    int32_t scheme;
    size_t most;
  } cases[] = {{scheme(ID_RSAES_PKCS15), 117},
               {scheme(ID_RSAES_OAEP, ID_SHA1), 86},
               {scheme(ID_RSAES_OAEP, ID_SHA256), 62}};
  for (const Case& cs : cases) {
    ContainerPtr c = withKey(k, cs.scheme);
    Bytes m = rnd.bytes(cs.most);
    EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), m), true)), toHex(m));
    encrypt(c.get(), rnd.bytes(cs.most + 1), QVNT_ERR_TOO_LONG);
    encrypt(c.get(), rnd.bytes(129), QVNT_ERR_TOO_LONG);
    // Leading zero bytes and empty messages come back as they went in.
    for (const Bytes& exact : {Bytes{}, Bytes{0}, fromHex("000000ff"), Bytes(cs.most, 0)}) {
      EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), exact), false)), toHex(exact));
    }
  }
}

TEST(Rsa, SchemesOutsideEachSlotAreRefused) {
  RsaKey k = firstVectorKey();
  if (k.n.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  Bytes digest = digestOf("SHA1", fromHex("00"));
  sign(withKey(k, scheme(ID_RSAES_PKCS15)).get(), digest, QVNT_ERR_INVALID);
  sign(withKey(k, scheme(ID_RSAES_OAEP)).get(), digest, QVNT_ERR_INVALID);
  encrypt(withKey(k, scheme(ID_RSASSA_PKCS15)).get(), digest, QVNT_ERR_INVALID);
  encrypt(withKey(k, scheme(ID_RSASSA_PSS)).get(), digest, QVNT_ERR_INVALID);
  EXPECT_EQ(verify(withKey(k, scheme(ID_RSAES_PKCS15)).get(), digest, Bytes(128, 1)).first, QVNT_ERR_INVALID);
  EXPECT_EQ(verify(withKey(k, scheme(1999)).get(), digest, Bytes(128, 1)).first, QVNT_ERR_INVALID);
  decrypt(withKey(k, scheme(ID_RSASSA_PKCS15)).get(), Bytes(128, 1), false, QVNT_ERR_INVALID);
  // SHA-224 is no hash of these schemes; a digest of another length is no digest of the hash.
  encrypt(withKey(k, scheme(ID_RSAES_OAEP, ID_SHA224)).get(), digest, QVNT_ERR_INVALID);
  sign(withKey(k, scheme(ID_RSASSA_PKCS15, ID_SHA256)).get(), digest, QVNT_ERR_INVALID);
  EXPECT_EQ(verify(withKey(k, scheme(ID_RSASSA_PSS, ID_SHA256)).get(), digest, Bytes(128, 1)).first,
            QVNT_ERR_INVALID);
}

TEST(Rsa, RawValuesAndRepresentativesOutOfRange) {
  RsaKey k = firstVectorKey();
  if (k.n.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  ContainerPtr raw = withKey(k, scheme(PAD_NONE));
  // Outputs take the modulus length, zero bytes in front included: 2^e with e = 65537 is
  // no short value, so take the signature of 1, which is 1.
  Bytes one = fromHex("01");
  Bytes s = sign(raw.get(), one);
  ASSERT_EQ(s.size(), 128u);
  EXPECT_EQ(toHex(s), std::string(254, '0') + "01");
  EXPECT_EQ(verify(raw.get(), one, s), kVerified);
  EXPECT_EQ(verify(raw.get(), fromHex("02"), s), std::make_pair(0, QVNT_ERR_VERIFY));
  // Values at or above n: no input, no ciphertext and no signature of this key.
  encrypt(raw.get(), k.n, QVNT_ERR_TOO_LONG);
  sign(raw.get(), k.n, QVNT_ERR_TOO_LONG);
  decrypt(raw.get(), k.n, false, QVNT_ERR_INVALID);
  decrypt(raw.get(), k.n, true, QVNT_ERR_INVALID);
  EXPECT_EQ(verify(raw.get(), one, k.n), std::make_pair(0, QVNT_ERR_VERIFY));
  ContainerPtr v15 = withKey(k, scheme(ID_RSASSA_PKCS15, ID_SHA1));
  Bytes digest = digestOf("SHA1", fromHex("ff"));
  Bytes sig = sign(v15.get(), digest);
  BnPtr sn = bnFromHex(toHex(sig), 80), nn = bnFromHex(toHex(k.n), 80), sum = bnAlloc(80);
  QVNT_BN_Add(sum.get(), sn.get(), nn.get());
  Bytes shifted(128);
  if (QVNT_BN2OS(sum.get(), 128, shifted.data()) == 0) {
    EXPECT_EQ(verify(v15.get(), digest, shifted), std::make_pair(0, QVNT_ERR_VERIFY)) << "s + n";
  }
  EXPECT_EQ(verify(v15.get(), digest, Bytes(129, 1)).first, QVNT_ERR_TOO_LONG);
}

TEST(Rsa, KeysMustFitTheContainer) {
  RsaKey k = firstVectorKey();
  if (k.n.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  const int32_t s = scheme(ID_RSAES_PKCS15);
  ContainerPtr big = makeContainer(ID_RSA2048), small = makeContainer(ID_RSA512);
  EXPECT_EQ(big->rsaSetKey(big.get(), s, k.n.data(), 128, k.e.data(), 3, nullptr, 0), QVNT_ERR_INVALID);
  EXPECT_EQ(small->rsaSetKey(small.get(), s, k.n.data(), 128, k.e.data(), 3, nullptr, 0), QVNT_ERR_INVALID);
  ContainerPtr c = makeContainer(ID_RSA1024);
  EXPECT_EQ(c->rsaSetKey(c.get(), s, nullptr, 0, k.e.data(), 3, nullptr, 0), QVNT_ERR_NULL);
  // The CRT values alone give n.
  EXPECT_EQ(c->rsaSetKeyCRT(c.get(), s, nullptr, 0, k.e.data(), 3, nullptr, 0, k.p.data(), 64, k.q.data(), 64,
                            k.dP.data(), 64, k.dQ.data(), 64, k.qInv.data(), 64),
            0);
  Bytes m = fromHex("43525400");
  EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), m), true)), toHex(m));
  EXPECT_EQ(c->rsaSetKeyCRT(c.get(), s, nullptr, 0, k.e.data(), 3, nullptr, 0, k.p.data(), 64, k.q.data(), 64,
                            nullptr, 0, k.dQ.data(), 64, k.qInv.data(), 64),
            QVNT_ERR_NULL);
  // A refused key leaves the earlier one in place.
  Bytes huge(300, 0x11);
  EXPECT_EQ(c->rsaSetKey(c.get(), s, k.n.data(), 128, huge.data(), 300, nullptr, 0), QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(c->rsaSetKeyCRT(c.get(), s, k.n.data(), 128, k.e.data(), 3, nullptr, 0, huge.data(), 300,
                            k.q.data(), 64, k.dP.data(), 64, k.dQ.data(), 64, k.qInv.data(), 64),
            QVNT_ERR_BUFFER_SMALL);
  EXPECT_EQ(toHex(decrypt(c.get(), encrypt(c.get(), m), true)), toHex(m));
  // An empty record has no key to use.
  ContainerPtr empty = makeContainer(ID_RSA1024);
  encrypt(empty.get(), m, QVNT_ERR_INVALID);
  decrypt(empty.get(), Bytes(128, 1), true, QVNT_ERR_INVALID);
}

// --- interoperation with the openssl command ---------------------------------------------

class RsaOpenSslTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    if (runOpenssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out",
                    s_dir->file("key.pem")})
                .exitCode != 0 ||
        runOpenssl({"pkey", "-in", s_dir->file("key.pem"), "-pubout", "-out", s_dir->file("pub.pem")})
                .exitCode != 0) {
      return;
    }
    BIO* bio = BIO_new_file(s_dir->file("key.pem").c_str(), "r");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    s_key = new RsaKey;
    s_key->n = evpNumber(key, OSSL_PKEY_PARAM_RSA_N, 256);
    s_key->e = evpNumber(key, OSSL_PKEY_PARAM_RSA_E);
    s_key->d = evpNumber(key, OSSL_PKEY_PARAM_RSA_D, 256);
    s_key->p = evpNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR1);
    s_key->q = evpNumber(key, OSSL_PKEY_PARAM_RSA_FACTOR2);
    s_key->dP = evpNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    s_key->dQ = evpNumber(key, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    s_key->qInv = evpNumber(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    EVP_PKEY_free(key);
  }
  static void TearDownTestSuite() {
    delete s_key;
    delete s_dir;
    s_key = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override {
    if (s_key == nullptr) {
      GTEST_SKIP() << "the openssl command could not make a key";
    }
  }

  static kelda_test::RunResult runOpenssl(std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    kelda_test::RunOptions options;
    options.timeout = std::chrono::seconds(60);
    return kelda_test::Run(args, options);
  }

  // Runs openssl with the arguments, expecting success.
  static void openssl(const std::vector<std::string>& args) {
    kelda_test::RunResult r = runOpenssl(args);
    EXPECT_EQ(r.exitCode, 0) << r.out;
  }

  static std::string file(const std::string& name) { return s_dir->file(name); }

  // The pkeyutl options of a padding and hash.
  static std::vector<std::string> oaepOptions(const char* md) {
    return {"-pkeyopt", "rsa_padding_mode:oaep",         "-pkeyopt", std::string("rsa_oaep_md:") + md,
            "-pkeyopt", std::string("rsa_mgf1_md:") + md};
  }

  static std::vector<Bytes> messages(size_t most) {
    TestRandom rnd(0x75a00002);
    return {fromHex("00004142"), Bytes{0}, rnd.bytes(1), rnd.bytes(37), rnd.bytes(most)};
  }

  static TempDir* s_dir;
  static RsaKey* s_key;
};

TempDir* RsaOpenSslTest::s_dir = nullptr;
RsaKey* RsaOpenSslTest::s_key = nullptr;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(RsaOpenSslTest, EncryptionBothWays) {
  struct Case {
    const char* what;
    int32_t scheme;
    std::vector<std::string> options;
    size_t most;
  } cases[] = {
      {"v1.5", scheme(ID_RSAES_PKCS15), {"-pkeyopt", "rsa_padding_mode:pkcs1"}, 256 - 11},
      {"OAEP SHA-1", scheme(ID_RSAES_OAEP, ID_SHA1), oaepOptions("sha1"), 256 - 42},
      {"OAEP SHA-256", scheme(ID_RSAES_OAEP, ID_SHA256), oaepOptions("sha256"), 256 - 66},
  };
  for (const Case& cs : cases) {
    ContainerPtr c = withKey(*s_key, cs.scheme);
    for (const Bytes& m : messages(cs.most)) {
      SCOPED_TRACE(std::string(cs.what) + ", message of " + std::to_string(m.size()) + " bytes");
      writeFile(file("ours.bin"), encrypt(c.get(), m));
      openssl(std::vector<std::string>{"pkeyutl", "-decrypt", "-inkey", file("key.pem"), "-in",
                                       file("ours.bin"), "-out", file("plain.bin")} +
              cs.options);
      EXPECT_EQ(toHex(readFile(file("plain.bin"))), toHex(m));

      writeFile(file("msg.bin"), m);
      openssl(std::vector<std::string>{"pkeyutl", "-encrypt", "-pubin", "-inkey", file("pub.pem"), "-in",
                                       file("msg.bin"), "-out", file("theirs.bin")} +
              cs.options);
      Bytes theirs = readFile(file("theirs.bin"));
      EXPECT_EQ(toHex(decrypt(c.get(), theirs, false)), toHex(m));
      EXPECT_EQ(toHex(decrypt(c.get(), theirs, true)), toHex(m));
    }
  }
}

TEST_F(RsaOpenSslTest, V15SignaturesAreOpenSslsBytes) {
  TestRandom rnd(0x75a00003);
  for (auto [hash, name, md] :
       {std::tuple{ID_SHA1, "SHA1", "sha1"}, std::tuple{ID_SHA256, "SHA256", "sha256"},
        std::tuple{ID_SHA512, "SHA512", "sha512"}}) {
    ContainerPtr c = withKey(*s_key, scheme(ID_RSASSA_PKCS15, hash));
    Bytes msg = rnd.bytes(1 + rnd.below(300));
    Bytes digest = digestOf(name, msg);
    Bytes ours = sign(c.get(), digest);
    writeFile(file("msg.bin"), msg);
    writeFile(file("digest.bin"), digest);
    openssl({"pkeyutl", "-sign", "-inkey", file("key.pem"), "-in", file("digest.bin"), "-out",
             file("theirs.bin"), "-pkeyopt", std::string("digest:") + md});
    EXPECT_EQ(toHex(ours), toHex(readFile(file("theirs.bin")))) << name;
    writeFile(file("sig.bin"), ours);
    openssl({"dgst", std::string("-") + md, "-verify", file("pub.pem"), "-signature", file("sig.bin"),
             file("msg.bin")});
    EXPECT_EQ(verify(c.get(), digest, readFile(file("theirs.bin"))), kVerified) << name;
  }
}

TEST_F(RsaOpenSslTest, PssSignaturesBothWays) {
  TestRandom rnd(0x75a00004);
  for (auto [hash, name, md] :
       {std::tuple{ID_SHA1, "SHA1", "sha1"}, std::tuple{ID_SHA256, "SHA256", "sha256"}}) {
    ContainerPtr c = withKey(*s_key, scheme(ID_RSASSA_PSS, hash));
    Bytes digest = digestOf(name, rnd.bytes(64));
    writeFile(file("digest.bin"), digest);
    std::vector<std::string> pss = {"-pkeyopt", std::string("digest:") + md, "-pkeyopt",
                                    "rsa_padding_mode:pss"};
    writeFile(file("sig.bin"), sign(c.get(), digest));
    openssl(std::vector<std::string>{"pkeyutl", "-verify", "-pubin", "-inkey", file("pub.pem"), "-in",
                                     file("digest.bin"), "-sigfile", file("sig.bin")} +
            pss + std::vector<std::string>{"-pkeyopt", "rsa_pss_saltlen:auto"});
    // OpenSSL's own salt lengths: the digest's, and the largest that fits.
    for (const char* saltLen : {"digest", "max"}) {
      openssl(std::vector<std::string>{"pkeyutl", "-sign", "-inkey", file("key.pem"), "-in",
                                       file("digest.bin"), "-out", file("theirs.bin")} +
              pss + std::vector<std::string>{"-pkeyopt", std::string("rsa_pss_saltlen:") + saltLen});
      EXPECT_EQ(verify(c.get(), digest, readFile(file("theirs.bin"))), kVerified) << name << " " << saltLen;
    }
  }
}

TEST_F(RsaOpenSslTest, KeysMadeHereServeOpenSsl) {
  ContainerPtr c = makeContainer(ID_RSA1024);
  RsaKey k = sizedKey(128);
  ASSERT_EQ(c->rsaGenerateKeyPair(c.get(), scheme(ID_RSASSA_PKCS15, ID_SHA256), k.n.data(), nullptr,
                                  k.e.data(), nullptr, k.d.data(), nullptr),
            0);
  EvpKey pub = evpKey("RSA", {{"n", k.n, ""}, {"e", k.e, ""}}, EVP_PKEY_PUBLIC_KEY);
  BIO* bio = BIO_new_file(file("mine.pem").c_str(), "w");
  ASSERT_EQ(PEM_write_bio_PUBKEY(bio, pub.get()), 1);
  BIO_free(bio);

  Bytes msg = fromHex("6b6579206d616465206865726500"), digest = digestOf("SHA256", msg);
  writeFile(file("msg.bin"), msg);
  writeFile(file("sig.bin"), sign(c.get(), digest));
  openssl({"dgst", "-sha256", "-verify", file("mine.pem"), "-signature", file("sig.bin"), file("msg.bin")});

  ContainerPtr pss = withKey(k, scheme(ID_RSASSA_PSS, ID_SHA256), false);
  writeFile(file("digest.bin"), digest);
  writeFile(file("sig.bin"), sign(pss.get(), digest));
  openssl({"pkeyutl", "-verify", "-pubin", "-inkey", file("mine.pem"), "-in", file("digest.bin"), "-sigfile",
           file("sig.bin"), "-pkeyopt", "digest:sha256", "-pkeyopt", "rsa_padding_mode:pss", "-pkeyopt",
           "rsa_pss_saltlen:auto"});

  ContainerPtr oaep = withKey(k, scheme(ID_RSAES_OAEP, ID_SHA1), false);
  openssl(std::vector<std::string>{"pkeyutl", "-encrypt", "-pubin", "-inkey", file("mine.pem"), "-in",
                                   file("msg.bin"), "-out", file("theirs.bin")} +
          oaepOptions("sha1"));
  EXPECT_EQ(toHex(decrypt(oaep.get(), readFile(file("theirs.bin")), false)), toHex(msg));
}

}  // namespace
