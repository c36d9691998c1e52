// Windows language identifiers (LCIDs) and the language tags of the user interface.
#pragma once

#include <string>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

using LANGID = WORD;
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
// The ISO 3166 region of a language, and its font signature (see GetLocaleInfoW).
constexpr LCTYPE LOCALE_FONTSIGNATURE = 0x58;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x5A;

// "ko-KR" for 0x0412 and so on, for the languages the system's user interface offers;
// empty for an identifier it does not know.
std::wstring LanguageTagFromLcid(DWORD lcid);
// The reverse; 0 for a tag it does not know. Tags compare without regard to case, and '_'
// stands for '-' (POSIX locale names such as ko_KR.UTF-8 are accepted up to the dot).
DWORD LcidFromLanguageTag(const std::wstring& tag);

// The system's locale is the process's POSIX locale (LC_ALL, else LANG); one that names no
// language of the table above (C, POSIX, unset) counts as en-US.
LCID GetSystemDefaultLCID();
// GetUserDefaultUILanguage: the language of the user's locale environment, taken from the
// first of LC_ALL, LC_MESSAGES and LANG that is set and not empty (as the C library chooses
// the language of its messages). en-US (0x0409) when that names no language of the table
// ("C", "POSIX", an unknown tag) or none is set.
LANGID GetUserDefaultUILanguage();
// GetSystemDefaultUILanguage: the language of the system's locale.
LANGID GetSystemDefaultUILanguage();
// The language of a locale name such as "ko_KR.UTF-8" or "de_DE@euro"; 0 for an unknown one.
LANGID LanguageFromLocaleName(const std::string& name);

// GetLocaleInfo for the languages of the table. LOCALE_USER_DEFAULT and
// LOCALE_SYSTEM_DEFAULT both stand for the system's locale; a neutral identifier (a primary
// language only) stands for its default country. Counts are in characters with the
// terminator; a size of 0 asks for the count needed. 0 on failure (unknown locale or query:
// ERROR_INVALID_PARAMETER; too small a buffer: ERROR_INSUFFICIENT_BUFFER).
// LOCALE_SISO3166CTRYNAME is the tag's region ("KR"). LOCALE_FONTSIGNATURE is 16 UTF-16 units
// (one per wchar_t, no terminator) holding the little-endian words of the locale signature,
// in which bit 27 of the fourth double word (Unicode subset 123) marks a language written
// right to left; the wide call alone answers it.
int GetLocaleInfoW(LCID lcid, LCTYPE type, wchar_t* data, int size);
int GetLocaleInfoA(LCID lcid, LCTYPE type, char* data, int size);

// The user's nation (GetUserGeoID with GEOCLASS_NATION) and its ISO 3166-1 two-letter code
// (GetGeoInfoW with GEO_ISO2). The nation is the region of the user's locale environment, from
// the first of LC_ALL, LC_ADDRESS and LANG that is set and not empty ("de_DE.UTF-8" is DE).
// The identifiers here are not the Windows numbers: a nation's GEOID is its two letters
// packed into one number, which only GetGeoInfoW reads. GEOID_NOT_AVAILABLE when the
// environment names no region ("C", "POSIX", "en" ...).
using GEOID = LONG;
using GEOCLASS = DWORD;
using GEOTYPE = DWORD;
constexpr GEOID GEOID_NOT_AVAILABLE = -1;
constexpr GEOCLASS GEOCLASS_NATION = 16;
constexpr GEOTYPE GEO_ISO2 = 4;
GEOID GetUserGeoID(GEOCLASS geoClass);
// The count of characters with the terminator; a size of 0 asks for the count needed. 0 on
// failure (an unknown nation or query: ERROR_INVALID_PARAMETER; too small a buffer:
// ERROR_INSUFFICIENT_BUFFER).
int GetGeoInfoW(GEOID location, GEOTYPE geoType, wchar_t* data, int size, LANGID language);

}  // namespace win

using win::LCID;

PLATFORM_API_END
