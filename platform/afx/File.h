// The framework's file object, as far as the system uses it: a drag's data source writes
// the contents of a virtual file into one (OnRenderFileData). It wraps an open descriptor
// that it does not own. Failures do not throw here: a write that fails sets WriteFailed(),
// which the caller of the renderer checks.
#pragma once

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CFile {
 public:
  CFile() = default;
  explicit CFile(int fd) : _fd(fd) {}
  virtual ~CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Writes all `count` bytes (retrying short writes) or sets WriteFailed().
  virtual void Write(const void* buffer, UINT count);
  // The bytes read, 0 at the end or on a failure.
  virtual UINT Read(void* buffer, UINT count);
  virtual void Flush();
  // Forgets the descriptor (its owner closes it).
  virtual void Close();
  ULONGLONG GetLength() const;
  void SeekToBegin();

  bool WriteFailed() const { return _failed; }
  int Descriptor() const { return _fd; }

 private:
  int _fd = -1;
  bool _failed = false;
};

}  // namespace win

PLATFORM_API_END
