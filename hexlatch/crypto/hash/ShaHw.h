// SHA-1 and SHA-256 compression through the processor's SHA extensions, with the arguments of
// QVNT_SHA1_Transform and QVNT_SHA256_Transform. Call only where
// qvnt::cpuPathInUse(qvnt::kCpuSha) holds. Internal to the hash files.
#pragma once

#include <cstdint>

namespace qvnt {

// One block whose 16 words are already in host order.
void sha1HwTransform(uint32_t state[5], const uint8_t* hostWords);
// What the SHA-1 absorb does with each of count consecutive blocks on a host that stores
// words least significant byte first: copies it into the 64-byte buffer with its words in host
// order and compresses it. blocks may be the buffer itself (count 1).
void sha1HwLoadAndCompress(uint32_t state[5], uint8_t* buffer, const uint8_t* blocks, uint32_t count);
// count consecutive 64-byte blocks as they come.
void sha256HwTransform(uint32_t state[8], const uint8_t* blocks, uint32_t count);

}  // namespace qvnt
