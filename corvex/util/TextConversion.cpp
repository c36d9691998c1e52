#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "corvex/Base64.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/FileIo.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

// A copy in a malloc'd buffer, released by SUtil::freeReource.
template <typename CharT>
CharT* NewBuffer(const std::basic_string<CharT>& text, size_t minimumUnits) {
  const size_t units = std::max(text.size() + 1, minimumUnits);
  auto* out = static_cast<CharT*>(std::calloc(units, sizeof(CharT)));
  if (out) text.copy(out, text.size());
  return out;
}

std::wstring UpToNul(std::wstring text) {
  text.resize(std::wcslen(text.c_str()));
  return text;
}

}  // namespace

CStringA SUtil::UTF16toUTF8(const CString& text) {
  std::string utf8 = win::WideToUtf8(text.str());
  utf8.resize(std::strlen(utf8.c_str()));
  return CStringA(std::move(utf8));
}

CString SUtil::UTF8toUTF16(const CStringA& utf8) { return CString(UpToNul(win::Utf8ToWide(utf8.str()))); }

CString SUtil::UTF8_Decode(const char* utf8) { return utf8 ? CString(win::Utf8ToWide(utf8)) : CString(); }

void SUtil::UTF82T(char* utf8, CString& out) {
  if (utf8) out = UTF8_Decode(utf8);
}

CString SUtil::ConvertstringTowstring(std::string& utf8) { return CString(win::Utf8ToWide(utf8)); }

CString SUtil::ParseCarriageReturn(std::string& utf8) {
  CString text = ConvertstringTowstring(utf8);
  text.Replace(L"\\r\\n", L"\n");
  return text;
}

int SUtil::MByteToWCharExt(const char* utf8, wchar_t*& out) {
  out = NewBuffer(utf8 ? win::Utf8ToWide(utf8) : std::wstring(), 1);
  return utf8 && out ? 1 : 0;
}

char* SUtil::UTF8_Encode(const wchar_t* text) {
  const std::wstring wide = text ? std::wstring(text) : std::wstring();
  // 3 bytes a character as the callers expect, and more where a character needs 4.
  return NewBuffer(win::WideToUtf8(wide), 3 * wide.size() + 1);
}

CString SUtil::UTF8ToANSI(char* utf8) { return UTF8_Decode(utf8); }

char* SUtil::ConvertUnicodeToMultiByte(CString text) { return NewBuffer(win::WideToAnsi(text.str()), 1); }

CString SUtil::ConvertMultiByteToUnicode(char* ansi) {
  return ansi ? CString(win::AnsiToWide(ansi)) : CString();
}

CString SUtil::UNICODE_CHAR_TO_CSTRING(const char* ansi) {
  return ansi ? CString(win::AnsiToWide(ansi)) : CString();
}

int SUtil::CStringToPchar(CString text, char* out, int capacity) {
  if (!out || capacity <= 0) return -1;
  const std::string ansi = win::WideToAnsi(text.str());
  if (ansi.size() + 1 > size_t(capacity)) {
    out[0] = 0;
    _Log(1, L"SUtil::CStringToPchar", __LINE__, L"text of %d bytes does not fit %d", int(ansi.size()),
         capacity);
    return -1;
  }
  std::memcpy(out, ansi.c_str(), ansi.size() + 1);
  return int(ansi.size());
}

void SUtil::CharToWChar(const char* text, wchar_t* out, int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = 0;
  if (!text) return;
  const size_t needed = std::mbstowcs(nullptr, text, 0);
  if (needed == size_t(-1) || needed + 1 > size_t(capacity)) return;
  std::mbstowcs(out, text, needed + 1);
}

void SUtil::WCharToChar(const wchar_t* text, char* out, int capacity) {
  if (!out || capacity <= 0) return;
  out[0] = 0;
  if (!text) return;
  const size_t needed = std::wcstombs(nullptr, text, 0);
  if (needed == size_t(-1) || needed + 1 > size_t(capacity)) return;
  std::wcstombs(out, text, needed + 1);
}

int SUtil::base64_encode(char* data, int length, char** out) {
  if (!out) return 0;
  const std::string text = (data && length > 0) ? corvex::Base64Encode(data, size_t(length)) : std::string();
  *out = NewBuffer(text, 1);
  return *out ? int(text.size()) : 0;
}

int SUtil::base64_decode(char* text, unsigned char* out, int capacity) {
  if (!text || !out || capacity <= 0) return 0;
  return int(corvex::Base64Decode(text, out, size_t(capacity)));
}

int SUtil::_base64_decode(char* data, int length, CString& out) {
  if (!data || length <= 0) return 0;
  const std::string text = corvex::Base64Encode(data, size_t(length));
  out = CString(win::AnsiToWide(text));
  return int(text.size());
}

void SUtil::freeReource(void* buffer) { std::free(buffer); }

CString SUtil::Base64EncodedStringFromFile(CString path) {
  if (!FileExist(path)) return CString();
  try {
    std::string bytes;
    if (!win::fs::ReadWholeFile(win::WideToUtf8(path.str()), bytes)) return CString();
    return CString(win::Utf8ToWide(corvex::Base64Encode(bytes)));
  } catch (...) {
    return CString();
  }
}

int SUtil::CreateFileFromBase64EncodedString(CString base64, CString path) {
  if (base64.IsEmpty() || path.IsEmpty()) return 0;
  try {
    const std::string bytes = corvex::Base64Decode(win::WideToAnsi(base64.str()));
    if (corvex::WriteWholeFile(win::WideToUtf8(path.str()), bytes.data(), bytes.size())) return 1;
    _Log(1, L"SUtil::CreateFileFromBase64EncodedString", __LINE__, L"cannot write the file (errno %d)",
         errno);
  } catch (...) {
  }
  return 0;
}
