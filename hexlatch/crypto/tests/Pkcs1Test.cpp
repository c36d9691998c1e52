// The PKCS#1 encodings on their own: MGF1 against the published OAEP intermediate values,
// the message-length limits, round trips, and the answers for malformed blocks.
#include <gtest/gtest.h>

#include <map>

#include "BigNumTestSupport.h"
#include "PublicKeyTestSupport.h"
#include "QvntPkcs1.h"

using namespace cryptotest;

namespace {

BnPtr bnOf(const Bytes& b) {
  BnPtr a = bnAlloc(static_cast<uint32_t>(b.size() / 4 + 4));
  QVNT_OS2BN(ptr(b), static_cast<uint32_t>(b.size()), a.get());
  return a;
}

Bytes bytesOf(const QVNT_BN* a, uint32_t len) {
  Bytes out(len + 1);
  EXPECT_EQ(QVNT_BN2OS(a, len, out.data()), 0);
  out.resize(len);
  return out;
}

// A message without a leading zero byte, as the big-number form carries it.
Bytes message(TestRandom& rnd, size_t len) {
  Bytes m = rnd.bytes(len);
  if (!m.empty() && m[0] == 0) {
    m[0] = 1;
  }
  return m;
}

std::map<std::string, Bytes> oaepIntermediateValues() {
  std::map<std::string, Bytes> v;
  std::string path = packageVectors("asymmetric/RSA/pkcs-1v2-1d2-vec/oaep-int.txt");
  if (!path.empty()) {
    for (auto& [label, bytes] : readLabelledHexFile(path)) {
      v.emplace(label, bytes);  // the first occurrence of each label
    }
  }
  return v;
}

TEST(Mgf1, ReproducesThePublishedOaepMasks) {
  auto v = oaepIntermediateValues();
  if (v.empty()) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
  const Bytes& seed = v.at("seed");
  const Bytes& dbMask = v.at("dbMask = MGF(seed, length(DB))");
  const Bytes& maskedDB = v.at("maskedDB = DB xor dbMask");
  const Bytes& seedMask = v.at("seedMask = MGF(maskedDB, length(seed))");
  ASSERT_EQ(dbMask.size(), 107u) << "a length that is not a multiple of 20";
  Bytes mask(dbMask.size());
  ASSERT_EQ(QVNT_MGF1(ID_SHA1, mask.data(), seed.data(), 20, 107), 0);
  EXPECT_EQ(toHex(mask), toHex(dbMask));
  ASSERT_EQ(QVNT_MGF1(0, mask.data(), maskedDB.data(), static_cast<uint32_t>(maskedDB.size()), 20), 0);
  EXPECT_EQ(toHex(mask.data(), 20), toHex(seedMask));
  // A shorter mask is the start of the longer one.
  ASSERT_EQ(QVNT_MGF1(ID_SHA1, mask.data(), seed.data(), 20, 33), 0);
  EXPECT_EQ(toHex(mask.data(), 33), toHex(dbMask.data(), 33));
}

TEST(Pkcs1, EveryOperationRefusesSha224AndUnknownHashes) {
  BnPtr a = bnFromHex("1234", 80), r = bnAlloc(80);
  uint8_t buf[64] = {};
  for (int32_t id : {ID_SHA224, 1030, -1}) {
    EXPECT_EQ(QVNT_MGF1(id, buf, buf, 4, 16), QVNT_ERR_INVALID);
    EXPECT_EQ(QVNT_EME_OAEP(r.get(), a.get(), ID_ENCODE, id, 128), QVNT_ERR_INVALID);
    EXPECT_EQ(QVNT_EMSA_PKCS1_V15(r.get(), a.get(), buf, ID_ENCODE, id, 128), QVNT_ERR_INVALID);
    EXPECT_EQ(QVNT_EMSA_PSS(r.get(), a.get(), buf, 1024, ID_ENCODE, id), QVNT_ERR_INVALID);
  }
  // The v1.5 encryption encoding takes no hash; other directions do nothing.
  EXPECT_EQ(QVNT_EME_PKCS1_V15(r.get(), a.get(), 11113, 128), 0);
  EXPECT_EQ(QVNT_EME_OAEP(r.get(), a.get(), 0, ID_SHA1, 128), 0);
  EXPECT_EQ(bnHex(r.get()), "0");
}

TEST(Pkcs1, OaepLimitsAndRoundTrips) {
  TestRandom rnd(0x0aef0001);
  BnPtr em = bnAlloc(80), back = bnAlloc(80);
  for (int32_t hash : {ID_SHA1, ID_SHA256, ID_SHA512}) {
    const uint32_t hLen = hash == ID_SHA1 ? 20 : hash == ID_SHA256 ? 32 : 64;
    const uint32_t k = hash == ID_SHA512 ? 256 : 128;
    const uint32_t most = k - 2 * hLen - 2;
    for (uint32_t len : {0u, 1u, 17u, most - 1, most}) {
      Bytes m = message(rnd, len);
      ASSERT_EQ(QVNT_EME_OAEP(em.get(), bnOf(m).get(), ID_ENCODE, hash, k), 0) << len;
      EXPECT_LE(QVNT_BN_BitLen(em.get()), 8 * (k - 1)) << "first byte 0";
      ASSERT_EQ(QVNT_EME_OAEP(back.get(), em.get(), ID_DECODE, hash, k), 0) << len;
      EXPECT_EQ(toHex(bytesOf(back.get(), len)), toHex(m));
    }
    EXPECT_EQ(QVNT_EME_OAEP(em.get(), bnOf(message(rnd, most + 1)).get(), ID_ENCODE, hash, k),
              QVNT_ERR_TOO_LONG);
  }
  // Encodings of one message differ: each has its own seed.
  BnPtr em2 = bnAlloc(80), m = bnFromHex("616263");
  ASSERT_EQ(QVNT_EME_OAEP(em.get(), m.get(), ID_ENCODE, ID_SHA1, 128), 0);
  ASSERT_EQ(QVNT_EME_OAEP(em2.get(), m.get(), ID_ENCODE, ID_SHA1, 128), 0);
  EXPECT_NE(bnHex(em.get()), bnHex(em2.get()));
}

TEST(Pkcs1, OaepRefusesAlteredBlocks) {
  BnPtr em = bnAlloc(80), back = bnFromHex("77777777");
  ASSERT_EQ(QVNT_EME_OAEP(em.get(), bnFromHex("616263").get(), ID_ENCODE, ID_SHA1, 128), 0);
  Bytes block = bytesOf(em.get(), 128);
  // The first byte, the seed, the label hash, the padding and the separator.
  for (size_t pos : {size_t{0}, size_t{5}, size_t{21}, size_t{40}, size_t{123}}) {
    Bytes bad = block;
    bad[pos] ^= 0x01;
    EXPECT_EQ(QVNT_EME_OAEP(back.get(), bnOf(bad).get(), ID_DECODE, ID_SHA1, 128), QVNT_ERR_INVALID) << pos;
    EXPECT_EQ(bnHex(back.get()), "0") << "cleared";
  }
  // Decoding with another hash fails the same way.
  EXPECT_EQ(QVNT_EME_OAEP(back.get(), em.get(), ID_DECODE, ID_SHA256, 128), QVNT_ERR_INVALID);
}

TEST(Pkcs1, V15EncryptionLimitsPaddingAndRoundTrips) {
  TestRandom rnd(0x0aef0002);
  const uint32_t k = 128;
  BnPtr em = bnAlloc(80), back = bnAlloc(80);
  for (uint32_t len : {0u, 1u, 50u, 116u, 117u}) {
    Bytes m = message(rnd, len);
    ASSERT_EQ(QVNT_EME_PKCS1_V15(em.get(), bnOf(m).get(), ID_ENCODE, k), 0) << len;
    Bytes block = bytesOf(em.get(), k);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    const uint32_t psLen = k - len - 3;
    for (uint32_t i = 0; i < psLen; ++i) {
      ASSERT_NE(block[2 + i], 0) << "padding byte " << i;
    }
    EXPECT_EQ(block[2 + psLen], 0x00);
    ASSERT_EQ(QVNT_EME_PKCS1_V15(back.get(), em.get(), ID_DECODE, k), 0);
    EXPECT_EQ(toHex(bytesOf(back.get(), len)), toHex(m));
  }
  EXPECT_EQ(QVNT_EME_PKCS1_V15(em.get(), bnOf(message(rnd, 118)).get(), ID_ENCODE, k), QVNT_ERR_TOO_LONG);
}

TEST(Pkcs1, V15DecryptionAnswersEveryFaultTheSameWay) {
  const uint32_t k = 64;
  auto block = [&](uint8_t first, uint8_t second, size_t zeroAt) {
    Bytes b(k, 0x5a);
    b[0] = first;
    b[1] = second;
    if (zeroAt < k) {
      b[zeroAt] = 0x00;
    }
    return b;
  };
  struct Case {
    const char* what;
    Bytes em;
  } cases[] = {
      {"block type 1", block(0, 1, 20)},        {"block type 3", block(0, 3, 20)},
      {"first byte not zero", block(1, 2, 20)}, {"no separator", block(0, 2, k)},
      {"padding of 7 bytes", block(0, 2, 9)},   {"padding of none", block(0, 2, 2)},
  };
  for (const Case& c : cases) {
    BnPtr out = bnFromHex("1234");
    EXPECT_EQ(QVNT_EME_PKCS1_V15(out.get(), bnOf(c.em).get(), ID_DECODE, k), QVNT_ERR_INVALID) << c.what;
    EXPECT_EQ(bnHex(out.get()), "0") << c.what;
  }
  BnPtr out = bnAlloc(20);
  ASSERT_EQ(QVNT_EME_PKCS1_V15(out.get(), bnOf(block(0, 2, 10)).get(), ID_DECODE, k), 0)
      << "8 bytes of padding";
  EXPECT_EQ(toHex(bytesOf(out.get(), k - 11)), toHex(Bytes(k - 11, 0x5a)));
  EXPECT_EQ(QVNT_EME_PKCS1_V15(out.get(), bnFromHex("0").get(), ID_DECODE, k), QVNT_ERR_INVALID);
}

// EMSA-PKCS1-v1_5 blocks as RFC 8017 builds them, from its DER DigestInfo prefixes.
struct SignatureHash {
  int32_t id;
  const char* name;
  const char* prefix;
};

const SignatureHash kSignatureHashes[] = {
    {ID_MD5, "MD5", "3020300c06082a864886f70d020505000410"},
    {ID_SHA1, "SHA1", "3021300906052b0e03021a05000414"},
    {ID_SHA256, "SHA256", "3031300d060960864801650304020105000420"},
    {ID_SHA384, "SHA384", "3041300d060960864801650304020205000430"},
    {ID_SHA512, "SHA512", "3051300d060960864801650304020305000440"},
};

Bytes rfcBlock(const SignatureHash& h, const Bytes& hash, uint32_t k) {
  Bytes t = fromHex(h.prefix);
  t.insert(t.end(), hash.begin(), hash.end());
  Bytes em{0x00, 0x01};
  em.insert(em.end(), k - t.size() - 3, 0xff);
  em.push_back(0x00);
  em.insert(em.end(), t.begin(), t.end());
  return em;
}

TEST(Pkcs1, V15SignatureBlocksFollowTheDigestInfoConstruction) {
  const uint32_t k = 128;
  for (const SignatureHash& h : kSignatureHashes) {
    Bytes hash = digestOf(h.name, fromHex("616263"));
    BnPtr em = bnAlloc(80);
    ASSERT_EQ(QVNT_EMSA_PKCS1_V15(em.get(), nullptr, hash.data(), ID_ENCODE, h.id, k), 0) << h.name;
    Bytes expected = rfcBlock(h, hash, k);
    EXPECT_EQ(toHex(bytesOf(em.get(), k)), toHex(expected)) << h.name;
    EXPECT_EQ(QVNT_EMSA_PKCS1_V15(nullptr, em.get(), hash.data(), ID_DECODE, h.id, k), 0) << h.name;
    Bytes other = hash;
    other.back() ^= 1;
    EXPECT_EQ(QVNT_EMSA_PKCS1_V15(nullptr, em.get(), other.data(), ID_DECODE, h.id, k), QVNT_ERR_VERIFY);
  }
}

TEST(Pkcs1, V15SignatureCheckRefusesBentBlocks) {
  const uint32_t k = 128;
  const SignatureHash& h = kSignatureHashes[2];
  Bytes hash = digestOf(h.name, fromHex("616263"));
  Bytes good = rfcBlock(h, hash, k);
  auto check = [&](const Bytes& em) {
    return QVNT_EMSA_PKCS1_V15(nullptr, bnOf(em).get(), hash.data(), ID_DECODE, h.id, k);
  };
  // A shorter run of 0xFF with bytes after the hash value: the room a forger would use.
  Bytes shortRun = good;
  shortRun.erase(shortRun.begin() + 2, shortRun.begin() + 12);
  shortRun.insert(shortRun.end(), 10, 0x00);
  EXPECT_EQ(check(shortRun), QVNT_ERR_VERIFY);
  Bytes wrongType = good;
  wrongType[1] = 0x02;
  EXPECT_EQ(check(wrongType), QVNT_ERR_INVALID);
  Bytes noSeparator = good;
  noSeparator[k - 52] = 0xff;
  EXPECT_EQ(check(noSeparator), QVNT_ERR_INVALID);
  Bytes badPrefix = good;
  badPrefix[k - 40] ^= 1;
  EXPECT_EQ(check(badPrefix), QVNT_ERR_VERIFY);
  // Another hash's digest info for the same bytes.
  EXPECT_EQ(QVNT_EMSA_PKCS1_V15(nullptr, bnOf(good).get(), hash.data(), ID_DECODE, ID_SHA1, k),
            QVNT_ERR_VERIFY);
  EXPECT_EQ(check(Bytes(k, 0)), QVNT_ERR_INVALID);
}

TEST(Pkcs1, PssEncodesAndVerifiesAcrossModulusLengths) {
  for (uint32_t bits : {1024u, 1025u, 2047u, 2048u}) {
    for (const SignatureHash& h : {kSignatureHashes[1], kSignatureHashes[2], kSignatureHashes[4]}) {
      Bytes hash = digestOf(h.name, fromHex("70737300"));
      BnPtr em = bnAlloc(80);
      ASSERT_EQ(QVNT_EMSA_PSS(em.get(), nullptr, hash.data(), bits, ID_ENCODE, h.id), 0) << bits;
      const uint32_t emLen = (bits - 1 + 7) / 8;
      EXPECT_LE(QVNT_BN_BitLen(em.get()), bits - 1) << "at most emBits bits";
      EXPECT_EQ(bytesOf(em.get(), emLen).back(), 0xbc);
      EXPECT_EQ(QVNT_EMSA_PSS(nullptr, em.get(), hash.data(), bits, ID_DECODE, h.id), 0) << bits << h.name;
      Bytes other = hash;
      other[3] ^= 0x40;
      EXPECT_EQ(QVNT_EMSA_PSS(nullptr, em.get(), other.data(), bits, ID_DECODE, h.id), QVNT_ERR_VERIFY);
    }
  }
  // A 2048-bit modulus takes 256-byte blocks whose top bit is clear.
  Bytes hash = digestOf("SHA256", fromHex("00"));
  BnPtr em = bnAlloc(80);
  ASSERT_EQ(QVNT_EMSA_PSS(em.get(), nullptr, hash.data(), 2048, ID_ENCODE, ID_SHA256), 0);
  EXPECT_GT(QVNT_BN_BitLen(em.get()), 2048u - 16);
  EXPECT_LE(QVNT_BN_BitLen(em.get()), 2047u);
  // Too small a modulus for the salt and the hash.
  EXPECT_EQ(QVNT_EMSA_PSS(em.get(), nullptr, hash.data(), 8 * (32 + 21), ID_ENCODE, ID_SHA256),
            QVNT_ERR_INVALID);
  EXPECT_EQ(QVNT_EMSA_PSS(em.get(), nullptr, hash.data(), 8 * (32 + 22) + 1, ID_ENCODE, ID_SHA256), 0);
}

TEST(Pkcs1, PssRefusesBentBlocks) {
  Bytes hash = digestOf("SHA1", fromHex("01"));
  BnPtr em = bnAlloc(80);
  ASSERT_EQ(QVNT_EMSA_PSS(em.get(), nullptr, hash.data(), 1024, ID_ENCODE, ID_SHA1), 0);
  Bytes good = bytesOf(em.get(), 128);
  auto check = [&](const Bytes& b) {
    return QVNT_EMSA_PSS(nullptr, bnOf(b).get(), hash.data(), 1024, ID_DECODE, ID_SHA1);
  };
  for (size_t pos : {size_t{0}, size_t{60}, size_t{100}, size_t{110}, size_t{127}}) {
    Bytes bad = good;
    bad[pos] ^= 0x02;
    EXPECT_EQ(check(bad), QVNT_ERR_VERIFY) << pos;
  }
  Bytes highBit = good;
  highBit[0] |= 0x80;
  EXPECT_EQ(check(highBit), QVNT_ERR_VERIFY) << "a bit above emBits";
}

}  // namespace
