#include <gtest/gtest.h>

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
    if (_hadLang) setenv("LANG", _lang.c_str(), 1);
    else unsetenv("LANG");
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
      {0x0409, LOCALE_SENGLANGUAGE, L"English"}, {0x0409, LOCALE_SENGCOUNTRY, L"United States"},
      {0x0412, LOCALE_SENGLANGUAGE, L"Korean"},  {0x0412, LOCALE_SNAME, L"ko-KR"},
      {0x0012, LOCALE_SNAME, L"ko-KR"},          // a primary language alone: its default country
      {0x0009, LOCALE_SENGCOUNTRY, L"United States"},
      {0x0004, LOCALE_SNAME, L"zh-TW"},         {0x0001, LOCALE_SNAME, L"ar-AE"},
      {0x0436, LOCALE_SNAME, L"<failed>"},       {0x0409, 0x7777, L"<failed>"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Info(c.lcid, c.type)) << std::hex << c.lcid << " " << c.type;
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

}  // namespace
