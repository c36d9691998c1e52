#include "peerweave/core/Crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <unistd.h>

#include <cerrno>
#include <memory>

namespace lattix {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

Pkey PublicKeyOf(const uint8_t* der, size_t size) {
  const unsigned char* p = der;
  return Pkey(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(size)));
}

Pkey PrivateKeyOf(const uint8_t* der, size_t size) {
  const unsigned char* p = der;
  return Pkey(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, long(size)));
}

bool SetOaep(EVP_PKEY_CTX* ctx) {
  return EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
         EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha256()) > 0 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha256()) > 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') c = char(c - 'A' + 'a');
  return (c - 'a' + 10) & 0xF;
}

}  // namespace

SecretBytes::SecretBytes(const void* data, size_t size)
    : _bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
  if (this != &other) {
    wipe();
    _bytes = other._bytes;
  }
  return *this;
}

void SecretBytes::resize(size_t size) {
  if (size < _bytes.size()) OPENSSL_cleanse(_bytes.data() + size, _bytes.size() - size);
  // A vector that grows may move its bytes; wipe the old block ourselves.
  std::vector<uint8_t> grown(size);
  std::copy(_bytes.begin(), _bytes.begin() + std::min(size, _bytes.size()), grown.begin());
  wipe();
  _bytes.swap(grown);
}

void SecretBytes::wipe() {
  if (!_bytes.empty()) OPENSSL_cleanse(_bytes.data(), _bytes.size());
  _bytes.clear();
}

bool random_bytes(void* out, size_t size) {
  return RAND_bytes(static_cast<unsigned char*>(out), int(size)) == 1;
}

std::string hex_encode(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string out(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::vector<uint8_t> hex_decode(std::string_view text) {
  std::vector<uint8_t> out;
  out.reserve((text.size() + 1) / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    uint8_t b = uint8_t(HexValue(text[i]) << 4);
    if (i + 1 < text.size()) b |= uint8_t(HexValue(text[i + 1]));
    out.push_back(b);
  }
  return out;
}

bool hex_decode_strict(std::string_view text, uint8_t* out, size_t size) {
  if (text.size() != size * 2) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  for (size_t i = 0; i < size; ++i)
    out[i] = uint8_t((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
  return true;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool rsa_generate(int bits, RsaKeyPair& out) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), bits) <= 0 || EVP_PKEY_generate(ctx.get(), &raw) <= 0)
    return false;
  Pkey key(raw);
  unsigned char* p = nullptr;
  int n = i2d_PublicKey(key.get(), &p);
  if (n <= 0) return false;
  out.publicDer.assign(p, p + n);
  OPENSSL_free(p);
  p = nullptr;
  n = i2d_PrivateKey(key.get(), &p);
  if (n <= 0) return false;
  out.privateDer = SecretBytes(p, size_t(n));
  OPENSSL_clear_free(p, size_t(n));
  return true;
}

int rsa_public_bits(const uint8_t* der, size_t size) {
  Pkey key = PublicKeyOf(der, size);
  return key ? EVP_PKEY_get_bits(key.get()) : 0;
}

bool rsa_oaep_encrypt(const std::vector<uint8_t>& publicDer, const void* in, size_t size,
                      std::vector<uint8_t>& out) {
  Pkey key = PublicKeyOf(publicDer.data(), publicDer.size());
  if (!key) return false;
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t length = 0;
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 || !SetOaep(ctx.get()) ||
      EVP_PKEY_encrypt(ctx.get(), nullptr, &length, static_cast<const unsigned char*>(in), size) <= 0)
    return false;
  out.resize(length);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &length, static_cast<const unsigned char*>(in), size) <= 0)
    return false;
  out.resize(length);
  return true;
}

bool rsa_oaep_decrypt(const SecretBytes& privateDer, const void* in, size_t size, SecretBytes& out) {
  Pkey key = PrivateKeyOf(privateDer.data(), privateDer.size());
  if (!key) return false;
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t length = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 || !SetOaep(ctx.get()) ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &length, static_cast<const unsigned char*>(in), size) <= 0)
    return false;
  SecretBytes plain(length);
  if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, static_cast<const unsigned char*>(in), size) <= 0)
    return false;
  plain.resize(length);
  out = plain;
  return true;
}

int rsa_pkcs1_encrypt(const uint8_t* publicDer, size_t derSize, const uint8_t* in, size_t size,
                      uint8_t* out) {
  Pkey key = PublicKeyOf(publicDer, derSize);
  if (!key) return -1;
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t length = size_t(EVP_PKEY_get_size(key.get()));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_encrypt(ctx.get(), out, &length, in, size) <= 0)
    return -1;
  return int(length);
}

int rsa_pkcs1_decrypt(const uint8_t* privateDer, size_t derSize, const uint8_t* in, size_t size,
                      uint8_t* out) {
  Pkey key = PrivateKeyOf(privateDer, derSize);
  if (!key) return -1;
  PkeyCtx ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  size_t length = size_t(EVP_PKEY_get_size(key.get()));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(ctx.get(), out, &length, in, size) <= 0)
    return -1;
  return int(length);
}

Sha256::Sha256() : _ctx(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(_ctx), EVP_sha256(), nullptr);
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(_ctx)); }

void Sha256::update(const void* data, size_t size) {
  if (size) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(_ctx), data, size);
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(_ctx), digest, &length);
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(_ctx), EVP_sha256(), nullptr);
  return hex_encode(digest, length);
}

std::string sha256_of_descriptor(int fd) {
  Sha256 digest;
  std::vector<char> block(1 << 20);
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string();
    if (n == 0) return digest.hex();
    digest.update(block.data(), size_t(n));
    at += n;
  }
}

bool hkdf_sha256(const void* key, size_t keySize, std::string_view info, uint8_t* out, size_t outSize) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf) return false;
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  if (!ctx) return false;
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<void*>(key), keySize),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()), info.size()),
      OSSL_PARAM_construct_end(),
  };
  const bool ok = EVP_KDF_derive(ctx, out, outSize, params) > 0;
  EVP_KDF_CTX_free(ctx);
  return ok;
}

std::array<uint8_t, 32> hmac_sha256(const void* key, size_t keySize, const void* data, size_t size) {
  std::array<uint8_t, 32> out{};
  unsigned int length = 0;
  HMAC(EVP_sha256(), key, int(keySize), static_cast<const unsigned char*>(data), size, out.data(), &length);
  return out;
}

bool gcm_encrypt(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* plaintext,
                 size_t size, std::string& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  out.assign(size + kGcmTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                        int(aad.size())) != 1 ||
      (size && EVP_EncryptUpdate(ctx.get(), o, &length, static_cast<const unsigned char*>(plaintext),
                                 int(size)) != 1) ||
      EVP_EncryptFinal_ex(ctx.get(), o + size, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kGcmTagSize), o + size) != 1)
    return false;
  return true;
}

bool gcm_decrypt(const uint8_t* key, const uint8_t* nonce, std::string_view aad, const void* sealed,
                 size_t size, std::string& out) {
  if (size < kGcmTagSize) return false;
  const size_t textSize = size - kGcmTagSize;
  const auto* in = static_cast<const unsigned char*>(sealed);
  unsigned char tag[kGcmTagSize];
  std::copy(in + textSize, in + size, tag);
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  out.assign(textSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, key, nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                        int(aad.size())) != 1 ||
      (textSize && EVP_DecryptUpdate(ctx.get(), o, &length, in, int(textSize)) != 1) ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kGcmTagSize), tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), o + textSize, &length) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    out.clear();
    return false;
  }
  return true;
}

}  // namespace lattix
