#include <cwchar>
#include <cwctype>
#include <string_view>

#include "platform/base/Ascii.h"
#include "platform/http/Http.h"

namespace win {
namespace {

struct Part {
  size_t start = 0;
  size_t length = 0;
};

// Hands one part to the caller in the form the caller asked for (see the header).
bool Deliver(const wchar_t* url, const Part& part, wchar_t*& pointer, DWORD& length) {
  if (length == 0) return true;
  if (!pointer) {
    pointer = const_cast<wchar_t*>(url) + part.start;
    length = DWORD(part.length);
    return true;
  }
  if (length < part.length + 1) {
    length = DWORD(part.length + 1);
    return false;
  }
  wmemcpy(pointer, url + part.start, part.length);
  pointer[part.length] = L'\0';
  length = DWORD(part.length);
  return true;
}

}  // namespace

BOOL InternetCrackUrlW(const wchar_t* url, DWORD urlLength, DWORD, URL_COMPONENTSW* components) {
  if (!url || !components) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring_view text(url, urlLength == 0 ? std::wcslen(url) : urlLength);
  auto invalid = [](DWORD error) {
    SetLastError(error);
    return FALSE;
  };
  const size_t schemeEnd = text.find(L"://");
  if (schemeEnd == std::wstring_view::npos || schemeEnd == 0) return invalid(ERROR_INTERNET_INVALID_URL);
  const std::wstring_view scheme = text.substr(0, schemeEnd);
  INTERNET_SCHEME kind;
  INTERNET_PORT port;
  if (base::AsciiEqualNoCase(scheme, L"http")) {
    kind = INTERNET_SCHEME_HTTP;
    port = INTERNET_DEFAULT_HTTP_PORT;
  } else if (base::AsciiEqualNoCase(scheme, L"https")) {
    kind = INTERNET_SCHEME_HTTPS;
    port = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    return invalid(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
  }

  const size_t authorityStart = schemeEnd + 3;
  size_t authorityEnd = text.find_first_of(L"/?#", authorityStart);
  if (authorityEnd == std::wstring_view::npos) authorityEnd = text.size();
  Part user, password, host;
  size_t hostStart = authorityStart;
  const std::wstring_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
  if (const size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) {
    const std::wstring_view info = authority.substr(0, at);
    const size_t colon = info.find(L':');
    user = {authorityStart, colon == std::wstring_view::npos ? info.size() : colon};
    if (colon != std::wstring_view::npos) password = {authorityStart + colon + 1, info.size() - colon - 1};
    hostStart = authorityStart + at + 1;
  }
  size_t portStart = std::wstring_view::npos;
  if (hostStart < authorityEnd && text[hostStart] == L'[') {
    const size_t close = text.find(L']', hostStart);
    if (close == std::wstring_view::npos || close > authorityEnd) return invalid(ERROR_INTERNET_INVALID_URL);
    host = {hostStart + 1, close - hostStart - 1};
    if (close + 1 < authorityEnd) {
      if (text[close + 1] != L':') return invalid(ERROR_INTERNET_INVALID_URL);
      portStart = close + 2;
    }
  } else {
    const size_t colon = text.find(L':', hostStart);
    const size_t hostEnd = colon != std::wstring_view::npos && colon < authorityEnd ? colon : authorityEnd;
    host = {hostStart, hostEnd - hostStart};
    if (hostEnd < authorityEnd) portStart = hostEnd + 1;
  }
  if (host.length == 0) return invalid(ERROR_INTERNET_INVALID_URL);
  for (size_t i = host.start; i < host.start + host.length; ++i)
    if (std::iswspace(text[i]) || std::iswcntrl(text[i])) return invalid(ERROR_INTERNET_INVALID_URL);
  if (portStart != std::wstring_view::npos) {
    const std::wstring_view digits = text.substr(portStart, authorityEnd - portStart);
    if (digits.empty() || digits.size() > 5) return invalid(ERROR_INTERNET_INVALID_URL);
    unsigned long value = 0;
    for (wchar_t c : digits) {
      if (c < L'0' || c > L'9') return invalid(ERROR_INTERNET_INVALID_URL);
      value = value * 10 + unsigned(c - L'0');
    }
    if (value == 0 || value > 65535) return invalid(ERROR_INTERNET_INVALID_URL);
    port = INTERNET_PORT(value);
  }

  size_t extraStart = text.find_first_of(L"?#", authorityEnd);
  if (extraStart == std::wstring_view::npos) extraStart = text.size();
  const Part path{authorityEnd, extraStart - authorityEnd};
  const Part extra{extraStart, text.size() - extraStart};
  const Part schemePart{0, schemeEnd};

  URL_COMPONENTSW& c = *components;
  bool fits = true;
  fits = Deliver(url, schemePart, c.lpszScheme, c.dwSchemeLength) && fits;
  fits = Deliver(url, host, c.lpszHostName, c.dwHostNameLength) && fits;
  fits = Deliver(url, user, c.lpszUserName, c.dwUserNameLength) && fits;
  fits = Deliver(url, password, c.lpszPassword, c.dwPasswordLength) && fits;
  fits = Deliver(url, path, c.lpszUrlPath, c.dwUrlPathLength) && fits;
  fits = Deliver(url, extra, c.lpszExtraInfo, c.dwExtraInfoLength) && fits;
  c.nScheme = kind;
  c.nPort = port;
  if (!fits) return invalid(ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace win
