// Windows language identifiers (LCIDs) and the language tags of the user interface.
#pragma once

#include <string>

#include "platform/win/WinDef.h"

namespace win {

using LCID = DWORD;

// The neutral identifiers of the user's and the system's default locale.
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr WORD PRIMARYLANGID(LCID lcid) { return WORD(lcid & 0x3FF); }

// GetLocaleInfo queries: the English names of the language and the country, and the
// locale's tag ("ko-KR").
using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x1001;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x1002;
constexpr LCTYPE LOCALE_SNAME = 0x5C;

// "ko-KR" for 0x0412 and so on, for the languages the system's user interface offers;
// empty for an identifier it does not know.
std::wstring LanguageTagFromLcid(DWORD lcid);
// The reverse; 0 for a tag it does not know. Tags compare without regard to case, and '_'
// stands for '-' (POSIX locale names such as ko_KR.UTF-8 are accepted up to the dot).
DWORD LcidFromLanguageTag(const std::wstring& tag);

// The system's locale is the process's POSIX locale (LC_ALL, else LANG); one that names no
// language of the table above (C, POSIX, unset) counts as en-US.
LCID GetSystemDefaultLCID();
// GetLocaleInfo for the languages of the table. LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT both stand for the system's locale; a neutral identifier (a primary
// language only) stands for its default country. Counts are in characters with the
// terminator; a size of 0 asks for the count needed. 0 on failure (unknown locale or query:
// ERROR_INVALID_PARAMETER; too small a buffer: ERROR_INSUFFICIENT_BUFFER).
int GetLocaleInfoW(LCID lcid, LCTYPE type, wchar_t* data, int size);
int GetLocaleInfoA(LCID lcid, LCTYPE type, char* data, int size);

}  // namespace win

using win::LCID;
