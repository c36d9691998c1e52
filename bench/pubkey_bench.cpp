// Prints the time of an RSA-2048 signature (PKCS#1 v1.5 over a SHA-256 digest) and of its
// verification (e = 65537) on one OpenSSL-made key, and of an ECDH agreement on P-256, for
// this library and for OpenSSL's libcrypto, and the ratios (OpenSSL's time over ours: above
// 1 means faster than OpenSSL). The library signs without the CRT, as its sign slot does;
// OpenSSL signs with it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>

#include "CryptoCoreContainer.h"
#include "bench_timing.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes number(const EVP_PKEY* key, const char* name, size_t len) {
  BIGNUM* b = nullptr;
  EVP_PKEY_get_bn_param(key, name, &b);
  Bytes out(len);
  BN_bn2binpad(b, out.data(), static_cast<int>(len));
  BN_free(b);
  return out;
}

Bytes bnBytes(const BIGNUM* b, size_t len) {
  Bytes out(len);
  BN_bn2binpad(b, out.data(), static_cast<int>(len));
  return out;
}

struct Row {
  std::string name;
  double oursUs;
  double opensslUs;
};

void rsaRows(std::vector<Row>& rows) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  Bytes n = number(key, OSSL_PKEY_PARAM_RSA_N, 256), e = number(key, OSSL_PKEY_PARAM_RSA_E, 3),
        d = number(key, OSSL_PKEY_PARAM_RSA_D, 256);
  CryptoCoreContainer* c = create_CryptoCoreContainer(ID_RSA2048);
  c->rsaSetKey(c, ID_RSASSA_PKCS15 | (ID_SHA256 << 16), n.data(), 256, e.data(), 3, d.data(), 256);
  Bytes digest(32, 0x5a), sig(256), theirSig(256);
  uint32_t sigLen = 0;
  int32_t result = 0;
  double oursSign = bestMicros([&] { c->sign(c, digest.data(), 32, sig.data(), &sigLen); });
  double oursVerify = bestMicros([&] { c->verify(c, digest.data(), 32, sig.data(), sigLen, &result); });

  EVP_PKEY_CTX* sctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_sign_init(sctx);
  EVP_PKEY_CTX_set_rsa_padding(sctx, RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(sctx, EVP_sha256());
  size_t theirLen = theirSig.size();
  double sslSign = bestMicros([&] {
    theirLen = theirSig.size();
    EVP_PKEY_sign(sctx, theirSig.data(), &theirLen, digest.data(), 32);
  });
  EVP_PKEY_CTX* vctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_verify_init(vctx);
  EVP_PKEY_CTX_set_rsa_padding(vctx, RSA_PKCS1_PADDING);
  EVP_PKEY_CTX_set_signature_md(vctx, EVP_sha256());
  double sslVerify = bestMicros([&] { EVP_PKEY_verify(vctx, theirSig.data(), theirLen, digest.data(), 32); });
  if (result != 0 || sig != theirSig) {
    std::printf("warning: the RSA signatures differ\n");
  }
  rows.push_back({"RSA-2048 sign", oursSign, sslSign});
  rows.push_back({"RSA-2048 verify", oursVerify, sslVerify});
  EVP_PKEY_CTX_free(sctx);
  EVP_PKEY_CTX_free(vctx);
  destroy_CryptoCoreContainer(c);
  EVP_PKEY_free(key);
}

void ecdhRows(std::vector<Row>& rows) {
  EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  BN_CTX* bctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new(), *x = BN_new(), *y = BN_new();
  EC_GROUP_get_curve(g, p, a, b, bctx);
  EC_POINT_get_affine_coordinates(g, EC_GROUP_get0_generator(g), x, y, bctx);
  Bytes bp = bnBytes(p, 32), ba = bnBytes(a, 32), bb = bnBytes(b, 32), gx = bnBytes(x, 32),
        gy = bnBytes(y, 32), order = bnBytes(EC_GROUP_get0_order(g), 32);
  CryptoCoreContainer* c = create_CryptoCoreContainer(ID_ECDH);
  c->ecSetCurve(c, 256, bp.data(), 32, ba.data(), 32, bb.data(), 32, gx.data(), 32, gy.data(), 32,
                order.data(), 32);
  Bytes priv(32), peerPriv(32), peer(64), secret(32);
  c->ecdhGenerateKeyPair(c, priv.data(), peer.data());
  double ours = bestMicros([&] { c->ecdhComputeSecret(c, priv.data(), peer.data(), secret.data()); });

  EVP_PKEY* mine = EVP_EC_gen("P-256");
  EVP_PKEY* theirs = EVP_EC_gen("P-256");
  EVP_PKEY_CTX* dctx = EVP_PKEY_CTX_new(mine, nullptr);
  EVP_PKEY_derive_init(dctx);
  EVP_PKEY_derive_set_peer(dctx, theirs);
  Bytes out(32);
  double ssl = bestMicros([&] {
    size_t len = out.size();
    EVP_PKEY_derive(dctx, out.data(), &len);
  });
  rows.push_back({"ECDH P-256", ours, ssl});
  EVP_PKEY_CTX_free(dctx);
  EVP_PKEY_free(mine);
  EVP_PKEY_free(theirs);
  destroy_CryptoCoreContainer(c);
  for (BIGNUM* v : {p, a, b, x, y}) {
    BN_free(v);
  }
  BN_CTX_free(bctx);
  EC_GROUP_free(g);
}

}  // namespace

int main() {
  std::vector<Row> rows;
  rsaRows(rows);
  ecdhRows(rows);
  std::printf("microseconds per operation\n");
  std::printf("%-18s %10s %10s %7s\n", "", "hexlatch", "openssl", "ratio");
  for (const Row& r : rows) {
    std::printf("%-18s %10.1f %10.1f %7.3f\n", r.name.c_str(), r.oursUs, r.opensslUs, r.opensslUs / r.oursUs);
  }
  return 0;
}
