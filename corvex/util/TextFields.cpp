#include <cwchar>
#include <cwctype>
#include <string>

#include "corvex/SUtil.h"
#include "corvex/digest/MD5.h"
#include "platform/text/Convert.h"

namespace {

// The leading decimal number of a version field, 0 when it has none.
long long FieldNumber(CString field) {
  field.Remove(L'_');
  return std::wcstoll(field.GetString(), nullptr, 10);
}

}  // namespace

std::string SUtil::getjsonevalue(std::string json, const std::string& key) {
  const size_t at = json.find(key);
  if (at == std::string::npos) return std::string();
  const size_t colon = json.find(':', at);
  if (colon == std::string::npos) return std::string();
  const size_t start = colon + 1;
  const size_t comma = json.find(',', start);
  const size_t brace = json.find('}', start);
  size_t end;
  if (comma == std::string::npos || (brace != std::string::npos && brace < comma))
    end = brace == std::string::npos ? json.size() : brace;
  else
    end = comma;
  std::string value = json.substr(start, end - start);
  if (value.find('"') != std::string::npos)
    value = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
  return Trim(value, std::string());
}

CString SUtil::GetJsonValueOfNoticeField(CString json, CString field, CString nextField) {
  const CString startMarker = L"\"" + field + L"\":\"";
  const CString endMarker = L"\",\"" + nextField + L"\"";
  const int at = json.Find(startMarker);
  if (at < 0) return CString();
  const int start = at + startMarker.GetLength();
  const int end = json.Find(endMarker);
  if (end < start) return CString();
  return json.Mid(start, end - start);
}

CString SUtil::ParseCarriageReturnString(CString json) {
  CString notice = GetJsonValueOfNoticeField(json, L"notice", L"noticeTimeStamp");
  notice.Replace(L"\\r\\n", L"\n");
  return notice;
}

std::string SUtil::Trim(const std::string& text, std::string extra) {
  const std::string set = std::string(" \a\b\f\n\r\t\v") + extra;
  const size_t first = text.find_first_not_of(set);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

CString SUtil::GetArgvValue(const wchar_t* commandLine, CString option) {
  if (!commandLine || option.IsEmpty()) return CString();
  const CString line(commandLine);
  const int at = line.Find(option);
  if (at < 0) return CString();
  const int start = at + option.GetLength();
  int end = line.Find(L" /", start);
  if (end < 0) end = line.GetLength();
  CString value = line.Mid(start, end - start);
  value.Trim();
  value.Remove(L'"');
  return value;
}

int SUtil::GetTokenCount(const wchar_t* text, wchar_t character) {
  if (!text) return 0;
  int count = 0;
  for (; *text; ++text)
    if (*text == character) ++count;
  return count;
}

CString SUtil::GetTokenString(const wchar_t* text, wchar_t separator, int index) {
  if (!text || index < 0) return CString();
  const std::wstring_view all(text);
  size_t consumed = 0;
  for (int i = 0; consumed < all.size(); ++i) {
    const size_t end = all.find(separator, consumed);
    const std::wstring_view field =
        all.substr(consumed, end == std::wstring_view::npos ? end : end - consumed);
    if (i == index) return CString(field);
    consumed += field.size() + 1;
  }
  return CString();
}

int SUtil::CompareVersion(CString first, CString second) {
  for (int i = 0; i < 5; ++i) {
    const long long a = FieldNumber(GetTokenString(first, L'.', i));
    const long long b = FieldNumber(GetTokenString(second, L'.', i));
    if (a != b) return a > b ? 1 : -1;
  }
  return 0;
}

CString SUtil::GetHashValue(CStringA text) {
  unsigned char digest[16];
  corvex::MD5Digest(text.GetString(), size_t(text.GetLength()), digest);
  CString hex;
  for (const unsigned char byte : digest) hex.AppendFormat(L"%02x", unsigned(byte));
  return hex;
}

CString SUtil::GetGroupStr(CString name) { return name.IsEmpty() ? CString(L"Unknown") : name; }

int SUtil::IsHaveSymbol(CString text) {
  return win::WideToUtf16(text.str()).find(char16_t(0xD83D)) != std::u16string::npos ? 1 : 0;
}
