// AES blocks through the processor's AES instructions, on the schedules of cipher/Aes.h
// (words most significant byte first; the decryption schedule in the form of the equivalent
// inverse cipher, which is the form the decryption instructions take). The round keys are
// converted once per call and stay in registers across its blocks; where the mode lets blocks
// run side by side, eight are in flight at once. Arguments as the qvnt::aes* calls of
// cipher/Aes.h. Call only where qvnt::cpuPathInUse(qvnt::kCpuAes) holds. Internal to the AES
// code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvnt {

void aesHwEcb(const uint32_t* roundKeys, int rounds, bool inverse, const uint8_t* in, uint8_t* out,
              size_t count);
void aesHwCbcEncrypt(const uint32_t* roundKeys, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                     size_t count);
void aesHwCbcDecrypt(const uint32_t* roundKeys, int rounds, uint8_t* chain, const uint8_t* in, uint8_t* out,
                     size_t count);
void aesHwCtr(const uint32_t* roundKeys, int rounds, uint8_t* chain, uint32_t counter, const uint8_t* in,
              uint8_t* out, size_t count);

}  // namespace qvnt
