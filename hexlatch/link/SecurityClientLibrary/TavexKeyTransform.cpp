#include "SecurityClientLibrary/TavexKeyTransform.h"

#include <cstdlib>
#include <cstring>

#include "QvntRandom.h"

namespace MorvaneKeldaNamespace {
namespace {

struct KeyMask {
  uint8_t bytes[kTavexKeySize] = {};
  KeyMask() {
    // Without the system's generator no key could be made either; the exchange would be
    // worthless, so the process does not go on.
    if (QVNT_RandomBytes(bytes, sizeof(bytes)) != 0) std::abort();
  }
};

const KeyMask& processMask() {
  static const KeyMask mask;
  return mask;
}

}  // namespace

int32_t WBEncodeValue(const uint8_t in[kTavexValueSize], uint8_t out[kTavexValueSize]) {
  std::memmove(out, in, kTavexValueSize);
  return 0;
}

int32_t WBDecodeValue(const uint8_t in[kTavexValueSize], uint8_t out[kTavexValueSize]) {
  std::memmove(out, in, kTavexValueSize);
  return 0;
}

void ApplyKeyTransform(uint8_t digest[kTavexDigestSize]) {
  const KeyMask& mask = processMask();
  for (size_t i = 0; i < kTavexKeySize; ++i) digest[i] ^= mask.bytes[i];
}

void ReverseKeyTransform(const uint8_t storedKey[kTavexKeySize], uint8_t recordKey[kTavexKeySize]) {
  const KeyMask& mask = processMask();
  for (size_t i = 0; i < kTavexKeySize; ++i) recordKey[i] = storedKey[i] ^ mask.bytes[i];
}

}  // namespace MorvaneKeldaNamespace
