// MD5 (RFC 1321) in the shape of the RFC's reference code: a context, the block transform,
// an update step that buffers input, and a final step that pads, writes the digest and clears
// the context.
#pragma once

#include <cstddef>
#include <cstdint>

namespace corvex {

struct MD5_CTX {
  uint32_t state[4];
  uint64_t count;  // bits
  unsigned char buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Transform(uint32_t state[4], const unsigned char block[64]);
void MD5Update(MD5_CTX* context, const void* input, size_t length);
void MD5Final(unsigned char digest[16], MD5_CTX* context);

// The digest of one buffer.
void MD5Digest(const void* data, size_t length, unsigned char digest[16]);

}  // namespace corvex
