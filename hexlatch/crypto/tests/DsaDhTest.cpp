// DSA and Diffie-Hellman through their containers: generated parameters and keys, the
// range checks, the NIST and RFC vectors, and agreement with OpenSSL in both directions.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/sha.h>

#include "BigNumTestSupport.h"
#include "PublicKeyTestSupport.h"

using namespace cryptotest;

namespace {

Bytes sha1(const Bytes& msg) {
  Bytes d(20);
  SHA1(msg.data(), msg.size(), d.data());
  return d;
}

Bytes sha256(const Bytes& msg) {
  Bytes d(32);
  SHA256(msg.data(), msg.size(), d.data());
  return d;
}

Bytes fromBn(const QVNT_BN* a, uint32_t len) {
  Bytes out(len);
  QVNT_BN2OS(a, len, out.data());
  return out;
}

BnPtr toBn(const Bytes& b) {
  BnPtr a = bnAlloc(static_cast<uint32_t>(b.size() / 4 + 4));
  QVNT_OS2BN(ptr(b), static_cast<uint32_t>(b.size()), a.get());
  return a;
}

// --- DSA ---------------------------------------------------------------------------------

struct DsaParams {
  Bytes p, q, g;
};

struct DsaKey {
  DsaParams params;
  Bytes y, x;
};

DsaParams generateDsaParams(CryptoCoreContainer* c, int32_t sizeIndex) {
  DsaParams d{Bytes(128), Bytes(20), Bytes(128)};
  uint32_t pLen = 0, qLen = 0, gLen = 0;
  EXPECT_EQ(c->dsaGenerateParams(c, sizeIndex, d.p.data(), &pLen, d.q.data(), &qLen, d.g.data(), &gLen), 0);
  d.p.resize(pLen);
  d.q.resize(qLen);
  d.g.resize(gLen);
  return d;
}

// One 1024-bit parameter set and key pair made here, shared by the DSA tests.
class DsaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ContainerPtr c = makeContainer(ID_DSA);
    s_key = new DsaKey;
    s_key->params = generateDsaParams(c.get(), 8);
    s_key->y.resize(128);
    s_key->x.resize(20);
    uint32_t yLen = 0, xLen = 0;
    ASSERT_EQ(c->dsaGenerateKeyPair(c.get(), s_key->y.data(), &yLen, s_key->x.data(), &xLen), 0);
    s_key->y.resize(yLen);
    s_key->x.resize(xLen);
  }
  static void TearDownTestSuite() {
    delete s_key;
    s_key = nullptr;
  }

  static ContainerPtr keyed(bool withPrivate = true) {
    const DsaKey& k = *s_key;
    ContainerPtr c = makeContainer(ID_DSA);
    EXPECT_EQ(
        c->dsaSetParams(c.get(), k.params.p.data(), static_cast<uint32_t>(k.params.p.size()),
                        k.params.q.data(), 20, k.params.g.data(), static_cast<uint32_t>(k.params.g.size())),
        0);
    EXPECT_EQ(c->dsaSetKeyPair(c.get(), k.y.data(), static_cast<uint32_t>(k.y.size()),
                               withPrivate ? k.x.data() : nullptr, static_cast<uint32_t>(k.x.size())),
              0);
    return c;
  }

  static Bytes sign(CryptoCoreContainer* c, const Bytes& digest) {
    Bytes sig(40);
    uint32_t len = 0;
    EXPECT_EQ(c->sign(c, digest.data(), static_cast<uint32_t>(digest.size()), sig.data(), &len), 0);
    EXPECT_EQ(len, 40u);
    return sig;
  }

  // The slot's own status and the outcome it reported.
  static std::pair<int32_t, int32_t> verify(CryptoCoreContainer* c, const Bytes& digest, const Bytes& sig) {
    int32_t result = 12345;
    int32_t rc = c->verify(c, digest.data(), static_cast<uint32_t>(digest.size()), sig.data(),
                           static_cast<uint32_t>(sig.size()), &result);
    return {rc, result};
  }

  static EvpKey opensslKey() {
    const DsaKey& k = *s_key;
    return evpKey("DSA", {{"p", k.params.p, ""},
                          {"q", k.params.q, ""},
                          {"g", k.params.g, ""},
                          {"pub", k.y, ""},
                          {"priv", k.x, ""}});
  }

  static DsaKey* s_key;
};

DsaKey* DsaTest::s_key = nullptr;

TEST_F(DsaTest, GeneratedParametersAreAValidGroup) {
  ContainerPtr c = makeContainer(ID_DSA);
  DsaParams small = generateDsaParams(c.get(), 0);
  for (auto [params, bits] : {std::pair{small, 512u}, std::pair{s_key->params, 1024u}}) {
    BnPtr p = toBn(params.p), q = toBn(params.q), g = toBn(params.g);
    EXPECT_EQ(params.p.size(), bits / 8);
    EXPECT_EQ(QVNT_BN_BitLen(p.get()), bits);
    EXPECT_EQ(QVNT_BN_BitLen(q.get()), 160u);
    EXPECT_EQ(params.g.size() % 4, 0u);
    BN_CTX* ctx = BN_CTX_new();
    OsslBn op = toOssl(p.get()), oq = toOssl(q.get()), og = toOssl(g.get()), rem(BN_new()),
           pm1(BN_dup(op.get()));
    EXPECT_EQ(BN_check_prime(op.get(), ctx, nullptr), 1);
    EXPECT_EQ(BN_check_prime(oq.get(), ctx, nullptr), 1);
    BN_sub_word(pm1.get(), 1);
    BN_mod(rem.get(), pm1.get(), oq.get(), ctx);
    EXPECT_TRUE(BN_is_zero(rem.get())) << "q divides p - 1";
    BN_mod_exp(rem.get(), og.get(), oq.get(), op.get(), ctx);
    EXPECT_TRUE(BN_is_one(rem.get())) << "g has order q";
    EXPECT_FALSE(BN_is_one(og.get()));
    BN_CTX_free(ctx);
  }
  uint8_t buf[128];
  uint32_t len = 0;
  EXPECT_EQ(c->dsaGenerateParams(c.get(), 9, buf, &len, buf, &len, buf, &len), QVNT_ERR_INVALID);
  EXPECT_EQ(c->dsaGenerateParams(c.get(), -1, buf, &len, buf, &len, buf, &len), QVNT_ERR_INVALID);
  EXPECT_EQ(c->dsaGenerateParams(c.get(), 0, nullptr, &len, buf, &len, buf, &len), QVNT_ERR_NULL);
}

TEST_F(DsaTest, KeyPairIsInRange) {
  BnPtr x = toBn(s_key->x), y = toBn(s_key->y), q = toBn(s_key->params.q), p = toBn(s_key->params.p);
  BnPtr g = toBn(s_key->params.g), expected = bnAlloc(40);
  EXPECT_FALSE(bnHex(x.get()) == "0");
  EXPECT_LT(QVNT_BN_Cmp(x.get(), q.get()), 0);
  ASSERT_EQ(QVNT_BN_ModExp2(expected.get(), g.get(), x.get(), p.get()), 0);
  EXPECT_EQ(bnHex(y.get()), bnHex(expected.get()));
}

TEST_F(DsaTest, SignaturesVerifyAndAlteredOnesDoNot) {
  ContainerPtr c = keyed();
  for (const Bytes& digest : {sha1(fromHex("616263")), sha256(fromHex("616263"))}) {
    Bytes sig = sign(c.get(), digest);
    EXPECT_EQ(verify(c.get(), digest, sig), std::make_pair(0, 0));
    Bytes other = digest;
    other[0] ^= 1;
    EXPECT_EQ(verify(c.get(), other, sig), std::make_pair(0, QVNT_ERR_VERIFY));
    Bytes bent = sig;
    bent[39] ^= 0x80;
    EXPECT_EQ(verify(c.get(), digest, bent), std::make_pair(0, QVNT_ERR_VERIFY));
  }
  // Signatures differ: each draws its own k.
  Bytes digest = sha1(fromHex("00"));
  EXPECT_NE(sign(c.get(), digest), sign(c.get(), digest));
  // A verifier holds the public key only.
  ContainerPtr v = keyed(false);
  EXPECT_EQ(verify(v.get(), digest, sign(c.get(), digest)), std::make_pair(0, 0));
}

TEST_F(DsaTest, MalformedSignaturesAreRefused) {
  ContainerPtr c = keyed();
  Bytes digest = sha1(fromHex("616263"));
  Bytes sig = sign(c.get(), digest);
  Bytes shortSig(sig.begin(), sig.end() - 1), longSig = sig;
  longSig.push_back(0);
  EXPECT_EQ(verify(c.get(), digest, shortSig), std::make_pair(QVNT_ERR_INVALID, QVNT_ERR_VERIFY));
  EXPECT_EQ(verify(c.get(), digest, longSig), std::make_pair(QVNT_ERR_INVALID, QVNT_ERR_VERIFY));
  const Bytes& q = s_key->params.q;
  Bytes zero(20, 0);
  struct Case {
    const char* what;
    Bytes r, s;
  } cases[] = {
      {"r = q", q, Bytes(sig.begin() + 20, sig.end())},
      {"r = 0", zero, Bytes(sig.begin() + 20, sig.end())},
      {"s = q", Bytes(sig.begin(), sig.begin() + 20), q},
      {"s = 0", Bytes(sig.begin(), sig.begin() + 20), zero},
  };
  for (const Case& k : cases) {
    Bytes bad = k.r;
    bad.insert(bad.end(), k.s.begin(), k.s.end());
    EXPECT_EQ(verify(c.get(), digest, bad), std::make_pair(QVNT_ERR_GENERAL, QVNT_ERR_VERIFY)) << k.what;
  }
  int32_t result = 0;
  EXPECT_EQ(c->verify(c.get(), digest.data(), 20, sig.data(), 40, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(c->verify(nullptr, digest.data(), 20, sig.data(), 40, &result), QVNT_ERR_NULL);
  EXPECT_EQ(c->sign(c.get(), nullptr, 20, sig.data(), nullptr), QVNT_ERR_NULL);
}

TEST_F(DsaTest, OpenSslVerifiesOursAndWeVerifyOpenSsls) {
  ContainerPtr c = keyed();
  EvpKey key = opensslKey();
  TestRandom rnd(0xd5a00001);
  for (int round = 0; round < 8; ++round) {
    // SHA-1 digests and longer ones, which both sides cut to q's 160 bits.
    Bytes msg = rnd.bytes(rnd.below(100));
    Bytes digest = round % 2 == 0 ? sha1(msg) : sha256(msg);

    Bytes der = derSignature(sign(c.get(), digest));
    EvpCtx vctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_verify_init(vctx.get()), 1);
    EXPECT_EQ(EVP_PKEY_verify(vctx.get(), der.data(), der.size(), digest.data(), digest.size()), 1) << round;

    EvpCtx sctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_sign_init(sctx.get()), 1);
    Bytes theirs(128);
    size_t len = theirs.size();
    ASSERT_EQ(EVP_PKEY_sign(sctx.get(), theirs.data(), &len, digest.data(), digest.size()), 1);
    theirs.resize(len);
    EXPECT_EQ(verify(c.get(), digest, rawSignature(theirs, 20)), std::make_pair(0, 0)) << round;
  }
}

TEST(Dsa, Fips186SigVerVectors) {
  std::string path = packageVectors("asymmetric/DSA/FIPS_186-2/SigVer.rsp");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  Bytes p, q, g;
  int checked = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    if (rec.has("P")) {
      p = rec.bytes("P");
      q = rec.bytes("Q");
      g = rec.bytes("G");
      continue;
    }
    ContainerPtr c = makeContainer(ID_DSA);
    ASSERT_EQ(c->dsaSetParams(c.get(), p.data(), static_cast<uint32_t>(p.size()), q.data(),
                              static_cast<uint32_t>(q.size()), g.data(), static_cast<uint32_t>(g.size())),
              0);
    Bytes y = rec.bytes("Y");
    ASSERT_EQ(c->dsaSetKeyPair(c.get(), y.data(), static_cast<uint32_t>(y.size()), nullptr, 0), 0);
    Bytes sig = leftPad(rec.bytes("R"), 20), s = leftPad(rec.bytes("S"), 20);
    sig.insert(sig.end(), s.begin(), s.end());
    Bytes digest = sha1(rec.bytes("Msg"));
    int32_t result = 1;
    ASSERT_EQ(c->verify(c.get(), digest.data(), 20, sig.data(), 40, &result), 0) << "line " << rec.line;
    bool pass = rec.text("Result")[0] == 'P';
    EXPECT_EQ(result, pass ? 0 : QVNT_ERR_VERIFY) << "line " << rec.line;
    ++checked;
  }
  EXPECT_EQ(checked, 15);
}

// --- Diffie-Hellman ----------------------------------------------------------------------

struct DhSide {
  ContainerPtr c;
  Bytes x, y;
};

DhSide dhSide(const Bytes& p, const Bytes& g) {
  DhSide s{makeContainer(ID_DH), Bytes(p.size()), Bytes(p.size())};
  EXPECT_EQ(s.c->dhSetParams(s.c.get(), p.data(), static_cast<uint32_t>(p.size()), g.data(),
                             static_cast<uint32_t>(g.size())),
            0);
  EXPECT_EQ(s.c->dhGenerateKeyPair(s.c.get(), s.x.data(), s.y.data()), 0);
  return s;
}

Bytes dhSecret(const DhSide& s, const Bytes& peer, int32_t expected = 0) {
  Bytes z(s.x.size());
  EXPECT_EQ(s.c->dhComputeSecret(s.c.get(), s.x.data(), peer.data(), z.data()), expected);
  return z;
}

TEST(DiffieHellman, GeneratedParametersAndAgreement) {
  for (uint32_t n : {16u, 128u}) {
    ContainerPtr c = makeContainer(ID_DH);
    Bytes p(n), g(n);
    ASSERT_EQ(c->dhGenerateParams(c.get(), p.data(), n, g.data()), 0);
    BnPtr pn = toBn(p);
    EXPECT_EQ(QVNT_BN_BitLen(pn.get()), 8 * n);
    OsslBn op = toOssl(pn.get());
    BN_CTX* ctx = BN_CTX_new();
    EXPECT_EQ(BN_check_prime(op.get(), ctx, nullptr), 1);
    BN_CTX_free(ctx);
    Bytes five(n, 0);
    five.back() = 5;
    EXPECT_EQ(g, five);

    // The generating container itself holds the parameters; a second one is given them.
    DhSide a{std::move(c), Bytes(n), Bytes(n)};
    ASSERT_EQ(a.c->dhGenerateKeyPair(a.c.get(), a.x.data(), a.y.data()), 0);
    DhSide b = dhSide(p, g);
    EXPECT_EQ(dhSecret(a, b.y), dhSecret(b, a.y));
    EXPECT_NE(a.x, b.x);
  }
  ContainerPtr c = makeContainer(ID_DH);
  uint8_t buf[16];
  EXPECT_EQ(c->dhGenerateParams(c.get(), buf, 0, buf), QVNT_ERR_INVALID);
  EXPECT_EQ(c->dhGenerateKeyPair(c.get(), buf, buf), QVNT_ERR_INVALID) << "no parameters yet";
  EXPECT_EQ(c->dhGenerateParams(c.get(), nullptr, 16, buf), QVNT_ERR_NULL);
}

Bytes rfc3526Prime2048() {
  return fromHex(
      "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404ddef9519"
      "b3"
      "cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7edee386bfb5a899f"
      "a5"
      "ae9f24117c4b1fe649286651ece45b3dc2007cb8a163bf0598da48361c55d39a69163fa8fd24cf5f83655d23dca3ad961c62f3"
      "56"
      "208552bb9ed529077096966d670c354e4abc9804f1746c08ca18217c32905e462e36ce3be39e772c180e86039b2783a2ec07a2"
      "8f"
      "b5c55df06f4c52c9de2bcbf6955817183995497cea956ae515d2261898fa051015728e5a8aacaa68ffffffffffffffff");
}

TEST(DiffieHellman, ValuesOutsideTwoToPMinusTwoAreRefused) {
  Bytes p = rfc3526Prime2048(), g{2};
  DhSide a = dhSide(p, g);
  BnPtr pn = toBn(p), one = bnFromHex("1"), v = bnAlloc(80);
  auto offset = [&](int delta) {
    BnPtr d = bnFromHex(delta < 0 ? "-" + std::to_string(-delta) : std::to_string(delta));
    QVNT_BN_Add(v.get(), pn.get(), d.get());
    return fromBn(v.get(), 256);
  };
  Bytes zero(256, 0), oneB(256, 0), two(256, 0);
  oneB.back() = 1;
  two.back() = 2;
  for (const Bytes& bad : {zero, oneB, offset(-1), offset(0), offset(1)}) {
    dhSecret(a, bad, QVNT_ERR_GENERAL);
  }
  // The edges of the range are accepted.
  dhSecret(a, two);
  dhSecret(a, offset(-2));
  for (const Bytes& badOwn : {zero, oneB, offset(-1)}) {
    Bytes z(256);
    EXPECT_EQ(a.c->dhComputeSecret(a.c.get(), badOwn.data(), two.data(), z.data()), QVNT_ERR_GENERAL);
  }
  // Generated private values stay inside it.
  for (int i = 0; i < 20; ++i) {
    BnPtr x = toBn(dhSide(fromHex("17"), fromHex("05")).x);
    EXPECT_GE(QVNT_BN_BitLen(x.get()), 2u);
    EXPECT_LT(QVNT_BN_Cmp(x.get(), bnFromHex("16").get()), 0);
  }
}

TEST(DiffieHellman, Rfc5114Vectors) {
  std::string path = packageVectors("asymmetric/DH/RFC5114.txt");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  // The group, the static keys and the secret come as separate records of one section.
  Bytes p, g, x, y;
  int checked = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    if (rec.has("P")) {
      p = rec.bytes("P");
      g = rec.bytes("G");
    }
    if (rec.has("XstatIUT")) {
      x = leftPad(rec.bytes("XstatIUT"), p.size());
    }
    if (rec.has("YstatCAVS")) {
      y = leftPad(rec.bytes("YstatCAVS"), p.size());
    }
    if (!rec.has("Z")) {
      continue;
    }
    ContainerPtr c = makeContainer(ID_DH);
    ASSERT_EQ(c->dhSetParams(c.get(), p.data(), static_cast<uint32_t>(p.size()), g.data(),
                             static_cast<uint32_t>(g.size())),
              0);
    Bytes z(p.size());
    ASSERT_EQ(c->dhComputeSecret(c.get(), x.data(), y.data(), z.data()), 0);
    EXPECT_EQ(toHex(z), toHex(leftPad(rec.bytes("Z"), p.size()))) << "line " << rec.line;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

TEST(DiffieHellman, AgreesWithOpenSsl) {
  Bytes p = rfc3526Prime2048(), g{2};
  EvpKey params = evpKey("DH", {{"p", p, ""}, {"g", g, ""}}, EVP_PKEY_KEY_PARAMETERS);
  for (int round = 0; round < 3; ++round) {
    DhSide ours = dhSide(p, g);
    EvpKey theirs = evpGenerate(params.get());
    Bytes theirPublic = evpNumber(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY, p.size());
    Bytes z = dhSecret(ours, theirPublic);

    EvpKey ourPublic = evpKey("DH", {{"p", p, ""}, {"g", g, ""}, {"pub", ours.y, ""}}, EVP_PKEY_PUBLIC_KEY);
    EvpCtx ctx(EVP_PKEY_CTX_new(theirs.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_derive_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1), 1);
    ASSERT_EQ(EVP_PKEY_derive_set_peer(ctx.get(), ourPublic.get()), 1);
    Bytes expected(p.size());
    size_t len = expected.size();
    ASSERT_EQ(EVP_PKEY_derive(ctx.get(), expected.data(), &len), 1);
    expected.resize(len);
    EXPECT_EQ(toHex(z), toHex(expected)) << round;
  }
}

}  // namespace
