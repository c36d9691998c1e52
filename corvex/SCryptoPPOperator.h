// The session key of the connected phone: AES in CBC mode with the key that the main control
// channel agreed and the fixed initialisation vector that the phone uses for the same texts
// (the main channel and the inter-device commands alike, so the phone reads both). One
// instance per process; any thread (the key is guarded by the operator's own lock).
#pragma once

#include <crypto++/secblock.h>

#include <array>
#include <mutex>
#include <string>

#include "corvex/CorvexApi.h"

class CORVEX_API SCryptoPPOperator {
 public:
  // Created on the first call (thread-safe); its key is wiped when the process ends.
  static SCryptoPPOperator& GetInstance();

  // An empty key changes nothing: the key set before stays.
  void SetSessionKey(std::string key);
  // Wipes the key: the operator is as it was when created.
  void ClearSessionKey();
  // Whether a key is set (a sender that may not go out in clear asks before it builds).
  bool HasSessionKey();
  // Standard Base64; bytes outside the alphabet (line breaks) are skipped.
  std::string Base64Decode(std::string text);
  // The plaintext, or empty when there is no key, the key has a length AES does not take, or
  // the input is not whole blocks with valid PKCS #7 padding: a failure never hands out the
  // blocks decrypted before it.
  std::string AESDec(const CryptoPP::byte* data, size_t length);
  // AES-CBC with PKCS #7 padding (a whole padding block after a whole number of blocks); empty
  // when there is no key or the key has a length AES does not take.
  std::string AESEnc(const CryptoPP::byte* data, size_t length);

  // The 16 bytes of the fixed initialisation vector, which the main channel's cipher shares.
  CORVEX_API static std::array<CryptoPP::byte, 16> FixedIv();

 private:
  SCryptoPPOperator() = default;
  SCryptoPPOperator(const SCryptoPPOperator&) = delete;
  SCryptoPPOperator& operator=(const SCryptoPPOperator&) = delete;

  std::mutex _lock;
  int _ready = 0;               // under _lock
  CryptoPP::SecByteBlock _key;  // under _lock
};
