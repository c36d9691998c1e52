#include "BigNumTestSupport.h"

#include <algorithm>
#include <stdexcept>

#include <openssl/crypto.h>

#include "QvntMemory.h"
#include "platform/base/Ascii.h"

namespace cryptotest {

void BnDeleter::operator()(QVNT_BN* a) const { QVNT_Free(a); }

BnPtr bnAlloc(uint32_t capacity) { return BnPtr(QVNT_BN_Alloc(capacity)); }

BnPtr bnFromHex(const std::string& text, uint32_t capacity) {
  bool negative = !text.empty() && text[0] == '-';
  std::string hex = negative ? text.substr(1) : text;
  if (hex.size() % 2 != 0) {
    hex = "0" + hex;
  }
  Bytes bytes = fromHex(hex);
  if (capacity == 0) {
    capacity = static_cast<uint32_t>(bytes.size() / 4 + 4);
  }
  BnPtr a = bnAlloc(capacity);
  if (QVNT_OS2BN(ptr(bytes), static_cast<uint32_t>(bytes.size()), a.get()) != 0) {
    throw std::runtime_error("value does not fit: " + text);
  }
  a->sign = negative ? 1 : 0;
  return a;
}

std::string bnHex(const QVNT_BN* a) {
  uint32_t bytes = (QVNT_BN_BitLen(a) + 7) / 8;
  if (bytes == 0) {
    return "0";
  }
  Bytes out(bytes);
  QVNT_BN2OS(a, bytes, out.data());
  std::string hex = toHex(out);
  hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
  return (a->sign != 0 ? "-" : "") + hex;
}

OsslBn osslFromHex(const std::string& hex) {
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex.c_str());
  return OsslBn(b);
}

OsslBn toOssl(const QVNT_BN* a) { return osslFromHex(bnHex(a)); }

std::string osslHex(const BIGNUM* a) {
  char* text = BN_bn2hex(a);
  std::string hex = win::base::AsciiToLower(text);
  OPENSSL_free(text);
  bool negative = !hex.empty() && hex[0] == '-';
  std::string digits = negative ? hex.substr(1) : hex;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return (negative ? "-" : "") + digits;
}

std::string randomHex(TestRandom& rnd, uint32_t bits) {
  Bytes b = rnd.bytes((bits + 7) / 8);
  uint32_t topBits = bits % 8 == 0 ? 8 : bits % 8;
  b[0] &= static_cast<uint8_t>((1u << topBits) - 1);
  b[0] |= static_cast<uint8_t>(1u << (topBits - 1));
  return toHex(b);
}

}  // namespace cryptotest
