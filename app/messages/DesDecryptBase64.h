// Deciphering of the values that the phone sends enciphered with single DES in ECB mode and
// Base64-encoded (the hotspot credentials). DES is weak; it stays only because the phone
// writes these values that way. Nothing here enciphers.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

// Base64-decodes text (standard alphabet, '=' padding, white space skipped) and deciphers it
// with DES-ECB under the 8 bytes at key, removing the last block's padding. On success the
// plain bytes up to the first zero byte go to result and their count to *length, and the
// answer is true. On any failure (no key or text, text that is not Base64, a length that is
// not a whole number of blocks, bad padding) the answer is false and result is left as it
// was. *error, when given, receives the error code in both cases (ERROR_SUCCESS, or
// ERROR_INVALID_PARAMETER, ERROR_INVALID_DATA, NTE_BAD_DATA); it is also the thread's last
// error. Exactly 8 bytes are read at key; the caller makes sure they are there. The buffers
// that held the key schedule and the plain text are wiped before they are freed.
bool DesDecryptBase64(const unsigned char* key, const char* text, CStringA& result, int* length,
                      DWORD* error);

namespace des_error {
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD NTE_BAD_DATA = 0x80090005u;
}  // namespace des_error
