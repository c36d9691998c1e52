#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "CryptoCoreContainer.h"
#include "CryptoTestSupport.h"
#include "QvntMemory.h"

namespace {

using cryptotest::ContainerPtr;

struct SlotRow {
  const char* name;
  bool (*filled)(const CryptoCoreContainer*);
  std::set<int32_t> ids;
};

std::set<int32_t> range(int32_t from, int32_t to, std::set<int32_t> extra = {}) {
  for (int32_t id = from; id <= to; ++id) {
    extra.insert(id);
  }
  return extra;
}

#define SLOT(name, ids)                                                         \
  SlotRow {                                                                     \
#name, [](const CryptoCoreContainer* c) { return c->name != nullptr; }, ids \
  }

const std::set<int32_t> kRsaIds = {1051, 1054, 1055, 1056, 1057};
const std::set<int32_t> kBlockIds = {1041, 1042, 1043, 1047, 1048};

// Which ids fill which slot, as the library's interface lists them.
const std::vector<SlotRow>& slotTable() {
  static const std::vector<SlotRow> rows = {
      SLOT(seedRandom, std::set<int32_t>{1011}),
      SLOT(generateRandom, std::set<int32_t>{1011}),
      SLOT(hashInit, range(1021, 1026)),
      SLOT(hashUpdate, range(1021, 1026)),
      SLOT(hashFinal, range(1021, 1026)),
      SLOT(hashDigest, range(1021, 1026)),
      SLOT(macInit, range(1031, 1037)),
      SLOT(macUpdate, range(1031, 1037)),
      SLOT(macFinal, range(1031, 1037)),
      SLOT(macDigest, range(1031, 1037)),
      SLOT(dhGenerateParams, std::set<int32_t>{1071}),
      SLOT(dhSetParams, std::set<int32_t>{1071}),
      SLOT(dhGenerateKeyPair, std::set<int32_t>{1071}),
      SLOT(dhComputeSecret, std::set<int32_t>{1071}),
      SLOT(ecdhGenerateKeyPair, std::set<int32_t>{1072}),
      SLOT(ecdhComputeSecret, std::set<int32_t>{1072}),
      SLOT(cipherSetup, (std::set<int32_t>{1041, 1042, 1043, 1045, 1046, 1047, 1048})),
      SLOT(cipherUpdate, (std::set<int32_t>{1041, 1042, 1043, 1045, 1046, 1047, 1048})),
      SLOT(cipherFinal, kBlockIds),
      SLOT(encryptBlock, kBlockIds),
      SLOT(decryptBlock, kBlockIds),
      SLOT(publicEncrypt, kRsaIds),
      SLOT(privateDecrypt, kRsaIds),
      SLOT(privateDecryptCRT, kRsaIds),
      SLOT(sign, (std::set<int32_t>{1051, 1054, 1055, 1056, 1057, 1061, 1062})),
      SLOT(verify, (std::set<int32_t>{1051, 1054, 1055, 1056, 1057, 1061, 1062})),
      SLOT(dsaGenerateParams, std::set<int32_t>{1061}),
      SLOT(dsaSetParams, std::set<int32_t>{1061}),
      SLOT(dsaGenerateKeyPair, std::set<int32_t>{1061}),
      SLOT(dsaSetKeyPair, std::set<int32_t>{1061}),
      SLOT(rsaGenerateKeyPair, kRsaIds),
      SLOT(rsaGenerateKeyPairWithExponent, kRsaIds),
      SLOT(rsaSetKeyFromPrimes, kRsaIds),
      SLOT(rsaSetKey, kRsaIds),
      SLOT(rsaSetKeyCRT, kRsaIds),
      SLOT(ecSetCurve, (std::set<int32_t>{1062, 1072})),
      SLOT(ecGenerateKeyPair, (std::set<int32_t>{1062, 1072})),
      SLOT(ecSetKeyPair, (std::set<int32_t>{1062, 1072})),
  };
  return rows;
}

const int32_t kAllIds[] = {1011, 1021, 1022, 1023, 1024, 1025, 1026, 1031, 1032, 1033,
                           1034, 1035, 1036, 1037, 1041, 1042, 1043, 1045, 1046, 1047,
                           1048, 1051, 1054, 1055, 1056, 1057, 1061, 1062, 1071, 1072};

TEST(CryptoCoreContainer, IdsOutsideTheTableCreateNothing) {
  for (int32_t id : {1044, 1052, 1053, 1010, 1073, 0, -1, 1030, 1038, 1049, 1058, 1070, 1111, 1201}) {
    EXPECT_EQ(create_CryptoCoreContainer(id), nullptr) << id;
  }
}

TEST(CryptoCoreContainer, EachIdFillsExactlyItsSlots) {
  ASSERT_EQ(slotTable().size(), 38u);
  for (int32_t id : kAllIds) {
    ContainerPtr c(create_CryptoCoreContainer(id));
    ASSERT_NE(c, nullptr) << id;
    EXPECT_EQ(c->id, id);
    ASSERT_NE(c->context, nullptr) << id;
    for (const SlotRow& row : slotTable()) {
      EXPECT_EQ(row.filled(c.get()), row.ids.count(id) == 1) << "id " << id << " slot " << row.name;
    }
  }
}

TEST(CryptoCoreContainer, DestroyOfNullReturnsZero) { EXPECT_EQ(destroy_CryptoCoreContainer(nullptr), 0); }

// Public-key slots of a container that holds no key or parameters yet give a status.
TEST(CryptoCoreContainer, PublicKeySlotsWithoutAKeyAnswerInvalid) {
  ContainerPtr rsa(create_CryptoCoreContainer(ID_RSA2048));
  ASSERT_NE(rsa, nullptr);
  uint8_t out[256];
  uint32_t outLen = 0;
  EXPECT_EQ(rsa->publicEncrypt(rsa.get(), out, 1, out, &outLen), QVNT_ERR_INVALID);
  EXPECT_EQ(rsa->publicEncrypt(nullptr, out, 1, out, &outLen), QVNT_ERR_NULL);
  ContainerPtr dh(create_CryptoCoreContainer(ID_DH));
  ASSERT_NE(dh, nullptr);
  EXPECT_EQ(dh->dhGenerateKeyPair(dh.get(), out, out), QVNT_ERR_INVALID);
  ContainerPtr ecdsa(create_CryptoCoreContainer(ID_ECDSA));
  int32_t result = 0;
  EXPECT_EQ(ecdsa->verify(ecdsa.get(), out, 1, out, 1, &result), QVNT_ERR_INVALID);
}

TEST(QvntMemory, BigEndianWordRoundTrip) {
  const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  uint32_t value = 0;
  QVNT_GetUint32BE(bytes, &value);
  EXPECT_EQ(value, 0x12345678u);
  uint8_t out[4] = {};
  QVNT_PutUint32BE(0x12345678u, out);
  EXPECT_EQ(0, memcmp(out, bytes, 4));
}

TEST(QvntMemory, MallocIsZeroFilledAndFreeIgnoresNull) {
  auto* p = static_cast<uint8_t*>(QVNT_Malloc(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(p[i], 0);
  }
  QVNT_Free(p);
  QVNT_Free(nullptr);
}

TEST(QvntMemory, ConstantTimeEquality) {
  const uint8_t a[5] = {1, 2, 3, 4, 5};
  const uint8_t b[5] = {1, 2, 3, 4, 6};
  EXPECT_EQ(QVNT_MemEqualCT(a, a, 5), 1);
  EXPECT_EQ(QVNT_MemEqualCT(a, b, 5), 0);
  EXPECT_EQ(QVNT_MemEqualCT(a, b, 4), 1);
  EXPECT_EQ(QVNT_MemEqualCT(a, b, 0), 1);
}

}  // namespace
