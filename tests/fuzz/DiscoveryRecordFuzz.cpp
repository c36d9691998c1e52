// Any bytes as a discovery datagram (both ciphers), as a handshake message's fields and as its
// protected fields; and as a record text that must come back whole from its encryption.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/link/DiscoveryCipher.h"
#include "app/link/DiscoverySettings.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const DiscoverySettings settings = DiscoverySettings::Defaults();
  static DiscoveryCipher cipher(settings.keySeed, settings.aes256Key);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int aes256 : {0, 1}) {
    cipher.SetUseAes256(aes256);
    const std::vector<CString> fields = SplitFields(cipher.DecryptDatagram(bytes));
    (void)FieldAt(fields, 8);
    const CString text(win::Utf8ToWide(bytes).c_str());
    for (const CString& field : SplitFields(text)) {
      (void)cipher.DecryptSpecificString(field, DiscoveryCipher::kKindMacAddress);
      (void)cipher.DecryptSpecificString(field, DiscoveryCipher::kKindIpAddress);
    }
  }
  // A record text without zero bytes comes back whole, padding after it.
  const std::string plain = bytes.substr(0, bytes.find('\0'));
  const CString record(win::Utf8ToWide(plain).c_str());
  const std::string expected = win::WideToUtf8(record.GetString());
  cipher.SetUseAes256(0);
  const std::string opened = win::WideToUtf8(cipher.DecryptDatagram(cipher.EncryptRecord(record)).GetString());
  if (opened.compare(0, expected.size(), expected) != 0) fuzz::Violated("a record did not come back from AES-128");
  return 0;
}
