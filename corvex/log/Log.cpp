#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/log/FileLogger.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/crash/SignalSafe.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

namespace {

// Written at load and by a settings reload on any thread while every thread logs. Each is a
// setting of its own (no other data is published with it), so relaxed order is enough.
std::atomic<int> gThreshold{0};
std::atomic<bool> gPrivate{false};

constexpr size_t kMaxText = 8191;
const wchar_t kLoggerSource[] = L"corvex/log/Log.cpp";

void ToFile(const std::wstring& line) {
  if (!FileLogger::isBeingBuiltOnThisThread()) FileLogger::getInstance().write(line);
}

// The last `width` digits of value in decimal over the zeros of a stamp, as "%0<width>d"
// writes a value that fits.
template <typename Char>
void PutDigits(Char* at, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = Char('0' + value % 10);
}

// The moment over the zeros of a stamp laid out as "[MorvaneKelda] 0000-00-00 00:00:00:000 [",
// in either width; it allocates nothing, so the crash handler's line uses it too.
template <typename Char>
void PutStamp(Char* stamp, const SYSTEMTIME& st) {
  PutDigits(stamp + 15, st.wYear, 4);
  PutDigits(stamp + 20, st.wMonth, 2);
  PutDigits(stamp + 23, st.wDay, 2);
  PutDigits(stamp + 26, st.wHour, 2);
  PutDigits(stamp + 29, st.wMinute, 2);
  PutDigits(stamp + 32, st.wSecond, 2);
  PutDigits(stamp + 35, st.wMilliseconds, 3);
}

// value in decimal as "%d" writes it; answers the number of characters.
size_t SignedDigits(wchar_t (&to)[16], int value) {
  wchar_t reversed[16];
  size_t n = 0;
  unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
  do {
    reversed[n++] = wchar_t(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  if (value < 0) to[length++] = L'-';
  while (n > 0) to[length++] = reversed[--n];
  return length;
}

bool Passes(int& level) {
  const bool isPrivate = (unsigned(level) & 0x80000000u) != 0;
  level = int(unsigned(level) & 0x7FFFFFFFu);
  if (level < gThreshold.load(std::memory_order_relaxed)) return false;
  return !isPrivate || gPrivate.load(std::memory_order_relaxed);
}

}  // namespace

namespace corvex {

void ReloadLogSettings() {
  DWORD level = 0;
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, corvex::settings::kSettingsKey, 0, win::KEY_READ, &key) ==
      win::ERROR_SUCCESS) {
    DWORD size = sizeof(level);
    if (win::RegQueryValueExW(key, L"LogLevel", nullptr, nullptr, reinterpret_cast<BYTE*>(&level), &size) !=
            win::ERROR_SUCCESS ||
        size != sizeof(level))
      level = 0;
    win::RegCloseKey(key);
  }
  gThreshold.store(int(level), std::memory_order_relaxed);
  if (SUtil::IsAvailablePrivateLog()) {
    win::OutputDebugStringW(L"privacy !!!!!!!!!!!!!!!!!!!!!!!");
    gPrivate.store(true, std::memory_order_relaxed);
  } else {
    win::OutputDebugStringW(L"no privacy !!!!!!!!!!!!!!!!!!!!!!!");
    gPrivate.store(false, std::memory_order_relaxed);
  }
}

int LogThreshold() { return gThreshold.load(std::memory_order_relaxed); }

namespace {
char gSafeLine[16384];
}  // namespace

void PrepareSignalSafeLog() {
  win::crash::SafeKeepLocalOffset();
  // The file is opened now: opening it takes locks and allocates.
  if (FileLogger::currentDescriptor() < 0) FileLogger::getInstance().createNewFile();
}

void SignalSafeLog(int level, const char* func, unsigned long line, const char* text) {
  if (!text || !*text || !Passes(level)) return;
  const int fd = FileLogger::currentDescriptor();
  if (fd < 0) return;
  SYSTEMTIME st;
  win::crash::SafeGetLocalTime(&st);
  char stamp[] = "[MorvaneKelda] 0000-00-00 00:00:00:000 [";
  PutStamp(stamp, st);
  char number[24];
  size_t digits = 0;
  for (unsigned long v = line;; v /= 10) {
    number[sizeof(number) - 1 - digits++] = char('0' + v % 10);
    if (v < 10) break;
  }
  size_t n = 0;
  const auto put = [&](const char* from, size_t count) {
    if (n + count > sizeof(gSafeLine)) return false;
    for (size_t i = 0; i < count; ++i) gSafeLine[n++] = from[i];
    return true;
  };
  // As the file logger stores it: every line feed as CR LF, and a line feed at the end.
  const auto putText = [&](const char* from) {
    for (; *from; ++from) {
      if (*from == '\n' && !put("\r", 1)) return false;
      if (!put(from, 1)) return false;
    }
    return true;
  };
  const size_t textLength = std::char_traits<char>::length(text);
  bool ok = put(stamp, sizeof(stamp) - 1) && putText(func ? func : "") && put("-(", 2) &&
            put(number + sizeof(number) - digits, digits) && put(")] ", 3) && putText(text);
  if (ok && text[textLength - 1] != '\n') ok = put("\r\n", 2);
  if (!ok) return;
  for (size_t done = 0; done < n;) {
    const ssize_t wrote = ::write(fd, gSafeLine + done, n - done);
    if (wrote <= 0) return;
    done += size_t(wrote);
  }
}
bool PrivateLogging() { return gPrivate.load(std::memory_order_relaxed); }

}  // namespace corvex

void _Log(int level, const wchar_t* func, unsigned long line, const wchar_t* fmt, ...) {
  if (!Passes(level)) return;
  try {
    std::wstring text;
    va_list ap;
    va_start(ap, fmt);
    const bool ok = win::VFormatW(text, fmt, ap);
    va_end(ap);
    if (!ok || text.empty() || text.size() > kMaxText) return;

    SYSTEMTIME st;
    win::GetLocalTime(&st);
    // "[MorvaneKelda] yyyy-mm-dd hh:mm:ss:mmm [func-(line)] text", put together in one string.
    const wchar_t* name = func ? func : L"";
    wchar_t stamp[] = L"[MorvaneKelda] 0000-00-00 00:00:00:000 [";
    PutStamp(stamp, st);
    wchar_t number[16];
    const size_t numberLength = SignedDigits(number, int(line));
    std::wstring out;
    out.reserve(std::size(stamp) + std::wcslen(name) + numberLength + text.size() + 8);
    out.append(stamp, std::size(stamp) - 1);
    out += name;
    out += L"-(";
    out.append(number, numberLength);
    out += L")] ";
    out += text;
    if (out.back() != L'\n') out.push_back(L'\n');
    win::OutputDebugStringW(out.c_str());
    ToFile(out);
  } catch (...) {
    try {
      const std::wstring err =
          win::FormatW(L"[MorvaneKelda] %s %s %s Error\r\n", kLoggerSource, L"_Log", fmt ? fmt : L"");
      win::OutputDebugStringW(err.c_str());
      ToFile(err);
    } catch (...) {
    }
  }
}

namespace {
void BinOut(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  if (n <= 0) return;
  std::string line = "[PELLOW3]";
  line += buf;
  line += "\n";
  win::OutputDebugStringA(line.c_str());
}
}  // namespace

void SLogBin(int level, const unsigned char* data, unsigned long length, int isRequest) {
  if (!Passes(level)) return;
  try {
    BinOut("%s %d Bytes", isRequest ? "Request:" : "Answer:", int(length));
    std::string hex, text;
    for (unsigned long i = 0; i < length && data; ++i) {
      char cell[4];
      std::snprintf(cell, sizeof(cell), " %.2x", data[i]);
      hex += cell;
      const unsigned char c = data[i];
      text.push_back((c == 0 || c == '\r' || c == '\n') ? '.' : char(c));
      if (text.size() == 16 || i + 1 == length) {
        if (hex.size() < 48) hex.append(48 - hex.size(), ' ');
        BinOut("%s %s   \t%s", isRequest ? "-->" : "<--", hex.c_str(), text.c_str());
        hex.clear();
        text.clear();
      }
    }
  } catch (...) {
    win::OutputDebugStringA("[PELLOW3]LOGERROR::%s %s   \t%s\n");
  }
}
