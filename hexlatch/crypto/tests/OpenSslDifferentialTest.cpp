// The library against OpenSSL's libcrypto over random lengths fed in random piece sizes,
// with a fixed seed and a bounded number of rounds.
#include <gtest/gtest.h>

#include <algorithm>

#include <openssl/cmac.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/provider.h>

#include "CryptoTestSupport.h"
#include "cipher/Rc4.h"
#include "hash/HashAlgorithm.h"

using namespace cryptotest;

namespace {

// The hashes and HMACs exercise the SHA path, CMAC and the ciphers the AES one.
class OpenSslDifferential : public OnBothCpuPaths<qvnt::kCpuAes | qvnt::kCpuSha> {};

constexpr int kRounds = 60;
constexpr uint32_t kMaxLength = 3000;

// Random piece sizes, zero-length pieces included.
template <typename Feed>
void feedInPieces(TestRandom& rnd, const Bytes& msg, Feed feed) {
  for (size_t pos = 0; pos < msg.size();) {
    uint32_t n = std::min<uint32_t>(rnd.below(200), static_cast<uint32_t>(msg.size() - pos));
    feed(msg.data() + pos, n);
    pos += n;
  }
}

struct Pair {
  int32_t id;
  const EVP_MD* (*md)();
};

const Pair kHashPairs[] = {{ID_MD5, EVP_md5},       {ID_SHA1, EVP_sha1},     {ID_SHA224, EVP_sha224},
                           {ID_SHA256, EVP_sha256}, {ID_SHA384, EVP_sha384}, {ID_SHA512, EVP_sha512}};
const Pair kHmacPairs[] = {{ID_HMD5, EVP_md5},       {ID_HSHA1, EVP_sha1},     {ID_HSHA224, EVP_sha224},
                           {ID_HSHA256, EVP_sha256}, {ID_HSHA384, EVP_sha384}, {ID_HSHA512, EVP_sha512}};

TEST_P(OpenSslDifferential, Hashes) {
  TestRandom rnd(0x5eed0001);
  for (const Pair& p : kHashPairs) {
    for (int round = 0; round < kRounds; ++round) {
      Bytes msg = rnd.bytes(rnd.below(kMaxLength));
      ContainerPtr c = makeContainer(p.id);
      c->hashInit(c.get());
      feedInPieces(rnd, msg, [&](const uint8_t* d, uint32_t n) { c->hashUpdate(c.get(), d, n); });
      uint8_t ours[64], ref[EVP_MAX_MD_SIZE];
      unsigned refLen = 0;
      ASSERT_EQ(c->hashFinal(c.get(), ours), 0);
      EVP_Digest(msg.data(), msg.size(), ref, &refLen, p.md(), nullptr);
      ASSERT_EQ(toHex(ours, refLen), toHex(ref, refLen)) << p.id << " length " << msg.size();
    }
  }
}

TEST_P(OpenSslDifferential, Hmacs) {
  TestRandom rnd(0x5eed0002);
  for (const Pair& p : kHmacPairs) {
    for (int round = 0; round < kRounds; ++round) {
      Bytes key = rnd.bytes(rnd.below(200));
      Bytes msg = rnd.bytes(rnd.below(kMaxLength));
      ContainerPtr c = makeContainer(p.id);
      ASSERT_EQ(c->macInit(c.get(), ptr(key), static_cast<uint32_t>(key.size())), 0);
      feedInPieces(rnd, msg, [&](const uint8_t* d, uint32_t n) { c->macUpdate(c.get(), d, n); });
      uint8_t ours[64], ref[EVP_MAX_MD_SIZE];
      uint32_t ourLen = 0;
      unsigned refLen = 0;
      ASSERT_EQ(c->macFinal(c.get(), ours, &ourLen), 0);
      HMAC(p.md(), key.data(), static_cast<int>(key.size()), msg.data(), msg.size(), ref, &refLen);
      ASSERT_EQ(ourLen, refLen);
      ASSERT_EQ(toHex(ours, ourLen), toHex(ref, refLen))
          << p.id << " key " << key.size() << " length " << msg.size();
    }
  }
}

Bytes opensslCmac(const Bytes& key, const Bytes& msg) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  char cipher[] = "AES-128-CBC";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("cipher", cipher, 0), OSSL_PARAM_construct_end()};
  EVP_MAC_init(ctx, key.data(), key.size(), params);
  EVP_MAC_update(ctx, msg.data(), msg.size());
  Bytes out(16);
  size_t outLen = 0;
  EVP_MAC_final(ctx, out.data(), &outLen, out.size());
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

TEST_P(OpenSslDifferential, Cmac) {
  TestRandom rnd(0x5eed0003);
  for (int round = 0; round < kRounds * 3; ++round) {
    Bytes key = rnd.bytes(16);
    // Short messages often, to cover every pending count at finish.
    Bytes msg = rnd.bytes(round < 70 ? static_cast<size_t>(round) : rnd.below(kMaxLength));
    ContainerPtr c = makeContainer(ID_CMAC);
    ASSERT_EQ(c->macInit(c.get(), key.data(), 16), 0);
    feedInPieces(rnd, msg, [&](const uint8_t* d, uint32_t n) { c->macUpdate(c.get(), d, n); });
    uint8_t ours[16];
    ASSERT_EQ(c->macFinal(c.get(), ours, nullptr), 0);
    ASSERT_EQ(toHex(ours, 16), toHex(opensslCmac(key, msg))) << "length " << msg.size();
  }
}

struct BlockPair {
  int32_t id;
  uint32_t keyLen;
  uint32_t blockLen;
  const EVP_CIPHER* (*cipher)();
};

// Three equal 8-byte keys make OpenSSL's triple DES compute single DES, so the default
// provider serves as the DES reference too.
TEST_P(OpenSslDifferential, OneBlockOperations) {
  const BlockPair pairs[] = {{ID_AES128, 16, 16, EVP_aes_128_ecb},
                             {ID_AES192, 24, 16, EVP_aes_192_ecb},
                             {ID_AES256, 32, 16, EVP_aes_256_ecb},
                             {ID_DES, 8, 8, EVP_des_ede3_ecb},
                             {ID_TDES, 16, 8, EVP_des_ede_ecb}};
  TestRandom rnd(0x5eed0004);
  for (const BlockPair& p : pairs) {
    ContainerPtr c = makeContainer(p.id);
    for (int round = 0; round < kRounds; ++round) {
      Bytes key = rnd.bytes(p.keyLen), in = rnd.bytes(p.blockLen);
      Bytes refKey = key;
      if (p.id == ID_DES) {
        refKey.insert(refKey.end(), key.begin(), key.end());
        refKey.insert(refKey.end(), key.begin(), key.end());
      }
      for (int encrypt = 1; encrypt >= 0; --encrypt) {
        uint8_t ours[16], ref[32];
        int refLen = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex(ctx, p.cipher(), nullptr, refKey.data(), nullptr, encrypt);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, ref, &refLen, in.data(), static_cast<int>(p.blockLen));
        EVP_CIPHER_CTX_free(ctx);
        ASSERT_EQ((encrypt ? c->encryptBlock : c->decryptBlock)(ours, in.data(), key.data()), 0);
        ASSERT_EQ(toHex(ours, p.blockLen), toHex(ref, p.blockLen)) << p.id << " encrypt " << encrypt;
      }
    }
  }
}

Bytes opensslCipher(const EVP_CIPHER* cipher, const Bytes& key, const Bytes& iv, const Bytes& in,
                    bool encrypt, bool pkcs7) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, pkcs7 ? 1 : 0);
  Bytes out(in.size() + 32);
  int len = 0, tail = 0;
  EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size()));
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + len, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

// Through the cipher slots in pieces of one size; when decrypting, the last byte is kept
// back for the finish as the link library does.
Bytes oursInPieces(int32_t id, int32_t mode, int32_t padding, const Bytes& key, const Bytes& iv,
                   const Bytes& in, uint32_t piece, bool keepLast) {
  ContainerPtr c = makeContainer(id);
  EXPECT_EQ(c->cipherSetup(c.get(), mode, padding, key.data(), static_cast<uint32_t>(key.size()), iv.data()),
            0);
  size_t bulk = keepLast && !in.empty() ? in.size() - 1 : in.size();
  Bytes out(in.size() + 32);
  size_t written = 0;
  for (size_t pos = 0; pos < bulk; pos += piece) {
    auto n = static_cast<uint32_t>(std::min<size_t>(piece, bulk - pos));
    uint32_t len = 0;
    EXPECT_EQ(c->cipherUpdate(c.get(), in.data() + pos, n, out.data() + written, &len), 0);
    written += len;
  }
  uint32_t len = 0;
  EXPECT_EQ(c->cipherFinal(c.get(), bulk < in.size() ? in.data() + bulk : nullptr,
                           static_cast<uint32_t>(in.size() - bulk), out.data() + written, &len),
            0);
  out.resize(written + len);
  return out;
}

struct ModePair {
  int32_t id;
  uint32_t keyLen;
  int32_t encrypt;
  int32_t decrypt;
  bool pkcs7;
  const EVP_CIPHER* (*cipher)();
};

// Equal DES keys again stand for single DES; ECB and CBC with PKCS#7, the stream-like modes of
// AES without padding.
const ModePair kModePairs[] = {
    {ID_AES128, 16, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_aes_128_cbc},
    {ID_AES192, 24, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_aes_192_cbc},
    {ID_AES256, 32, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_aes_256_cbc},
    {ID_AES128, 16, MODE_ECB_ENC, MODE_ECB_DEC, true, EVP_aes_128_ecb},
    {ID_AES256, 32, MODE_ECB_ENC, MODE_ECB_DEC, true, EVP_aes_256_ecb},
    {ID_DES, 8, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_des_ede3_cbc},
    {ID_TDES, 16, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_des_ede_cbc},
    {ID_TDES, 24, MODE_CBC_ENC, MODE_CBC_DEC, true, EVP_des_ede3_cbc},
    {ID_TDES, 24, MODE_ECB_ENC, MODE_ECB_DEC, true, EVP_des_ede3_ecb},
    {ID_AES128, 16, MODE_CFB_ENC, MODE_CFB_DEC, false, EVP_aes_128_cfb128},
    {ID_AES192, 24, MODE_OFB_ENC, MODE_OFB_DEC, false, EVP_aes_192_ofb},
    {ID_AES256, 32, MODE_CTR_ENC, MODE_CTR_DEC, false, EVP_aes_256_ctr},
};

TEST_P(OpenSslDifferential, CipherModesInPieces) {
  TestRandom rnd(0x5eed0006);
  for (const ModePair& p : kModePairs) {
    uint32_t b = p.id == ID_DES || p.id == ID_TDES ? 8 : 16;
    for (int round = 0; round < 12; ++round) {
      Bytes key = rnd.bytes(p.keyLen), iv = rnd.bytes(16);
      iv[12] = 0;  // OpenSSL carries its CTR counter into the whole block; stay clear of that
      Bytes refKey = key;
      if (p.id == ID_DES) {
        refKey.insert(refKey.end(), key.begin(), key.end());
        refKey.insert(refKey.end(), key.begin(), key.end());
      }
      size_t len = rnd.below(400);
      if (!p.pkcs7 && p.encrypt != MODE_CTR_ENC) {
        len -= len % b;
      }
      Bytes data = rnd.bytes(len);
      Bytes ct = opensslCipher(p.cipher(), refKey, iv, data, true, p.pkcs7);
      // Up to two blocks at a time, and the whole message in one call.
      for (uint32_t piece : {1u, 7u, 15u, 16u, 17u, 33u, 4096u}) {
        int32_t padding = p.pkcs7 ? PAD_PKCS7 : PAD_NONE;
        ASSERT_EQ(toHex(oursInPieces(p.id, p.encrypt, padding, key, iv, data, piece, false)), toHex(ct))
            << p.id << " mode " << p.encrypt << " length " << len << " piece " << piece;
        ASSERT_EQ(toHex(oursInPieces(p.id, p.decrypt, padding, key, iv, ct, piece, true)), toHex(data))
            << p.id << " mode " << p.decrypt << " length " << len << " piece " << piece;
      }
    }
  }
}

TEST_P(OpenSslDifferential, Rc4) {
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", "provider=legacy");
  OSSL_PROVIDER* legacy = nullptr;
  if (rc4 == nullptr) {
    legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  }
  if (rc4 == nullptr) {
    GTEST_SKIP() << "OpenSSL's legacy provider offers no RC4 here";
  }
  TestRandom rnd(0x5eed0005);
  for (int round = 0; round < kRounds; ++round) {
    Bytes key = rnd.bytes(1 + rnd.below(32));
    Bytes msg = rnd.bytes(rnd.below(kMaxLength));
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex2(ctx, rc4, nullptr, nullptr, 1, nullptr);
    EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
    EVP_CipherInit_ex2(ctx, nullptr, key.data(), nullptr, 1, nullptr);
    Bytes ref(msg.size() + 1);
    int refLen = 0;
    EVP_CipherUpdate(ctx, ref.data(), &refLen, msg.data(), static_cast<int>(msg.size()));
    EVP_CIPHER_CTX_free(ctx);

    QVNT_RC4_CTX ours;
    ASSERT_EQ(QVNT_RC4_SetKey(&ours, key.data(), static_cast<uint32_t>(key.size())), 0);
    Bytes out(msg.size());
    size_t pos = 0;
    feedInPieces(rnd, msg, [&](const uint8_t* d, uint32_t n) {
      QVNT_RC4_Crypt(&ours, d, n, out.data() + pos);
      pos += n;
    });
    ref.resize(msg.size());
    ASSERT_EQ(toHex(out), toHex(ref)) << "key " << key.size() << " length " << msg.size();
  }
  EVP_CIPHER_free(rc4);
  if (legacy != nullptr) {
    OSSL_PROVIDER_unload(legacy);
  }
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(OpenSslDifferential);

}  // namespace
