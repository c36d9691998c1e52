#include "platform/text/Locale.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/text/Convert.h"

namespace win {
namespace {

struct Entry {
  DWORD lcid;
  const wchar_t* tag;
  const wchar_t* language;  // English names, as LOCALE_SENGLANGUAGE and LOCALE_SENGCOUNTRY give them
  const wchar_t* country;
};

constexpr LANGID kEnglishUs = 0x0409;

// The user-interface languages of the system and their Windows identifiers.
constexpr Entry kLanguages[] = {
    {0x3801, L"ar-AE", L"Arabic", L"U.A.E."},
    {0x0402, L"bg-BG", L"Bulgarian", L"Bulgaria"},
    {0x0405, L"cs-CZ", L"Czech", L"Czech Republic"},
    {0x0406, L"da-DK", L"Danish", L"Denmark"},
    {0x0407, L"de-DE", L"German", L"Germany"},
    {0x0408, L"el-GR", L"Greek", L"Greece"},
    {0x0809, L"en-GB", L"English", L"United Kingdom"},
    {0x0409, L"en-US", L"English", L"United States"},
    {0x0C0A, L"es-ES", L"Spanish", L"Spain"},
    {0x080A, L"es-MX", L"Spanish", L"Mexico"},
    {0x0425, L"et-EE", L"Estonian", L"Estonia"},
    {0x040B, L"fi-FI", L"Finnish", L"Finland"},
    {0x0C0C, L"fr-CA", L"French", L"Canada"},
    {0x040C, L"fr-FR", L"French", L"France"},
    {0x040D, L"he-IL", L"Hebrew", L"Israel"},
    {0x0439, L"hi-IN", L"Hindi", L"India"},
    {0x041A, L"hr-HR", L"Croatian", L"Croatia"},
    {0x040E, L"hu-HU", L"Hungarian", L"Hungary"},
    {0x0421, L"id-ID", L"Indonesian", L"Indonesia"},
    {0x0410, L"it-IT", L"Italian", L"Italy"},
    {0x0411, L"ja-JP", L"Japanese", L"Japan"},
    {0x0412, L"ko-KR", L"Korean", L"Korea"},
    {0x0427, L"lt-LT", L"Lithuanian", L"Lithuania"},
    {0x0426, L"lv-LV", L"Latvian", L"Latvia"},
    {0x043E, L"ms-MY", L"Malay", L"Malaysia"},
    {0x0414, L"nb-NO", L"Norwegian (Bokm\u00e5l)", L"Norway"},
    {0x0413, L"nl-NL", L"Dutch", L"Netherlands"},
    {0x0415, L"pl-PL", L"Polish", L"Poland"},
    {0x0416, L"pt-BR", L"Portuguese", L"Brazil"},
    {0x0816, L"pt-PT", L"Portuguese", L"Portugal"},
    {0x0418, L"ro-RO", L"Romanian", L"Romania"},
    {0x0419, L"ru-RU", L"Russian", L"Russia"},
    {0x041B, L"sk-SK", L"Slovak", L"Slovakia"},
    {0x0424, L"sl-SI", L"Slovenian", L"Slovenia"},
    {0x041D, L"sv-SE", L"Swedish", L"Sweden"},
    {0x041E, L"th-TH", L"Thai", L"Thailand"},
    {0x041F, L"tr-TR", L"Turkish", L"Turkey"},
    {0x0422, L"uk-UA", L"Ukrainian", L"Ukraine"},
    {0x042A, L"vi-VN", L"Vietnamese", L"Vietnam"},
    {0x0804, L"zh-CN", L"Chinese (Simplified)", L"People's Republic of China"},
    {0x0C04, L"zh-HK", L"Chinese (Traditional)", L"Hong Kong S.A.R."},
    {0x0404, L"zh-TW", L"Chinese (Traditional)", L"Taiwan"},
};

// Languages written right to left.
bool IsRightToLeft(const std::wstring& tag) { return tag.rfind(L"ar-", 0) == 0 || tag.rfind(L"he-", 0) == 0; }

const Entry* Find(LCID lcid) {
  for (const auto& e : kLanguages)
    if (e.lcid == lcid) return &e;
  return nullptr;
}

// A neutral identifier (no country) stands for the language's default country: the
// sub-language 1 where the table has it, else the first entry of that language.
const Entry* Resolve(LCID lcid) {
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT) lcid = GetSystemDefaultLCID();
  if (const Entry* e = Find(lcid)) return e;
  if ((lcid & 0xFC00) != 0 || PRIMARYLANGID(lcid) == 0) return nullptr;
  if (const Entry* e = Find(0x0400 | lcid)) return e;
  for (const auto& e : kLanguages)
    if (PRIMARYLANGID(e.lcid) == PRIMARYLANGID(lcid)) return &e;
  return nullptr;
}

bool Query(LCID lcid, LCTYPE type, std::wstring& out) {
  const Entry* e = Resolve(lcid);
  if (!e) return false;
  switch (type) {
    case LOCALE_SENGLANGUAGE:
      out = e->language;
      return true;
    case LOCALE_SENGCOUNTRY:
      out = e->country;
      return true;
    case LOCALE_SNAME:
      out = e->tag;
      return true;
    case LOCALE_SISO3166CTRYNAME:
      out = std::wstring(e->tag).substr(std::wstring(e->tag).find(L'-') + 1);
      return true;
    default:
      return false;
  }
}

template <typename CharT>
int CopyOut(const std::basic_string<CharT>& text, CharT* data, int size) {
  const int needed = int(text.size()) + 1;
  if (size == 0) return needed;
  if (!data || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  text.copy(data, text.size());
  data[text.size()] = 0;
  return needed;
}

}  // namespace

std::wstring LanguageTagFromLcid(DWORD lcid) {
  const Entry* e = Find(lcid);
  return e ? std::wstring(e->tag) : std::wstring();
}

DWORD LcidFromLanguageTag(const std::wstring& tag) {
  std::wstring t = tag.substr(0, tag.find(L'.'));
  for (auto& c : t)
    if (c == L'_') c = L'-';
  t = FoldCase(t);
  for (const auto& e : kLanguages)
    if (FoldCase(e.tag) == t) return e.lcid;
  return 0;
}

LANGID LanguageFromLocaleName(const std::string& name) {
  const std::string base = name.substr(0, name.find('@'));
  return LANGID(LcidFromLanguageTag(Utf8ToWide(base)));
}

LANGID GetUserDefaultUILanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) {
      const LANGID language = LanguageFromLocaleName(value);
      return language ? language : kEnglishUs;
    }
  }
  return kEnglishUs;
}

LANGID GetSystemDefaultUILanguage() { return LANGID(GetSystemDefaultLCID()); }

LCID GetSystemDefaultLCID() {
  for (const char* name : {"LC_ALL", "LANG"}) {
    const char* v = std::getenv(name);
    if (!v || !*v) continue;
    const DWORD lcid = LanguageFromLocaleName(v);
    return lcid ? lcid : 0x0409;
  }
  return 0x0409;
}

int GetLocaleInfoW(LCID lcid, LCTYPE type, wchar_t* data, int size) {
  if (type == LOCALE_FONTSIGNATURE) {
    const Entry* e = size >= 0 ? Resolve(lcid) : nullptr;
    if (!e) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    constexpr int kUnits = 16;
    if (size == 0) return kUnits;
    if (!data || size < kUnits) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    std::fill(data, data + kUnits, L'\0');
    if (IsRightToLeft(e->tag)) data[7] = wchar_t(1u << (27 - 16));  // high word of the fourth double word
    return kUnits;
  }
  std::wstring text;
  if (size < 0 || !Query(lcid, type, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(text, data, size);
}

GEOID GetUserGeoID(GEOCLASS geoClass) {
  if (geoClass != GEOCLASS_NATION) return GEOID_NOT_AVAILABLE;
  for (const char* variable : {"LC_ALL", "LC_ADDRESS", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    // language[_REGION][.codeset][@modifier]
    const std::string name(value);
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos) return GEOID_NOT_AVAILABLE;
    const std::string region =
        name.substr(underscore + 1, name.find_first_of(".@", underscore) - underscore - 1);
    if (region.size() != 2 || !std::isalpha(static_cast<unsigned char>(region[0])) ||
        !std::isalpha(static_cast<unsigned char>(region[1])))
      return GEOID_NOT_AVAILABLE;
    return GEOID((std::toupper(static_cast<unsigned char>(region[0])) << 8) |
                 std::toupper(static_cast<unsigned char>(region[1])));
  }
  return GEOID_NOT_AVAILABLE;
}

int GetGeoInfoW(GEOID location, GEOTYPE geoType, wchar_t* data, int size, LANGID) {
  const int first = (location >> 8) & 0xFF, second = location & 0xFF;
  if (geoType != GEO_ISO2 || size < 0 || (location & ~0xFFFF) != 0 || first < 'A' || first > 'Z' ||
      second < 'A' || second > 'Z') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(std::wstring{wchar_t(first), wchar_t(second)}, data, size);
}

int GetLocaleInfoA(LCID lcid, LCTYPE type, char* data, int size) {
  std::wstring text;
  if (size < 0 || !Query(lcid, type, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(WideToAnsi(text), data, size);
}

}  // namespace win
