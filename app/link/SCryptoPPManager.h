// The cryptography of one phone's main control channel: an ephemeral ECDH key pair on
// secp521r1, the agreement with the phone's key, the HMAC-SHA256 proofs of the two sides, the
// six-digit pass key the user compares, the 32-byte session key and the AES-256-CBC cipher of
// every message after authentication.
//
// The phone's format fixes two weak points that this class keeps on purpose: the cipher's
// initialisation vector is the same for every message of every session (the MD5 digest of a
// text both sides know), and no message carries a MAC. Changing either would make the phone
// unable to read us.
//
// The device makes one instance per connection of its main socket and drives it in the order
// of the authentication: SetPcIdentity, (phone's SEQ1) SetPhoneIdentity, SetShowPassKey,
// GeneratePublicKey, (phone's SEQ2) SetPhonePublicKeyText, GenerateSharedSecret,
// VerificationHMAC, GenerateHMACValue, GenerateSessionKey, GeneratePassKey; then AESEnc and
// AESDec for every message. Byte strings are std::string and are passed by value.
//
// Threads: the authentication steps run one after another on the main channel's receive
// thread; AESEnc runs on whatever thread sends (under the device's send lock), AESDec on the
// receive thread. The session key is written once, before IsSessionKeyReady turns true, and
// never changes afterwards, so readers on other threads check the flag first.
//
// Key material lives in wiped blocks; the session key leaves only through GetSessionKey and
// SUtil::StoreSessionKey. No key, secret, pass key or plaintext is ever logged.
#pragma once

#include <cryptopp/secblock.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class SCryptoPPManager {
 public:
  SCryptoPPManager();
  virtual ~SCryptoPPManager();
  SCryptoPPManager(const SCryptoPPManager&) = delete;
  SCryptoPPManager& operator=(const SCryptoPPManager&) = delete;

  // Makes a new key pair (replacing any earlier one) and answers the PC's public key as
  // Base64: 180 characters of the 133-byte uncompressed point.
  std::string GeneratePublicKey();
  // Agrees with the phone's public key (Base64 text). A key that is not 133 bytes, not an
  // uncompressed point (0x04 first) or not a valid point of the curve leaves no secret, and
  // every proof then fails.
  void GenerateSharedSecret(std::string phonePublicKeyText);
  // Whether the phone's proof (the bytes its Base64 "HMAC" decodes to) is exactly the 32
  // bytes expected; compared in constant time. False without a shared secret.
  bool VerificationHMAC(std::string phoneProof);
  // The PC's proof as Base64 (44 characters); empty without a shared secret.
  std::string GenerateHMACValue();
  // Derives the session key, hands a copy to SUtil::StoreSessionKey and sets the ready flag.
  // Without a shared secret nothing is derived and the flag stays clear.
  void GenerateSessionKey();
  // The six decimal digits the user compares with the phone's; empty without a secret.
  std::string GeneratePassKey();

  // AES-256-CBC with PKCS #7 padding, raw bytes both ways. Both answer empty when there is
  // no session key; AESDec also when the input is not whole blocks or its padding is wrong
  // (never the blocks decrypted before the fault, which would read as a shortened message).
  std::string AESEnc(const unsigned char* data, size_t length);
  std::string AESDec(const unsigned char* data, size_t length);

  // A copy of the 32 session-key bytes; empty until GenerateSessionKey has run.
  std::string GetSessionKey() const;
  bool IsSessionKeyReady() const { return _sessionKeyReady.load(std::memory_order_acquire); }
  bool HasSharedSecret() const { return !_sharedSecret.empty(); }

  // What the device learns from the messages and sets before the step that needs it.
  void SetPcIdentity(std::string identity) { _pcIdentity = std::move(identity); }
  void SetPhoneIdentity(std::string identity) { _phoneIdentity = std::move(identity); }
  void SetShowPassKey(bool show) { _showPassKey = show; }
  void SetPhonePublicKeyText(std::string text) { _phonePublicKeyText = std::move(text); }
  bool GetShowPassKey() const { return _showPassKey; }

  // Standard Base64 without line breaks; the decoder skips every character outside the
  // alphabet and drops incomplete trailing bits.
  static std::string Base64Encode(std::string bytes);
  static std::string Base64Decode(std::string text);

  // The pass key from the upper-case hex text of its digest: the number that the first six
  // hex digits give, in decimal, left-aligned over "000000" (at most its first six digits).
  // decimalLength, when given, gets the number of decimal digits before that cut.
  static std::string PassKeyFromDigestHex(std::string_view hex, int* decimalLength = nullptr);

  // Tests only: a fixed private key (66 bytes, big-endian) in place of a generated one; the
  // public key follows from it. False when the value is not a valid private key.
  bool SetPrivateKeyForTest(const unsigned char* key, size_t length);

 private:
  struct Curve;

  std::atomic<bool> _sessionKeyReady{false};
  std::string _pcIdentity;
  std::string _pcPublicKeyText;
  std::string _phoneIdentity;
  bool _showPassKey = false;
  std::string _phonePublicKeyText;
  CryptoPP::SecByteBlock _privateKey;
  CryptoPP::SecByteBlock _publicKey;
  CryptoPP::SecByteBlock _sharedSecret;
  CryptoPP::SecByteBlock _sessionKey;
  std::unique_ptr<Curve> _curve;
};

// Turns length hex digits (0-9, A-F, a-f) into length / 2 bytes at out, the first digit of
// each pair giving the high four bits. Writes nothing and answers false when length is odd,
// a digit is not hex, or the bytes would not fit in outSize.
bool HexStringToBytes(const char* hex, size_t length, unsigned char* out, size_t outSize);
