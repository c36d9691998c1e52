#include "app/link/SCryptoPPManager.h"

#include <cryptopp/aes.h>
#include <cryptopp/eccrypto.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/modes.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <array>

#include "corvex/Base64.h"
#include "corvex/Log.h"
#include "corvex/SCryptoPPOperator.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

struct SCryptoPPManager::Curve {
  CryptoPP::ECDH<CryptoPP::ECP>::Domain domain{CryptoPP::ASN1::secp521r1()};
};

namespace {

using CryptoPP::byte;
using CryptoPP::SecByteBlock;

constexpr size_t kPublicKeyBytes = 133;  // 0x04, X and Y of 66 bytes each
constexpr size_t kProofBytes = CryptoPP::SHA256::DIGESTSIZE;

const byte* Bytes(const std::string& s) { return reinterpret_cast<const byte*>(s.data()); }

void Wipe(std::string& s) {
  CryptoPP::SecureWipeBuffer(reinterpret_cast<byte*>(s.data()), s.size());
  s.clear();
}

// Entry and successful exit of the authentication steps.
void LogEnter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s] (+)", function); }
void LogLeave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s] (-)", function); }

void LogError(const wchar_t* function, const char* what) { _Log(1, function, __LINE__, L"error : %S", what); }

// HMAC-SHA256 keyed with the secret over the four texts joined in the order given.
SecByteBlock Proof(const SecByteBlock& secret, const std::string& a, const std::string& b,
                   const std::string& c, const std::string& d) {
  CryptoPP::HMAC<CryptoPP::SHA256> mac(secret.data(), secret.size());
  for (const std::string* part : {&a, &b, &c, &d}) mac.Update(Bytes(*part), part->size());
  SecByteBlock out(kProofBytes);
  mac.Final(out.data());
  return out;
}

// AES-CBC one way, keyed with the session key and the phone's fixed vector, PKCS #7 padding.
// Empty on any failure, and nothing of a half-done output is kept.
template <typename Mode>
std::string ChannelCipher(const wchar_t* function, bool ready, const SecByteBlock& key,
                          const unsigned char* data, size_t length) {
  static const byte kNothing = 0;
  if (!ready) _Log(1, function, __LINE__, L"(AUTH) Sessionkey is NOT ready");
  const std::array<byte, 16> iv = SCryptoPPOperator::FixedIv();
  std::string out;
  try {
    Mode mode(key.data(), key.size(), iv.data());
    CryptoPP::ArraySource(
        data ? data : &kNothing, data ? length : 0, true,
        new CryptoPP::StreamTransformationFilter(mode, new CryptoPP::StringSink(out),
                                                 CryptoPP::StreamTransformationFilter::PKCS_PADDING));
  } catch (const CryptoPP::Exception& e) {
    LogError(function, e.what());
    Wipe(out);
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

SCryptoPPManager::SCryptoPPManager() : _curve(std::make_unique<Curve>()) {}

SCryptoPPManager::~SCryptoPPManager() {
  // The blocks wipe themselves; this order is the one the device's teardown always had.
  _sessionKey.CleanNew(0);
  _sharedSecret.CleanNew(0);
  _publicKey.CleanNew(0);
  _privateKey.CleanNew(0);
}

std::string SCryptoPPManager::GeneratePublicKey() {
  static const wchar_t kFn[] = L"SCryptoPPManager::GeneratePublicKey";
  LogEnter(kFn);
  CryptoPP::AutoSeededRandomPool rng(false, 32);
  const auto& domain = _curve->domain;
  _privateKey.CleanNew(domain.PrivateKeyLength());
  _publicKey.CleanNew(domain.PublicKeyLength());
  domain.GenerateKeyPair(rng, _privateKey, _publicKey);
  _pcPublicKeyText = corvex::Base64Encode(_publicKey.data(), _publicKey.size());
  LogLeave(kFn);
  return _pcPublicKeyText;
}

bool SCryptoPPManager::SetPrivateKeyForTest(const unsigned char* key, size_t length) {
  const auto& domain = _curve->domain;
  if (!key || length != domain.PrivateKeyLength()) return false;
  CryptoPP::AutoSeededRandomPool rng(false, 32);
  const CryptoPP::Integer x(key, length);
  if (x.IsZero() || x >= domain.GetGroupParameters().GetSubgroupOrder()) return false;
  _privateKey.Assign(key, length);
  _publicKey.CleanNew(domain.PublicKeyLength());
  domain.GeneratePublicKey(rng, _privateKey, _publicKey);
  _pcPublicKeyText = corvex::Base64Encode(_publicKey.data(), _publicKey.size());
  return true;
}

void SCryptoPPManager::GenerateSharedSecret(std::string phonePublicKeyText) {
  static const wchar_t kFn[] = L"SCryptoPPManager::GenerateSharedSecret";
  LogEnter(kFn);
  _sharedSecret.CleanNew(0);
  const std::string key = Base64Decode(std::move(phonePublicKeyText));
  const auto& domain = _curve->domain;
  if (key.size() != kPublicKeyBytes || key[0] != 0x04 || _privateKey.size() != domain.PrivateKeyLength()) {
    _Log(1, kFn, __LINE__, L"error : the phone's public key is not an uncompressed point (%d bytes)",
         int(key.size()));
    return;
  }
  SecByteBlock agreed(domain.AgreedValueLength());
  bool valid = false;
  try {
    // The library checks that the point lies on the curve before it uses it.
    valid = domain.Agree(agreed, _privateKey, Bytes(key), true);
  } catch (const CryptoPP::Exception& e) {
    LogError(kFn, e.what());
  }
  if (!valid) {
    _Log(1, kFn, __LINE__, L"error : the phone's public key is not a point of the curve");
    return;
  }
  _sharedSecret.swap(agreed);
  LogLeave(kFn);
}

bool SCryptoPPManager::VerificationHMAC(std::string phoneProof) {
  static const wchar_t kFn[] = L"SCryptoPPManager::VerificationHMAC";
  LogEnter(kFn);
  bool match = false;
  if (_sharedSecret.empty()) {
    _Log(1, kFn, __LINE__, L"Failed : VerificationHMAC");
    return false;
  }
  try {
    const SecByteBlock expected =
        Proof(_sharedSecret, _pcPublicKeyText, _phonePublicKeyText, _pcIdentity, _phoneIdentity);
    match = phoneProof.size() == expected.size() &&
            CryptoPP::VerifyBufsEqual(Bytes(phoneProof), expected.data(), expected.size());
  } catch (const CryptoPP::Exception& e) {
    _Log(1, kFn, __LINE__, L"Exception : VerificationHMAC (%S)", e.what());
    return false;
  }
  if (!match) {
    _Log(1, kFn, __LINE__, L"Failed : VerificationHMAC");
    return false;
  }
  LogLeave(kFn);
  return true;
}

std::string SCryptoPPManager::GenerateHMACValue() {
  static const wchar_t kFn[] = L"SCryptoPPManager::GenerateHMACValue";
  LogEnter(kFn);
  if (_sharedSecret.empty()) {
    _Log(1, kFn, __LINE__, L"error : no shared secret");
    return {};
  }
  std::string text;
  try {
    const SecByteBlock proof =
        Proof(_sharedSecret, _phonePublicKeyText, _pcPublicKeyText, _phoneIdentity, _pcIdentity);
    text = corvex::Base64Encode(proof.data(), proof.size());
  } catch (const CryptoPP::Exception& e) {
    LogError(kFn, e.what());
    return {};
  }
  LogLeave(kFn);
  return text;
}

void SCryptoPPManager::GenerateSessionKey() {
  static const wchar_t kFn[] = L"SCryptoPPManager::GenerateSessionKey";
  LogEnter(kFn);
  if (_sharedSecret.empty()) {
    // A key made of the two public identities alone would protect nothing.
    _Log(1, kFn, __LINE__, L"error : no shared secret");
    return;
  }
  SecByteBlock hex(_sharedSecret.size() * 2);
  CryptoPP::HexEncoder encoder(new CryptoPP::ArraySink(hex.data(), hex.size()), true);
  encoder.Put(_sharedSecret.data(), _sharedSecret.size());
  encoder.MessageEnd();
  CryptoPP::SHA256 sha;
  sha.Update(hex.data(), hex.size());
  sha.Update(Bytes(_pcIdentity), _pcIdentity.size());
  sha.Update(Bytes(_phoneIdentity), _phoneIdentity.size());
  _sessionKey.CleanNew(CryptoPP::SHA256::DIGESTSIZE);
  sha.Final(_sessionKey.data());
  SUtil::StoreSessionKey(GetSessionKey());
  _sessionKeyReady.store(true, std::memory_order_release);
  LogLeave(kFn);
}

std::string SCryptoPPManager::GeneratePassKey() {
  static const wchar_t kFn[] = L"SCryptoPPManager::GeneratePassKey";
  LogEnter(kFn);
  if (_sharedSecret.empty()) {
    _Log(1, kFn, __LINE__, L"error : no shared secret");
    return {};
  }
  std::string secretText = corvex::Base64Encode(_sharedSecret.data(), _sharedSecret.size());
  CryptoPP::SHA256 sha;
  sha.Update(Bytes(secretText), secretText.size());
  sha.Update(Bytes(_pcIdentity), _pcIdentity.size());
  sha.Update(Bytes(_phoneIdentity), _phoneIdentity.size());
  Wipe(secretText);
  SecByteBlock digest(CryptoPP::SHA256::DIGESTSIZE);
  sha.Final(digest.data());
  std::string digestHex;
  CryptoPP::ArraySource(digest.data(), digest.size(), true,
                        new CryptoPP::HexEncoder(new CryptoPP::StringSink(digestHex), true));
  int length = 0;
  std::string passKey = PassKeyFromDigestHex(digestHex, &length);
  Wipe(digestHex);
  _Log(1, kFn, __LINE__, L"(AUTH) PassKey Length : %d", length);
  LogLeave(kFn);
  return passKey;
}

std::string SCryptoPPManager::PassKeyFromDigestHex(std::string_view hex, int* decimalLength) {
  unsigned long value = 0;
  for (size_t i = 0; i < 6 && i < hex.size() && HexValue(hex[i]) >= 0; ++i)
    value = value * 16 + unsigned(HexValue(hex[i]));
  const std::string digits = std::to_string(value);
  if (decimalLength) *decimalLength = int(digits.size());
  // The phone fills from the left and pads on the right; both sides must agree digit for digit.
  std::string passKey = "000000";
  passKey.replace(0, std::min<size_t>(digits.size(), 6), digits, 0, 6);
  return passKey;
}

std::string SCryptoPPManager::AESEnc(const unsigned char* data, size_t length) {
  return ChannelCipher<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(
      L"SCryptoPPManager::AESEnc", IsSessionKeyReady(), _sessionKey, data, length);
}

std::string SCryptoPPManager::AESDec(const unsigned char* data, size_t length) {
  return ChannelCipher<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(
      L"SCryptoPPManager::AESDec", IsSessionKeyReady(), _sessionKey, data, length);
}

std::string SCryptoPPManager::GetSessionKey() const {
  return std::string(reinterpret_cast<const char*>(_sessionKey.data()), _sessionKey.size());
}

std::string SCryptoPPManager::Base64Encode(std::string bytes) { return corvex::Base64Encode(bytes); }

std::string SCryptoPPManager::Base64Decode(std::string text) { return corvex::Base64Decode(text); }

bool HexStringToBytes(const char* hex, size_t length, unsigned char* out, size_t outSize) {
  if (!hex || length % 2 != 0 || length / 2 > outSize || (length && !out)) return false;
  for (size_t i = 0; i < length; ++i)
    if (HexValue(hex[i]) < 0) return false;
  for (size_t i = 0; i < length; i += 2)
    out[i / 2] = static_cast<unsigned char>(HexValue(hex[i]) << 4 | HexValue(hex[i + 1]));
  return true;
}
