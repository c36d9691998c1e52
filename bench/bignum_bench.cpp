// Prints the time of the big-number library's products and modular exponentiations beside
// OpenSSL's in the same run, and the ratios (OpenSSL's time over ours: above 1 means faster
// than OpenSSL), each beside its goal where there is one:
// - QVNT_BN_Mul at 2048 and 4096 bits beside BN_mul;
// - QVNT_BN_ModExp2Vartime (sliding windows, public exponents) beside BN_mod_exp, and the
//   constant-time QVNT_BN_ModExp2 and QVNT_BN_ModExp (secret exponents) beside
//   BN_mod_exp_mont_consttime, at 1024 and 2048 bits with full-length exponents;
// - the schoolbook and the Karatsuba product of the limb layer at growing lengths, the
//   measurement behind limbs::kKaratsubaLimbs.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <openssl/bn.h>

#include "QvntBigNum.h"
#include "QvntMemory.h"
#include "bench_timing.h"
#include "bignum/Limbs.h"

namespace {

std::vector<uint8_t> randomBytes(std::mt19937_64& rng, size_t n) {
  std::vector<uint8_t> b(n);
  for (auto& x : b) {
    x = static_cast<uint8_t>(rng());
  }
  b[0] |= 0x80;
  return b;
}

QVNT_BN* ours(const std::vector<uint8_t>& b, uint32_t extraWords = 2) {
  QVNT_BN* a = QVNT_BN_Alloc(static_cast<uint32_t>(b.size() / 4 + extraWords));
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
  double goal;  // 0: none
};

void printRows(const char* title, const std::vector<Row>& rows) {
  std::printf("%s\n%-30s %10s %10s %7s\n", title, "", "hexlatch", "openssl", "ratio");
  for (const Row& r : rows) {
    double ratio = r.opensslUs / r.oursUs;
    std::printf("%-30s %10.2f %10.2f %7.2f", r.name.c_str(), r.oursUs, r.opensslUs, ratio);
    if (r.goal > 0) {
      std::printf("   goal %.2f %s", r.goal, ratio >= r.goal ? "met" : "not met");
    }
    std::printf("\n");
  }
}

std::vector<Row> products(std::mt19937_64& rng, BN_CTX* ctx) {
  std::vector<Row> rows;
  for (uint32_t bits : {2048u, 4096u}) {
    auto a = randomBytes(rng, bits / 8), b = randomBytes(rng, bits / 8);
    QVNT_BN *qa = ours(a), *qb = ours(b), *qr = QVNT_BN_Alloc(bits / 16 + 4);
    BIGNUM *oa = theirs(a), *ob = theirs(b), *orr = BN_new();
    double mine = bestMicros([&] { QVNT_BN_Mul(qr, qa, qb); });
    double ref = bestMicros([&] { BN_mul(orr, oa, ob, ctx); });
    rows.push_back({"QVNT_BN_Mul " + std::to_string(bits), mine, ref, bits == 4096 ? 0.5 : 0});
    for (BIGNUM* x : {oa, ob, orr}) {
      BN_free(x);
    }
    for (QVNT_BN* x : {qa, qb, qr}) {
      QVNT_Free(x);
    }
  }
  return rows;
}

std::vector<Row> exponentiations(std::mt19937_64& rng, BN_CTX* ctx) {
  std::vector<Row> rows;
  for (uint32_t bits : {1024u, 2048u}) {
    auto m = randomBytes(rng, bits / 8), a = randomBytes(rng, bits / 8), e = randomBytes(rng, bits / 8);
    m.back() |= 1;
    a[0] &= 0x7f;
    QVNT_BN *qm = ours(m), *qa = ours(a), *qe = ours(e), *qr = QVNT_BN_Alloc(bits / 32 + 2);
    BIGNUM *om = theirs(m), *oa = theirs(a), *oe = theirs(e), *orr = BN_new();
    BN_MONT_CTX* mont = BN_MONT_CTX_new();
    BN_MONT_CTX_set(mont, om, ctx);

    double sslPlain = bestMicros([&] { BN_mod_exp(orr, oa, oe, om, ctx); });
    double sslConst = bestMicros([&] { BN_mod_exp_mont_consttime(orr, oa, oe, om, ctx, mont); });
    std::string size = " " + std::to_string(bits);
    double goal = bits == 2048 ? 0.35 : 0;
    rows.push_back({"ModExp2Vartime" + size, bestMicros([&] { QVNT_BN_ModExp2Vartime(qr, qa, qe, qm); }),
                    sslPlain, goal});
    rows.push_back({"ModExp2 (constant time)" + size, bestMicros([&] { QVNT_BN_ModExp2(qr, qa, qe, qm); }),
                    sslConst, goal});
    rows.push_back(
        {"ModExp (constant time)" + size, bestMicros([&] { QVNT_BN_ModExp(qr, qa, qe, qm); }), sslConst, 0});

    BN_MONT_CTX_free(mont);
    for (BIGNUM* x : {om, oa, oe, orr}) {
      BN_free(x);
    }
    for (QVNT_BN* x : {qm, qa, qe, qr}) {
      QVNT_Free(x);
    }
  }
  return rows;
}

// The schoolbook product and Karatsuba (split down to parts below the length itself, so one
// level deeper each time the length doubles) at each length: where the second overtakes the
// first is the threshold.
void karatsubaCrossover(std::mt19937_64& rng) {
  using qvnt::limbs::Limb;
  std::printf("\nlimb products, microseconds (the split pays from kKaratsubaLimbs = %u)\n",
              qvnt::limbs::kKaratsubaLimbs);
  std::printf("%6s %11s %11s\n", "limbs", "schoolbook", "karatsuba");
  for (uint32_t n : {8u, 12u, 16u, 20u, 24u, 28u, 32u, 40u, 48u, 64u}) {
    std::vector<Limb> a(n), b(n), r(2 * n), scratch(16 * n + 64);
    for (uint32_t i = 0; i < n; ++i) {
      a[i] = rng();
      b[i] = rng();
    }
    double plain = bestMicros([&] { qvnt::limbs::mulSchoolbook(r.data(), a.data(), n, b.data(), n); }, 200);
    // One split level: the halves are below the threshold n.
    double split = bestMicros(
        [&] { qvnt::limbs::mulKaratsuba(r.data(), a.data(), b.data(), n, n, scratch.data()); }, 200);
    std::printf("%6u %11.3f %11.3f%s\n", n, plain, split, split < plain ? "   split faster" : "");
  }
}

}  // namespace

int main() {
  std::mt19937_64 rng(0x6e6e0001);
  BN_CTX* ctx = BN_CTX_new();
  printRows("microseconds per product", products(rng, ctx));
  std::printf("\n");
  printRows("microseconds per exponentiation, full-length exponent", exponentiations(rng, ctx));
  std::printf(
      "(the constant-time rows are compared with BN_mod_exp_mont_consttime, the other with BN_mod_exp)\n");
  BN_CTX_free(ctx);
  karatsubaCrossover(rng);
  return 0;
}
