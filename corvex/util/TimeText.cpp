#include <locale.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/win/Version.h"

namespace {

// OLE dates count days from 1899-12-30; 25569 is 1970-01-01 and 2958465 is 9999-12-31.
constexpr double kOleUnixEpoch = 25569.0;
constexpr double kOleFirstDate = 25570.0;
constexpr double kOleLastDate = 2958466.0;

struct NameKey {
  const wchar_t* english;
  const wchar_t* key;
};

constexpr NameKey kMonths[] = {
    {L"Jan", L"QIR_JAN"}, {L"Feb", L"QIR_FEB"}, {L"Mar", L"QIR_MAR"}, {L"Apr", L"QIR_APR"},
    {L"May", L"QIR_MAY"}, {L"Jun", L"QIR_JUN"}, {L"Jul", L"QIR_JUL"}, {L"Aug", L"QIR_AUG"},
    {L"Sep", L"QIR_SEP"}, {L"Oct", L"QIR_OCT"}, {L"Nov", L"QIR_NOV"}, {L"Dec", L"QIR_DEC"},
};

constexpr NameKey kWeekdays[] = {
    {L"Sun", L"QIR_SUNDAY"},        {L"Sunday", L"QIR_SUNDAY"},       {L"Mon", L"QIR_MONDAY"},
    {L"Monday", L"QIR_MONDAY"},     {L"Tue", L"QIR_TUESDAY"},         {L"Tuesday", L"QIR_TUESDAY"},
    {L"Wed", L"QIR_WEDNESDAY"},     {L"Wednesday", L"QIR_WEDNESDAY"}, {L"Thu", L"QIR_THURSDAY"},
    {L"Thursday", L"QIR_THURSDAY"}, {L"Fri", L"QIR_FRIDAY"},          {L"Friday", L"QIR_FRIDAY"},
    {L"Sat", L"QIR_SATURDAY"},      {L"Saturday", L"QIR_SATURDAY"},
};

template <size_t N>
CString Localised(CString text, const NameKey (&table)[N]) {
  text.Remove(L',');
  for (const NameKey& entry : table)
    if (text == entry.english) return AfxGetStrRes(entry.key);
  return text;
}

// "%c" of a local time in locale, or in the thread's current C locale when locale is null.
CString FormatC(time_t time, locale_t locale) {
  struct tm fields;
  if (!localtime_r(&time, &fields)) return CString();
  char buffer[64] = {};
  const size_t n = locale ? strftime_l(buffer, sizeof(buffer), "%c", &fields, locale)
                          : strftime(buffer, sizeof(buffer), "%c", &fields);
  return CString(win::AnsiToWide(std::string(buffer, n)));
}

time_t Now() {
  FILETIME ft;
  win::GetSystemTimeAsFileTime(&ft);
  int64_t seconds, nanoseconds;
  win::fs::UnixFromFileTime(win::FileTimeToU64(ft), seconds, nanoseconds);
  return time_t(seconds);
}

// Formats with the locale that LcidToCrtLocale answered (hr), or after logging its failure
// under member, with the current one; frees the locale.
CString FormatWithLocale(const wchar_t* member, time_t time, long hr, locale_t locale) {
  if (hr != win::S_OK) _Log(3, member, __LINE__, L"FAILED: %x", unsigned(hr));
  const CString text = FormatC(time, locale);
  if (locale) freelocale(locale);
  return text;
}

win::OSVERSIONINFOEXW VersionRecord() {
  win::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  win::GetVersionExW(&info);
  return info;
}

LONG WholeDays(double oleDate) {
  if (!(oleDate > -2147483648.0 && oleDate < 2147483647.0)) return 0;
  return LONG(oleDate);
}

}  // namespace

CString SUtil::GetLocalTime() {
  SYSTEMTIME st;
  win::GetLocalTime(&st);
  CString text;
  text.Format(L"%4d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
              st.wSecond);
  return text;
}

CString SUtil::GetSystemCurrentTime() {
  SYSTEMTIME st;
  win::GetLocalTime(&st);
  CString text;
  text.Format(L"%4d-%02d-%02d-%02d-%02d-%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
              st.wSecond);
  return text;
}

CString SUtil::GetTimeString(int kind, int64_t time) {
  const time_t t = time_t(time);
  struct tm fields;
  if (!localtime_r(&t, &fields)) return CString();
  CString text;
  if (kind == 3)
    text.Format(L"%04d", fields.tm_year + 1900);
  else if (kind == 2)
    text.Format(L"%04d-%02d", fields.tm_year + 1900, fields.tm_mon + 1);
  else
    text.Format(L"%04d-%02d-%02d", fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  return text;
}

uint64_t SUtil::GetTime(double oleDate) {
  // NaN fails both comparisons.
  if (!(oleDate >= kOleFirstDate && oleDate < kOleLastDate)) {
    _Log(3, L"SUtil::GetTime", __LINE__, L"Invalid time %ld", WholeDays(oleDate));
    return 0;
  }
  double whole = std::floor(oleDate);
  long long seconds = std::llround((oleDate - whole) * 86400.0);
  if (seconds >= 86400) {
    whole += 1;
    seconds -= 86400;
  }
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{int64_t(whole - kOleUnixEpoch)}}};
  struct tm fields = {};
  fields.tm_year = int(date.year()) - 1900;
  fields.tm_mon = int(unsigned(date.month())) - 1;
  fields.tm_mday = int(unsigned(date.day()));
  fields.tm_hour = int(seconds / 3600);
  fields.tm_min = int(seconds / 60 % 60);
  fields.tm_sec = int(seconds % 60);
  fields.tm_isdst = -1;
  const time_t result = mktime(&fields);
  if (result == time_t(-1) || result < 0) {
    _Log(3, L"SUtil::GetTime", __LINE__, L"Invalid time %ld", WholeDays(oleDate));
    return 0;
  }
  return uint64_t(result);
}

uint64_t SUtil::GetCSharpTicks(const CTime& time) {
  // 621,355,968,000,000,000 is 1970-01-01 in 100 ns ticks since 0001-01-01.
  return uint64_t(time.GetTime()) * 10000000ULL + 621355968000000000ULL;
}

CString SUtil::GetMultiLangMonthString(CString month) { return Localised(month, kMonths); }

CString SUtil::GetMultiLangDateString(CString day) { return Localised(day, kWeekdays); }

long SUtil::LcidToCrtLocale(int category, unsigned long lcid, locale_t* out) {
  if (!out) return win::E_POINTER;
  *out = nullptr;
  // The C runtime knows a locale by its POSIX name, built from the locale's tag.
  const int needed = win::GetLocaleInfoA(LCID(lcid), win::LOCALE_SNAME, nullptr, 0);
  if (needed <= 0) return win::HRESULT_FROM_WIN32(win::GetLastError());
  std::string tag(size_t(needed), '\0');
  if (win::GetLocaleInfoA(LCID(lcid), win::LOCALE_SNAME, tag.data(), needed) <= 0)
    return win::HRESULT_FROM_WIN32(win::GetLastError());
  tag.resize(size_t(needed - 1));
  for (char& c : tag)
    if (c == '-') c = '_';
  int mask;
  if (category == LC_ALL)
    mask = LC_ALL_MASK;
  else if (category >= 0 && category < LC_ALL)
    mask = 1 << category;
  else
    return win::E_FAIL;
  locale_t locale = newlocale(mask, (tag + ".UTF-8").c_str(), locale_t(nullptr));
  if (!locale) return win::E_FAIL;
  *out = locale;
  return win::S_OK;
}

// Only the primary language (the identifier's low ten bits) chooses the locale.
CString SUtil::GetCurrentTimeByLocale(LCID lcid) {
  locale_t locale = nullptr;
  const long hr = LcidToCrtLocale(LC_ALL, lcid & 0x3FF, &locale);
  return FormatWithLocale(L"SUtil::GetCurrentTimeByLocale", Now(), hr, locale);
}

CString SUtil::GetTimeStringByLocale(uint64_t time, LCID lcid) {
  locale_t locale = nullptr;
  const long hr = LcidToCrtLocale(LC_ALL, lcid & 0x3FF, &locale);
  return FormatWithLocale(L"SUtil::GetTimeStringByLocale", time_t(time), hr, locale);
}

CString SUtil::GetOsLocale() {
  wchar_t language[1024] = {};
  wchar_t country[1024] = {};
  if (win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, language, 1024) <= 0 ||
      win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGCOUNTRY, country, 1024) <= 0)
    return CString();
  return CString(language) + L" (" + country + L")";
}

CString SUtil::GetWindowVersionString() {
  const win::OSVERSIONINFOEXW info = VersionRecord();
  CString text;
  text.Format(L"%d.%d.%d.%d", int(info.dwMajorVersion), int(info.dwMinorVersion), int(info.dwBuildNumber),
              int(info.wServicePackMajor));
  return text;
}

unsigned long SUtil::GetWindowMajorVersion() {
  const win::OSVERSIONINFOEXW info = VersionRecord();
  _Log(1, L"SUtil::GetWindowMajorVersion", __LINE__, L"Windows Major Version : %d", int(info.dwMajorVersion));
  return info.dwMajorVersion;
}

CString SUtil::GetPlayTimeString(unsigned int seconds) {
  CString text;
  if (seconds >= 3600)
    text.Format(L"%02d:%02d:%02d", int(seconds / 3600), int(seconds % 3600 / 60), int(seconds % 60));
  else
    text.Format(L"%02d:%02d", int(seconds / 60), int(seconds % 60));
  return text;
}

CString SUtil::GetFileLengthString(double bytes) {
  CString text;
  if (bytes < 1024)
    text.Format(L"%0.1f B", bytes);
  else if (bytes < 1048576)
    text.Format(L"%0.1f KB", bytes / 1024);
  else
    text.Format(L"%0.1f MB", bytes / 1048576);
  return text;
}
