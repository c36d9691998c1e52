// Big numbers in the tests: made from and shown as hexadecimal text, and carried over to
// OpenSSL's BIGNUM, the reference of the differential tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <openssl/bn.h>

#include "CryptoTestSupport.h"
#include "QvntBigNum.h"

namespace cryptotest {

struct BnDeleter {
  void operator()(QVNT_BN* a) const;
};
using BnPtr = std::unique_ptr<QVNT_BN, BnDeleter>;

struct OsslBnDeleter {
  void operator()(BIGNUM* a) const { BN_free(a); }
};
using OsslBn = std::unique_ptr<BIGNUM, OsslBnDeleter>;

// A new number of the given capacity (0: just enough words, plus a few) holding the value of
// the hex text, which may start with '-'.
BnPtr bnFromHex(const std::string& hex, uint32_t capacity = 0);
BnPtr bnAlloc(uint32_t capacity);
// Lower-case hex without leading zeros, "0" for zero, a '-' in front of a negative value.
std::string bnHex(const QVNT_BN* a);

OsslBn toOssl(const QVNT_BN* a);
OsslBn osslFromHex(const std::string& hex);
std::string osslHex(const BIGNUM* a);

// A random number of exactly bits bits (top bit set), from the tests' fixed-seed source.
std::string randomHex(TestRandom& rnd, uint32_t bits);

}  // namespace cryptotest
