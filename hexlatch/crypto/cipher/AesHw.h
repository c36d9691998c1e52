// AES blocks through the processor's AES instructions, on the schedules of cipher/Aes.h
// (words most significant byte first; the decryption schedule in the form of the equivalent
// inverse cipher, which is the form the decryption instructions take). Call only where
// qvnt::cpuPathInUse(qvnt::kCpuAes) holds. Internal to the AES code.
#pragma once

#include <cstdint>

namespace qvnt {

void aesHwEncrypt(const uint32_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out);
void aesHwDecrypt(const uint32_t* roundKeys, int rounds, const uint8_t* in, uint8_t* out);

}  // namespace qvnt
