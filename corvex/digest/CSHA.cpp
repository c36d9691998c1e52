#include "corvex/digest/CSHA.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t kK256[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};
constexpr uint64_t kK512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};
constexpr uint32_t kInit1[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
constexpr uint32_t kInit256[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};
constexpr uint64_t kInit384[8] = {
    0xcbbb9d5dc1059ed8ULL, 0x629a292a367cd507ULL, 0x9159015a3070dd17ULL, 0x152fecd8f70e5939ULL,
    0x67332667ffc00b31ULL, 0x8eb44a8768581511ULL, 0xdb0c2e0d64f98fa7ULL, 0x47b5481dbefa4fa4ULL,
};
constexpr uint64_t kInit512[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

constexpr uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

uint32_t Load32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint64_t Load64(const unsigned char* p) { return uint64_t(Load32(p)) << 32 | Load32(p + 4); }
void Store32(unsigned char* p, uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}
void Store64(unsigned char* p, uint64_t v) {
  Store32(p, uint32_t(v >> 32));
  Store32(p + 4, uint32_t(v));
}

void TransformSha1(uint32_t* h, const unsigned char* block) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Load32(block + 4 * t);
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f, k;
    if (t < 20) {
      f = (b & c) | (~b & d);
      k = 0x5a827999u;
    } else if (t < 40) {
      f = b ^ c ^ d;
      k = 0x6ed9eba1u;
    } else if (t < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8f1bbcdcu;
    } else {
      f = b ^ c ^ d;
      k = 0xca62c1d6u;
    }
    const uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
    e = d;
    d = c;
    c = Rotl(b, 30);
    b = a;
    a = temp;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
}

void TransformSha256(uint32_t* h, const unsigned char* block) {
  uint32_t w[64];
  for (int t = 0; t < 16; ++t) w[t] = Load32(block + 4 * t);
  for (int t = 16; t < 64; ++t) {
    const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint32_t v[8];
  std::memcpy(v, h, sizeof(v));
  for (int t = 0; t < 64; ++t) {
    const uint32_t S1 = Rotr(v[4], 6) ^ Rotr(v[4], 11) ^ Rotr(v[4], 25);
    const uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const uint32_t t1 = v[7] + S1 + ch + kK256[t] + w[t];
    const uint32_t S0 = Rotr(v[0], 2) ^ Rotr(v[0], 13) ^ Rotr(v[0], 22);
    const uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    std::memmove(v + 1, v, 7 * sizeof(uint32_t));
    v[4] += t1;
    v[0] = t1 + S0 + maj;
  }
  for (int i = 0; i < 8; ++i) h[i] += v[i];
}

void TransformSha512(uint64_t* h, const unsigned char* block) {
  uint64_t w[80];
  for (int t = 0; t < 16; ++t) w[t] = Load64(block + 8 * t);
  for (int t = 16; t < 80; ++t) {
    const uint64_t s0 = Rotr(w[t - 15], 1) ^ Rotr(w[t - 15], 8) ^ (w[t - 15] >> 7);
    const uint64_t s1 = Rotr(w[t - 2], 19) ^ Rotr(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint64_t v[8];
  std::memcpy(v, h, sizeof(v));
  for (int t = 0; t < 80; ++t) {
    const uint64_t S1 = Rotr(v[4], 14) ^ Rotr(v[4], 18) ^ Rotr(v[4], 41);
    const uint64_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const uint64_t t1 = v[7] + S1 + ch + kK512[t] + w[t];
    const uint64_t S0 = Rotr(v[0], 28) ^ Rotr(v[0], 34) ^ Rotr(v[0], 39);
    const uint64_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    std::memmove(v + 1, v, 7 * sizeof(uint64_t));
    v[4] += t1;
    v[0] = t1 + S0 + maj;
  }
  for (int i = 0; i < 8; ++i) h[i] += v[i];
}

}  // namespace

CSHA::CSHA(int algorithm) : _algorithm(algorithm >= SHA1 && algorithm <= SHA512 ? algorithm : SHA1) {
  Reset();
}

void CSHA::Reset() {
  std::memset(_state32, 0, sizeof(_state32));
  std::memset(_state64, 0, sizeof(_state64));
  std::memset(_block, 0, sizeof(_block));
  _count64 = 0;
  _count128[0] = _count128[1] = 0;
  _dataAdded = false;
  switch (_algorithm) {
    case SHA1:
      std::memcpy(_state32, kInit1, sizeof(kInit1));
      break;
    case SHA256:
      std::memcpy(_state32, kInit256, sizeof(kInit256));
      break;
    case SHA384:
      std::memcpy(_state64, kInit384, sizeof(kInit384));
      break;
    default:
      std::memcpy(_state64, kInit512, sizeof(kInit512));
      break;
  }
}

int CSHA::DigestLength() const {
  static constexpr int kLengths[] = {20, 32, 48, 64};
  return kLengths[_algorithm];
}

size_t CSHA::Buffered() const {
  const uint64_t bits = _algorithm >= SHA384 ? _count128[1] : _count64;
  return size_t((bits / 8) % uint64_t(BlockLength()));
}

void CSHA::Count(uint64_t bytes) {
  const uint64_t bits = bytes * 8;
  if (_algorithm >= SHA384) {
    const uint64_t before = _count128[1];
    _count128[1] += bits;
    if (_count128[1] < before) ++_count128[0];
    _count128[0] += bytes >> 61;
  } else {
    _count64 += bits;
  }
}

void CSHA::Transform(const unsigned char* block) {
  switch (_algorithm) {
    case SHA1:
      TransformSha1(_state32, block);
      break;
    case SHA256:
      TransformSha256(_state32, block);
      break;
    default:
      TransformSha512(_state64, block);
      break;
  }
}

void CSHA::AddData(const void* data, unsigned length) {
  if (int32_t(length) < 0)
    throw std::runtime_error("FileDigest ERROR: in CSHA::AddData(), Data Length should be >= 0!");
  _dataAdded = true;
  const auto* in = static_cast<const unsigned char*>(data);
  if (!in) return;
  const size_t blockLength = size_t(BlockLength());
  size_t have = Buffered();
  Count(length);
  size_t rest = length;
  if (have) {
    const size_t take = std::min(rest, blockLength - have);
    std::memcpy(_block + have, in, take);
    in += take;
    rest -= take;
    have += take;
    if (have < blockLength) return;
    Transform(_block);
  }
  for (; rest >= blockLength; rest -= blockLength, in += blockLength) Transform(in);
  if (rest) std::memcpy(_block, in, rest);
}

void CSHA::FinalDigest(char* out) {
  if (!_dataAdded)
    throw std::runtime_error("FileDigest ERROR: in CSHA::FinalDigest(), No data Added before call!");
  const size_t blockLength = size_t(BlockLength());
  const size_t lengthBytes = _algorithm >= SHA384 ? 16 : 8;
  size_t have = Buffered();
  unsigned char tail[16];
  if (_algorithm >= SHA384) {
    Store64(tail, _count128[0]);
    Store64(tail + 8, _count128[1]);
  } else {
    Store64(tail, _count64);
  }
  _block[have++] = 0x80;
  if (have > blockLength - lengthBytes) {
    std::memset(_block + have, 0, blockLength - have);
    Transform(_block);
    have = 0;
  }
  std::memset(_block + have, 0, blockLength - lengthBytes - have);
  std::memcpy(_block + blockLength - lengthBytes, tail, lengthBytes);
  Transform(_block);

  auto* digest = reinterpret_cast<unsigned char*>(out);
  if (_algorithm <= SHA256) {
    for (int i = 0; i < DigestLength() / 4; ++i) Store32(digest + 4 * i, _state32[i]);
  } else {
    for (int i = 0; i < DigestLength() / 8; ++i) Store64(digest + 8 * i, _state64[i]);
  }
  Reset();
}

namespace corvex {

bool Sha1InPlace(unsigned char* buffer, unsigned length, unsigned capacity) {
  if (!buffer || capacity < 21 || capacity < length) return false;
  CSHA sha(CSHA::SHA1);
  sha.AddData(buffer, length);
  char digest[20];
  sha.FinalDigest(digest);
  std::memcpy(buffer, digest, sizeof(digest));
  buffer[20] = 0;
  return true;
}

}  // namespace corvex
