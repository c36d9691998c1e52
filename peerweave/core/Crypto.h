// The primitives of the core's security, on OpenSSL 3: random bytes, hex text, RSA key pairs
// in PKCS#1 DER with OAEP-SHA-256 (and the PKCS#1 v1.5 padding that only the exported legacy
// helpers use), HKDF-SHA-256, HMAC-SHA-256 and AES-128-GCM. Buffers that hold secrets are
// wiped when they go. Every function may run on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lattix {

// Bytes that are wiped when they are freed or replaced.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(size_t size) : _bytes(size) {}
  SecretBytes(const void* data, size_t size);
  SecretBytes(const SecretBytes& other) : _bytes(other._bytes) {}
  SecretBytes& operator=(const SecretBytes& other);
  ~SecretBytes() { wipe(); }

  uint8_t* data() { return _bytes.data(); }
  const uint8_t* data() const { return _bytes.data(); }
  size_t size() const { return _bytes.size(); }
  bool empty() const { return _bytes.empty(); }
  void resize(size_t size);
  void wipe();

 private:
  std::vector<uint8_t> _bytes;
};

bool random_bytes(void* out, size_t size);

// Two lower-case hex digits per byte, high nibble first.
std::string hex_encode(const void* data, size_t size);
inline std::string hex_encode(const std::vector<uint8_t>& bytes) {
  return hex_encode(bytes.data(), bytes.size());
}
// Pairs of characters, each a decimal digit or read as a letter a to f; an odd last
// character fills the high nibble of one more byte.
std::vector<uint8_t> hex_decode(std::string_view text);
// Only [0-9a-f]{2n}; false otherwise.
bool hex_decode_strict(std::string_view text, uint8_t* out, size_t size);

bool constant_time_equal(std::string_view a, std::string_view b);

// --- RSA --------------------------------------------------------------------------------------
struct RsaKeyPair {
  std::vector<uint8_t> publicDer;  // PKCS#1 RSAPublicKey
  SecretBytes privateDer;          // PKCS#1 RSAPrivateKey
};
// A key pair of the given size with exponent 65537.
bool rsa_generate(int bits, RsaKeyPair& out);
// The modulus size of a DER public key, 0 when the bytes are no RSA public key.
int rsa_public_bits(const uint8_t* der, size_t size);

// OAEP with SHA-256 (label empty, MGF1 SHA-256).
bool rsa_oaep_encrypt(const std::vector<uint8_t>& publicDer, const void* in, size_t size,
                      std::vector<uint8_t>& out);
bool rsa_oaep_decrypt(const SecretBytes& privateDer, const void* in, size_t size, SecretBytes& out);

// PKCS#1 v1.5 encryption padding: the legacy exported helpers only. The length written, -1
// on failure; out must hold the modulus size.
int rsa_pkcs1_encrypt(const uint8_t* publicDer, size_t derSize, const uint8_t* in, size_t size, uint8_t* out);
int rsa_pkcs1_decrypt(const uint8_t* privateDer, size_t derSize, const uint8_t* in, size_t size,
                      uint8_t* out);

// --- Symmetric --------------------------------------------------------------------------------
constexpr size_t kAesKeySize = 16;
constexpr size_t kGcmNonceSize = 12;
constexpr size_t kGcmTagSize = 16;

// SHA-256 over data given piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(const void* data, size_t size);
  // The lower-case hex digest; the object starts over afterwards.
  std::string hex();

 private:
  void* _ctx;
};
// The hex SHA-256 of everything a descriptor reads from offset 0; empty on a read error.
std::string sha256_of_descriptor(int fd);

bool hkdf_sha256(const void* key, size_t keySize, std::string_view info, uint8_t* out, size_t outSize);
std::array<uint8_t, 32> hmac_sha256(const void* key, size_t keySize, const void* data, size_t size);

// ciphertext || tag of plaintext under a 16-byte key and a 12-byte nonce.
bool gcm_encrypt(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* plaintext,
                 size_t size, std::string& out);
// The plaintext of ciphertext || tag; false when the tag does not match.
bool gcm_decrypt(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* sealed,
                 size_t size, std::string& out);

}  // namespace lattix
