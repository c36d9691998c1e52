// The library's one Base64 coder (the standard alphabet with "=" padding, no line breaks).
// The SUtil members and the key and download helpers build on it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "corvex/CorvexApi.h"

namespace corvex {

CORVEX_API std::string Base64Encode(const void* data, size_t length);
inline std::string Base64Encode(std::string_view bytes) { return Base64Encode(bytes.data(), bytes.size()); }

// Decodes up to the end of text or its first NUL. Bytes outside the alphabet (padding, blanks,
// line breaks, anything of 0x80 or above) are skipped; length and padding are not checked.
// Writes at most capacity bytes and answers how many it wrote.
CORVEX_API size_t Base64Decode(std::string_view text, unsigned char* out, size_t capacity);
CORVEX_API std::string Base64Decode(std::string_view text);

}  // namespace corvex
