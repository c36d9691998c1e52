#include "hash/Sha256.h"

#include "core/CpuPaths.h"
#include "hash/Sha2Core.h"
#include "hash/ShaHw.h"

namespace qvnt {

const uint32_t Sha2Traits<uint32_t>::K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

}  // namespace qvnt

namespace {

void start(QVNT_SHA256_CTX* ctx, const uint32_t (&iv)[8]) {
  ctx->compressed = 0;
  ctx->pending = 0;
  std::memcpy(ctx->state, iv, sizeof(iv));
}

}  // namespace

void QVNT_SHA256_Transform(uint32_t state[8], const uint8_t* blocks, uint32_t count) {
#if QVNT_X86_PATHS
  if (qvnt::cpuPathInUse(qvnt::kCpuSha)) {
    qvnt::sha256HwTransform(state, blocks, count);
    return;
  }
#endif
  qvnt::sha2Compress<uint32_t>(state, blocks, count);
}

void QVNT_SHA224_Init(QVNT_SHA256_CTX* ctx) {
  static constexpr uint32_t kIv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                      0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
  start(ctx, kIv);
}

void QVNT_SHA256_Init(QVNT_SHA256_CTX* ctx) {
  static constexpr uint32_t kIv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  start(ctx, kIv);
}

void QVNT_SHA256_Update(QVNT_SHA256_CTX* ctx, const uint8_t* data, uint32_t len) {
  qvnt::sha2Absorb<uint32_t>(ctx, data, len);
}

void QVNT_SHA224_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest) { qvnt::sha2Finish<uint32_t>(ctx, digest, 7); }

void QVNT_SHA256_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest) { qvnt::sha2Finish<uint32_t>(ctx, digest, 8); }
