// The transforms around the exchange's values. The hello values travel as they are: no table
// of key material is built into the library, so there is nothing a phone could share with it
// beyond what the messages carry. The stored record key is masked with a value drawn once per
// process, so that it does not lie in memory as the key itself; the record steps unmask it for
// each record into a buffer they wipe after use.
//
// Any thread.
#pragma once

#include <cstdint>

#include "SecurityClientLibrary/TavexMessage.h"

namespace MorvaneKeldaNamespace {

// 128 bytes of a hello value, out of and into the wire form.
int32_t WBEncodeValue(const uint8_t in[kTavexValueSize], uint8_t out[kTavexValueSize]);
int32_t WBDecodeValue(const uint8_t in[kTavexValueSize], uint8_t out[kTavexValueSize]);

// In place on the 20-byte SK digest: its first 16 bytes become the stored SK.
void ApplyKeyTransform(uint8_t digest[kTavexDigestSize]);
// The AES-128 record key from the stored SK.
void ReverseKeyTransform(const uint8_t storedKey[kTavexKeySize], uint8_t recordKey[kTavexKeySize]);

}  // namespace MorvaneKeldaNamespace
