#include <gtest/gtest.h>

#include <cstring>

#include "CryptoTestSupport.h"
#include "cipher/CipherModes.h"

using namespace cryptotest;

namespace {

class CipherModes : public OnBothCpuPaths<qvnt::kCpuAes> {};

struct ModeName {
  const char* name;
  int32_t encrypt;
  int32_t decrypt;
};

const ModeName kModes[] = {{"ECB", MODE_ECB_ENC, MODE_ECB_DEC},
                           {"CBC", MODE_CBC_ENC, MODE_CBC_DEC},
                           {"CFB", MODE_CFB_ENC, MODE_CFB_DEC},
                           {"OFB", MODE_OFB_ENC, MODE_OFB_DEC},
                           {"CTR", MODE_CTR_ENC, MODE_CTR_DEC}};

const ModeName& modeNamed(const std::string& name) {
  for (const ModeName& m : kModes) {
    if (name == m.name) {
      return m;
    }
  }
  throw std::runtime_error("no mode " + name);
}

int32_t aesIdFor(size_t keyLen) { return keyLen == 16 ? ID_AES128 : keyLen == 24 ? ID_AES192 : ID_AES256; }

uint32_t blockOf(int32_t id) { return id == ID_DES || id == ID_TDES ? 8 : 16; }

// Set-up, then update in pieces of the given size (0: one call), then finish with what the
// caller keeps back; returns everything output, or the first failing status in *status.
struct CryptRun {
  int32_t status = 0;
  Bytes out;
};

CryptRun crypt(int32_t id, int32_t mode, int32_t padding, const Bytes& key, const Bytes* iv, const Bytes& in,
               uint32_t piece = 0, uint32_t keepForFinal = 0) {
  CryptRun run;
  ContainerPtr c = makeContainer(id);
  run.status = c->cipherSetup(c.get(), mode, padding, key.data(), static_cast<uint32_t>(key.size()),
                              iv != nullptr ? iv->data() : nullptr);
  if (run.status != 0) {
    return run;
  }
  size_t bulk = in.size() - std::min<size_t>(keepForFinal, in.size());
  Bytes out(in.size() + 2 * blockOf(id));
  size_t written = 0;
  for (size_t pos = 0; pos < bulk;) {
    auto n = static_cast<uint32_t>(piece == 0 ? bulk - pos : std::min<size_t>(piece, bulk - pos));
    uint32_t len = 0xdead;
    run.status = c->cipherUpdate(c.get(), in.data() + pos, n, out.data() + written, &len);
    if (run.status != 0) {
      return run;
    }
    written += len;
    pos += n;
  }
  uint32_t len = 0xdead;
  run.status = c->cipherFinal(c.get(), bulk < in.size() ? in.data() + bulk : nullptr,
                              static_cast<uint32_t>(in.size() - bulk), out.data() + written, &len);
  if (run.status == 0) {
    written += len;
  } else {
    EXPECT_EQ(len, 0u);
  }
  out.resize(written);
  run.out = out;
  return run;
}

TEST_P(CipherModes, Sp800_38aExamples) {
  int count = 0;
  for (const VectorRecord& r : readVectorFile(ownVectors("modes_sp800_38a.txt"))) {
    const ModeName& mode = modeNamed(r.text("Mode"));
    Bytes key = r.bytes("Key"), pt = r.bytes("Plaintext"), ct = r.bytes("Ciphertext");
    Bytes iv = r.has("IV") ? r.bytes("IV") : Bytes();
    const Bytes* ivp = r.has("IV") ? &iv : nullptr;
    int32_t id = aesIdFor(key.size());
    CryptRun enc = crypt(id, mode.encrypt, PAD_NONE, key, ivp, pt);
    ASSERT_EQ(enc.status, 0) << "line " << r.line;
    EXPECT_EQ(toHex(enc.out), toHex(ct)) << "line " << r.line;
    CryptRun dec = crypt(id, mode.decrypt, PAD_NONE, key, ivp, ct);
    ASSERT_EQ(dec.status, 0) << "line " << r.line;
    EXPECT_EQ(toHex(dec.out), toHex(pt)) << "line " << r.line;
    ++count;
  }
  EXPECT_EQ(count, 15);
}

// The multi-block tests of NIST's AES and triple-DES files in every mode they cover.
TEST_P(CipherModes, NistMultiBlockMessages) {
  struct File {
    const char* path;
    const char* mode;
    bool tdes;
  };
  const File files[] = {
      {"ciphers/AES/CBC/CBCMMT128.rsp", "CBC", false},    {"ciphers/AES/CBC/CBCMMT192.rsp", "CBC", false},
      {"ciphers/AES/CBC/CBCMMT256.rsp", "CBC", false},    {"ciphers/AES/CFB/CFB128MMT128.rsp", "CFB", false},
      {"ciphers/AES/CFB/CFB128MMT192.rsp", "CFB", false}, {"ciphers/AES/CFB/CFB128MMT256.rsp", "CFB", false},
      {"ciphers/AES/OFB/OFBMMT128.rsp", "OFB", false},    {"ciphers/AES/OFB/OFBMMT192.rsp", "OFB", false},
      {"ciphers/AES/OFB/OFBMMT256.rsp", "OFB", false},    {"ciphers/AES/ECB/ECBMMT256.rsp", "ECB", false},
      {"ciphers/3DES/CBC/TCBCMMT1.rsp", "CBC", true},     {"ciphers/3DES/CBC/TCBCMMT2.rsp", "CBC", true},
      {"ciphers/3DES/CBC/TCBCMMT3.rsp", "CBC", true},     {"ciphers/3DES/CFB/TCFB64MMT2.rsp", "CFB", true},
      {"ciphers/3DES/OFB/TOFBMMT3.rsp", "OFB", true},     {"ciphers/3DES/ECB/TECBMMT2.rsp", "ECB", true},
  };
  int checked = 0;
  for (const File& f : files) {
    std::string path = packageVectors(f.path);
    if (path.empty()) {
      continue;
    }
    const ModeName& mode = modeNamed(f.mode);
    for (const VectorRecord& r : readVectorFile(path)) {
      bool encrypt = r.section == "ENCRYPT";
      Bytes key;
      if (f.tdes) {
        for (const char* part : {"KEY1", "KEY2", "KEY3"}) {
          Bytes k = r.bytes(part);
          key.insert(key.end(), k.begin(), k.end());
        }
      } else {
        key = r.bytes("KEY");
      }
      Bytes iv = r.has("IV") ? r.bytes("IV") : Bytes();
      int32_t id = f.tdes ? ID_TDES : aesIdFor(key.size());
      Bytes in = r.bytes(encrypt ? "PLAINTEXT" : "CIPHERTEXT");
      CryptRun run =
          crypt(id, encrypt ? mode.encrypt : mode.decrypt, PAD_NONE, key, r.has("IV") ? &iv : nullptr, in, 7);
      ASSERT_EQ(run.status, 0) << path << " line " << r.line;
      ASSERT_EQ(toHex(run.out), r.text(encrypt ? "CIPHERTEXT" : "PLAINTEXT")) << path << " line " << r.line;
      ++checked;
    }
  }
  if (checked == 0) {
    GTEST_SKIP() << "python3-cryptography-vectors is not installed";
  }
}

struct Cipher {
  int32_t id;
  uint32_t keyLen;
};

const Cipher kCiphers[] = {{ID_AES128, 16}, {ID_AES192, 24}, {ID_AES256, 32},
                           {ID_DES, 8},     {ID_TDES, 16},   {ID_TDES, 24}};

// One call runs the blocks of a message as batches (21 blocks: two of eight and five more);
// pieces of up to two blocks run them one by one. An IV whose counter wraps within the first
// batch checks that the batch counts as the steps do.
TEST_P(CipherModes, PiecesGiveTheOneCallOutput) {
  TestRandom rnd(31);
  for (const Cipher& ci : kCiphers) {
    Bytes key = rnd.bytes(ci.keyLen), data = rnd.bytes(16 * 21);
    for (const Bytes& iv : {rnd.bytes(16), fromHex("00112233445566778899aabbfffffffa")}) {
      for (const ModeName& mode : kModes) {
        for (int32_t m : {mode.encrypt, mode.decrypt}) {
          CryptRun whole = crypt(ci.id, m, PAD_NONE, key, &iv, data);
          ASSERT_EQ(whole.status, 0);
          for (uint32_t piece : {1u, 7u, 15u, 16u, 17u, 33u}) {
            CryptRun pieces = crypt(ci.id, m, PAD_NONE, key, &iv, data, piece);
            EXPECT_EQ(toHex(pieces.out), toHex(whole.out))
                << ci.id << " mode " << m << " piece " << piece << " iv " << toHex(iv);
          }
        }
      }
    }
  }
}

TEST_P(CipherModes, EncryptDecryptRoundTripWithEveryPadding) {
  TestRandom rnd(32);
  for (const Cipher& ci : kCiphers) {
    Bytes key = rnd.bytes(ci.keyLen), iv = rnd.bytes(16);
    for (const ModeName& mode : kModes) {
      for (int32_t padding : {0, PAD_PKCS7, PAD_COUNT_LESS_ONE, PAD_ZERO}) {
        for (size_t len : {0u, 1u, 7u, 8u, 15u, 16u, 17u, 40u}) {
          Bytes data = rnd.bytes(len);
          if (padding == PAD_ZERO && !data.empty()) {
            data.back() |= 1;  // zero padding cannot tell trailing zeros of the data
          }
          CryptRun enc = crypt(ci.id, mode.encrypt, padding, key, &iv, data, 5);
          ASSERT_EQ(enc.status, 0);
          CryptRun dec = crypt(ci.id, mode.decrypt, padding, key, &iv, enc.out, 3, 1);
          ASSERT_EQ(dec.status, 0) << ci.id << " " << mode.name << " padding " << padding << " len " << len;
          EXPECT_EQ(toHex(dec.out), toHex(data)) << ci.id << " " << mode.name << " padding " << padding;
        }
      }
    }
  }
}

TEST_P(CipherModes, PaddingAddsWhatTheRuleSays) {
  const Bytes key(16, 0x11);
  Bytes sixteen(16, 0x42), fifteen(15, 0x42);
  CryptRun pkcs = crypt(ID_AES128, MODE_ECB_ENC, PAD_PKCS7, key, nullptr, sixteen);
  ASSERT_EQ(pkcs.out.size(), 32u);
  CryptRun back = crypt(ID_AES128, MODE_ECB_DEC, PAD_NONE, key, nullptr, pkcs.out);
  EXPECT_EQ(toHex(back.out.data() + 16, 16), toHex(Bytes(16, 0x10)));

  CryptRun lessOne = crypt(ID_AES128, MODE_ECB_ENC, PAD_COUNT_LESS_ONE, key, nullptr, fifteen);
  ASSERT_EQ(lessOne.out.size(), 16u);
  back = crypt(ID_AES128, MODE_ECB_DEC, PAD_NONE, key, nullptr, lessOne.out);
  EXPECT_EQ(back.out[15], 0x00);
  EXPECT_EQ(back.out[14], 0x42);

  CryptRun zero = crypt(ID_DES, MODE_CBC_ENC, PAD_ZERO, Bytes(8, 3), nullptr, Bytes(8, 5));
  EXPECT_EQ(zero.out.size(), 16u);  // a whole zero block for a whole last block
  // Zero padding strips every trailing zero, also those of the data.
  Bytes data = {1, 2, 3, 0, 0};
  CryptRun stripped = crypt(ID_AES128, MODE_CBC_DEC, PAD_ZERO, key, nullptr,
                            crypt(ID_AES128, MODE_CBC_ENC, PAD_ZERO, key, nullptr, data).out, 0, 1);
  EXPECT_EQ(toHex(stripped.out), "010203");
}

// Raw last blocks whose padding is checked at a decrypting finish.
TEST_P(CipherModes, PaddingViolationsAllAnswerTheSameError) {
  struct Case {
    int32_t padding;
    const char* lastBlock;
    int expectedLength;  // -1: refused
  };
  const Case cases[] = {
      {PAD_PKCS7, "000102030405060708090a0b0c0d0e00", -1},
      {PAD_PKCS7, "000102030405060708090a0b0c0d0e11", -1},
      {PAD_PKCS7, "000102030405060708090a0b0c0d0eff", -1},
      {PAD_PKCS7, "000102030405060708090afe05050505", -1},  // one of five pad bytes differs
      {PAD_PKCS7, "00010203040506070809050505050505", 11},
      {PAD_PKCS7, "11101010101010101010101010101010", -1},
      {PAD_PKCS7, "10101010101010101010101010101010", 0},
      {PAD_PKCS7, "000102030405060708090a0b0c0d0e01", 15},
      {PAD_COUNT_LESS_ONE, "000102030405060708090a0b0c0d0eff", -1},
      {PAD_COUNT_LESS_ONE, "000102030405060708090a0b0c0d0e10", -1},
      {PAD_COUNT_LESS_ONE, "000102030405060708090a0b0c030203", -1},
      {PAD_COUNT_LESS_ONE, "000102030405060708090a0b03030303", 12},
      {PAD_COUNT_LESS_ONE, "000102030405060708090a0b0c0d0e00", 15},
      {PAD_COUNT_LESS_ONE, "0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f", 0},
      {PAD_ZERO, "00000000000000000000000000000000", 0},
      {PAD_ZERO, "01000000000000000000000000000000", 1},
  };
  const Bytes key(16, 0x7c);
  for (const Case& tc : cases) {
    // Encrypt the raw block without padding, then decrypt it with the rule under test.
    Bytes raw = fromHex(tc.lastBlock);
    Bytes ct = crypt(ID_AES128, MODE_ECB_ENC, PAD_NONE, key, nullptr, raw).out;
    CryptRun dec = crypt(ID_AES128, MODE_ECB_DEC, tc.padding, key, nullptr, ct, 0, 1);
    if (tc.expectedLength < 0) {
      EXPECT_EQ(dec.status, QVNT_ERR_INVALID) << tc.lastBlock;
    } else {
      ASSERT_EQ(dec.status, 0) << tc.lastBlock;
      EXPECT_EQ(toHex(dec.out), toHex(raw.data(), static_cast<size_t>(tc.expectedLength))) << tc.lastBlock;
    }
  }
  // Input plus pending other than one block at a decrypting finish.
  const Bytes two(32, 1), short20(20, 1);
  EXPECT_EQ(crypt(ID_AES128, MODE_CBC_DEC, PAD_PKCS7, key, nullptr, short20, 0, 3).status, QVNT_ERR_INVALID);
  EXPECT_EQ(crypt(ID_AES128, MODE_CBC_DEC, PAD_PKCS7, key, nullptr, two, 0, 17).status, QVNT_ERR_INVALID);
  EXPECT_EQ(crypt(ID_AES128, MODE_CBC_DEC, PAD_PKCS7, key, nullptr, two, 0, 0).status, QVNT_ERR_INVALID);
}

TEST_P(CipherModes, PartialBlockWithoutPaddingIsRefused) {
  const Bytes key(16, 9), desKey(8, 9), iv(16, 4), data(20, 6);
  for (const ModeName& mode : kModes) {
    if (std::string(mode.name) != "CTR") {
      EXPECT_EQ(crypt(ID_AES128, mode.encrypt, PAD_NONE, key, &iv, data).status, QVNT_ERR_INVALID)
          << mode.name;
      EXPECT_EQ(crypt(ID_AES128, mode.decrypt, PAD_NONE, key, &iv, data).status, QVNT_ERR_INVALID)
          << mode.name;
    }
    EXPECT_EQ(crypt(ID_DES, mode.encrypt, PAD_NONE, desKey, &iv, Bytes(12, 6)).status, QVNT_ERR_INVALID)
        << mode.name;
    // Nothing pending: a finish without padding adds nothing.
    CryptRun whole = crypt(ID_AES128, mode.encrypt, PAD_NONE, key, &iv, Bytes(32, 6));
    EXPECT_EQ(whole.status, 0);
    EXPECT_EQ(whole.out.size(), 32u);
    CryptRun none = crypt(ID_AES128, mode.decrypt, PAD_NONE, key, &iv, Bytes());
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.out.empty());
  }
}

Bytes aesBlock(const Bytes& key, const Bytes& in) {
  ContainerPtr c = makeContainer(ID_AES128);
  Bytes out(16);
  c->encryptBlock(out.data(), in.data(), key.data());
  return out;
}

TEST_P(CipherModes, AesCtrIsAStreamModeWithAThirtyTwoBitCounter) {
  const Bytes key = TestRandom(40).bytes(16), data = TestRandom(41).bytes(20);
  Bytes iv = fromHex("00112233445566778899aabbffffffff");
  for (int32_t padding : {PAD_PKCS7, PAD_NONE}) {
    ContainerPtr c = makeContainer(ID_AES128);
    ASSERT_EQ(c->cipherSetup(c.get(), MODE_CTR_ENC, padding, key.data(), 16, iv.data()), 0);
    uint8_t out[48];
    uint32_t len = 0;
    ASSERT_EQ(c->cipherUpdate(c.get(), data.data(), 20, out, &len), 0);
    EXPECT_EQ(len, 16u);
    ASSERT_EQ(c->cipherFinal(c.get(), nullptr, 0, out + 16, &len), 0);
    EXPECT_EQ(len, 4u);
    // Block 0 uses counter 0xffffffff, block 1 wraps to 0 and leaves byte 11 alone.
    Bytes second = fromHex("00112233445566778899aabb00000000");
    Bytes ks0 = aesBlock(key, iv), ks1 = aesBlock(key, second);
    for (int i = 0; i < 16; ++i) {
      ASSERT_EQ(out[i], data[i] ^ ks0[i]);
    }
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(out[16 + i], data[16 + i] ^ ks1[i]);
    }
    CryptRun dec = crypt(ID_AES128, MODE_CTR_DEC, padding, key, &iv, Bytes(out, out + 20), 16, 4);
    ASSERT_EQ(dec.status, 0);
    EXPECT_EQ(toHex(dec.out), toHex(data));
  }
  // Decrypting, a finish may take more than one block; it goes through update first.
  CryptRun enc = crypt(ID_AES128, MODE_CTR_ENC, PAD_NONE, key, &iv, TestRandom(42).bytes(45));
  CryptRun dec = crypt(ID_AES128, MODE_CTR_DEC, PAD_NONE, key, &iv, enc.out, 0, 45);
  ASSERT_EQ(dec.status, 0);
  EXPECT_EQ(toHex(dec.out), toHex(TestRandom(42).bytes(45)));
}

TEST_P(CipherModes, DesCtrPutsTheCounterIntoTheIv) {
  const Bytes key = TestRandom(50).bytes(8), iv = fromHex("0102030405060708"), data(24, 0);
  CryptRun run = crypt(ID_DES, MODE_CTR_ENC, PAD_NONE, key, &iv, data);
  ASSERT_EQ(run.status, 0);
  ContainerPtr des = makeContainer(ID_DES);
  for (uint8_t k = 0; k < 3; ++k) {
    uint8_t counterBlock[8] = {1, 2, 3, 4, 0, 0, 0, k}, ks[8];
    des->encryptBlock(ks, counterBlock, key.data());
    EXPECT_EQ(toHex(run.out.data() + 8 * k, 8), toHex(ks, 8)) << int(k);
  }
}

// The record pattern of the link library: everything but the last byte through update, the
// last byte through finish, PKCS#7 in ECB.
TEST_P(CipherModes, EcbDecryptionKeepingTheLastByteForFinish) {
  const Bytes key = TestRandom(60).bytes(16);
  for (size_t len = 0; len <= 100; len += 9) {
    Bytes data = TestRandom(61 + len).bytes(len);
    CryptRun enc = crypt(ID_AES128, MODE_ECB_ENC, PAD_PKCS7, key, nullptr, data);
    ASSERT_EQ(enc.out.size() % 16, 0u);
    CryptRun dec = crypt(ID_AES128, MODE_ECB_DEC, PAD_PKCS7, key, nullptr, enc.out, 0, 1);
    ASSERT_EQ(dec.status, 0) << len;
    EXPECT_EQ(toHex(dec.out), toHex(data)) << len;
  }
}

TEST_P(CipherModes, OneBlockOperationsEqualEcb) {
  TestRandom rnd(70);
  for (const Cipher& ci : kCiphers) {
    if (ci.id == ID_TDES && ci.keyLen == 24) {
      continue;  // the one-block operation takes the two-key form only
    }
    ContainerPtr c = makeContainer(ci.id);
    Bytes key = rnd.bytes(ci.keyLen), block = rnd.bytes(blockOf(ci.id)), out(16);
    c->encryptBlock(out.data(), block.data(), key.data());
    EXPECT_EQ(toHex(out.data(), block.size()),
              toHex(crypt(ci.id, MODE_ECB_ENC, PAD_NONE, key, nullptr, block).out));
    c->decryptBlock(out.data(), block.data(), key.data());
    EXPECT_EQ(toHex(out.data(), block.size()),
              toHex(crypt(ci.id, MODE_ECB_DEC, PAD_NONE, key, nullptr, block).out));
  }
}

TEST_P(CipherModes, SetupRefusesBadModesKeysAndPadding) {
  const uint8_t key[32] = {};
  struct Case {
    int32_t id;
    int32_t mode;
    int32_t padding;
    uint32_t keyLen;
  };
  const Case refused[] = {
      {ID_AES128, 1110, PAD_NONE, 16},
      {ID_AES128, 1116, PAD_NONE, 16},
      {ID_AES128, 1120, PAD_NONE, 16},
      {ID_AES128, 1126, PAD_NONE, 16},
      {ID_AES128, 0, PAD_NONE, 16},
      {ID_AES128, MODE_CBC_ENC, 1200, 16},
      {ID_AES128, MODE_CBC_ENC, 1205, 16},
      {ID_AES128, MODE_CBC_ENC, -1, 16},
      {ID_AES128, MODE_CBC_ENC, PAD_NONE, 24},
      {ID_AES192, MODE_CBC_ENC, PAD_NONE, 16},
      {ID_AES256, MODE_CBC_ENC, PAD_NONE, 24},
      {ID_DES, MODE_CBC_ENC, PAD_NONE, 16},
      {ID_TDES, MODE_CBC_ENC, PAD_NONE, 8},
      {ID_TDES, MODE_CBC_ENC, PAD_NONE, 32},
  };
  for (const Case& tc : refused) {
    ContainerPtr c = makeContainer(tc.id);
    EXPECT_EQ(c->cipherSetup(c.get(), tc.mode, tc.padding, key, tc.keyLen, nullptr), QVNT_ERR_INVALID)
        << tc.id << " " << tc.mode << " " << tc.padding << " " << tc.keyLen;
  }
  ContainerPtr c = makeContainer(ID_AES128);
  EXPECT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_NONE, nullptr, 16, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(c->cipherSetup(nullptr, MODE_CBC_ENC, PAD_NONE, key, 16, nullptr), QVNT_ERR_NULL);
}

TEST_P(CipherModes, UpdateAndFinishNeedASetUpForEachMessage) {
  const uint8_t key[16] = {}, in[16] = {};
  uint8_t out[48];
  uint32_t len = 0;
  ContainerPtr c = makeContainer(ID_AES128);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 16, out, &len), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherFinal(c.get(), in, 16, out, &len), QVNT_ERR_INVALID);
  ASSERT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, key, 16, nullptr), 0);
  EXPECT_EQ(c->cipherUpdate(c.get(), nullptr, 16, out, &len), QVNT_ERR_NULL);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 16, nullptr, &len), QVNT_ERR_NULL);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 5, out, nullptr), 0);  // the length output is optional
  ASSERT_EQ(c->cipherFinal(c.get(), nullptr, 0, out, &len), 0);
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 16, out, &len), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherFinal(c.get(), nullptr, 0, out, &len), QVNT_ERR_INVALID);
  ASSERT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, key, 16, nullptr), 0);
  EXPECT_EQ(c->cipherFinal(c.get(), in, 16, out, &len), 0);
  EXPECT_EQ(len, 32u);
  // A refused set-up ends the message that ran before it.
  ASSERT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, key, 16, nullptr), 0);
  EXPECT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, key, 24, nullptr), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 16, out, &len), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherFinal(c.get(), nullptr, 0, out, &len), QVNT_ERR_INVALID);
  ASSERT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, key, 16, nullptr), 0);
  EXPECT_EQ(c->cipherSetup(c.get(), MODE_CBC_ENC, PAD_PKCS7, nullptr, 16, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(c->cipherUpdate(c.get(), in, 16, out, &len), QVNT_ERR_INVALID);
}

// A mode step given an id that names no block cipher refuses it and touches nothing, the
// chaining block and the bytes around it included.
TEST_P(CipherModes, StepsRefuseIdsOfNoBlockCipher) {
  const uint32_t roundKeys[60] = {};
  using Chained = int32_t (*)(int32_t, uint8_t*, const uint8_t*, const uint32_t*, uint8_t*);
  for (int32_t id : {0, ID_RC4, ID_SNOW2, ID_CMAC, ID_TDES3 + 100}) {
    uint8_t memory[48], out[16], in[16] = {1};
    std::memset(memory, 0x6b, sizeof(memory));
    std::memset(out, 0x3d, sizeof(out));
    uint8_t* chain = memory + 16;
    EXPECT_EQ(QVNT_ECB_Enc(id, out, in, roundKeys), QVNT_ERR_INVALID) << id;
    EXPECT_EQ(QVNT_ECB_Dec(id, out, in, roundKeys), QVNT_ERR_INVALID) << id;
    for (Chained stepFn : {QVNT_CBC_Enc, QVNT_CBC_Dec, QVNT_CFB_Enc, QVNT_CFB_Dec, QVNT_OFB}) {
      EXPECT_EQ(stepFn(id, out, in, roundKeys, chain), QVNT_ERR_INVALID) << id;
    }
    EXPECT_EQ(QVNT_CTR(id, out, in, roundKeys, chain, 7), QVNT_ERR_INVALID) << id;
    for (uint8_t byte : memory) {
      ASSERT_EQ(byte, 0x6b) << id;
    }
    for (uint8_t byte : out) {
      ASSERT_EQ(byte, 0x3d) << id;
    }
  }
}

TEST(StreamCipherSlots, Rc4KeyLengthsAndUnkeyedUse) {
  ContainerPtr c = makeContainer(ID_RC4);
  const Bytes key = TestRandom(80).bytes(33), data = TestRandom(81).bytes(50);
  uint8_t out[50];
  uint32_t len = 0;
  EXPECT_EQ(c->cipherUpdate(c.get(), data.data(), 50, out, &len), QVNT_ERR_INVALID);  // not keyed yet
  EXPECT_EQ(c->cipherSetup(c.get(), 0, 0, key.data(), 33, nullptr), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherSetup(c.get(), 0, 0, key.data(), 0, nullptr), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherSetup(c.get(), 0, 0, nullptr, 16, nullptr), QVNT_ERR_NULL);
  ASSERT_EQ(c->cipherSetup(c.get(), 0, 0, key.data(), 32, nullptr), 0);
  EXPECT_EQ(c->cipherUpdate(c.get(), nullptr, 50, out, &len), QVNT_ERR_NULL);
  EXPECT_EQ(c->cipherUpdate(c.get(), data.data(), 50, nullptr, &len), QVNT_ERR_NULL);
  ASSERT_EQ(c->cipherUpdate(c.get(), data.data(), 50, out, &len), 0);
  EXPECT_EQ(len, 50u);
  ASSERT_EQ(c->cipherSetup(c.get(), 0, 0, key.data(), 32, nullptr), 0);
  ASSERT_EQ(c->cipherUpdate(c.get(), out, 50, out, &len), 0);  // in place, back to the data
  EXPECT_EQ(toHex(out, 50), toHex(data));
  // A refused set-up leaves no keystream of the earlier key running.
  EXPECT_EQ(c->cipherSetup(c.get(), 0, 0, key.data(), 33, nullptr), QVNT_ERR_INVALID);
  EXPECT_EQ(c->cipherUpdate(c.get(), data.data(), 50, out, &len), QVNT_ERR_INVALID);
}

TEST(StreamCipherSlots, Snow2LengthsAndContinuation) {
  const Bytes key = TestRandom(90).bytes(16), iv = TestRandom(91).bytes(16), data = TestRandom(92).bytes(132);
  uint8_t once[132], split[132];
  uint32_t len = 0;
  ContainerPtr a = makeContainer(ID_SNOW2), b = makeContainer(ID_SNOW2);
  EXPECT_EQ(a->cipherUpdate(a.get(), data.data(), 4, once, &len), QVNT_ERR_INVALID);  // not keyed yet
  EXPECT_EQ(a->cipherSetup(a.get(), 0, 0, key.data(), 16, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(a->cipherSetup(a.get(), 0, 0, key.data(), 24, iv.data()), QVNT_ERR_INVALID);
  ASSERT_EQ(a->cipherSetup(a.get(), 0, 0, key.data(), 16, iv.data()), 0);
  ASSERT_EQ(b->cipherSetup(b.get(), 0, 0, key.data(), 16, iv.data()), 0);
  EXPECT_EQ(a->cipherUpdate(a.get(), data.data(), 6, once, &len), QVNT_ERR_INVALID);
  ASSERT_EQ(a->cipherUpdate(a.get(), data.data(), 132, once, &len), 0);
  EXPECT_EQ(len, 132u);
  ASSERT_EQ(b->cipherUpdate(b.get(), data.data(), 68, split, &len), 0);
  ASSERT_EQ(b->cipherUpdate(b.get(), data.data() + 68, 64, split + 68, &len), 0);
  EXPECT_EQ(toHex(split, 132), toHex(once, 132));
  EXPECT_EQ(b->cipherSetup(b.get(), 0, 0, key.data(), 16, nullptr), QVNT_ERR_NULL);
  EXPECT_EQ(b->cipherUpdate(b.get(), data.data(), 4, split, &len), QVNT_ERR_INVALID);
}

CRYPTO_TEST_ON_BOTH_CPU_PATHS(CipherModes);

}  // namespace
