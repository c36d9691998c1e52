#include "platform/afx/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace win {

void CFile::Write(const void* buffer, UINT count) {
  const char* p = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    if (_fd < 0) {
      _failed = true;
      return;
    }
    const ssize_t n = ::write(_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      _failed = true;
      return;
    }
    p += n;
    left -= size_t(n);
  }
}

UINT CFile::Read(void* buffer, UINT count) {
  if (_fd < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(_fd, buffer, count);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? 0 : UINT(n);
  }
}

void CFile::Flush() {
  if (_fd >= 0) fsync(_fd);
}

void CFile::Close() { _fd = -1; }

ULONGLONG CFile::GetLength() const {
  struct stat st {};
  if (_fd < 0 || fstat(_fd, &st) != 0) return 0;
  return ULONGLONG(st.st_size);
}

void CFile::SeekToBegin() {
  if (_fd >= 0) lseek(_fd, 0, SEEK_SET);
}

}  // namespace win
