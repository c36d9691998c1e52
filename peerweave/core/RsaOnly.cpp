// The exported security functions: the group secret and the legacy RSA helpers.
#include <cstring>

#include "peerweave/core/Crypto.h"
#include "peerweave/core/LattixSecurity.h"
#include "peerweave/peerweave.h"

namespace {
constexpr int kLegacyRsaBits = 512;
}

extern "C" {

int LattixSetSecureSecret(const unsigned char* secret, int length) {
  return length > 0 && lattix::security_set_group_secret(secret, size_t(length)) ? 1 : 0;
}

int RSAOnly_generate_key(unsigned char* publicKey, int* publicLength, unsigned char* privateKey,
                         int* privateLength) {
  if (!publicKey || !publicLength || !privateKey || !privateLength) return -1;
  lattix::RsaKeyPair pair;
  if (!lattix::rsa_generate(kLegacyRsaBits, pair)) return -1;
  std::memcpy(publicKey, pair.publicDer.data(), pair.publicDer.size());
  *publicLength = int(pair.publicDer.size());
  std::memcpy(privateKey, pair.privateDer.data(), pair.privateDer.size());
  *privateLength = int(pair.privateDer.size());
  return 0;
}

int RSAOnly_public_encrypt(const unsigned char* publicKey, int publicLength, const unsigned char* input,
                           int inputLength, unsigned char* output) {
  if (!publicKey || publicLength <= 0 || !input || inputLength < 0 || !output) return -1;
  return lattix::rsa_pkcs1_encrypt(publicKey, size_t(publicLength), input, size_t(inputLength), output);
}

int RSAOnly_private_decrypt(const unsigned char* privateKey, int privateLength, const unsigned char* input,
                            int inputLength, unsigned char* output) {
  if (!privateKey || privateLength <= 0 || !input || inputLength < 0 || !output) return -1;
  return lattix::rsa_pkcs1_decrypt(privateKey, size_t(privateLength), input, size_t(inputLength), output);
}

}  // extern "C"
