#include "corvex/SCryptoPPOperator.h"

#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <crypto++/aes.h>
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/md5.h>
#include <crypto++/modes.h>

#include "corvex/Log.h"
#include "platform/text/DebugOutput.h"

namespace {

// The phone derives the same vector from the same text.
constexpr char kIvSource[] = "net.qaz.wobble.tramfixer";

}  // namespace

SCryptoPPOperator& SCryptoPPOperator::GetInstance() {
  static SCryptoPPOperator instance;
  return instance;
}

void SCryptoPPOperator::SetSessionKey(std::string key) {
  if (key.empty()) return;
  std::lock_guard<std::mutex> lock(_lock);
  // SecByteBlock wipes the bytes it held when it is reassigned or released.
  _key.Assign(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
  CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(key.data()), key.size());
  _ready = 1;
}

void SCryptoPPOperator::ClearSessionKey() {
  std::lock_guard<std::mutex> lock(_lock);
  _key.CleanNew(0);
  _ready = 0;
}

bool SCryptoPPOperator::HasSessionKey() {
  std::lock_guard<std::mutex> lock(_lock);
  return _ready != 0 && !_key.empty();
}

std::string SCryptoPPOperator::Base64Decode(std::string text) {
  std::string bytes;
  CryptoPP::StringSource(text, true, new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

std::array<CryptoPP::byte, 16> SCryptoPPOperator::FixedIv() {
  CryptoPP::Weak::MD5 md5;
  std::string hex;
  CryptoPP::StringSource(
      kIvSource, true,
      new CryptoPP::HashFilter(md5, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true)));
  std::string digest;
  CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(digest)));
  std::array<CryptoPP::byte, 16> iv{};
  std::copy_n(digest.begin(), std::min(digest.size(), iv.size()), iv.begin());
  return iv;
}

std::string SCryptoPPOperator::AESDec(const CryptoPP::byte* data, size_t length) {
  const std::array<CryptoPP::byte, 16> iv = FixedIv();
  std::lock_guard<std::mutex> lock(_lock);
  if (_key.empty()) _Log(1, L"SCryptoPPOperator::AESDec", __LINE__, L"(AUTH) Sessionkey is NOT ready");
  std::string plain;
  try {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption aes(_key.data(), _key.size(), iv.data());
    CryptoPP::StringSource(
        data, length, true,
        new CryptoPP::StreamTransformationFilter(aes, new CryptoPP::StringSink(plain),
                                                 CryptoPP::StreamTransformationFilter::PKCS_PADDING));
  } catch (const CryptoPP::Exception&) {
    // The blocks before the failure are of no use to anyone and must not be read as a
    // shortened text.
    CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(plain.data()), plain.size());
    plain.clear();
  }
  return plain;
}

std::string SCryptoPPOperator::AESEnc(const CryptoPP::byte* data, size_t length) {
  const std::array<CryptoPP::byte, 16> iv = FixedIv();
  std::lock_guard<std::mutex> lock(_lock);
  if (_key.empty()) {
    win::OutputDebugStringW(L"(AUTH) Sessionkey is NOT ready");
    return {};
  }
  std::string cipher;
  try {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption aes(_key.data(), _key.size(), iv.data());
    CryptoPP::StringSource(
        data, length, true,
        new CryptoPP::StreamTransformationFilter(aes, new CryptoPP::StringSink(cipher),
                                                 CryptoPP::StreamTransformationFilter::PKCS_PADDING));
  } catch (const CryptoPP::Exception&) {
    cipher.clear();
  }
  return cipher;
}
