#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/log/FileLogger.h"
#include "corvex/settings/SettingShapes.h"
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
    const std::wstring stamp = win::FormatW(L"%04d-%02d-%02d %02d:%02d:%02d:%03d", st.wYear, st.wMonth,
                                            st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    std::wstring out = win::FormatW(L"[MorvaneKelda] %s [%s-(%d)] %s", stamp.c_str(), func ? func : L"",
                                    int(line), text.c_str());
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
