// Any bytes as the Base64 texts that the session key and the Wi-Fi discovery key decrypt, and
// as a plaintext that must come back whole from its encryption with the caller's key.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const unsigned char kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
  std::string text(reinterpret_cast<const char*>(data), size);
  SUtil::StoreSessionKey(std::string(reinterpret_cast<const char*>(kKey), 16));
  (void)SUtil::AESDecryptBase64(text);
  (void)SUtil::Base64Decode(CString(win::Utf8ToWide(text)));
  int length = 0;
  (void)SUtil::AesDecrypt(text.data(), kKey, length);

  // The plaintext up to its first zero, as the encryption takes it.
  const std::string plain = text.substr(0, text.find('\0'));
  if (plain.empty()) return 0;
  std::string copy = plain;
  const std::string sealed = win::WideToAnsi(SUtil::AesEncrypt(copy.data(), kKey, length).str());
  std::string again = sealed;
  const CString opened = SUtil::AesDecrypt(again.data(), kKey, length);
  if (win::WideToUtf8(opened.str()) != win::WideToUtf8(win::Utf8ToWide(plain)))
    fuzz::Violated("encryption with the caller's key did not come back");
  return 0;
}
