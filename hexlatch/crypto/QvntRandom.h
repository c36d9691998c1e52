// The library's random numbers. Every secret value comes from the operating system's
// generator: QVNT_RandomBytes directly, or QVNT_RNG_X931, whose key is drawn once per process
// and whose time vector is drawn anew at every call.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills len bytes from the operating system's generator. 0, or QVNT_ERR_GENERAL when it fails.
// Any thread.
int32_t QVNT_RandomBytes(uint8_t* out, size_t len);

// Fills ceil(bits / 8) bytes of out (whole bytes: a last partial byte is fully random) and
// updates the caller's 16-byte seed value V. 0; QVNT_ERR_NULL for a missing V or output;
// QVNT_ERR_GENERAL when the operating system's generator fails. Any thread; concurrent
// callers need their own V.
int32_t QVNT_RNG_X931(uint8_t* seedV, uint32_t bits, uint8_t* out);

// The deterministic construction behind QVNT_RNG_X931, with its 128-bit key and 16-byte
// time vector given: with D the AES-128 inverse cipher under key, A = D(dt), and for each
// 16-byte output block C = A ^ V, R = D(C), C ^= R, V = D(C); the block is R; finally
// V ^= C. Returns 0, or QVNT_ERR_NULL for a missing argument.
int32_t QVNT_RNG_X931_Keyed(const uint8_t* key, const uint8_t* dt, uint8_t* seedV, uint32_t bits,
                            uint8_t* out);
