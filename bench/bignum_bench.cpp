// Prints the time of one modular exponentiation with a full-length exponent at 1024 and
// 2048 bits: QVNT_BN_ModExp2 (sliding windows), the fixed-window form that private
// exponents take, and QVNT_BN_ModExp (square-and-multiply over the Montgomery context),
// each beside OpenSSL's BN_mod_exp and its constant-time form, and the ratios (OpenSSL's
// time over ours: above 1 means faster than OpenSSL).
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <openssl/bn.h>

#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "bench_timing.h"
#include "bignum/BigNumInternal.h"

namespace {

std::vector<uint8_t> randomBytes(std::mt19937_64& rng, size_t n) {
  std::vector<uint8_t> b(n);
  for (auto& x : b) {
    x = static_cast<uint8_t>(rng());
  }
  b[0] |= 0x80;
  return b;
}

QVNT_BN* ours(const std::vector<uint8_t>& b) {
  QVNT_BN* a = QVNT_BN_Alloc(static_cast<uint32_t>(b.size() / 4 + 2));
  QVNT_OS2BN(b.data(), static_cast<uint32_t>(b.size()), a);
  return a;
}

BIGNUM* theirs(const std::vector<uint8_t>& b) {
  return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr);
}

struct Row {
  std::string name;
  double oursUs;
  double opensslUs;
};

}  // namespace

int main() {
  std::mt19937_64 rng(0x6e6e0001);
  std::vector<Row> rows;
  for (uint32_t bits : {1024u, 2048u}) {
    auto m = randomBytes(rng, bits / 8), a = randomBytes(rng, bits / 8), e = randomBytes(rng, bits / 8);
    m.back() |= 1;
    a[0] &= 0x7f;
    QVNT_BN *qm = ours(m), *qa = ours(a), *qe = ours(e), *qr = QVNT_BN_Alloc(bits / 32 + 2);
    BIGNUM *om = theirs(m), *oa = theirs(a), *oe = theirs(e), *orr = BN_new();
    BN_CTX* ctx = BN_CTX_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, om, ctx);

    double sslPlain = bestMicros([&] { BN_mod_exp(orr, oa, oe, om, ctx); });
    double sslConst = bestMicros([&] { BN_mod_exp_mont_consttime(orr, oa, oe, om, ctx, mont); });
    std::string size = std::to_string(bits);
    rows.push_back(
        {"ModExp2Vartime " + size, bestMicros([&] { QVNT_BN_ModExp2Vartime(qr, qa, qe, qm); }), sslPlain});
    rows.push_back(
        {"secret exponent " + size, bestMicros([&] { QVNT_BN_ModExp2(qr, qa, qe, qm); }), sslConst});
    rows.push_back({"ModExp " + size, bestMicros([&] { QVNT_BN_ModExp(qr, qa, qe, qm); }), sslPlain});

    BN_MONT_CTX_free(mont);
    BN_CTX_free(ctx);
    for (BIGNUM* b : {om, oa, oe, orr}) {
      BN_free(b);
    }
    for (QVNT_BN* b : {qm, qa, qe, qr}) {
      QVNT_Free(b);
    }
  }
  std::printf("microseconds per exponentiation, full-length exponent\n");
  std::printf("%-22s %10s %10s %7s\n", "", "hexlatch", "openssl", "ratio");
  for (const Row& r : rows) {
    std::printf("%-22s %10.1f %10.1f %7.2f\n", r.name.c_str(), r.oursUs, r.opensslUs, r.opensslUs / r.oursUs);
  }
  std::printf(
      "(the secret-exponent row is compared with BN_mod_exp_mont_consttime, the others with BN_mod_exp)\n");
  return 0;
}
