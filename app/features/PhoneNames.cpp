#include "app/features/PhoneNames.h"

#include "platform/base/Ascii.h"

namespace features {

namespace {
constexpr int kMaxKeyLength = 64;
constexpr int kMaxNameLength = 255;
}  // namespace

CString MakeDeviceKey(const CString& macText) {
  std::wstring key;
  for (const wchar_t c : macText.str()) {
    if (c == L':' || c == L'/' || c == L'=' || c == L'+') continue;
    const wchar_t upper = win::base::AsciiUpper(c);
    if (!((upper >= L'0' && upper <= L'9') || (upper >= L'A' && upper <= L'Z'))) return CString();
    key += upper;
  }
  if (key.empty() || key.size() > size_t(kMaxKeyLength)) return CString();
  return CString(key);
}

bool IsPlainName(const CString& name) {
  if (name.IsEmpty() || name.GetLength() > kMaxNameLength || name[0] == L'.') return false;
  for (const wchar_t c : name.str()) {
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                       c == L'.' || c == L'_' || c == L'$' || c == L'-';
    if (!plain) return false;
  }
  return true;
}

}  // namespace features
