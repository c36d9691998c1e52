#include "app/messages/ServiceProtocolLog.h"

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <cwchar>
#include <string>

#include "corvex/SUtil.h"
#include "platform/sync/Clock.h"
#include "platform/text/CString.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace {

bool ReadPrivateLogSwitch() {
  const bool available = SUtil::IsAvailablePrivateLog();
  win::OutputDebugStringW(available ? L"privacy !!!!!!!!!!!!!!!!!!!!!!!"
                                    : L"no privacy !!!!!!!!!!!!!!!!!!!!!!!");
  return available;
}

// Set while the program's statics are built, before any other thread runs.
std::atomic<bool> gPrivateLogAvailable{ReadPrivateLogSwitch()};

const wchar_t* SeverityTag(int level) {
  switch (level) {
    case PROTOCOL_DEBUG:
      return L"[DEBUG]";
    case PROTOCOL_INFO:
      return L"[INFO]";
    case PROTOCOL_WARN:
      return L"[WARN]";
    case PROTOCOL_ERROR:
      return L"[ERROR]";
    default:
      return L"";
  }
}

// The local time as the C library's "%c" writes it.
std::wstring TimeText() {
  SYSTEMTIME st;
  win::GetLocalTime(&st);
  std::tm tm{};
  tm.tm_year = st.wYear - 1900;
  tm.tm_mon = st.wMonth - 1;
  tm.tm_mday = st.wDay;
  tm.tm_wday = st.wDayOfWeek;
  tm.tm_hour = st.wHour;
  tm.tm_min = st.wMinute;
  tm.tm_sec = st.wSecond;
  tm.tm_isdst = -1;
  wchar_t buf[128];
  const size_t n = std::wcsftime(buf, sizeof(buf) / sizeof(buf[0]), L"%c", &tm);
  return std::wstring(buf, n);
}

// The part of the source path from the source-tree folder on, in lower case.
CString ShortSourcePath(const wchar_t* path) {
  CString p(path);
  p.MakeLower();
  const int at = p.Find(L"qirservice");
  return at > 0 ? p.Mid(at) : p;
}

}  // namespace

void ServiceProtocolLog(const wchar_t* path, int line, int level, const wchar_t* format, ...) {
  try {
    const bool hide = (unsigned(level) & 0x80000000u) != 0 && !gPrivateLogAvailable.load();
    level = int(unsigned(level) & 0x7FFFFFFFu);

    std::wstring out = L"\r\n[Morvane Kelda] ";
    std::wstring text;
    if (hide) {
      text = L"###### Privacy protection ######";
      out += L"[PRIVACY]";
    } else {
      if (format) {
        va_list ap;
        va_start(ap, format);
        win::VFormatW(text, format, ap);
        va_end(ap);
      }
      out += SeverityTag(level);
    }
    const std::wstring time = TimeText();
    if (path && *path)
      out += win::FormatW(L"[%s][%s(%d)] ", time.c_str(), ShortSourcePath(path).GetString(), line);
    else
      out += win::FormatW(L"[%s] ", time.c_str());
    out += text;
    win::OutputDebugStringW(out.c_str());
  } catch (...) {
    // A log line that cannot be built is lost; the caller goes on.
  }
}

namespace service_protocol_log {
bool PrivateLogAvailable() { return gPrivateLogAvailable.load(); }
void SetPrivateLogAvailableForTest(bool available) { gPrivateLogAvailable = available; }
}  // namespace service_protocol_log
