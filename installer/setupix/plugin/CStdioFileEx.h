// A text file that reads and writes UTF-16 (with FF FE) or single-byte text in a code page,
// line by line, over a C stream opened in binary. One thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "platform/text/CString.h"

class CStdioFileEx {
 public:
  // Open flags, the framework's values.
  static constexpr unsigned modeRead = 0x0000;
  static constexpr unsigned modeWrite = 0x0001;
  static constexpr unsigned modeReadWrite = 0x0002;
  static constexpr unsigned modeCreate = 0x1000;
  static constexpr unsigned modeNoTruncate = 0x2000;
  static constexpr unsigned typeText = 0x4000;
  static constexpr unsigned typeBinary = 0x8000;
  static constexpr unsigned modeWriteUnicode = 0x200000;
  static constexpr int kCodePageUtf8 = 65001;

  // Why an open failed: the errno of the system.
  struct OpenError {
    int osError = 0;
  };
  // A read or write of the stream failed.
  struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  CStdioFileEx() = default;
  ~CStdioFileEx();
  CStdioFileEx(const CStdioFileEx&) = delete;
  CStdioFileEx& operator=(const CStdioFileEx&) = delete;

  // Nonzero on success; on failure the error record holds the reason and nothing is thrown.
  // A file opened for reading is UTF-16 when it starts with FF FE.
  int Open(const std::string& name, unsigned flags, OpenError* error);
  // One line without its LF, a CR before it and anything from a zero unit on; 0 at the end
  // of the file with the text emptied. Throws FileError when the stream fails.
  int ReadString(CString& text);
  // Writes the text as it is (no CR added), with FF FE (or EF BB BF for UTF-8) first at the
  // start of the file. Throws FileError when the stream fails.
  void WriteString(const std::wstring& text);
  // The new position; the next access counts as the first.
  uint64_t Seek(int64_t offset, int origin);
  void Close();

  bool IsUnicode() const { return _unicode; }
  // The stream's descriptor, -1 when closed.
  int Descriptor() const;
  // -1: the ANSI code page of the moment (UTF-8 here).
  void SetCodePage(int codePage) { _codePage = codePage; }

 private:
  bool IsUtf8() const { return _codePage == -1 || _codePage == kCodePageUtf8; }

  std::FILE* _file = nullptr;
  bool _unicode = false;
  unsigned _flags = 0;
  int _codePage = -1;
  wchar_t _defaultChar = L'#';
  bool _writeBom = true;
  bool _firstAccess = true;
};
