#include <crypto++/aes.h>
#include <crypto++/base64.h>
#include <crypto++/filters.h>
#include <crypto++/hex.h>
#include <crypto++/misc.h>
#include <crypto++/modes.h>

#include <array>
#include <cstring>
#include <string>

#include "corvex/Base64.h"
#include "corvex/Log.h"
#include "corvex/SCryptoPPOperator.h"
#include "corvex/SUtil.h"
#include "corvex/digest/CSHA.h"
#include "platform/text/Convert.h"

namespace {

// Error codes of the cipher provider, for the failure lines of the caller-key path.
constexpr DWORD NTE_BAD_DATA = 0x80090005;
constexpr DWORD NTE_FAIL = 0x80090020;

void Wipe(std::string& text) {
  CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(text.data()), text.size());
  text.clear();
}

// The text up to its first zero byte, as UTF-8.
CString TextUpToZero(const std::string& bytes) {
  return CString(win::Utf8ToWide(std::string_view(bytes.data(), ::strnlen(bytes.data(), bytes.size()))));
}

// Base64 in lines of 64 characters, each ended by "\r\n" (the last one too), as the discovery
// records have always been written.
std::string LineBase64(const std::string& bytes) {
  std::string lines;
  CryptoPP::StringSource(bytes, true, new CryptoPP::Base64Encoder(new CryptoPP::StringSink(lines), true, 64));
  std::string out;
  out.reserve(lines.size() + lines.size() / 64 + 2);
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The caller-key cipher: AES-256-CBC, zero initialisation vector, PKCS #7 padding. Throws
// CryptoPP::Exception on failure.
std::string CallerKeyCipher(bool encrypt, const std::string& input, const unsigned char* key) {
  const std::array<CryptoPP::byte, CryptoPP::AES::BLOCKSIZE> zeroIv{};
  std::string output;
  auto run = [&](CryptoPP::StreamTransformation& mode) {
    CryptoPP::StringSource(
        input, true,
        new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(output),
                                                 CryptoPP::StreamTransformationFilter::PKCS_PADDING));
  };
  if (encrypt) {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode(key, 32, zeroIv.data());
    run(mode);
  } else {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption mode(key, 32, zeroIv.data());
    run(mode);
  }
  return output;
}

std::string Hex(const std::string& bytes, bool upper) {
  std::string hex;
  CryptoPP::StringSource(bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), upper));
  return hex;
}

}  // namespace

std::recursive_mutex& SUtil::SessionKeyLock() {
  static std::recursive_mutex lock;
  return lock;
}

void SUtil::StoreSessionKey(std::string key) {
  std::lock_guard<std::recursive_mutex> hold(SessionKeyLock());
  std::string hex = Hex(key, true);
  Wipe(_gSessionKey);
  _gSessionKey = hex;
  Wipe(_sessionKey);
  _sessionKey = key;
  Wipe(hex);
  Wipe(key);
}

void SUtil::ClearSessionKey() {
  std::lock_guard<std::recursive_mutex> hold(SessionKeyLock());
  Wipe(_gSessionKey);
  Wipe(_sessionKey);
  SCryptoPPOperator::GetInstance().ClearSessionKey();
}

CString SUtil::AESDecryptBase64(std::string base64Text) {
  std::lock_guard<std::recursive_mutex> hold(SessionKeyLock());
  SCryptoPPOperator& op = SCryptoPPOperator::GetInstance();
  op.SetSessionKey(_sessionKey);
  const std::string bytes = op.Base64Decode(std::move(base64Text));
  std::string plain = op.AESDec(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
  const CString text = TextUpToZero(plain);
  Wipe(plain);
  return text;
}

CString SUtil::AesEncrypt(char* text, const unsigned char* key, int& outLength) {
  DWORD error = win::ERROR_INVALID_PARAMETER;
  if (text && key) {
    try {
      const std::string base64 = LineBase64(CallerKeyCipher(true, std::string(text), key));
      outLength = int(base64.size());
      return CString(win::AnsiToWide(base64));
    } catch (const CryptoPP::Exception&) {
      error = NTE_FAIL;
    }
  }
  win::SetLastError(error);
  _Log(1, L"SUtil::AesEncrypt", __LINE__,
       L"[MorvaneKelda Encryption] EncryptAES returns FALSE! (GetLastError() returns 0x%08X.)",
       win::GetLastError());
  return CString();
}

CString SUtil::AesDecrypt(char* base64Text, const unsigned char* key, int& outLength) {
  DWORD error = win::ERROR_INVALID_PARAMETER;
  if (base64Text && key) {
    try {
      std::string cipher;
      CryptoPP::StringSource(std::string(base64Text), true,
                             new CryptoPP::Base64Decoder(new CryptoPP::StringSink(cipher)));
      std::string plain = CallerKeyCipher(false, cipher, key);
      outLength = int(plain.size());
      const CString result = TextUpToZero(plain);
      Wipe(plain);
      return result;
    } catch (const CryptoPP::Exception&) {
      error = NTE_BAD_DATA;
    }
  }
  win::SetLastError(error);
  _Log(1, L"SUtil::AesDecrypt", __LINE__,
       L"[MorvaneKelda Decryption] DecryptAES returns FALSE! (GetLastError() returns 0x%08X.)",
       win::GetLastError());
  return CString();
}

CString SUtil::Base64Encode(CString text) {
  return CString(win::Utf8ToWide(corvex::Base64Encode(win::WideToUtf8(text.str()))));
}

CString SUtil::Base64Decode(CString text) {
  return TextUpToZero(corvex::Base64Decode(win::WideToUtf8(text.str())));
}

CString SUtil::HashSHA(CString text) {
  if (text.GetLength() > 20) text = text.Left(20);
  // The text is a hardware address: personal data.
  _Log(1 | LOG_PRIVATE, L"SUtil::HashSHA", __LINE__, L"[security] plain text (%s)", text.GetString());
  const std::string utf8 = win::WideToUtf8(text.str());
  std::string buffer(std::max<size_t>(utf8.size(), 21), '\0');
  std::memcpy(buffer.data(), utf8.data(), utf8.size());
  corvex::Sha1InPlace(reinterpret_cast<unsigned char*>(buffer.data()), unsigned(utf8.size()),
                      unsigned(buffer.size()));
  const std::string digest = buffer.substr(0, 20);
  _Log(1 | LOG_PRIVATE, L"SUtil::HashSHA", __LINE__, L"%S", Hex(digest, false).c_str());
  const std::string base64 = corvex::Base64Encode(digest);
  _Log(1, L"SUtil::HashSHA", __LINE__, L"[security] base64 encoded text(%d)", int(base64.size()));
  return CString(win::AnsiToWide(base64));
}
