#include "hash/Sha256.h"

#include <cstring>

#include "QvntMemory.h"
#include "core/Bits.h"

using qvnt::load32be;
using qvnt::rotr32;
using qvnt::store32be;
using qvnt::store64be;

namespace {

constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline uint32_t bigSigma0(uint32_t x) { return rotr32(x, 2) ^ rotr32(x, 13) ^ rotr32(x, 22); }
inline uint32_t bigSigma1(uint32_t x) { return rotr32(x, 6) ^ rotr32(x, 11) ^ rotr32(x, 25); }
inline uint32_t smallSigma0(uint32_t x) { return rotr32(x, 7) ^ rotr32(x, 18) ^ (x >> 3); }
inline uint32_t smallSigma1(uint32_t x) { return rotr32(x, 17) ^ rotr32(x, 19) ^ (x >> 10); }

// The working variables rotate by renaming: eight rounds bring them back to their places.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, i, wi)                           \
    {                                                                         \
        uint32_t t1 = h + bigSigma1(e) + (g ^ (e & (f ^ g))) + K[i] + (wi);   \
        uint32_t ab = a ^ b;                                                  \
        uint32_t t2 = bigSigma0(a) + (b ^ (ab & bc));                         \
        bc = ab;                                                              \
        d += t1;                                                              \
        h = t1 + t2;                                                          \
    }
#define SHA256_SCHEDULE(i) \
    (w[(i) & 15] += smallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + smallSigma0(w[((i) + 1) & 15]))
#define SHA256_EIGHT(i, W)                              \
    SHA256_ROUND(a, b, c, d, e, f, g, h, (i), W((i)));     \
    SHA256_ROUND(h, a, b, c, d, e, f, g, (i) + 1, W((i) + 1)); \
    SHA256_ROUND(g, h, a, b, c, d, e, f, (i) + 2, W((i) + 2)); \
    SHA256_ROUND(f, g, h, a, b, c, d, e, (i) + 3, W((i) + 3)); \
    SHA256_ROUND(e, f, g, h, a, b, c, d, (i) + 4, W((i) + 4)); \
    SHA256_ROUND(d, e, f, g, h, a, b, c, (i) + 5, W((i) + 5)); \
    SHA256_ROUND(c, d, e, f, g, h, a, b, (i) + 6, W((i) + 6)); \
    SHA256_ROUND(b, c, d, e, f, g, h, a, (i) + 7, W((i) + 7))
#define SHA256_LOADED(i) w[(i)]

void finish(QVNT_SHA256_CTX* ctx, uint8_t* digest, int words)
{
    uint32_t pending = ctx->pending;
    uint32_t blocks = pending <= 55 ? 1 : 2;
    std::memset(ctx->buffer + pending, 0, 64 * blocks - pending);
    ctx->buffer[pending] = 0x80;
    store64be(ctx->buffer + 64 * blocks - 8, (ctx->compressed + pending) << 3);
    QVNT_SHA256_Transform(ctx->state, ctx->buffer, blocks);
    for (int i = 0; i < words; ++i) {
        store32be(digest + 4 * i, ctx->state[i]);
    }
    QVNT_Wipe(ctx, sizeof(*ctx));
}

void start(QVNT_SHA256_CTX* ctx, const uint32_t (&iv)[8])
{
    ctx->compressed = 0;
    ctx->pending = 0;
    std::memcpy(ctx->state, iv, sizeof(iv));
}

} // namespace

void QVNT_SHA256_Transform(uint32_t state[8], const uint8_t* blocks, uint32_t count)
{
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) {
            w[i] = load32be(blocks + 4 * i);
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        // b ^ c of the coming round, which is a ^ b of the round before: Maj needs it.
        uint32_t bc = b ^ c;
        SHA256_EIGHT(0, SHA256_LOADED);
        SHA256_EIGHT(8, SHA256_LOADED);
        SHA256_EIGHT(16, SHA256_SCHEDULE);
        SHA256_EIGHT(24, SHA256_SCHEDULE);
        SHA256_EIGHT(32, SHA256_SCHEDULE);
        SHA256_EIGHT(40, SHA256_SCHEDULE);
        SHA256_EIGHT(48, SHA256_SCHEDULE);
        SHA256_EIGHT(56, SHA256_SCHEDULE);
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

void QVNT_SHA224_Init(QVNT_SHA256_CTX* ctx)
{
    static constexpr uint32_t kIv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                        0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    start(ctx, kIv);
}

void QVNT_SHA256_Init(QVNT_SHA256_CTX* ctx)
{
    static constexpr uint32_t kIv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    start(ctx, kIv);
}

void QVNT_SHA256_Update(QVNT_SHA256_CTX* ctx, const uint8_t* data, uint32_t len)
{
    if (len == 0) {
        return;
    }
    uint32_t pending = ctx->pending;
    uint32_t take = len < 64 - pending ? len : 64 - pending;
    std::memcpy(ctx->buffer + pending, data, take);
    if (pending + len < 64) {
        ctx->pending = pending + len;
        return;
    }
    QVNT_SHA256_Transform(ctx->state, ctx->buffer, 1);
    data += take;
    len -= take;
    uint32_t whole = len / 64;
    QVNT_SHA256_Transform(ctx->state, data, whole);
    ctx->compressed += 64 + uint64_t{whole} * 64;
    ctx->pending = len % 64;
    std::memcpy(ctx->buffer, data + whole * 64, ctx->pending);
}

void QVNT_SHA224_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest)
{
    finish(ctx, digest, 7);
}

void QVNT_SHA256_Final(QVNT_SHA256_CTX* ctx, uint8_t* digest)
{
    finish(ctx, digest, 8);
}
