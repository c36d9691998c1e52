// The logger of every program of the system.
//
// _Log(level, "Class::Method", __LINE__, L"format", ...) writes
//   [MorvaneKelda] 2021-12-03 07:15:59:042 [Class::Method-(120)] text
// to the debugger output and to the process's log file under the roaming application data
// folder ("Morvane/Morvane Kelda/MorvaneKeldaLog_<time>_<pid>_<version>.log"). A line passes
// when its level is at least the `LogLevel` setting. Bit 31 of the level marks a line whose
// text may hold personal data: such a line is dropped altogether unless `IsLoggerRunning`
// holds exactly "TRUE". The format follows the Windows conventions (%s wide, %S narrow).
// Any thread may log; _Log never throws.
#pragma once

#include "corvex/CorvexApi.h"

// The private mark of a log level.
constexpr int LOG_PRIVATE = int(0x80000000u);

CORVEX_API void _Log(int level, const wchar_t* func, unsigned long line, const wchar_t* fmt, ...);
// Hex dump of a buffer to the debugger output only ("Request:"/"-->" when isRequest is set,
// "Answer:"/"<--" otherwise).
CORVEX_API void SLogBin(int level, const unsigned char* data, unsigned long length, int isRequest);

namespace corvex {

// The two settings that steer the logger, held in memory: they are read when the library is
// loaded and again after the machine-wide settings are copied to the user, never per line.
// Reads `LogLevel` (0 when missing) and the private-logging switch again.
CORVEX_API void ReloadLogSettings();
CORVEX_API int LogThreshold();
CORVEX_API bool PrivateLogging();

// The crash handler's line: the layout of _Log's line, written to the log file in one write,
// with no allocation and no lock, so a signal handler may call it. text is UTF-8 and already
// formatted; func is narrow. The local time comes from the UTC offset that
// PrepareSignalSafeLog kept (a change of the offset later, as at a summer-time switch, is not
// followed). A line longer than its buffer (16 KiB) is dropped whole. One caller at a time:
// the handler lets one fault through at a time. Nothing goes to the debugger output.
CORVEX_API void PrepareSignalSafeLog();
CORVEX_API void SignalSafeLog(int level, const char* func, unsigned long line, const char* text);

}  // namespace corvex
