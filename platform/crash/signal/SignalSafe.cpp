#include "platform/crash/SignalSafe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern char** environ;

namespace win::crash {
namespace {

struct Out {
  char* at;
  size_t size;
  size_t length = 0;
  bool overflow = false;
  void Put(char c) {
    if (length + 1 < size)
      at[length++] = c;
    else
      overflow = true;
  }
};

void PutPadded(Out& out, const char* text, size_t length, int width, bool left, char pad) {
  const size_t fill = width > 0 && size_t(width) > length ? size_t(width) - length : 0;
  if (!left)
    for (size_t i = 0; i < fill; ++i) out.Put(pad);
  for (size_t i = 0; i < length; ++i) out.Put(text[i]);
  if (left)
    for (size_t i = 0; i < fill; ++i) out.Put(' ');
}

// The digits of value in base, the sign before them, right to left into a 24-byte buffer.
size_t Digits(char (&buffer)[24], uint64_t value, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  size_t n = 0;
  do {
    buffer[sizeof(buffer) - 1 - n++] = digits[value % base];
    value /= base;
  } while (value != 0);
  return n;
}

void PutNumber(Out& out, uint64_t magnitude, bool negative, unsigned base, bool upper, int width, bool left,
               bool zero) {
  char buffer[24];
  const size_t n = Digits(buffer, magnitude, base, upper);
  const char* digits = buffer + sizeof(buffer) - n;
  if (negative) {
    if (zero && !left) {
      out.Put('-');
      PutPadded(out, digits, n, width - 1, false, '0');
    } else {
      char signed_[25];
      signed_[0] = '-';
      std::memcpy(signed_ + 1, digits, n);
      PutPadded(out, signed_, n + 1, width, left, ' ');
    }
    return;
  }
  PutPadded(out, digits, n, width, left, zero && !left ? '0' : ' ');
}

std::atomic<long> gUtcOffset{0};

// Year, month and day of a count of days since 1970-01-01 (the proleptic Gregorian calendar).
void CivilDate(int64_t days, int& year, unsigned& month, unsigned& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = unsigned(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = int(int64_t(yoe) + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

void SafeKeepLocalOffset() {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  gUtcOffset.store(local.tm_gmtoff);
}

void SafeGetLocalTime(SYSTEMTIME* st) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t local = int64_t(now.tv_sec) + gUtcOffset.load();
  const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
  const unsigned seconds = unsigned(local - days * 86400);
  int year;
  unsigned month, day;
  CivilDate(days, year, month, day);
  st->wYear = WORD(year);
  st->wMonth = WORD(month);
  st->wDay = WORD(day);
  st->wDayOfWeek = WORD((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
  st->wHour = WORD(seconds / 3600);
  st->wMinute = WORD(seconds / 60 % 60);
  st->wSecond = WORD(seconds % 60);
  st->wMilliseconds = WORD(now.tv_nsec / 1000000);
}

int SafeFormatV(char* out, size_t size, const char* format, va_list args) {
  if (!out || size == 0) return -1;
  Out o{out, size};
  for (const char* f = format; *f; ++f) {
    if (*f != '%') {
      o.Put(*f);
      continue;
    }
    ++f;
    bool left = false, zero = false;
    for (;; ++f) {
      if (*f == '-')
        left = true;
      else if (*f == '0')
        zero = true;
      else
        break;
    }
    int width = 0;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    int longs = 0;
    bool sized = false;
    for (;; ++f) {
      if (*f == 'l')
        ++longs;
      else if (*f == 'z')
        sized = true;
      else
        break;
    }
    switch (*f) {
      case '%':
        o.Put('%');
        break;
      case 'c':
        o.Put(char(va_arg(args, int)));
        break;
      case 's': {
        const char* text = va_arg(args, const char*);
        if (!text) text = "(null)";
        PutPadded(o, text, std::strlen(text), width, left, ' ');
        break;
      }
      case 'd':
      case 'i': {
        const int64_t value = sized || longs > 0 ? int64_t(va_arg(args, long)) : int64_t(va_arg(args, int));
        PutNumber(o, value < 0 ? 0 - uint64_t(value) : uint64_t(value), value < 0, 10, false, width, left, zero);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const uint64_t value = sized || longs > 0 ? uint64_t(va_arg(args, unsigned long))
                                                  : uint64_t(va_arg(args, unsigned));
        PutNumber(o, value, false, *f == 'u' ? 10 : 16, *f == 'X', width, left, zero);
        break;
      }
      case 'p':
        PutNumber(o, uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void*))), false, 16, true, 16, false, true);
        break;
      default:
        // An unknown conversion is a fault of the caller's format: no line rather than a wrong one.
        o.overflow = true;
        break;
    }
    if (!*f) break;
  }
  if (o.overflow) {
    out[0] = '\0';
    return -1;
  }
  out[o.length] = '\0';
  return int(o.length);
}

int SafeFormat(char* out, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = SafeFormatV(out, size, format, args);
  va_end(args);
  return n;
}

bool SafeAppend(char* out, size_t size, size_t& length, const char* text) {
  const size_t add = std::strlen(text);
  if (length + add + 1 > size) return false;
  std::memcpy(out + length, text, add + 1);
  length += add;
  return true;
}

pid_t SafeStart(const char* path, char* const argv[], int stdinFd, int stdoutFd) {
  const long pid = syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
  if (pid != 0) return pid < 0 ? -1 : pid_t(pid);
  // The child: a copy of the crashed process until execve replaces it; system calls only.
  const int null = int(syscall(SYS_open, "/dev/null", O_RDWR));
  syscall(SYS_dup2, long(stdinFd >= 0 ? stdinFd : null), 0L);
  syscall(SYS_dup2, long(stdoutFd >= 0 ? stdoutFd : null), 1L);
  syscall(SYS_execve, path, argv, environ);
  syscall(SYS_exit_group, 127L);
  return -1;
}

int64_t SafeNowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool SafeWait(pid_t pid, int timeoutMs) {
  const int64_t deadline = SafeNowMs() + timeoutMs;
  const int pidfd = int(syscall(SYS_pidfd_open, long(pid), 0L));
  bool ended = false;
  for (;;) {
    int status = 0;
    const pid_t got = pid_t(syscall(SYS_wait4, long(pid), &status, long(WNOHANG), 0L));
    if (got == pid || (got < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const int64_t left = deadline - SafeNowMs();
    if (left <= 0) break;
    if (pidfd >= 0) {
      pollfd fd{pidfd, POLLIN, 0};
      poll(&fd, 1, int(left));
    } else {
      const timespec pause{0, 10 * 1000000};
      nanosleep(&pause, nullptr);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    int status = 0;
    syscall(SYS_wait4, long(pid), &status, 0L, 0L);
  }
  if (pidfd >= 0) close(pidfd);
  return ended;
}

bool SafePrepareFolder(const char* folder) {
  if (mkdir(folder, 0700) != 0 && errno != EEXIST) return false;
  // Checked and narrowed through one descriptor, so that a link put in its place meanwhile
  // is never followed.
  const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                  ((st.st_mode & 07777) == 0700 || fchmod(fd, 0700) == 0);
  close(fd);
  return ok;
}

}  // namespace win::crash
