#include "installer/setupix/plugin/CStdioFileEx.h"

#include <cerrno>
#include <cwchar>

#include "platform/text/Convert.h"

CStdioFileEx::~CStdioFileEx() { Close(); }

void CStdioFileEx::Close() {
  if (_file) std::fclose(_file);
  _file = nullptr;
}

int CStdioFileEx::Descriptor() const { return _file ? fileno(_file) : -1; }

int CStdioFileEx::Open(const std::string& name, unsigned flags, OpenError* error) {
  Close();
  _unicode = (flags & modeWriteUnicode) != 0;
  // Line ends are the caller's: the stream is always binary.
  flags = (flags & ~typeText) | typeBinary;
  _flags = flags;
  const bool create = (flags & modeCreate) != 0;
  const bool keep = (flags & modeNoTruncate) != 0;
  const char* mode = "rb";
  if (flags & modeReadWrite)
    mode = create ? (keep ? "a+b" : "w+b") : "r+b";
  else if (flags & modeWrite)
    mode = create ? (keep ? "ab" : "wb") : "r+b";
  _file = std::fopen(name.c_str(), mode);
  if (!_file) {
    if (error) error->osError = errno;
    return 0;
  }
  if (!create && !(flags & modeWrite)) {
    unsigned char mark[2] = {0, 0};
    const size_t got = std::fread(mark, 1, 2, _file);
    _unicode = got == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    std::fseek(_file, 0, SEEK_SET);
  }
  _firstAccess = true;
  return 1;
}

int CStdioFileEx::ReadString(CString& text) {
  text.Empty();
  if (!_file) throw FileError("the file is not open");
  if (_firstAccess && std::ftell(_file) == 0) {
    if (_unicode)
      std::fseek(_file, 2, SEEK_SET);
    else if (_codePage == kCodePageUtf8)
      std::fseek(_file, 3, SEEK_SET);
  }
  _firstAccess = false;
  std::string bytes;
  bool any = false;
  for (;;) {
    if (_unicode) {
      const int lo = std::fgetc(_file);
      if (lo == EOF) break;
      const int hi = std::fgetc(_file);
      any = true;
      if (hi == EOF) break;  // half a unit at the end is dropped
      if (lo == '\n' && hi == 0) break;
      bytes.push_back(char(lo));
      bytes.push_back(char(hi));
    } else {
      const int c = std::fgetc(_file);
      if (c == EOF) break;
      any = true;
      if (c == '\n') break;
      bytes.push_back(char(c));
    }
  }
  if (std::ferror(_file)) throw FileError("the file could not be read");
  if (!any) return 0;
  std::wstring line = _unicode ? win::Utf16LeBytesToWide(bytes.data(), bytes.size(), false) : win::Utf8ToWide(bytes);
  if (const size_t zero = line.find(L'\0'); zero != std::wstring::npos) line.resize(zero);
  if (!line.empty() && line.back() == L'\r') line.pop_back();
  text = line.c_str();
  return 1;
}

void CStdioFileEx::WriteString(const std::wstring& text) {
  if (!_file) throw FileError("the file is not open");
  std::string bytes;
  if (_writeBom && std::ftell(_file) == 0) {
    if (_unicode)
      bytes = "\xFF\xFE";
    else if (_codePage == kCodePageUtf8)
      bytes = "\xEF\xBB\xBF";
  }
  if (_unicode) {
    bytes += win::WideToUtf16LeBytes(text, false);
  } else if (IsUtf8()) {
    bytes += win::WideToUtf8(text);
  } else {
    // Single-byte code pages other than the ANSI one are not offered here: what falls
    // outside ASCII becomes the default character.
    for (wchar_t c : text) bytes.push_back(c < 0x80 ? char(c) : char(_defaultChar));
  }
  _firstAccess = false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), _file) != bytes.size()) throw FileError("the file could not be written");
}

uint64_t CStdioFileEx::Seek(int64_t offset, int origin) {
  _firstAccess = true;
  if (!_file || std::fseek(_file, long(offset), origin) != 0) throw FileError("the file could not be positioned");
  return uint64_t(std::ftell(_file));
}
