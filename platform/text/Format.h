// The one printf-style formatter of the system, with the Windows conventions that the
// system's format texts are written for:
//   in a wide format  %s and %ls are wide strings, %S and %hs narrow ones; %c wide, %C narrow;
//   in a narrow format %s and %hs are narrow strings, %S and %ls wide ones; %c narrow, %C wide;
//   %I64d/%I64u/%I64x are 64-bit, %I32d 32-bit, %Iu pointer-sized; %l on an integer is 32 bits
//   (Windows long); %p prints 16 upper-case hex digits; %n is refused.
// Narrow strings are UTF-8 ("ANSI") and convert to wide text on the way into a wide result,
// wide strings convert to UTF-8 on the way into a narrow one. Never hand these formats to
// swprintf: glibc reads %s as narrow there.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// Formats into out (replacing it). Returns false, with out empty, when the format is
// malformed (unknown conversion, %n, a dangling %).
bool VFormatW(std::wstring& out, const wchar_t* fmt, va_list args);
bool VFormatA(std::string& out, const char* fmt, va_list args);

std::wstring FormatW(const wchar_t* fmt, ...);
std::string FormatA(const char* fmt, ...);

}  // namespace win

PLATFORM_API_END
