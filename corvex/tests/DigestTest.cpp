#include <gtest/gtest.h>

#include <stdexcept>

#include "CorvexTestSupport.h"
#include "corvex/digest/CSHA.h"
#include "corvex/digest/MD5.h"

using namespace corvex_test;

namespace {

std::string Hex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Feeds message to a CSHA in pieces of the given size (0: all at once).
std::string Sha(int algorithm, const std::string& message, size_t piece = 0) {
  CSHA sha(algorithm);
  if (message.empty()) sha.AddData(message.data(), 0);
  for (size_t at = 0; at < message.size();) {
    const size_t n = piece ? std::min(piece, message.size() - at) : message.size();
    sha.AddData(message.data() + at, unsigned(n));
    at += n;
  }
  unsigned char out[64];
  sha.FinalDigest(reinterpret_cast<char*>(out));
  return Hex(out, size_t(sha.DigestLength()));
}

std::string Md5(const std::string& message) {
  unsigned char digest[16];
  corvex::MD5Digest(message.data(), message.size(), digest);
  return Hex(digest, 16);
}

const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
    "nopqrstu";

struct ShaVector {
  int algorithm;
  std::string message;
  const char* digest;
};

// FIPS 180-4 example messages.
TEST(DigestTest, ShaFamilyGivesThePublishedDigests) {
  const ShaVector vectors[] = {
      {CSHA::SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {CSHA::SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {CSHA::SHA1, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {CSHA::SHA1, std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {CSHA::SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {CSHA::SHA256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {CSHA::SHA256, k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {CSHA::SHA256, std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {CSHA::SHA384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {CSHA::SHA384, k896,
       "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {CSHA::SHA384, "",
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
      {CSHA::SHA512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4"
       "423643ce8"
       "0e2a9ac94fa54ca49f"},
      {CSHA::SHA512, k896,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d32"
       "9eeb6dd2654"
       "5e96e55b874be909"},
      {CSHA::SHA512, std::string(1000000, 'a'),
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009"
       "c5c2c49aa2e"
       "4eadb217ad8cc09b"},
  };
  for (const auto& v : vectors) {
    EXPECT_EQ(v.digest, Sha(v.algorithm, v.message)) << v.algorithm << " of " << v.message.size() << " bytes";
    // Pieces that cross block boundaries unevenly give the same digest.
    EXPECT_EQ(v.digest, Sha(v.algorithm, v.message, 7)) << v.algorithm;
  }
}

TEST(DigestTest, ShaFamilyAgreesWithTheShaSumToolsOnRandomData) {
  const std::string dir = TestFolder("sha");
  const struct {
    int algorithm;
    const char* tool;
  } tools[] = {{CSHA::SHA1, "sha1sum"},
               {CSHA::SHA256, "sha256sum"},
               {CSHA::SHA384, "sha384sum"},
               {CSHA::SHA512, "sha512sum"}};
  // Lengths around the padding limits of 64- and 128-byte blocks.
  for (size_t length : {1u, 55u, 56u, 63u, 64u, 111u, 112u, 119u, 127u, 128u, 129u, 1000u, 65537u}) {
    const std::string data = RandomBytes(length, unsigned(length));
    const std::string path = dir + "/data";
    WriteBytes(path, data);
    for (const auto& t : tools) {
      const RunResult r = kelda_test::Run({t.tool, path});
      ASSERT_EQ(0, r.exitCode);
      EXPECT_EQ(r.out.substr(0, r.out.find(' ')), Sha(t.algorithm, data, 33)) << t.tool << " " << length;
    }
  }
}

TEST(DigestTest, FinalDigestResetsAndRefusesAMessageWithNoData) {
  CSHA sha(CSHA::SHA256);
  sha.AddData("abc", 3);
  char out[32];
  sha.FinalDigest(out);
  try {
    sha.FinalDigest(out);
    FAIL() << "second FinalDigest did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("FileDigest ERROR: in CSHA::FinalDigest(), No data Added before call!", e.what());
  }
  try {
    sha.AddData("x", 0x80000000u);
    FAIL() << "a negative length did not throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("FileDigest ERROR: in CSHA::AddData(), Data Length should be >= 0!", e.what());
  }
  // After FinalDigest the object hashes the next message from scratch.
  sha.AddData("abc", 3);
  sha.FinalDigest(out);
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            Hex(reinterpret_cast<unsigned char*>(out), 32));
}

TEST(DigestTest, DigestLengthsFollowTheAlgorithm) {
  EXPECT_EQ(20, CSHA(CSHA::SHA1).DigestLength());
  EXPECT_EQ(32, CSHA(CSHA::SHA256).DigestLength());
  EXPECT_EQ(48, CSHA(CSHA::SHA384).DigestLength());
  EXPECT_EQ(64, CSHA(CSHA::SHA512).DigestLength());
  // Nothing beyond the digest is written.
  for (int algorithm : {CSHA::SHA384, CSHA::SHA512}) {
    CSHA sha(algorithm);
    sha.AddData("abc", 3);
    char out[80];
    std::memset(out, 0x5A, sizeof(out));
    sha.FinalDigest(out);
    const int n = sha.DigestLength();
    for (int i = n; i < 80; ++i) ASSERT_EQ(0x5A, out[i]) << algorithm;
  }
}

TEST(DigestTest, OneShotSha1WritesOverItsBufferAndStopsAtItsSize) {
  unsigned char buffer[21];
  std::memset(buffer, 0x77, sizeof(buffer));
  ASSERT_TRUE(corvex::Sha1InPlace(buffer, 0, sizeof(buffer)));
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Hex(buffer, 20));
  EXPECT_EQ(0, buffer[20]);

  unsigned char abc[32] = {'a', 'b', 'c'};
  ASSERT_TRUE(corvex::Sha1InPlace(abc, 3, sizeof(abc)));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(abc, 20));

  unsigned char small[20] = {'a'};
  EXPECT_FALSE(corvex::Sha1InPlace(small, 1, sizeof(small)));
  EXPECT_EQ('a', small[0]);
}

// FIPS 180-2's examples, and a message longer than one block.
TEST(DigestTest, Sha1OneShotGivesThePublishedDigests) {
  const std::pair<std::string, const char*> vectors[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [message, digest] : vectors) {
    unsigned char out[20];
    corvex::Sha1OneShot(message.data(), message.size(), out);
    EXPECT_EQ(digest, Hex(out, 20)) << message.size();
  }
}

// RFC 1321, appendix A.5.
TEST(DigestTest, Md5GivesTheRfcDigestsAndAgreesWithMd5sum) {
  const std::pair<std::string, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [message, digest] : vectors) EXPECT_EQ(digest, Md5(message)) << message;

  const std::string path = TestFolder("md5") + "/data";
  for (size_t length : {55u, 56u, 64u, 1000u, 70000u}) {
    const std::string data = RandomBytes(length, unsigned(length) + 1);
    WriteBytes(path, data);
    const RunResult r = kelda_test::Run({"md5sum", path});
    ASSERT_EQ(0, r.exitCode);
    // Fed in uneven pieces through the update step.
    corvex::MD5_CTX context;
    corvex::MD5Init(&context);
    for (size_t at = 0; at < data.size(); at += 13)
      corvex::MD5Update(&context, data.data() + at, std::min<size_t>(13, data.size() - at));
    unsigned char digest[16];
    corvex::MD5Final(digest, &context);
    EXPECT_EQ(r.out.substr(0, 32), Hex(digest, 16)) << length;
    // The final step clears the context.
    const corvex::MD5_CTX zero = {};
    EXPECT_EQ(0, std::memcmp(&zero, &context, sizeof(context)));
  }
}

}  // namespace
