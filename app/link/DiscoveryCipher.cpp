#include "app/link/DiscoveryCipher.h"

#include <algorithm>
#include <cstring>

#include "app/link/SocketLibLog.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

namespace {

constexpr char kLogClass[] = "WLanController";

std::string Base64Of(const std::string& bytes) {
  char* out = nullptr;
  const int n = SUtil::base64_encode(const_cast<char*>(bytes.data()), int(bytes.size()), &out);
  std::string text = out && n > 0 ? std::string(out, size_t(n)) : std::string();
  SUtil::freeReource(out);
  return text;
}

}  // namespace

std::vector<CString> SplitFields(const CString& text, const CString& separator) {
  std::vector<CString> out;
  const std::wstring s = text.GetString();
  const std::wstring sep = separator.GetString();
  if (s.empty()) return out;
  if (sep.empty()) return {text};
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    if (at == std::wstring::npos) {
      out.emplace_back(s.substr(from).c_str());
      return out;
    }
    out.emplace_back(s.substr(from, at - from).c_str());
    from = at + sep.size();
  }
}

std::string JoinFields(const std::vector<CString>& fields) {
  std::wstring all;
  for (const CString& f : fields) all += std::wstring(f.GetString()) + kDiscoveryFieldSeparator;
  return win::WideToUtf8(all);
}

CString FieldAt(const std::vector<CString>& fields, size_t index) {
  return index < fields.size() ? fields[index] : CString(L"UNKNOWN");
}

void AesSetKey128(AesContext128& context, const uint8_t* key) {
  context.encryption.SetKey(key, 16);
  context.decryption.SetKey(key, 16);
  std::memset(context.chain, 0, sizeof context.chain);
}

void AesCbcEncryptBlocks(AesContext128& context, uint8_t* buffer, size_t length) {
  const size_t whole = RoundUpToBlocks(length);
  std::memset(buffer + length, 0, whole - length);
  for (size_t at = 0; at < whole; at += 16) {
    for (int i = 0; i < 16; ++i) buffer[at + i] ^= context.chain[i];
    context.encryption.ProcessBlock(buffer + at);
    std::memcpy(context.chain, buffer + at, 16);
  }
}

void AesCbcDecryptBlocks(AesContext128& context, uint8_t* buffer, size_t length) {
  const size_t whole = RoundUpToBlocks(length);
  uint8_t previous[16];
  for (size_t at = 0; at < whole; at += 16) {
    std::memcpy(previous, buffer + at, 16);
    context.decryption.ProcessBlock(buffer + at);
    for (int i = 0; i < 16; ++i) buffer[at + i] ^= context.chain[i];
    std::memcpy(context.chain, previous, 16);
  }
}

std::string AddDiscoveryPadding(std::string text) {
  const size_t r = (text.size() + 4) % 16;
  text.append(1 + 16 - r, ' ');
  text += win::WideToUtf8(kDiscoveryFieldSeparator);
  return text;
}

std::string Aes128Encrypt(const CString& text, const DiscoveryKey& key, bool padding) {
  std::string bytes = win::WideToUtf8(text.GetString());
  if (padding) bytes = AddDiscoveryPadding(std::move(bytes));
  const size_t length = bytes.size();
  bytes.resize(RoundUpToBlocks(length));
  AesContext128 context;
  AesSetKey128(context, key.data());
  AesCbcEncryptBlocks(context, reinterpret_cast<uint8_t*>(bytes.data()), length);
  return bytes;
}

std::string Aes128Decrypt(const std::string& cipher, const DiscoveryKey& key) {
  if (cipher.empty() || cipher.size() % 16 != 0) return {};
  std::string plain = cipher;
  AesContext128 context;
  AesSetKey128(context, key.data());
  AesCbcDecryptBlocks(context, reinterpret_cast<uint8_t*>(plain.data()), plain.size());
  return plain;
}

std::string Aes256EncryptText(const CString& text, const std::string& aes256Key) {
  std::string utf8 = win::WideToUtf8(text.GetString());
  if (utf8.empty() || aes256Key.size() != 32) return {};
  int length = 0;
  const CString base64 =
      SUtil::AesEncrypt(utf8.data(), reinterpret_cast<const unsigned char*>(aes256Key.data()), length);
  return win::WideToUtf8(base64.GetString());
}

std::string Aes256DecryptText(const std::string& base64, const std::string& aes256Key) {
  if (base64.empty() || aes256Key.size() != 32) return {};
  std::string text = base64;
  int length = 0;
  const CString plain =
      SUtil::AesDecrypt(text.data(), reinterpret_cast<const unsigned char*>(aes256Key.data()), length);
  return win::WideToUtf8(plain.GetString());
}

DiscoveryKey DeriveDiscoveryKey(const std::string& seed) {
  uint8_t k0[16] = {};
  std::memcpy(k0, seed.data(), std::min<size_t>(seed.size(), 16));
  std::string c = seed;
  c.resize(RoundUpToBlocks(seed.size()));
  AesContext128 context;
  AesSetKey128(context, k0);
  AesCbcEncryptBlocks(context, reinterpret_cast<uint8_t*>(c.data()), seed.size());
  const std::string b = Base64Of(c.substr(0, seed.size()));
  DiscoveryKey key{};
  std::memcpy(key.data(), b.data(), std::min<size_t>(b.size(), key.size()));
  return key;
}

CString RecordText(const std::string& plain) {
  const size_t end = std::find(plain.begin(), plain.end(), '\0') - plain.begin();
  return CString(win::Utf8ToWide(std::string_view(plain.data(), end)).c_str());
}

DiscoveryCipher::DiscoveryCipher(const std::string& keySeed, std::string aes256Key)
    : _key(DeriveDiscoveryKey(keySeed)), _aes256Key(std::move(aes256Key)) {}

bool DiscoveryCipher::UseAes256() const {
  return _useAes256 < 0 ? EnvironVar::GetIsUseAES256() != 0 : _useAes256 == 1;
}

std::string DiscoveryCipher::EncryptRecord(const CString& text) const {
  return UseAes256() ? Aes256EncryptText(text, _aes256Key) : Aes128Encrypt(text, _key, true);
}

CString DiscoveryCipher::DecryptDatagram(const std::string& datagram) const {
  return RecordText(UseAes256() ? Aes256DecryptText(datagram, _aes256Key) : Aes128Decrypt(datagram, _key));
}

CString DiscoveryCipher::EncryptSpecificString(const CString& text) const {
  const CString terminated = CString(text) + kDiscoveryFieldSeparator;
  const std::string bytes =
      UseAes256() ? Aes256EncryptText(terminated, _aes256Key) : Aes128Encrypt(terminated, _key, true);
  const CString result(win::Utf8ToWide(Base64Of(bytes)).c_str());
  SOCKET_LOG(SOCKET_LOG_PRIVATE, "Encrypted Base64Encoded string: %s",
             win::WideToUtf8(result.GetString()).c_str());
  return result;
}

CString DiscoveryCipher::DecryptSpecificString(const CString& text, int kind) const {
  std::string utf8 = win::WideToUtf8(text.GetString());
  SOCKET_LOG(SOCKET_LOG_PRIVATE, "cipherText: %s", utf8.c_str());
  std::string decoded(utf8.size() + 1, '\0');
  const int n = SUtil::base64_decode(utf8.data(), reinterpret_cast<unsigned char*>(decoded.data()),
                                     int(decoded.size()));
  decoded.resize(size_t(std::max(n, 0)));
  const std::string plain =
      UseAes256() ? Aes256DecryptText(decoded, _aes256Key) : Aes128Decrypt(decoded, _key);
  CString result = RecordText(plain);
  // The field was encrypted with its terminator and the padding after it: the field ends there.
  const int end = result.Find(kDiscoveryFieldSeparator);
  if (end >= 0) result = result.Left(end);
  if (kind == kKindMacAddress) result = result.Left(17);
  if (kind == kKindIpAddress) result.Trim();
  return result;
}
