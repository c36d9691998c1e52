#include "peerweave/core/CoreLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/sync/Clock.h"
#include "platform/text/DebugOutput.h"

namespace lattix {
namespace {

constexpr char kLogFile[] = "./lattix_core.log";
constexpr char kLogFileOld[] = "./lattix_core.log.1";

std::atomic<LogFunction> gLogFunction{nullptr};
std::atomic<bool> gLogToFile{false};
std::mutex gFileLock;

bool WriteToFile(const std::string& line) {
  std::lock_guard<std::mutex> lock(gFileLock);
  win::base::UniqueFd fd(::open(kLogFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size >= kLogFileRotateBytes) {
    fd.reset();
    ::rename(kLogFile, kLogFileOld);
    fd.reset(::open(kLogFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return false;
  }
  return win::base::WriteAll(fd.get(), line);
}

}  // namespace

void core_log(const char* format, ...) {
  char message[kLogMessageMax + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  if (n < 0) return;

  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  char stamp[32];
  std::snprintf(stamp, sizeof(stamp), "[%02d:%02d:%02d:%03d]", now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
  std::string line = std::string(stamp) + message;

  if (gLogToFile.load() && WriteToFile(line)) return;
  if (LogFunction f = gLogFunction.load()) {
    f(line.c_str());
    return;
  }
  win::OutputDebugStringA(line.c_str());
}

LogFunction core_set_log_function(LogFunction function) {
  gLogFunction.store(function);
  return function;
}

void core_set_log_file(bool on) { gLogToFile.store(on); }

}  // namespace lattix
