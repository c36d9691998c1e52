// FormatMessage for the system's own error texts (FORMAT_MESSAGE_FROM_SYSTEM): the Windows
// text of the error codes this system meets, each ending in "\r\n" as Windows gives it. Codes
// without a text fail with ERROR_MR_MID_NOT_FOUND, as unknown ids do on Windows. Languages are
// not told apart: every text is the English one.
#pragma once

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD LANG_NEUTRAL = 0x00;
constexpr DWORD SUBLANG_DEFAULT = 0x01;
constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) { return (sub << 10) | primary; }

// Writes the text of messageId into buffer (size characters with the terminator) and answers
// its length, or 0 with the last error set. Only FORMAT_MESSAGE_FROM_SYSTEM is known; the
// source, language and arguments are not used.
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, wchar_t* buffer,
                     DWORD size, void* arguments);

}  // namespace win

PLATFORM_API_END
