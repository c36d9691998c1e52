#include "corvex/digest/CSHA.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/Bits.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"
#include "hash/Sha512.h"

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
  // The initial values are the cryptographic library's: one definition of each hash.
  switch (_algorithm) {
    case SHA1: {
      QVNT_SHA1_CTX initial;
      QVNT_SHA1_Init(&initial);
      std::memcpy(_state32, initial.state, sizeof(initial.state));
      break;
    }
    case SHA256: {
      QVNT_SHA256_CTX initial;
      QVNT_SHA256_Init(&initial);
      std::memcpy(_state32, initial.state, sizeof(initial.state));
      break;
    }
    default: {
      QVNT_SHA512_CTX initial;
      (_algorithm == SHA384 ? QVNT_SHA384_Init : QVNT_SHA512_Init)(&initial);
      std::memcpy(_state64, initial.state, sizeof(initial.state));
      break;
    }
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

void CSHA::Transform(const unsigned char* block) { Compress(block, 1); }

// The block functions of the cryptographic library, which run on the processor's SHA
// instructions where it has them.
void CSHA::Compress(const unsigned char* blocks, size_t count) {
  switch (_algorithm) {
    case SHA1:
      // Its block function takes the words already in host order.
      for (; count > 0; --count, blocks += 64) {
        uint32_t words[16];
        for (int i = 0; i < 16; ++i) words[i] = qvnt::load32be(blocks + 4 * i);
        QVNT_SHA1_Transform(_state32, reinterpret_cast<const uint8_t*>(words));
      }
      break;
    case SHA256:
      QVNT_SHA256_Transform(_state32, blocks, static_cast<uint32_t>(count));
      break;
    default:
      QVNT_SHA512_Transform(_state64, blocks, static_cast<uint32_t>(count));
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
    Compress(_block, 1);
  }
  const size_t whole = rest / blockLength;
  if (whole) Compress(in, whole);
  in += whole * blockLength;
  rest -= whole * blockLength;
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
    qvnt::store64be(tail, _count128[0]);
    qvnt::store64be(tail + 8, _count128[1]);
  } else {
    qvnt::store64be(tail, _count64);
  }
  _block[have++] = 0x80;
  if (have > blockLength - lengthBytes) {
    std::memset(_block + have, 0, blockLength - have);
    Compress(_block, 1);
    have = 0;
  }
  std::memset(_block + have, 0, blockLength - lengthBytes - have);
  std::memcpy(_block + blockLength - lengthBytes, tail, lengthBytes);
  Compress(_block, 1);

  auto* digest = reinterpret_cast<unsigned char*>(out);
  if (_algorithm <= SHA256) {
    for (int i = 0; i < DigestLength() / 4; ++i) qvnt::store32be(digest + 4 * i, _state32[i]);
  } else {
    for (int i = 0; i < DigestLength() / 8; ++i) qvnt::store64be(digest + 8 * i, _state64[i]);
  }
  Reset();
}

namespace corvex {

void Sha1OneShot(const void* data, size_t length, unsigned char digest[20]) {
  CSHA sha(CSHA::SHA1);
  const auto* bytes = static_cast<const unsigned char*>(data);
  // AddData takes at most a signed 32-bit length at a time, and at least one call.
  do {
    const unsigned step = unsigned(std::min<size_t>(length, 0x40000000));
    sha.AddData(bytes, step);
    bytes += step;
    length -= step;
  } while (length > 0);
  sha.FinalDigest(reinterpret_cast<char*>(digest));
}

bool Sha1InPlace(unsigned char* buffer, unsigned length, unsigned capacity) {
  if (!buffer || capacity < 21 || capacity < length) return false;
  unsigned char digest[20];
  Sha1OneShot(buffer, length, digest);
  std::memcpy(buffer, digest, sizeof(digest));
  buffer[20] = 0;
  return true;
}

}  // namespace corvex
