#include "peerweave/core/SecurityKeys.h"

namespace lattix {

bool SessionKey::assign(const uint8_t* bytes, size_t size) {
  clear();
  if (size != kAesKeySize) return false;
  SecretBytes message(kAesKeySize), file(kAesKeySize);
  if (!hkdf_sha256(bytes, size, kMessageKeyInfo, message.data(), message.size()) ||
      !hkdf_sha256(bytes, size, kFileKeyInfo, file.data(), file.size()))
    return false;
  raw = SecretBytes(bytes, size);
  this->message = message;
  this->file = file;
  return true;
}

void SessionKey::clear() {
  raw.wipe();
  message.wipe();
  file.wipe();
}

bool SealKey::generate() {
  SecretBytes bytes(kAesKeySize);
  if (!random_bytes(bytes.data(), bytes.size()) || !random_bytes(prefix.data(), prefix.size())) return false;
  counter = 0;
  return key.assign(bytes.data(), bytes.size());
}

bool ReplayWindow::fresh(uint64_t counter) const {
  if (counter == 0) return false;
  if (counter > highest) return true;
  const uint64_t age = highest - counter;
  return age < kSize && !(seen & (uint64_t(1) << age));
}

void ReplayWindow::accept(uint64_t counter) {
  if (counter > highest) {
    const uint64_t shift = counter - highest;
    seen = shift >= kSize ? 0 : seen << shift;
    seen |= 1;
    highest = counter;
  } else {
    seen |= uint64_t(1) << (highest - counter);
  }
}

bool OpenKey::assign(const uint8_t* bytes, size_t size) {
  if (key.valid() && size == key.raw.size() &&
      constant_time_equal(std::string_view(reinterpret_cast<const char*>(bytes), size),
                          std::string_view(reinterpret_cast<const char*>(key.raw.data()), key.raw.size())))
    return true;
  window = ReplayWindow();
  return key.assign(bytes, size);
}

void SecurityMaterial::clear() {
  rsa = RsaKeyPair();
  public_hex.clear();
  channel_key = SealKey();
  group_secret.wipe();
}

}  // namespace lattix
