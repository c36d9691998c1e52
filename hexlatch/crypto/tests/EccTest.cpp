// ECDSA and ECDH through their containers on the NIST prime curves up to P-256, secp256k1
// and brainpoolP256r1: keys, signatures and secrets checked against OpenSSL both ways, the
// NIST and RFC 7027 vectors, and the refusal of points off the curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include "BigNumTestSupport.h"
#include "PublicKeyTestSupport.h"
#include "pubkey/EcPoint.h"

using namespace cryptotest;

namespace {

struct Curve {
  const char* group;  // OpenSSL's name
  int nid;
  uint32_t bits;
  Bytes p, a, b, gx, gy, n;
};

Bytes bnBytes(const BIGNUM* v, size_t len) {
  Bytes out(len);
  BN_bn2binpad(v, out.data(), static_cast<int>(len));
  return out;
}

Curve curveOf(const char* group, int nid) {
  Curve c{group, nid, 0, {}, {}, {}, {}, {}, {}};
  EC_GROUP* g = EC_GROUP_new_by_curve_name(nid);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *x = BN_new(), *y = BN_new();
  EC_GROUP_get_curve(g, p, a, b, ctx);
  EC_POINT_get_affine_coordinates(g, EC_GROUP_get0_generator(g), x, y, ctx);
  c.bits = static_cast<uint32_t>(EC_GROUP_get_degree(g));
  size_t len = (c.bits + 7) / 8;
  c.p = bnBytes(p, len);
  c.a = bnBytes(a, len);
  c.b = bnBytes(b, len);
  c.gx = bnBytes(x, len);
  c.gy = bnBytes(y, len);
  c.n = bnBytes(EC_GROUP_get0_order(g), len);
  for (BIGNUM* v : {p, a, b, x, y}) {
    BN_free(v);
  }
  BN_CTX_free(ctx);
  EC_GROUP_free(g);
  return c;
}

const std::vector<Curve>& curves() {
  static const std::vector<Curve> all = {
      curveOf("prime192v1", NID_X9_62_prime192v1), curveOf("secp224r1", NID_secp224r1),
      curveOf("prime256v1", NID_X9_62_prime256v1), curveOf("secp256k1", NID_secp256k1),
      curveOf("brainpoolP256r1", NID_brainpoolP256r1)};
  return all;
}

const Curve& p256() { return curves()[2]; }

uint32_t len(const Bytes& b) { return static_cast<uint32_t>(b.size()); }

ContainerPtr onCurve(int32_t id, const Curve& c) {
  ContainerPtr k = makeContainer(id);
  EXPECT_EQ(k->ecSetCurve(k.get(), c.bits, c.p.data(), len(c.p), c.a.data(), len(c.a), c.b.data(), len(c.b),
                          c.gx.data(), len(c.gx), c.gy.data(), len(c.gy), c.n.data(), len(c.n)),
            0);
  return k;
}

struct EcKey {
  Bytes d, x, y;
};

EcKey generate(CryptoCoreContainer* k, const Curve& c) {
  size_t bytes = c.bits / 8;
  EcKey key{Bytes(bytes), Bytes(bytes), Bytes(bytes)};
  uint32_t dLen = 0, xLen = 0, yLen = 0;
  EXPECT_EQ(k->ecGenerateKeyPair(k, key.d.data(), &dLen, key.x.data(), &xLen, key.y.data(), &yLen), 0);
  EXPECT_EQ(dLen, bytes);
  EXPECT_EQ(xLen, bytes);
  EXPECT_EQ(yLen, bytes);
  return key;
}

Bytes uncompressed(const Bytes& x, const Bytes& y) {
  Bytes pt{0x04};
  pt.insert(pt.end(), x.begin(), x.end());
  pt.insert(pt.end(), y.begin(), y.end());
  return pt;
}

EvpKey opensslKey(const Curve& c, const EcKey& key, bool withPrivate) {
  std::vector<KeyParam> params = {{"group", {}, c.group}, {"pub", uncompressed(key.x, key.y), "", true}};
  if (withPrivate) {
    params.push_back({"priv", key.d, ""});
  }
  return evpKey("EC", params, withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
}

// d·G as OpenSSL computes it.
std::pair<Bytes, Bytes> opensslProduct(const Curve& c, const Bytes& d) {
  EC_GROUP* g = EC_GROUP_new_by_curve_name(c.nid);
  EC_POINT* q = EC_POINT_new(g);
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *k = BN_bin2bn(d.data(), static_cast<int>(d.size()), nullptr), *x = BN_new(), *y = BN_new();
  EC_POINT_mul(g, q, k, nullptr, nullptr, ctx);
  EC_POINT_get_affine_coordinates(g, q, x, y, ctx);
  std::pair<Bytes, Bytes> out{bnBytes(x, c.bits / 8), bnBytes(y, c.bits / 8)};
  for (BIGNUM* v : {k, x, y}) {
    BN_free(v);
  }
  BN_CTX_free(ctx);
  EC_POINT_free(q);
  EC_GROUP_free(g);
  return out;
}

Bytes sign(CryptoCoreContainer* k, const Bytes& digest) {
  Bytes sig(2 * 66);
  uint32_t sigLen = 0;
  EXPECT_EQ(k->sign(k, digest.data(), len(digest), sig.data(), &sigLen), 0);
  sig.resize(sigLen);
  return sig;
}

std::pair<int32_t, int32_t> verify(CryptoCoreContainer* k, const Bytes& digest, const Bytes& sig) {
  int32_t result = 12345;
  int32_t rc = k->verify(k, digest.data(), len(digest), ptr(sig), len(sig), &result);
  return {rc, result};
}

Bytes secret(CryptoCoreContainer* k, const Bytes& d, const Bytes& peer, int32_t expected = 0) {
  Bytes z(peer.size() / 2);
  EXPECT_EQ(k->ecdhComputeSecret(k, d.data(), peer.data(), z.data()), expected);
  return z;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

TEST(Ecdsa, KeysAndSignaturesAgreeWithOpenSsl) {
  TestRandom rnd(0xecd50001);
  for (const Curve& c : curves()) {
    SCOPED_TRACE(c.group);
    ContainerPtr k = onCurve(ID_ECDSA, c);
    EcKey key = generate(k.get(), c);
    auto [qx, qy] = opensslProduct(c, key.d);
    EXPECT_EQ(toHex(key.x), toHex(qx));
    EXPECT_EQ(toHex(key.y), toHex(qy));
    EvpKey theirs = opensslKey(c, key, true);
    for (const char* hash : {"SHA256", "SHA1", "SHA512"}) {
      Bytes digest = digestOf(hash, rnd.bytes(1 + rnd.below(200)));
      Bytes sig = sign(k.get(), digest);
      ASSERT_EQ(sig.size(), 2 * c.bits / 8);
      EXPECT_EQ(verify(k.get(), digest, sig), std::make_pair(0, 0)) << hash;
      Bytes other = digest;
      other[0] ^= 0x10;
      EXPECT_EQ(verify(k.get(), other, sig), std::make_pair(QVNT_ERR_VERIFY, QVNT_ERR_VERIFY)) << hash;

      Bytes der = derSignature(sig);
      EvpCtx vctx(EVP_PKEY_CTX_new(theirs.get(), nullptr));
      ASSERT_EQ(EVP_PKEY_verify_init(vctx.get()), 1);
      EXPECT_EQ(EVP_PKEY_verify(vctx.get(), der.data(), der.size(), digest.data(), digest.size()), 1) << hash;

      EvpCtx sctx(EVP_PKEY_CTX_new(theirs.get(), nullptr));
      ASSERT_EQ(EVP_PKEY_sign_init(sctx.get()), 1);
      Bytes out(200);
      size_t outLen = out.size();
      ASSERT_EQ(EVP_PKEY_sign(sctx.get(), out.data(), &outLen, digest.data(), digest.size()), 1);
      out.resize(outLen);
      // A verifier given only the public point.
      ContainerPtr v = onCurve(ID_ECDSA, c);
      ASSERT_EQ(v->ecSetKeyPair(v.get(), nullptr, 0, key.x.data(), len(key.x), key.y.data(), len(key.y)), 0);
      EXPECT_EQ(verify(v.get(), digest, rawSignature(out, c.bits / 8)), std::make_pair(0, 0)) << hash;
    }
  }
}

TEST(Ecdh, SecretsAgreeWithOpenSslBothWays) {
  for (const Curve& c : curves()) {
    SCOPED_TRACE(c.group);
    const size_t bytes = c.bits / 8;
    ContainerPtr a = onCurve(ID_ECDH, c), b = onCurve(ID_ECDH, c);
    Bytes da(bytes), pa(2 * bytes), db(bytes), pb(2 * bytes);
    ASSERT_EQ(a->ecdhGenerateKeyPair(a.get(), da.data(), pa.data()), 0);
    ASSERT_EQ(b->ecdhGenerateKeyPair(b.get(), db.data(), pb.data()), 0);
    Bytes z = secret(a.get(), da, pb);
    EXPECT_EQ(toHex(z), toHex(secret(b.get(), db, pa)));
    auto [x, y] = opensslProduct(c, da);
    EXPECT_EQ(toHex(pa), toHex(concat(x, y)));

    EvpKey params = evpKey("EC", {{"group", {}, c.group}}, EVP_PKEY_KEY_PARAMETERS);
    EvpKey theirs = evpGenerate(params.get());
    // OpenSSL's public point, 04 || x || y, as x || y.
    size_t encLen = 0;
    EVP_PKEY_get_octet_string_param(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &encLen);
    Bytes enc(encLen);
    EVP_PKEY_get_octet_string_param(theirs.get(), OSSL_PKEY_PARAM_PUB_KEY, enc.data(), encLen, &encLen);
    ASSERT_EQ(enc.size(), 1 + 2 * bytes);
    Bytes theirPublic(enc.begin() + 1, enc.end());
    Bytes ours = secret(a.get(), da, theirPublic);

    EcKey mine{da, Bytes(pa.begin(), pa.begin() + static_cast<long>(bytes)),
               Bytes(pa.begin() + static_cast<long>(bytes), pa.end())};
    EvpKey myPublic = opensslKey(c, mine, false);
    EvpCtx ctx(EVP_PKEY_CTX_new(theirs.get(), nullptr));
    ASSERT_EQ(EVP_PKEY_derive_init(ctx.get()), 1);
    ASSERT_EQ(EVP_PKEY_derive_set_peer(ctx.get(), myPublic.get()), 1);
    Bytes expected(bytes);
    size_t outLen = expected.size();
    ASSERT_EQ(EVP_PKEY_derive(ctx.get(), expected.data(), &outLen), 1);
    EXPECT_EQ(toHex(ours), toHex(expected));
  }
}

TEST(Ecdh, Rfc7027BrainpoolVector) {
  std::string path = packageVectors("asymmetric/ECDH/brainpool.txt");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  const Curve& c = curves()[4];
  int checked = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    if (rec.text("curve") != c.group) {
      continue;
    }
    ContainerPtr k = onCurve(ID_ECDH, c);
    Bytes qa = concat(rec.bytes("x_qA"), rec.bytes("y_qA")),
          qb = concat(rec.bytes("x_qB"), rec.bytes("y_qB"));
    EXPECT_EQ(toHex(secret(k.get(), rec.bytes("dA"), qb)), toHex(rec.bytes("x_Z")));
    EXPECT_EQ(toHex(secret(k.get(), rec.bytes("dB"), qa)), toHex(rec.bytes("x_Z")));
    ++checked;
  }
  EXPECT_EQ(checked, 1);
}

TEST(Ecdsa, Fips186SigVerVectors) {
  std::string path = packageVectors("asymmetric/ECDSA/FIPS_186-3/SigVer.rsp");
  if (path.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  const std::map<std::string, const Curve*> byName = {
      {"P-192", &curves()[0]}, {"P-224", &curves()[1]}, {"P-256", &curves()[2]}};
  int checked = 0;
  for (const VectorRecord& rec : readVectorFile(path)) {
    std::string section = rec.section;
    std::string curveName = section.substr(0, section.find(','));
    auto found = byName.find(curveName);
    if (found == byName.end()) {
      continue;
    }
    std::string hash = section.substr(section.find(',') + 1);
    hash.erase(std::remove(hash.begin(), hash.end(), '-'), hash.end());
    const Curve& c = *found->second;
    const size_t bytes = c.bits / 8;
    ContainerPtr k = onCurve(ID_ECDSA, c);
    Bytes qx = leftPad(rec.bytes("Qx"), bytes), qy = leftPad(rec.bytes("Qy"), bytes);
    bool pass = rec.text("Result")[0] == 'P';
    int32_t rc = k->ecSetKeyPair(k.get(), nullptr, 0, qx.data(), len(qx), qy.data(), len(qy));
    if (rc != 0) {
      // A changed public point may leave the curve: such a key is refused before use.
      EXPECT_EQ(rc, QVNT_ERR_INVALID) << "line " << rec.line;
      EXPECT_FALSE(pass) << "line " << rec.line;
      ++checked;
      continue;
    }
    Bytes sig = concat(leftPad(rec.bytes("R"), bytes), leftPad(rec.bytes("S"), bytes));
    auto [status, result] = verify(k.get(), digestOf(hash.c_str(), rec.bytes("Msg")), sig);
    EXPECT_EQ(result == 0, pass) << "line " << rec.line << " status " << status;
    ++checked;
  }
  EXPECT_EQ(checked, 3 * 5 * 15);
}

TEST(Ecdsa, MalformedSignaturesAreRefused) {
  const Curve& c = p256();
  ContainerPtr k = onCurve(ID_ECDSA, c);
  generate(k.get(), c);
  Bytes digest = digestOf("SHA256", fromHex("616263"));
  Bytes sig = sign(k.get(), digest);
  Bytes zero(32, 0);
  Bytes r(sig.begin(), sig.begin() + 32), s(sig.begin() + 32, sig.end());
  struct Case {
    const char* what;
    Bytes sig;
  } cases[] = {
      {"2B - 1 bytes", Bytes(sig.begin(), sig.end() - 1)},
      {"2B + 1 bytes", concat(sig, Bytes{0})},
      {"r = 0", concat(zero, s)},
      {"r = n", concat(c.n, s)},
      {"s = 0", concat(r, zero)},
      {"s = n", concat(r, c.n)},
  };
  for (const Case& cs : cases) {
    EXPECT_EQ(verify(k.get(), digest, cs.sig), std::make_pair(QVNT_ERR_INVALID, QVNT_ERR_VERIFY)) << cs.what;
  }
}

TEST(Ecdh, PointsOffTheCurveAreRefused) {
  const Curve& c = p256();
  ContainerPtr k = onCurve(ID_ECDH, c);
  Bytes d(32), pub(64);
  ASSERT_EQ(k->ecdhGenerateKeyPair(k.get(), d.data(), pub.data()), 0);
  Bytes offY = pub;
  offY.back() ^= 1;
  Bytes pAsX = concat(c.p, Bytes(pub.begin() + 32, pub.end()));
  struct Case {
    const char* what;
    Bytes point;
  } cases[] = {
      {"y changed", offY},
      {"x = p", pAsX},
      {"origin", Bytes(64, 0)},
  };
  for (const Case& cs : cases) {
    secret(k.get(), d, cs.point, QVNT_ERR_INVALID);
  }
  // The same refusal when a point is given as a key.
  ContainerPtr s = onCurve(ID_ECDSA, c);
  generate(s.get(), c);
  EXPECT_EQ(s->ecSetKeyPair(s.get(), nullptr, 0, offY.data(), 32, offY.data() + 32, 32), QVNT_ERR_INVALID);
  // The earlier point stays.
  Bytes digest = digestOf("SHA256", fromHex("00"));
  EXPECT_EQ(verify(s.get(), digest, sign(s.get(), digest)), std::make_pair(0, 0));
  // A record without a public point verifies nothing.
  ContainerPtr bare = onCurve(ID_ECDSA, c);
  EXPECT_EQ(verify(bare.get(), digest, sign(s.get(), digest)),
            std::make_pair(QVNT_ERR_INVALID, QVNT_ERR_VERIFY));
}

TEST(Ecc, EdgesOfTheScalarRange) {
  const Curve& c = p256();
  BnPtr p = bnFromHex(toHex(c.p)), a = bnFromHex(toHex(c.a)), b = bnFromHex(toHex(c.b));
  BnPtr gx = bnFromHex(toHex(c.gx)), gy = bnFromHex(toHex(c.gy)), n = bnFromHex(toHex(c.n));
  BnPtr one = bnFromHex("1"), k = bnAlloc(20), x = bnAlloc(20), y = bnAlloc(20), negY = bnAlloc(20);
  qvnt::ec::Curve curve{p.get(), a.get(), b.get()};
  // (n - 1)·G = -G: the same x, and y = p - y.
  QVNT_BN_Sub(k.get(), n.get(), one.get());
  ASSERT_EQ(qvnt::ec::multiply(curve, x.get(), y.get(), k.get(), gx.get(), gy.get()), 0);
  QVNT_BN_Sub(negY.get(), p.get(), gy.get());
  EXPECT_EQ(bnHex(x.get()), bnHex(gx.get()));
  EXPECT_EQ(bnHex(y.get()), bnHex(negY.get()));
  // n·G and 0·G are the point at infinity.
  EXPECT_EQ(qvnt::ec::multiply(curve, x.get(), y.get(), n.get(), gx.get(), gy.get()), QVNT_ERR_INFINITY);
  EXPECT_EQ(qvnt::ec::multiply(curve, x.get(), y.get(), bnFromHex("0").get(), gx.get(), gy.get()),
            QVNT_ERR_INFINITY);
  // u1·G + u2·G with u1 + u2 = n cancels.
  BnPtr u1 = bnFromHex("1234567"), u2 = bnAlloc(20);
  QVNT_BN_Sub(u2.get(), n.get(), u1.get());
  EXPECT_EQ(qvnt::ec::multiplyTwo(curve, x.get(), y.get(), u1.get(), gx.get(), gy.get(), u2.get(), gx.get(),
                                  gy.get()),
            QVNT_ERR_INFINITY);
  // Through the ECDH slot: the secret of n - 1 with G is G's x.
  ContainerPtr e = onCurve(ID_ECDH, c);
  Bytes dk(32);
  QVNT_BN2OS(k.get(), 32, dk.data());
  EXPECT_EQ(toHex(secret(e.get(), dk, concat(c.gx, c.gy))), toHex(c.gx));
  secret(e.get(), Bytes(32, 0), concat(c.gx, c.gy), QVNT_ERR_INFINITY);
}

TEST(Ecc, CurvesTheRecordCannotHoldAreRefused) {
  ContainerPtr k = makeContainer(ID_ECDSA);
  const Curve& c = p256();
  auto set = [&](uint32_t bits, const Bytes& p, const Bytes& a) {
    return k->ecSetCurve(k.get(), bits, p.data(), len(p), a.data(), len(a), c.b.data(), 32, c.gx.data(), 32,
                         c.gy.data(), 32, c.n.data(), 32);
  };
  Bytes p384 = curveOf("secp384r1", NID_secp384r1).p;
  EXPECT_EQ(set(384, p384, c.a), QVNT_ERR_INVALID) << "a field above 288 bits";
  Bytes even = c.p;
  even.back() ^= 1;
  EXPECT_EQ(set(256, even, c.a), QVNT_ERR_INVALID);
  EXPECT_EQ(set(192, c.p, c.a), QVNT_ERR_INVALID) << "values of 24 bytes cannot hold the field";
  EXPECT_EQ(set(256, c.p, c.p), QVNT_ERR_INVALID) << "a = p";
  // Nothing works before a curve is set.
  ContainerPtr bare = makeContainer(ID_ECDSA);
  Bytes out(64);
  uint32_t outLen = 0;
  EXPECT_EQ(bare->sign(bare.get(), out.data(), 32, out.data(), &outLen), QVNT_ERR_INVALID);
  EXPECT_EQ(
      bare->ecGenerateKeyPair(bare.get(), out.data(), nullptr, out.data(), nullptr, out.data(), nullptr),
      QVNT_ERR_INVALID);
  EXPECT_EQ(set(256, c.p, c.a), 0);
}

}  // namespace
