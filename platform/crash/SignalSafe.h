// What a crash filter may call from inside its signal handler: formatting into a fixed
// buffer, starting a program and waiting for it with a deadline, and the dump folder's
// check. Everything here is async-signal-safe: no allocation, no lock, system calls only.
#pragma once

#include <sys/types.h>

#include <cstdarg>
#include <cstddef>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win::crash {

// printf into out (size bytes with the terminator) for the conversions a crash line needs:
// %s %c %d %i %u %x %X %p with the flags '0' and '-', a width, and the lengths l, ll, z
// (%p is "%016llX" of the pointer). Answers the length, or -1 when the text does not fit,
// out then holding "": a line is written whole or not at all.
int SafeFormat(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int SafeFormatV(char* out, size_t size, const char* format, va_list args);

// Appends text to out (holding length bytes of size): answers false and leaves out as it was
// when it does not fit whole.
bool SafeAppend(char* out, size_t size, size_t& length, const char* text);

// Starts path with argv (null-ended) and the process's environment through a raw clone and
// execve: no fork handlers run and nothing is allocated. stdinFd and stdoutFd (-1: /dev/null)
// become the program's standard input and output; its other descriptors are those without
// close-on-exec. Answers the pid, or -1.
pid_t SafeStart(const char* path, char* const argv[], int stdinFd, int stdoutFd);

// Waits for the started program to end, at most timeoutMs; a program still running then is
// killed and reaped. True when it ended by itself.
bool SafeWait(pid_t pid, int timeoutMs);

// Keeps the local time zone's offset from UTC as it is now (not signal-safe: call it when a
// handler is installed); SafeGetLocalTime then gives the local time with that offset.
void SafeKeepLocalOffset();
void SafeGetLocalTime(SYSTEMTIME* st);

// Milliseconds of the monotonic clock, for deadlines.
int64_t SafeNowMs();

// Makes folder (0700) when missing and checks it: a folder of this user, not a link. A folder
// of this user with a wider mode is narrowed to 0700. False for a link, another's folder or
// anything else at the name.
bool SafePrepareFolder(const char* folder);

}  // namespace win::crash

PLATFORM_API_END
