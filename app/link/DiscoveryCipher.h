// The protection of the Wi-Fi discovery records: the field texts, the space padding, AES-128 in
// CBC mode with a zero chaining block under a key derived at run time, the AES-256 path of the
// shared utility library, and the two protected fields of the secured accept handshake.
//
// The keys are protocol values the phone holds as well, not secrets: nothing here proves who
// sent a record, and nothing that reads one may take it as an identity.
//
// Every routine is re-entrant; the AES-128 context lives on the caller's stack.
#pragma once

#include <cryptopp/aes.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/CString.h"

// Ends every field of a record.
inline constexpr wchar_t kDiscoveryFieldSeparator[] = L"/&%";

// The pieces between separators; after the last separator the rest comes too (empty for a
// text that ends with one). An empty text gives no pieces.
std::vector<CString> SplitFields(const CString& text, const CString& separator = kDiscoveryFieldSeparator);
// Every field followed by the separator, as UTF-8.
std::string JoinFields(const std::vector<CString>& fields);
// The field, or "UNKNOWN" past the end.
CString FieldAt(const std::vector<CString>& fields, size_t index);

using DiscoveryKey = std::array<uint8_t, 16>;

struct AesContext128 {
  CryptoPP::AES::Encryption encryption;
  CryptoPP::AES::Decryption decryption;
  uint8_t chain[16] = {};
};

// Keys both directions and clears the chaining block.
void AesSetKey128(AesContext128& context, const uint8_t* key);
// In place over whole blocks: a length that is not one is zero-filled up to the next block,
// for which buffer must have room (RoundUpToBlocks).
void AesCbcEncryptBlocks(AesContext128& context, uint8_t* buffer, size_t length);
void AesCbcDecryptBlocks(AesContext128& context, uint8_t* buffer, size_t length);
constexpr size_t RoundUpToBlocks(size_t length) { return (length + 15) / 16 * 16; }

// The length of n bytes of text after the space padding and the terminator: n + 20 - r with
// r = (n + 4) mod 16.
constexpr size_t DiscoveryPaddedLength(size_t n) { return n + 20 - (n + 4) % 16; }
// The UTF-8 text with the padding appended.
std::string AddDiscoveryPadding(std::string text);

// The UTF-8 text (padded when asked) encrypted under key, whole blocks.
std::string Aes128Encrypt(const CString& text, const DiscoveryKey& key, bool padding);
// Decrypted under key; empty when the bytes are not whole blocks.
std::string Aes128Decrypt(const std::string& cipher, const DiscoveryKey& key);

// The Base64 text (UTF-8 bytes) of the utility library's AES-256 for the UTF-8 text, under the
// 32-character key; empty for an empty text or a failure.
std::string Aes256EncryptText(const CString& text, const std::string& aes256Key);
// The plaintext (UTF-8) of a Base64 text; empty on failure.
std::string Aes256DecryptText(const std::string& base64, const std::string& aes256Key);

// The AES-128 key from the seed: AES-128-CBC of the seed under its first 16 characters,
// Base64 of the first seed-length bytes, the first 16 characters of that.
DiscoveryKey DeriveDiscoveryKey(const std::string& seed);

// The plain text of decrypted record bytes: UTF-8 up to the first zero byte, never past the
// bytes' own end.
CString RecordText(const std::string& plain);

// What one discovery controller encrypts with: the derived key, the AES-256 key and the
// choice between them (read anew at every call unless fixed).
class DiscoveryCipher {
 public:
  // Field kinds of DecryptSpecificString.
  static constexpr int kKindMacAddress = 2;
  static constexpr int kKindIpAddress = 4;

  DiscoveryCipher(const std::string& keySeed, std::string aes256Key);

  // The datagram of a record text, and the record text of a datagram ("" to drop it).
  std::string EncryptRecord(const CString& text) const;
  CString DecryptDatagram(const std::string& datagram) const;
  // One protected field of the secured handshake: the text and its terminator, encrypted,
  // as Base64.
  CString EncryptSpecificString(const CString& text) const;
  // Kind 2 keeps the first 17 characters (a MAC address), kind 4 trims white space (an IPv4
  // address).
  CString DecryptSpecificString(const CString& text, int kind) const;

  // Fixes the cipher instead of reading CryptDataUseAES256 at every call: 0 AES-128,
  // 1 AES-256, -1 the setting.
  void SetUseAes256(int use) { _useAes256 = use; }

 private:
  bool UseAes256() const;

  DiscoveryKey _key;
  std::string _aes256Key;
  int _useAes256 = -1;
};
