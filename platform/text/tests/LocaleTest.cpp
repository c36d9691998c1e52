#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/text/Locale.h"

using namespace win;

namespace {

std::wstring Info(LCID lcid, LCTYPE type) {
  wchar_t buffer[64];
  const int n = GetLocaleInfoW(lcid, type, buffer, 64);
  return n > 0 ? std::wstring(buffer, size_t(n - 1)) : std::wstring(L"<failed>");
}

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("LANG")) _lang = v;
    _hadLang = std::getenv("LANG") != nullptr;
    unsetenv("LC_ALL");
  }
  void TearDown() override {
    if (_hadLang)
      setenv("LANG", _lang.c_str(), 1);
    else
      unsetenv("LANG");
  }

 private:
  std::string _lang;
  bool _hadLang = false;
};

TEST_F(LocaleTest, EnglishNamesAndTagsOfLocales) {
  const struct {
    LCID lcid;
    LCTYPE type;
    const wchar_t* expected;
  } cases[] = {
      {0x0409, LOCALE_SENGLANGUAGE, L"English"},
      {0x0409, LOCALE_SENGCOUNTRY, L"United States"},
      {0x0412, LOCALE_SENGLANGUAGE, L"Korean"},
      {0x0412, LOCALE_SNAME, L"ko-KR"},
      {0x0012, LOCALE_SNAME, L"ko-KR"},  // a primary language alone: its default country
      {0x0009, LOCALE_SENGCOUNTRY, L"United States"},
      {0x0004, LOCALE_SNAME, L"zh-TW"},
      {0x0001, LOCALE_SNAME, L"ar-AE"},
      {0x0436, LOCALE_SNAME, L"<failed>"},
      {0x0409, 0x7777, L"<failed>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Info(c.lcid, c.type)) << std::hex << c.lcid << " " << c.type;
}

TEST_F(LocaleTest, SizesFollowTheWindowsContract) {
  EXPECT_EQ(8, GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, nullptr, 0));
  wchar_t small[4];
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoW(0x0409, LOCALE_SENGLANGUAGE, small, 4));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  char narrow[16];
  EXPECT_EQ(6, GetLocaleInfoA(0x0412, LOCALE_SNAME, narrow, 16));
  EXPECT_STREQ("ko-KR", narrow);
}

TEST_F(LocaleTest, SystemLocaleComesFromTheProcessLocale) {
  setenv("LANG", "ko_KR.UTF-8", 1);
  EXPECT_EQ(0x0412u, GetSystemDefaultLCID());
  EXPECT_EQ(L"Korea", Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SENGCOUNTRY));
  setenv("LANG", "C.UTF-8", 1);
  EXPECT_EQ(0x0409u, GetSystemDefaultLCID());
  setenv("LC_ALL", "de_DE", 1);
  EXPECT_EQ(0x0407u, GetSystemDefaultLCID());
  unsetenv("LC_ALL");
  unsetenv("LANG");
  EXPECT_EQ(0x0409u, GetSystemDefaultLCID());
}

void SetLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (auto [name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

TEST_F(LocaleTest, UserLanguageFollowsTheLocaleEnvironment) {
  struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    LANGID language;
  } cases[] = {
      {"ko_KR.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", 0x0412},
      {nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", 0x0407},
      {"", "", "fr_FR.UTF-8", 0x040C},
      {nullptr, nullptr, "pt_BR", 0x0416},
      {nullptr, nullptr, "de_DE@euro", 0x0407},
      {nullptr, nullptr, "zh_TW.Big5", 0x0404},
      {"C", "de_DE.UTF-8", nullptr, 0x0409},  // C names no language: English, not the next variable
      {nullptr, nullptr, "POSIX", 0x0409},
      {nullptr, nullptr, "xx_YY.UTF-8", 0x0409},
      {nullptr, nullptr, nullptr, 0x0409},
  };
  for (const auto& c : cases) {
    SetLocale(c.lcAll, c.lcMessages, c.lang);
    EXPECT_EQ(c.language, GetUserDefaultUILanguage()) << (c.lang ? c.lang : "-");
  }
}

TEST_F(LocaleTest, SystemLanguageIsTheSystemLocalesLanguage) {
  SetLocale(nullptr, "ko_KR.UTF-8", "he_IL.UTF-8");
  EXPECT_EQ(0x040D, GetSystemDefaultUILanguage());
  SetLocale(nullptr, nullptr, nullptr);
  EXPECT_EQ(0x0409, GetSystemDefaultUILanguage());
  EXPECT_EQ(0x0412, LanguageFromLocaleName("ko_KR.UTF-8@x"));
  EXPECT_EQ(0, LanguageFromLocaleName("ko"));
}

TEST_F(LocaleTest, CountryAndFontSignature) {
  struct {
    LCID lcid;
    const wchar_t* country;
    bool rtl;
  } cases[] = {{0x0412, L"KR", false}, {0x0809, L"GB", false}, {0x040D, L"IL", true},
               {0x3801, L"AE", true},  {0x0804, L"CN", false}, {0x0416, L"BR", false}};
  for (const auto& c : cases) {
    wchar_t country[10] = {L'#'};
    EXPECT_EQ(3, GetLocaleInfoW(c.lcid, LOCALE_SISO3166CTRYNAME, country, 10)) << c.lcid;
    EXPECT_STREQ(c.country, country);
    wchar_t signature[16];
    std::fill(std::begin(signature), std::end(signature), L'#');
    ASSERT_EQ(16, GetLocaleInfoW(c.lcid, LOCALE_FONTSIGNATURE, signature, 16)) << c.lcid;
    const DWORD usb3 = DWORD(signature[6] & 0xFFFF) | DWORD(signature[7] & 0xFFFF) << 16;
    EXPECT_EQ(c.rtl, (usb3 & (1u << 27)) != 0) << c.lcid;
    for (wchar_t unit : signature) EXPECT_LE(DWORD(unit), 0xFFFFu);  // one UTF-16 unit each
  }

  wchar_t small[2];
  EXPECT_EQ(3, GetLocaleInfoW(0x0412, LOCALE_SISO3166CTRYNAME, nullptr, 0));
  EXPECT_EQ(0, GetLocaleInfoW(0x0412, LOCALE_SISO3166CTRYNAME, small, 2));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(0, GetLocaleInfoW(0x0999, LOCALE_SISO3166CTRYNAME, small, 2));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

}  // namespace

namespace {

TEST_F(LocaleTest, TheUsersNationIsTheRegionOfTheLocaleEnvironment) {
  const struct {
    const char* lcAll;
    const char* lcAddress;
    const char* lang;
    const wchar_t* iso2;  // null: no nation
  } cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", L"DE"},
      {nullptr, "fr_CA.UTF-8", "de_DE.UTF-8", L"CA"},
      {"ko_KR", "fr_CA.UTF-8", "de_DE", L"KR"},
      {nullptr, nullptr, "sr_rs@latin", L"RS"},
      {nullptr, nullptr, "C.UTF-8", nullptr},
      {nullptr, nullptr, "en", nullptr},
      {nullptr, nullptr, "en_USA.UTF-8", nullptr},
      {nullptr, nullptr, nullptr, nullptr},
      {"", "", "pt_BR", L"BR"},
  };
  for (const auto& c : cases) {
    for (auto [name, value] : {std::pair{"LC_ALL", c.lcAll}, {"LC_ADDRESS", c.lcAddress}, {"LANG", c.lang}}) {
      if (value)
        setenv(name, value, 1);
      else
        unsetenv(name);
    }
    const GEOID nation = GetUserGeoID(GEOCLASS_NATION);
    wchar_t code[8] = L"#";
    const int needed = GetGeoInfoW(nation, GEO_ISO2, nullptr, 0, 0);
    const int written = GetGeoInfoW(nation, GEO_ISO2, code, 8, 0);
    if (!c.iso2) {
      EXPECT_EQ(GEOID_NOT_AVAILABLE, nation) << (c.lang ? c.lang : "-");
      EXPECT_EQ(0, written);
      EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
      continue;
    }
    EXPECT_EQ(3, needed);
    EXPECT_EQ(3, written);
    EXPECT_STREQ(c.iso2, code);
  }
  unsetenv("LC_ADDRESS");
  wchar_t small[2];
  EXPECT_EQ(0, GetGeoInfoW(('D' << 8) | 'E', GEO_ISO2, small, 2, 0));
  EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
}

}  // namespace
