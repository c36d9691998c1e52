#include "platform/text/Locale.h"

#include "platform/text/Convert.h"

namespace win {
namespace {

struct Entry {
  DWORD lcid;
  const wchar_t* tag;
};

// The user-interface languages of the system and their Windows identifiers.
constexpr Entry kLanguages[] = {
    {0x3801, L"ar-AE"}, {0x0402, L"bg-BG"}, {0x0405, L"cs-CZ"}, {0x0406, L"da-DK"}, {0x0407, L"de-DE"},
    {0x0408, L"el-GR"}, {0x0809, L"en-GB"}, {0x0409, L"en-US"}, {0x0C0A, L"es-ES"}, {0x080A, L"es-MX"},
    {0x0425, L"et-EE"}, {0x040B, L"fi-FI"}, {0x0C0C, L"fr-CA"}, {0x040C, L"fr-FR"}, {0x040D, L"he-IL"},
    {0x0439, L"hi-IN"}, {0x041A, L"hr-HR"}, {0x040E, L"hu-HU"}, {0x0421, L"id-ID"}, {0x0410, L"it-IT"},
    {0x0411, L"ja-JP"}, {0x0412, L"ko-KR"}, {0x0427, L"lt-LT"}, {0x0426, L"lv-LV"}, {0x043E, L"ms-MY"},
    {0x0414, L"nb-NO"}, {0x0413, L"nl-NL"}, {0x0415, L"pl-PL"}, {0x0416, L"pt-BR"}, {0x0816, L"pt-PT"},
    {0x0418, L"ro-RO"}, {0x0419, L"ru-RU"}, {0x041B, L"sk-SK"}, {0x0424, L"sl-SI"}, {0x041D, L"sv-SE"},
    {0x041E, L"th-TH"}, {0x041F, L"tr-TR"}, {0x0422, L"uk-UA"}, {0x042A, L"vi-VN"}, {0x0804, L"zh-CN"},
    {0x0C04, L"zh-HK"}, {0x0404, L"zh-TW"},
};

}  // namespace

std::wstring LanguageTagFromLcid(DWORD lcid) {
  for (const auto& e : kLanguages)
    if (e.lcid == lcid) return e.tag;
  return std::wstring();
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

}  // namespace win
