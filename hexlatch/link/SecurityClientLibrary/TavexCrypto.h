// The primitives of the key exchange, each over a container of the cryptographic library made
// for the one call: SHA-1, HMAC-SHA1, AES-128 in the two modes the exchange uses, and the
// Diffie-Hellman group (the 1024-bit MODP group 2 of RFC 2409, generator 2).
//
// Any thread; nothing is shared between calls. Secret inputs and temporaries are wiped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "SecurityClientLibrary/TavexMessage.h"

namespace MorvaneKeldaNamespace {

// Overwrites a secret held in a vector (the password, a key copy) with zeros.
void tavexWipe(std::vector<uint8_t>& bytes);

struct TavexBytes {
  const uint8_t* data;
  size_t length;
};

// SHA-1 over the parts in order. false when no container could be made.
bool tavexSha1(std::initializer_list<TavexBytes> parts, uint8_t digest[kTavexDigestSize]);
bool tavexHmacSha1(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length,
                   uint8_t mac[kTavexDigestSize]);

// The password key: the first 16 bytes of SHA-1(password).
bool tavexPasswordKey(const uint8_t* password, size_t length, uint8_t key[kTavexKeySize]);
// A public value under the password key: AES-128 in CBC mode, zero IV, no padding, over whole
// blocks (length a multiple of 16).
bool tavexEncryptWithPassword(const uint8_t* password, size_t passwordLength, const uint8_t* in,
                              size_t length, uint8_t* out);
bool tavexDecryptWithPassword(const uint8_t* password, size_t passwordLength, const uint8_t* in,
                              size_t length, uint8_t* out);

// A record's ciphertext: AES-128 in ECB mode with PKCS#7 padding.
bool tavexRecordEncrypt(const uint8_t key[kTavexKeySize], const uint8_t* in, size_t length,
                        std::vector<uint8_t>& out);
// false for a ciphertext that is not whole blocks or whose padding does not check.
bool tavexRecordDecrypt(const uint8_t key[kTavexKeySize], const uint8_t* in, size_t length,
                        std::vector<uint8_t>& out);

// The group's prime as 128 big-endian bytes.
const uint8_t* tavexGroupPrime();
// A private value x in [2, p - 2] from the operating system's generator and g^x mod p.
// TAVEX_OK, TAVEX_NO_MEMORY, or the big-number failure.
int32_t tavexKeyPair(uint8_t privateValue[kTavexValueSize], uint8_t publicValue[kTavexValueSize]);
// Whether a peer's public value lies in [2, p - 2]: 0, 1 and p - 1 would fix the secret.
bool tavexPeerValueAcceptable(const uint8_t value[kTavexValueSize]);
// peer^x mod p.
int32_t tavexSharedSecret(const uint8_t privateValue[kTavexValueSize], const uint8_t peer[kTavexValueSize],
                          uint8_t secret[kTavexValueSize]);

}  // namespace MorvaneKeldaNamespace
