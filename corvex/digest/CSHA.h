// The SHA family (SHA-1, SHA-256, SHA-384, SHA-512), with the standard big-endian digests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "corvex/digest/IMessageDigest.h"

class CSHA : public IMessageDigest {
 public:
  enum Algorithm { SHA1 = 0, SHA256 = 1, SHA384 = 2, SHA512 = 3 };

  explicit CSHA(int algorithm);

  // Throws std::runtime_error for a length that is negative as a signed 32-bit number.
  void AddData(const void* data, unsigned length) override;
  // Writes DigestLength() bytes. Throws std::runtime_error when nothing was added since the
  // last reset: an empty message is hashed by adding 0 bytes first.
  void FinalDigest(char* out) override;
  void Reset() override;
  void Transform(const unsigned char* block) override;

  int DigestLength() const;

 private:
  int BlockLength() const { return _algorithm >= SHA384 ? 128 : 64; }
  size_t Buffered() const;
  void Count(uint64_t bytes);
  // count consecutive blocks into the state.
  void Compress(const unsigned char* blocks, size_t count);

  int _algorithm;
  uint32_t _state32[8];
  uint64_t _count64;  // bits, SHA-1 and SHA-256
  unsigned char _block[128];
  uint64_t _state64[8];
  uint64_t _count128[2];  // bits, SHA-384 and SHA-512: high word, low word
  bool _dataAdded;
};

namespace corvex {

// The 20-byte SHA-1 digest of length bytes at data (an empty message too).
void Sha1OneShot(const void* data, size_t length, unsigned char digest[20]);

// SHA-1 of the first length bytes of buffer, written over the start of the same buffer and
// followed by a zero byte. false, with the buffer untouched, when capacity (the buffer's size)
// is under those 21 bytes or under length.
bool Sha1InPlace(unsigned char* buffer, unsigned length, unsigned capacity);

}  // namespace corvex
