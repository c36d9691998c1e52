// Memory and byte-order routines shared by the whole library and by its callers.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block of size bytes, or null when memory runs out.
void* QVNT_Malloc(size_t size);
// Releases a block of QVNT_Malloc; null is ignored.
void QVNT_Free(void* block);

// Four bytes, most significant first.
void QVNT_PutUint32BE(uint32_t value, uint8_t* out);
void QVNT_GetUint32BE(const uint8_t* in, uint32_t* value);

// Overwrites secrets with zeros in a way the compiler may not drop.
void QVNT_Wipe(void* block, size_t size);

// 1 when the two byte strings are equal, 0 otherwise, in a time that depends only on len:
// the comparison for MAC tags and other values an attacker may probe byte by byte.
int QVNT_MemEqualCT(const void* a, const void* b, size_t len);
