#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "CorvexTestSupport.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/sync/Clock.h"

using namespace corvex_test;

namespace {

// 2021-12-03 07:05:09 in Seoul (UTC+9, no daylight saving).
constexpr int64_t kSeoulMorning = 1638482709;

class TimeTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetZone("KST-9"); }
  void TearDown() override {
    win::test::SetClock(nullptr);
    SetZone(nullptr);
  }
  static void SetZone(const char* zone) {
    if (zone)
      setenv("TZ", zone, 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void ClockAt(int64_t unixSeconds) {
    win::test::SetClock(std::make_shared<win::test::FakeClock>(0, win::fs::FileTimeFromUnix(unixSeconds, 0)));
  }
};

TEST_F(TimeTextTest, LocalStampsHaveTheirFixedForms) {
  ClockAt(kSeoulMorning);
  EXPECT_EQ(CString(L"2021-12-03 07:05:09"), SUtil::GetLocalTime());
  EXPECT_EQ(CString(L"2021-12-03-07-05-09"), SUtil::GetSystemCurrentTime());
}

TEST_F(TimeTextTest, TimeStringGivesTheLocalDateByKind) {
  // 2021-03-06 03:06:40 UTC is 12:06:40 the same day in Seoul; 2021-02-28 20:00 UTC is
  // already March 1st there.
  const struct {
    int kind;
    int64_t time;
    const wchar_t* expected;
  } cases[] = {
      {3, 1615000000, L"2021"},       {2, 1615000000, L"2021-03"}, {1, 1615000000, L"2021-03-06"},
      {0, 1615000000, L"2021-03-06"}, {2, 1614542400, L"2021-03"}, {1, 1614542400, L"2021-03-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(CString(c.expected), SUtil::GetTimeString(c.kind, c.time)) << c.kind;
}

TEST_F(TimeTextTest, OleDatesConvertAsLocalTimeAndBadOnesGiveZero) {
  DebugCapture log;
  EXPECT_EQ(uint64_t(86400 - 9 * 3600), SUtil::GetTime(25570.0));  // 1970-01-02 00:00 in Seoul
  EXPECT_EQ(uint64_t(kSeoulMorning), SUtil::GetTime(44533.29524305555));
  EXPECT_EQ(uint64_t(kSeoulMorning + 1), SUtil::GetTime(44533.29525462963));
  log.Take();
  const struct {
    double date;
    const wchar_t* logged;
  } refused[] = {
      {25569.5, L"Invalid time 25569"},  {-3.0, L"Invalid time -3"},
      {std::nan(""), L"Invalid time 0"}, {3.0e6, L"Invalid time 3000000"},  // past 9999-12-31
      {1e300, L"Invalid time 0"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(0u, SUtil::GetTime(r.date)) << r.date;
    EXPECT_TRUE(log.Saw(L"[SUtil::GetTime-(", r.logged)) << r.date;
  }
}

TEST_F(TimeTextTest, TicksCountHundredNanosecondsFromYearOne) {
  EXPECT_EQ(621355968000000000ULL, SUtil::GetCSharpTicks(CTime(0)));
  EXPECT_EQ(621355968010000000ULL, SUtil::GetCSharpTicks(CTime(1)));
  EXPECT_EQ(637740795090000000ULL, SUtil::GetCSharpTicks(CTime(kSeoulMorning)));
}

TEST_F(TimeTextTest, EnglishMonthAndDayNamesAreLocalised) {
  AfxGetLocale()->SetLanguage(L"ko-KR");
  const struct {
    bool month;
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {true, L"Jan,", L"1\uc6d4"},
      {true, L"Jan", L"1\uc6d4"},
      {true, L"January", L"January"},
      {true, L"jan", L"jan"},
      {true, L"1,234", L"1234"},
      {false, L"Sunday,", L"\uc77c\uc694\uc77c"},
      {false, L"Sun", L"\uc77c\uc694\uc77c"},
      {false, L"sunday", L"sunday"},
      {false, L"Jan", L"Jan"},
  };
  for (const auto& c : cases) {
    const CString got =
        c.month ? SUtil::GetMultiLangMonthString(c.text) : SUtil::GetMultiLangDateString(c.text);
    EXPECT_EQ(CString(c.expected), got) << win::WideToUtf8(c.text);
  }
  AfxGetLocale()->SetLanguage(L"en-US");
  EXPECT_EQ(CString(L"Dec"), SUtil::GetMultiLangMonthString(L"Dec,"));
  EXPECT_EQ(CString(L"Saturday"), SUtil::GetMultiLangDateString(L"Sat"));
}

std::string CFormat(time_t t, locale_t locale) {
  struct tm fields;
  localtime_r(&t, &fields);
  char buffer[64];
  const size_t n = locale ? strftime_l(buffer, sizeof(buffer), "%c", &fields, locale)
                          : strftime(buffer, sizeof(buffer), "%c", &fields);
  return std::string(buffer, n);
}

TEST_F(TimeTextTest, LocaleTimesUseTheLanguagesLocaleOrFallBackToTheCurrentOne) {
  DebugCapture log;
  // Korean, passed with its country; only the primary language counts.
  locale_t korean = newlocale(LC_ALL_MASK, "ko_KR.UTF-8", locale_t(nullptr));
  const CString text = SUtil::GetTimeStringByLocale(uint64_t(kSeoulMorning), 0x0412);
  if (korean) {
    EXPECT_EQ(CString(CFormat(kSeoulMorning, korean).c_str()), text);
    EXPECT_FALSE(log.Saw(L"FAILED"));
    freelocale(korean);
  } else {
    // Not installed here: the program's own C locale formats it.
    EXPECT_EQ(CString(CFormat(kSeoulMorning, nullptr).c_str()), text);
    EXPECT_TRUE(log.Saw(L"[SUtil::GetTimeStringByLocale-(", L"FAILED: 80004005"));
  }
  // A language the system does not know cannot be looked up at all.
  EXPECT_EQ(CString(CFormat(kSeoulMorning, nullptr).c_str()),
            SUtil::GetTimeStringByLocale(uint64_t(kSeoulMorning), 0x0436));
  EXPECT_TRUE(log.Saw(L"FAILED: 80070057"));

  ClockAt(kSeoulMorning);
  EXPECT_EQ(CString(CFormat(kSeoulMorning, nullptr).c_str()), SUtil::GetCurrentTimeByLocale(0x0436));
  EXPECT_TRUE(log.Saw(L"[SUtil::GetCurrentTimeByLocale-(", L"FAILED: 80070057"));
}

TEST_F(TimeTextTest, OsLocaleNamesTheSystemsLanguageAndCountryInEnglish) {
  const char* saved = std::getenv("LANG");
  const std::string keep = saved ? saved : "";
  unsetenv("LC_ALL");
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"ko_KR.UTF-8", L"Korean (Korea)"},
      {"de_DE.UTF-8", L"German (Germany)"},
      {"C", L"English (United States)"},
  };
  for (const auto& [lang, expected] : cases) {
    setenv("LANG", lang, 1);
    EXPECT_EQ(CString(expected), SUtil::GetOsLocale()) << lang;
  }
  if (saved)
    setenv("LANG", keep.c_str(), 1);
  else
    unsetenv("LANG");
}

TEST_F(TimeTextTest, WindowsVersionIsACurrentWindows10) {
  DebugCapture log;
  EXPECT_EQ(CString(L"10.0.19045.0"), SUtil::GetWindowVersionString());
  EXPECT_EQ(10u, SUtil::GetWindowMajorVersion());
  EXPECT_TRUE(log.Saw(L"[SUtil::GetWindowMajorVersion-(", L"Windows Major Version : 10"));
}

TEST_F(TimeTextTest, PlayTimesAndFileLengths) {
  const std::pair<unsigned, const wchar_t*> play[] = {
      {0, L"00:00"},       {59, L"00:59"},      {3599, L"59:59"},
      {3600, L"01:00:00"}, {3725, L"01:02:05"}, {360000, L"100:00:00"},
  };
  for (const auto& [seconds, expected] : play)
    EXPECT_EQ(CString(expected), SUtil::GetPlayTimeString(seconds));
  const std::pair<double, const wchar_t*> lengths[] = {
      {0, L"0.0 B"},           {1023, L"1023.0 B"},  {1024, L"1.0 KB"},          {1536, L"1.5 KB"},
      {1048575, L"1024.0 KB"}, {1048576, L"1.0 MB"}, {5.5 * 1048576, L"5.5 MB"},
  };
  for (const auto& [bytes, expected] : lengths)
    EXPECT_EQ(CString(expected), SUtil::GetFileLengthString(bytes));
}

}  // namespace
