#include <gtest/gtest.h>

#include <cstring>

#include "CryptoTestSupport.h"
#include "cipher/Aes.h"
#include "cipher/BlockCipher.h"
#include "cipher/Des.h"

using namespace cryptotest;

namespace {

class Aes : public OnBothCpuPaths<qvnt::kCpuAes> {};

int32_t aesIdFor(size_t keyLen) { return keyLen == 16 ? ID_AES128 : keyLen == 24 ? ID_AES192 : ID_AES256; }

int roundsFor(int32_t id) { return id == ID_AES128 ? 10 : id == ID_AES192 ? 12 : 14; }

// Encrypts or decrypts a whole number of blocks one by one with a schedule built by id.
Bytes runById(int32_t id, const Bytes& key, const Bytes& in, bool encrypt) {
  uint32_t rk[QVNT_MAX_SCHEDULE_WORDS];
  EXPECT_EQ(encrypt ? QVNT_SetEncKeyById(id, key.data(), rk) : QVNT_SetDecKeyById(id, key.data(), rk), 0);
  uint32_t b = QVNT_BlockLengthById(id);
  Bytes out(in.size());
  for (size_t i = 0; i < in.size(); i += b) {
    if (b == 16) {
      (encrypt ? QVNT_AES_Encrypt : QVNT_AES_Decrypt)(rk, roundsFor(id), in.data() + i, out.data() + i);
    } else if (id == ID_DES) {
      QVNT_DES_Crypt(rk, in.data() + i, out.data() + i);
    } else {
      QVNT_TDES_Crypt(rk, in.data() + i, out.data() + i);
    }
  }
  return out;
}

Bytes blockSlot(int32_t id, const Bytes& key, const Bytes& in, bool encrypt) {
  ContainerPtr c = makeContainer(id);
  Bytes out(in.size());
  EXPECT_EQ((encrypt ? c->encryptBlock : c->decryptBlock)(out.data(), in.data(), key.data()), 0);
  return out;
}

TEST_P(Aes, Fips197Examples) {
  for (const VectorRecord& r : readVectorFile(ownVectors("aes_fips197.txt"))) {
    Bytes key = r.bytes("Key"), pt = r.bytes("Plaintext");
    int32_t id = aesIdFor(key.size());
    EXPECT_EQ(toHex(runById(id, key, pt, true)), r.text("Ciphertext")) << "line " << r.line;
    EXPECT_EQ(toHex(runById(id, key, r.bytes("Ciphertext"), false)), toHex(pt)) << "line " << r.line;
    EXPECT_EQ(toHex(blockSlot(id, key, pt, true)), r.text("Ciphertext"));
    EXPECT_EQ(toHex(blockSlot(id, key, r.bytes("Ciphertext"), false)), toHex(pt));

    uint32_t enc[60], dec[60];
    ASSERT_EQ(QVNT_AES_SetEncKey(enc, key.data(), static_cast<int>(key.size() * 8)), roundsFor(id));
    ASSERT_EQ(QVNT_AES_SetDecKey(dec, key.data(), static_cast<int>(key.size() * 8)), roundsFor(id));
    uint8_t block[16];
    std::memcpy(block, pt.data(), 16);
    QVNT_AES_Encrypt(enc, roundsFor(id), block, block);  // in place
    EXPECT_EQ(toHex(block, 16), r.text("Ciphertext"));
    QVNT_AES_Decrypt(dec, roundsFor(id), block, block);
    EXPECT_EQ(toHex(block, 16), toHex(pt));
  }
}

TEST_P(Aes, KeyLengthOtherThan128192Or256BitsBuildsNothing) {
  uint32_t rk[60];
  std::memset(rk, 0xa5, sizeof(rk));
  const uint8_t key[32] = {};
  for (int bits : {0, 64, 127, 160, 512}) {
    EXPECT_EQ(QVNT_AES_SetEncKey(rk, key, bits), 0);
    EXPECT_EQ(QVNT_AES_SetDecKey(rk, key, bits), 0);
  }
  for (uint32_t w : rk) {
    ASSERT_EQ(w, 0xa5a5a5a5u);
  }
}

TEST_P(Aes, NistKnownAnswerTests) {
  int checked = 0;
  for (const char* kind : {"GFSbox", "KeySbox", "VarKey", "VarTxt", "MMT"}) {
    for (const char* bits : {"128", "192", "256"}) {
      std::string path = packageVectors(std::string("ciphers/AES/ECB/ECB") + kind + bits + ".rsp");
      if (path.empty()) {
        continue;
      }
      for (const VectorRecord& r : readVectorFile(path)) {
        bool encrypt = r.section == "ENCRYPT";
        Bytes key = r.bytes("KEY");
        Bytes in = r.bytes(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
        ASSERT_EQ(toHex(runById(aesIdFor(key.size()), key, in, encrypt)),
                  r.text(encrypt ? "CIPHERTEXT" : "PLAINTEXT"))
            << path << " line " << r.line;
        ++checked;
      }
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
}

TEST(Des, PublishedKnownAnswers) {
  for (const VectorRecord& r : readVectorFile(ownVectors("des_kat.txt"))) {
    Bytes key = r.bytes("Key"), pt = r.bytes("Plaintext");
    EXPECT_EQ(toHex(runById(ID_DES, key, pt, true)), r.text("Ciphertext")) << "line " << r.line;
    EXPECT_EQ(toHex(runById(ID_DES, key, r.bytes("Ciphertext"), false)), toHex(pt)) << "line " << r.line;
    EXPECT_EQ(toHex(blockSlot(ID_DES, key, pt, true)), r.text("Ciphertext"));
    EXPECT_EQ(toHex(blockSlot(ID_DES, key, r.bytes("Ciphertext"), false)), toHex(pt));
  }
}

// The NIST triple-DES files: the single-DES known-answer tests of SP 800-20 (three equal
// keys) and the multi-block tests with three and with two distinct keys.
TEST(Des, NistTripleDesFiles) {
  int checked = 0;
  for (const char* name : {"TECBvartext", "TECBinvperm", "TECBvarkey", "TECBpermop", "TECBsubtab", "TECBMMT1",
                           "TECBMMT2", "TECBMMT3"}) {
    std::string path = packageVectors(std::string("ciphers/3DES/ECB/") + name + ".rsp");
    if (path.empty()) {
      continue;
    }
    for (const VectorRecord& r : readVectorFile(path)) {
      bool encrypt = r.section == "ENCRYPT";
      Bytes key;
      if (r.has("KEYs")) {
        Bytes k = r.bytes("KEYs");
        key.insert(key.end(), k.begin(), k.end());
        key.insert(key.end(), k.begin(), k.end());
        key.insert(key.end(), k.begin(), k.end());
        Bytes in = r.bytes(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
        ASSERT_EQ(toHex(runById(ID_DES, k, in, encrypt)), r.text(encrypt ? "CIPHERTEXT" : "PLAINTEXT"))
            << path << " line " << r.line;
      } else {
        for (const char* part : {"KEY1", "KEY2", "KEY3"}) {
          Bytes k = r.bytes(part);
          key.insert(key.end(), k.begin(), k.end());
        }
      }
      Bytes in = r.bytes(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
      ASSERT_EQ(toHex(runById(ID_TDES3, key, in, encrypt)), r.text(encrypt ? "CIPHERTEXT" : "PLAINTEXT"))
          << path << " line " << r.line;
      ++checked;
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
}

TEST(Des, ParityBitsAreIgnored) {
  const Bytes key = fromHex("133457799bbcdff1"), pt = fromHex("0123456789abcdef");
  Bytes flipped = key;
  for (auto& b : flipped) {
    b ^= 0x01;
  }
  EXPECT_EQ(toHex(runById(ID_DES, flipped, pt, true)), toHex(runById(ID_DES, key, pt, true)));
}

TEST(Des, DecryptionOrderRunsTheSubkeysBackwards) {
  const uint8_t key[8] = {0x0e, 0x32, 0x92, 0x32, 0xea, 0x6d, 0x0d, 0x73};
  uint32_t forward[32], backward[32];
  QVNT_DES_SetKey(forward, key, 0, 1);
  QVNT_DES_SetKey(backward, key, 15, -1);
  for (int n = 0; n < 16; ++n) {
    EXPECT_EQ(forward[2 * n], backward[2 * (15 - n)]);
    EXPECT_EQ(forward[2 * n + 1], backward[2 * (15 - n) + 1]);
  }
  const Bytes pt = TestRandom(9).bytes(8);
  uint8_t ct[8], back[8];
  QVNT_DES_Crypt(forward, pt.data(), ct);
  QVNT_DES_Crypt(backward, ct, back);
  EXPECT_EQ(toHex(back, 8), toHex(pt));
}

TEST(TripleDes, KeyFormsAgree) {
  TestRandom rnd(21);
  const Bytes k1 = rnd.bytes(8), k2 = rnd.bytes(8), pt = rnd.bytes(32);
  Bytes two = k1, three = k1;
  two.insert(two.end(), k2.begin(), k2.end());
  three.insert(three.end(), k2.begin(), k2.end());
  three.insert(three.end(), k1.begin(), k1.end());
  // A 16-byte key is the 24-byte key K1, K2, K1.
  EXPECT_EQ(toHex(runById(ID_TDES, two, pt, true)), toHex(runById(ID_TDES3, three, pt, true)));
  EXPECT_EQ(toHex(runById(ID_TDES, two, pt, false)), toHex(runById(ID_TDES3, three, pt, false)));
  EXPECT_EQ(toHex(blockSlot(ID_TDES, two, Bytes(pt.begin(), pt.begin() + 8), true)),
            toHex(runById(ID_TDES, two, Bytes(pt.begin(), pt.begin() + 8), true)));
  // Equal keys collapse to single DES.
  Bytes same = k1;
  same.insert(same.end(), k1.begin(), k1.end());
  EXPECT_EQ(toHex(runById(ID_TDES, same, pt, true)), toHex(runById(ID_DES, k1, pt, true)));
  Bytes ct = runById(ID_TDES, two, pt, true);
  EXPECT_EQ(toHex(blockSlot(ID_TDES, two, Bytes(ct.begin(), ct.begin() + 8), false)), toHex(pt.data(), 8));
}

TEST(BlockCipher, KeySetupByIdRefusesOtherIdsAndMissingBuffers) {
  uint32_t rk[QVNT_MAX_SCHEDULE_WORDS];
  std::memset(rk, 0x5a, sizeof(rk));
  const uint8_t key[32] = {1};
  for (int32_t id : {ID_RC4, ID_SNOW2, ID_CMAC, ID_SHA1, 0}) {
    EXPECT_EQ(QVNT_SetEncKeyById(id, key, rk), QVNT_ERR_INVALID) << id;
    EXPECT_EQ(QVNT_SetDecKeyById(id, key, rk), QVNT_ERR_INVALID) << id;
  }
  for (uint32_t w : rk) {
    ASSERT_EQ(w, 0x5a5a5a5au);
  }
  EXPECT_EQ(QVNT_SetEncKeyById(ID_AES128, nullptr, rk), QVNT_ERR_NULL);
  EXPECT_EQ(QVNT_SetDecKeyById(ID_DES, key, nullptr), QVNT_ERR_NULL);

  ContainerPtr c = makeContainer(ID_AES256);
  uint8_t block[16] = {};
  EXPECT_EQ(c->encryptBlock(block, block, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(c->decryptBlock(nullptr, block, key), QVNT_ERR_NULL);
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(Aes);

}  // namespace
