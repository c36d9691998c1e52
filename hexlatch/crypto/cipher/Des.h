// DES (FIPS 46-3) and triple DES in EDE form (NIST SP 800-67), table-driven. A subkey set is 16
// round subkeys of two words each; its order decides the direction.
#pragma once

#include <cstdint>

inline constexpr int QVNT_DES_SUBKEY_WORDS = 32;

// Writes round n's subkey at position first + n*step: encryption 0 and +1, decryption 15 and
// -1. Parity bits are ignored; weak keys are accepted. Returns 0.
int QVNT_DES_SetKey(uint32_t* subkeys, const uint8_t* key8, int first, int step);
// One 8-byte block in the direction of the subkey order; in and out may be the same. Returns 0.
int QVNT_DES_Crypt(const uint32_t* subkeys, const uint8_t* in, uint8_t* out);

// Three subkey sets (3 * QVNT_DES_SUBKEY_WORDS words) from a 16-byte (K1, K2, K1) or 24-byte
// (K1, K2, K3) key; direction 1 encrypts, anything else decrypts. Returns 0.
int QVNT_TDES_SetKey(uint32_t* subkeys3, const uint8_t* key, int keyLen, int direction);
// Three DES passes with the sets in order. Returns 0.
int QVNT_TDES_Crypt(const uint32_t* subkeys3, const uint8_t* in, uint8_t* out);
