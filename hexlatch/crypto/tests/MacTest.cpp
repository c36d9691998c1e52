#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "CryptoTestSupport.h"

using namespace cryptotest;

namespace {

class Hmac : public OnBothCpuPaths<qvnt::kCpuSha> {};
class Cmac : public OnBothCpuPaths<qvnt::kCpuAes> {};

struct HmacCase {
  const char* section;
  int32_t id;
  uint32_t blockLength;
  const EVP_MD* (*reference)();
};

const HmacCase kHmacs[] = {
    {"MD5", ID_HMD5, 64, EVP_md5},           {"SHA1", ID_HSHA1, 64, EVP_sha1},
    {"SHA224", ID_HSHA224, 64, EVP_sha224},  {"SHA256", ID_HSHA256, 64, EVP_sha256},
    {"SHA384", ID_HSHA384, 128, EVP_sha384}, {"SHA512", ID_HSHA512, 128, EVP_sha512},
};

const HmacCase& hmacOf(const std::string& section) {
  for (const HmacCase& h : kHmacs) {
    if (section == h.section) {
      return h;
    }
  }
  throw std::runtime_error("no HMAC " + section);
}

Bytes oneShot(int32_t id, const Bytes& key, const Bytes& msg) {
  ContainerPtr c = makeContainer(id);
  uint8_t tag[64];
  uint32_t tagLen = 0;
  EXPECT_EQ(c->macDigest(c.get(), ptr(key), static_cast<uint32_t>(key.size()), msg.data(),
                         static_cast<uint32_t>(msg.size()), tag, &tagLen),
            0);
  return Bytes(tag, tag + tagLen);
}

Bytes inPieces(CryptoCoreContainer* c, const Bytes& key, const Bytes& msg, uint32_t piece) {
  EXPECT_EQ(c->macInit(c, ptr(key), static_cast<uint32_t>(key.size())), 0);
  for (size_t pos = 0; pos < msg.size(); pos += piece) {
    uint32_t n = std::min<uint32_t>(piece, static_cast<uint32_t>(msg.size() - pos));
    EXPECT_EQ(c->macUpdate(c, msg.data() + pos, n), 0);
  }
  uint8_t tag[64];
  uint32_t tagLen = 0;
  EXPECT_EQ(c->macFinal(c, tag, &tagLen), 0);
  return Bytes(tag, tag + tagLen);
}

TEST_P(Hmac, Rfc2202AndRfc4231) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("hmac_rfc2202_rfc4231.txt"))) {
    const HmacCase& h = hmacOf(r.section);
    EXPECT_EQ(toHex(oneShot(h.id, r.bytes("Key"), r.bytes("Msg"))), r.text("MD")) << "line " << r.line;
    ContainerPtr c = makeContainer(h.id);
    for (uint32_t piece : {1u, 7u, 64u}) {
      EXPECT_EQ(toHex(inPieces(c.get(), r.bytes("Key"), r.bytes("Msg"), piece)), r.text("MD"))
          << "line " << r.line;
    }
    ++count;
  }
  EXPECT_EQ(count, 38);
}

// Keys shorter than, equal to and longer than the block length B (hashed first).
TEST_P(Hmac, KeyLengthsAroundTheBlockLength) {
  TestRandom rnd(5);
  Bytes msg = rnd.bytes(100);
  for (const HmacCase& h : kHmacs) {
    for (uint32_t keyLen : {0u, 1u, 20u, h.blockLength - 1, h.blockLength, h.blockLength + 1, 300u}) {
      Bytes key = rnd.bytes(keyLen);
      uint8_t ref[EVP_MAX_MD_SIZE];
      unsigned refLen = 0;
      HMAC(h.reference(), key.data(), static_cast<int>(keyLen), msg.data(), msg.size(), ref, &refLen);
      EXPECT_EQ(toHex(oneShot(h.id, key, msg)), toHex(ref, refLen)) << h.section << " key " << keyLen;
    }
  }
}

TEST_P(Hmac, UpdateOrFinishWithoutKeyingIsRefused) {
  ContainerPtr c = makeContainer(ID_HSHA1);
  const uint8_t key[20] = {0x0b}, data[3] = {1, 2, 3};
  uint8_t tag[20];
  uint32_t tagLen = 0;
  EXPECT_EQ(c->macUpdate(c.get(), data, 3), QVNT_ERR_NULL);  // never initialised
  EXPECT_EQ(c->macFinal(c.get(), tag, &tagLen), QVNT_ERR_NULL);
  ASSERT_EQ(c->macInit(c.get(), key, 20), 0);
  ASSERT_EQ(c->macUpdate(c.get(), data, 3), 0);
  ASSERT_EQ(c->macFinal(c.get(), tag, &tagLen), 0);
  EXPECT_EQ(tagLen, 20u);
  EXPECT_EQ(c->macUpdate(c.get(), data, 3), QVNT_ERR_NULL);  // after finish
  EXPECT_EQ(c->macFinal(c.get(), tag, &tagLen), QVNT_ERR_NULL);
}

// Initialise twice without a finish, and destroy while keyed: the earlier key block and inner
// hash are released (the sanitizer's leak check sees any that is not).
TEST_P(Hmac, RekeyingAndDestroyingKeyedContextsReleaseTheKey) {
  const Bytes k1 = TestRandom(1).bytes(10), k2 = TestRandom(2).bytes(80), msg = TestRandom(3).bytes(33);
  ContainerPtr c = makeContainer(ID_HSHA512);
  ASSERT_EQ(c->macInit(c.get(), k1.data(), 10), 0);
  ASSERT_EQ(c->macUpdate(c.get(), msg.data(), 5), 0);
  EXPECT_EQ(toHex(inPieces(c.get(), k2, msg, 16)), toHex(oneShot(ID_HSHA512, k2, msg)));
  ASSERT_EQ(c->macInit(c.get(), k1.data(), 10), 0);
  c.reset();
}

TEST_P(Hmac, ZeroLengthUpdateAndMissingArguments) {
  ContainerPtr c = makeContainer(ID_HSHA256);
  const Bytes key = TestRandom(4).bytes(16), msg = TestRandom(5).bytes(40);
  uint8_t tag[32];
  uint32_t tagLen = 0;
  EXPECT_EQ(c->macUpdate(nullptr, nullptr, 0), 0);
  EXPECT_EQ(c->macInit(nullptr, key.data(), 16), QVNT_ERR_NULL);
  EXPECT_EQ(c->macInit(c.get(), nullptr, 16), QVNT_ERR_NULL);
  ASSERT_EQ(c->macInit(c.get(), key.data(), 16), 0);
  ASSERT_EQ(c->macUpdate(c.get(), msg.data(), 20), 0);
  EXPECT_EQ(c->macUpdate(c.get(), nullptr, 5), QVNT_ERR_NULL);
  // A refused one-shot leaves the running message untouched.
  EXPECT_EQ(c->macDigest(c.get(), nullptr, 16, msg.data(), 40, tag, &tagLen), QVNT_ERR_NULL);
  EXPECT_EQ(c->macDigest(c.get(), ptr(key), 16, msg.data(), 40, nullptr, &tagLen), QVNT_ERR_NULL);
  ASSERT_EQ(c->macUpdate(c.get(), msg.data() + 20, 20), 0);
  EXPECT_EQ(c->macFinal(c.get(), nullptr, &tagLen), QVNT_ERR_NULL);
  ASSERT_EQ(c->macFinal(c.get(), tag, nullptr), 0);
  EXPECT_EQ(toHex(tag, 32), toHex(oneShot(ID_HSHA256, key, msg)));
}

TEST_P(Cmac, Rfc4493Examples) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("cmac_rfc4493.txt"))) {
    EXPECT_EQ(toHex(oneShot(ID_CMAC, r.bytes("Key"), r.bytes("Msg"))), r.text("Mac")) << "line " << r.line;
    ContainerPtr c = makeContainer(ID_CMAC);
    for (uint32_t piece : {1u, 7u, 15u, 16u, 17u, 33u}) {
      EXPECT_EQ(toHex(inPieces(c.get(), r.bytes("Key"), r.bytes("Msg"), piece)), r.text("Mac"))
          << "line " << r.line << " piece " << piece;
    }
    ++count;
  }
  EXPECT_EQ(count, 4);
}

TEST_P(Cmac, KeyOtherThan16BytesIsRefused) {
  ContainerPtr c = makeContainer(ID_CMAC);
  const uint8_t key[32] = {};
  uint8_t tag[16];
  for (uint32_t len : {0u, 15u, 17u, 24u, 32u}) {
    EXPECT_EQ(c->macInit(c.get(), key, len), QVNT_ERR_INVALID) << len;
  }
  EXPECT_EQ(c->macInit(c.get(), nullptr, 16), QVNT_ERR_NULL);
  EXPECT_EQ(c->macDigest(c.get(), key, 24, key, 16, tag, nullptr), QVNT_ERR_INVALID);
  EXPECT_EQ(c->macUpdate(c.get(), nullptr, 0), 0);
  EXPECT_EQ(c->macUpdate(c.get(), nullptr, 1), QVNT_ERR_NULL);
  EXPECT_EQ(c->macFinal(c.get(), nullptr, nullptr), QVNT_ERR_NULL);
}

// Outside a message (before the first initialise, after a finish, after a refused
// initialise) update and finish are refused rather than tag a stale chaining value.
TEST_P(Cmac, UpdateOrFinishOutsideAMessageIsRefused) {
  ContainerPtr c = makeContainer(ID_CMAC);
  const uint8_t key[24] = {0x2b}, data[20] = {1, 2, 3};
  uint8_t tag[16];
  EXPECT_EQ(c->macUpdate(c.get(), data, 20), QVNT_ERR_NULL);
  EXPECT_EQ(c->macFinal(c.get(), tag, nullptr), QVNT_ERR_NULL);
  ASSERT_EQ(c->macInit(c.get(), key, 16), 0);
  ASSERT_EQ(c->macUpdate(c.get(), data, 20), 0);
  ASSERT_EQ(c->macFinal(c.get(), tag, nullptr), 0);
  EXPECT_EQ(c->macUpdate(c.get(), data, 20), QVNT_ERR_NULL);
  EXPECT_EQ(c->macFinal(c.get(), tag, nullptr), QVNT_ERR_NULL);
  ASSERT_EQ(c->macInit(c.get(), key, 16), 0);
  EXPECT_EQ(c->macInit(c.get(), key, 24), QVNT_ERR_INVALID);
  EXPECT_EQ(c->macUpdate(c.get(), data, 20), QVNT_ERR_NULL);
  EXPECT_EQ(c->macFinal(c.get(), tag, nullptr), QVNT_ERR_NULL);
  // A new initialise starts a message again, with the tag of the one-shot slot.
  ASSERT_EQ(c->macInit(c.get(), key, 16), 0);
  ASSERT_EQ(c->macUpdate(c.get(), data, 20), 0);
  ASSERT_EQ(c->macFinal(c.get(), tag, nullptr), 0);
  uint8_t once[16];
  ASSERT_EQ(c->macDigest(c.get(), key, 16, data, 20, once, nullptr), 0);
  EXPECT_EQ(toHex(tag, 16), toHex(once, 16));
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(Hmac);
CRYPTO_TEST_ON_BOTH_CPU_PATHS(Cmac);

}  // namespace
