// Conversions between the framework's wide strings and the byte encodings the system meets.
//
// wchar_t is UTF-32 here. Registry text values, wire formats and counts "in UTF-16 units" are
// UTF-16, so code that stores or measures UTF-16 converts explicitly with these helpers and
// never assumes sizeof(wchar_t) == 2. The system's "ANSI" code page is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// UTF-8 bytes to wide text. Malformed sequences become U+FFFD, one per bad byte, so that no
// input is dropped silently.
std::wstring Utf8ToWide(std::string_view utf8);
// Wide text to UTF-8. Lone surrogates and values above U+10FFFF become U+FFFD.
std::string WideToUtf8(std::wstring_view wide);
// WideToUtf8 of wide appended to out.
void AppendWideAsUtf8(std::string& out, std::wstring_view wide);

// Wide text to UTF-16 code units and back. Unpaired surrogates from UTF-16 become U+FFFD.
std::u16string WideToUtf16(std::wstring_view wide);
std::wstring Utf16ToWide(std::u16string_view utf16);
// UTF-16 text stored as little-endian bytes (registry values, files); a trailing odd byte is
// ignored. Reading stops at the first zero unit when stopAtNul is set.
std::wstring Utf16LeBytesToWide(const void* data, size_t bytes, bool stopAtNul = true);
std::string WideToUtf16LeBytes(std::wstring_view wide, bool withNul);

// Number of UTF-16 units that the wide text needs.
size_t Utf16Length(std::wstring_view wide);

// "ANSI" is UTF-8 on this system.
inline std::wstring AnsiToWide(std::string_view ansi) { return Utf8ToWide(ansi); }
inline std::string WideToAnsi(std::wstring_view wide) { return WideToUtf8(wide); }

// Code pages of MultiByteToWideChar / WideCharToMultiByte.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

// Same contract as the Windows calls: a length of -1 means NUL-terminated (and the count then
// includes the terminator); an output size of 0 asks for the size needed. Counts are in
// wchar_t units on the wide side. Returns 0 on failure (too small a buffer, bad code page).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, wchar_t* dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefault);

// Case folding for case-insensitive comparisons (registry names, file patterns): full
// Unicode simple upper-casing where the C library knows it, ASCII otherwise.
wchar_t FoldCase(wchar_t c);
wchar_t LowerCase(wchar_t c);
std::wstring FoldCase(std::wstring_view s);

// _wtoi: leading white space, an optional sign, then decimal digits as far as they go; 0 when
// there are none, and clamped to the int range. A null text reads 0.
int _wtoi(const wchar_t* text);

}  // namespace win

PLATFORM_API_END
