// OpenSSL keys built from the raw values that the library takes and gives, and the DER
// signature form (SEQUENCE of two INTEGERs) that OpenSSL signs and verifies in.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "CryptoTestSupport.h"

namespace cryptotest {

struct EvpKeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using EvpKey = std::unique_ptr<EVP_PKEY, EvpKeyDeleter>;

struct EvpCtxDeleter {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using EvpCtx = std::unique_ptr<EVP_PKEY_CTX, EvpCtxDeleter>;

// A key of the OpenSSL key type ("DSA", "DH", "RSA", "EC", ...) from big-number parameters
// given as big-endian bytes, by their OpenSSL names ("p", "q", "g", "pub", "priv", "n", "e",
// ...), text parameters ("group") and octet-string parameters.
struct KeyParam {
  const char* name;
  Bytes number;
  std::string text;
  bool octets = false;  // number is an octet string ("pub" of EC keys), not a big number
};
EvpKey evpKey(const char* type, const std::vector<KeyParam>& params, int selection = EVP_PKEY_KEYPAIR);
// A new key pair that OpenSSL generates for the parameters of key.
EvpKey evpGenerate(const EVP_PKEY* parameters);

// A big-number parameter of an OpenSSL key as big-endian bytes of exactly len bytes (0: its
// own length).
Bytes evpNumber(const EVP_PKEY* key, const char* name, size_t len = 0);

// r || s of equal halves to DER and back; the halves are len bytes each.
Bytes derSignature(const Bytes& rs);
Bytes rawSignature(const Bytes& der, size_t len);

// The first size bytes of a big-endian value, with zeros in front.
Bytes leftPad(const Bytes& v, size_t size);

// The digest of msg by OpenSSL's hash of that name ("SHA1", "SHA256", ...).
Bytes digestOf(const char* hash, const Bytes& msg);

// The fields of an RSA vector file of the PKCS#1 test-vector set, in file order: a
// "# Label:" comment line followed by lines of hex bytes separated by spaces.
std::vector<std::pair<std::string, Bytes>> readLabelledHexFile(const std::string& path);

// A folder of the test's own, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

void writeFile(const std::string& path, const Bytes& data);
Bytes readFile(const std::string& path);

}  // namespace cryptotest
