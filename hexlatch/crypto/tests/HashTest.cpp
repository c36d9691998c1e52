#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/evp.h>

#include "CryptoTestSupport.h"
#include "hash/HashAlgorithm.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"
#include "hash/Sha512.h"

using namespace cryptotest;

namespace {

class Hash : public OnBothCpuPaths<qvnt::kCpuSha> {};

struct HashCase {
  const char* section;  // section name in the vector files
  int32_t id;
  const char* packageDir;  // NIST files of the vector package
  const EVP_MD* (*reference)();
};

const HashCase kHashes[] = {
    {"MD5", ID_MD5, nullptr, EVP_md5},
    {"SHA1", ID_SHA1, "hashes/SHA1/SHA1", EVP_sha1},
    {"SHA224", ID_SHA224, "hashes/SHA2/SHA224", EVP_sha224},
    {"SHA256", ID_SHA256, "hashes/SHA2/SHA256", EVP_sha256},
    {"SHA384", ID_SHA384, "hashes/SHA2/SHA384", EVP_sha384},
    {"SHA512", ID_SHA512, "hashes/SHA2/SHA512", EVP_sha512},
};

const HashCase& caseOf(const std::string& section) {
  for (const HashCase& h : kHashes) {
    if (section == h.section) {
      return h;
    }
  }
  throw std::runtime_error("no hash " + section);
}

Bytes containerDigest(int32_t id, const Bytes& msg) {
  ContainerPtr c = makeContainer(id);
  Bytes digest(QVNT_HashById(id)->digestLength);
  EXPECT_EQ(c->hashDigest(c.get(), msg.data(), static_cast<uint32_t>(msg.size()), digest.data()), 0);
  return digest;
}

// Absorbs msg in pieces whose sizes cycle through the given list (zero-length ones included).
Bytes piecewiseDigest(int32_t id, const Bytes& msg, const std::vector<uint32_t>& sizes, uint32_t repeat = 1) {
  ContainerPtr c = makeContainer(id);
  EXPECT_EQ(c->hashInit(c.get()), 0);
  size_t k = 0;
  for (uint32_t r = 0; r < repeat; ++r) {
    for (size_t pos = 0; pos < msg.size(); ++k) {
      uint32_t n = std::min<uint32_t>(sizes[k % sizes.size()], static_cast<uint32_t>(msg.size() - pos));
      EXPECT_EQ(c->hashUpdate(c.get(), msg.data() + pos, n), 0);
      pos += n;
    }
  }
  Bytes digest(QVNT_HashById(id)->digestLength);
  EXPECT_EQ(c->hashFinal(c.get(), digest.data()), 0);
  return digest;
}

Bytes referenceDigest(const HashCase& h, const Bytes& msg) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_Digest(msg.data(), msg.size(), out.data(), &len, h.reference(), nullptr);
  out.resize(len);
  return out;
}

TEST_P(Hash, Rfc1321AndFips180Examples) {
  for (const VectorRecord& r : readVectorFile(ownVectors("md5_rfc1321.txt"))) {
    EXPECT_EQ(toHex(containerDigest(ID_MD5, r.bytes("Msg"))), r.text("MD")) << "line " << r.line;
    EXPECT_EQ(toHex(piecewiseDigest(ID_MD5, r.bytes("Msg"), {1})), r.text("MD")) << "line " << r.line;
  }
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("sha_fips180.txt"))) {
    int32_t id = caseOf(r.section).id;
    Bytes msg = r.bytes("Msg");
    auto repeat = static_cast<uint32_t>(r.number("Repeat"));
    if (repeat == 1) {
      EXPECT_EQ(toHex(containerDigest(id, msg)), r.text("MD")) << "line " << r.line;
    }
    EXPECT_EQ(toHex(piecewiseDigest(id, msg, {7, 0, 64, 1}, repeat)), r.text("MD")) << "line " << r.line;
    ++count;
  }
  EXPECT_EQ(count, 25);
}

// The core operations, called directly with a context on the stack as HMAC and the message
// encodings do, agree with the container.
TEST_P(Hash, CoreOperationsOnStackContexts) {
  const Bytes msg = TestRandom(7).bytes(300);
  uint8_t d[64];

  QVNT_MD5_CTX md5;
  QVNT_MD5_Init(&md5);
  QVNT_MD5_Update(&md5, msg.data(), 300);
  QVNT_MD5_Final(&md5, d);
  EXPECT_EQ(toHex(d, 16), toHex(containerDigest(ID_MD5, msg)));

  QVNT_SHA1_CTX sha1;
  QVNT_SHA1_Init(&sha1);
  QVNT_SHA1_Update(&sha1, msg.data(), 300);
  QVNT_SHA1_Final(&sha1, d);
  EXPECT_EQ(toHex(d, 20), toHex(containerDigest(ID_SHA1, msg)));

  QVNT_SHA256_CTX sha256;
  QVNT_SHA224_Init(&sha256);
  QVNT_SHA256_Update(&sha256, msg.data(), 300);
  QVNT_SHA224_Final(&sha256, d);
  EXPECT_EQ(toHex(d, 28), toHex(containerDigest(ID_SHA224, msg)));

  QVNT_SHA512_CTX sha512;
  QVNT_SHA384_Init(&sha512);
  QVNT_SHA512_Update(&sha512, msg.data(), 300);
  QVNT_SHA384_Final(&sha512, d);
  EXPECT_EQ(toHex(d, 48), toHex(containerDigest(ID_SHA384, msg)));
}

// Lengths around the point where the length field no longer fits the last block (55/56 for
// 64-byte blocks, 111/112 for 128-byte blocks), whole blocks and one byte either side.
TEST_P(Hash, FinalBlockBoundaries) {
  TestRandom rnd(11);
  for (uint32_t len : {0u,   1u,   54u,  55u,  56u,  57u,  63u,  64u,  65u,  110u, 111u, 112u,
                       113u, 119u, 120u, 127u, 128u, 129u, 191u, 192u, 255u, 256u, 257u}) {
    Bytes msg = rnd.bytes(len);
    for (const HashCase& h : kHashes) {
      EXPECT_EQ(toHex(containerDigest(h.id, msg)), toHex(referenceDigest(h, msg))) << h.section << " " << len;
    }
  }
}

TEST_P(Hash, PiecesOfAnySizeGiveTheOneCallDigest) {
  const Bytes msg = TestRandom(3).bytes(1000);
  const std::vector<std::vector<uint32_t>> splits = {{1}, {0, 3}, {63, 1, 0}, {65}, {127, 2}, {129, 0, 500}};
  for (const HashCase& h : kHashes) {
    Bytes whole = containerDigest(h.id, msg);
    for (const auto& sizes : splits) {
      EXPECT_EQ(toHex(piecewiseDigest(h.id, msg, sizes)), toHex(whole)) << h.section;
    }
  }
}

TEST_P(Hash, NistShortAndLongMessages) {
  int checked = 0;
  for (const HashCase& h : kHashes) {
    if (h.packageDir == nullptr) {
      continue;
    }
    for (const char* kind : {"ShortMsg.rsp", "LongMsg.rsp"}) {
      std::string path = packageVectors(std::string(h.packageDir) + kind);
      if (path.empty()) {
        continue;
      }
      for (const VectorRecord& r : readVectorFile(path)) {
        Bytes msg = r.bytes("Msg");
        msg.resize(static_cast<size_t>(r.number("Len") / 8));
        ASSERT_EQ(toHex(containerDigest(h.id, msg)), r.text("MD")) << path << " line " << r.line;
        ++checked;
      }
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
}

TEST_P(Hash, SlotsRefuseMissingContainerArgumentsAndState) {
  ContainerPtr c = makeContainer(ID_SHA256);
  uint8_t data[4] = {1, 2, 3, 4};
  uint8_t digest[32];
  EXPECT_EQ(c->hashInit(nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(c->hashUpdate(nullptr, data, 4), QVNT_ERR_NULL);
  EXPECT_EQ(c->hashFinal(nullptr, digest), QVNT_ERR_NULL);
  EXPECT_EQ(c->hashDigest(nullptr, data, 4, digest), QVNT_ERR_NULL);
  EXPECT_EQ(c->hashInit(c.get()), 0);
  EXPECT_EQ(c->hashUpdate(c.get(), nullptr, 4), QVNT_ERR_NULL);
  EXPECT_EQ(c->hashUpdate(c.get(), nullptr, 0), 0);
  EXPECT_EQ(c->hashFinal(c.get(), nullptr), QVNT_ERR_NULL);

  // A container whose state record could not be allocated.
  CryptoCoreContainer empty = *c;
  void* noState = nullptr;
  empty.context = &noState;
  EXPECT_EQ(empty.hashInit(&empty), QVNT_ERR_NULL);
  EXPECT_EQ(empty.hashDigest(&empty, data, 4, digest), QVNT_ERR_NULL);
  empty.context = nullptr;
  EXPECT_EQ(empty.hashUpdate(&empty, data, 4), QVNT_ERR_NULL);
}

TEST_P(Hash, OneCallOnAUsedContainerDigestsItsOwnInputOnly) {
  const Bytes a = TestRandom(1).bytes(70), b = TestRandom(2).bytes(90);
  for (const HashCase& h : kHashes) {
    ContainerPtr c = makeContainer(h.id);
    c->hashInit(c.get());
    c->hashUpdate(c.get(), a.data(), 70);
    Bytes digest(QVNT_HashById(h.id)->digestLength);
    ASSERT_EQ(c->hashDigest(c.get(), b.data(), 90, digest.data()), 0);
    EXPECT_EQ(toHex(digest), toHex(referenceDigest(h, b))) << h.section;
  }
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(Hash);

}  // namespace
