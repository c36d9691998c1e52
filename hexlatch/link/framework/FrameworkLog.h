// The link's one logger. Every part of the library formats its lines with FrameworkLog; a line
// reads "[function:line]\t", "<<ERROR>>\t" for errors, then the message and "\r\n". Lines of
// the privacy level carry addresses, names or identifiers: they show as the mask text unless
// private logging is on for the user.
//
// Any thread may log; formatting uses only the caller's stack.
#pragma once

#include <cstdarg>
#include <string>

class ILogEventListener;

namespace MorvaneKeldaNamespace {

enum LogLevel : int {
  LOG_LEVEL_PRIVACY = 0,
  LOG_LEVEL_INFO = 1,
  LOG_LEVEL_ERROR = 2,
};

inline constexpr char kPrivacyMask[] = "###### Privacy protection ######";
// The line buffer: a line holds at most this many bytes less its terminator.
inline constexpr size_t kLogLineBuffer = 5120;

void FrameworkLog(int level, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The line FrameworkLog makes, without handing it on: at most kLogLineBuffer - 1 bytes, cut at
// a character boundary.
std::string formatLogLine(int level, bool privateLog, const char* function, int line, const char* format,
                          va_list args);

// Whether the user switched private logging on: "IsLoggerRunning" of the user's key
// "Software\Morvane\Morvane Kelda" is exactly "TRUE". Read once when the library is loaded.
bool readPrivateLogFlag();

// The host's log sink: a sink starts the log thread (a running one goes on), whose first line
// is "bIsLogListenerSet : TRUE"; null stops it, waiting at most 1 s. Any host thread but the
// log thread.
void setLogSink(ILogEventListener* sink);

}  // namespace MorvaneKeldaNamespace

#define LINK_LOG_PRIVACY(...) ::MorvaneKeldaNamespace::FrameworkLog(0, __func__, __LINE__, __VA_ARGS__)
#define LINK_LOG_INFO(...) ::MorvaneKeldaNamespace::FrameworkLog(1, __func__, __LINE__, __VA_ARGS__)
#define LINK_LOG_ERROR(...) ::MorvaneKeldaNamespace::FrameworkLog(2, __func__, __LINE__, __VA_ARGS__)
