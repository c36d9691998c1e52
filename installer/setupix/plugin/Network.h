// The library's web requests and registry texts. Installer's thread, except where noted.
#pragma once

#include <string>

#include "platform/http/Http.h"
#include "platform/win/WinDef.h"

namespace setupix {

// A session, a connection and a request, closed together.
struct InternetHandles {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  InternetHandles() = default;
  InternetHandles(const InternetHandles&) = delete;
  InternetHandles& operator=(const InternetHandles&) = delete;
  ~InternetHandles();
};

// The parts of an http or https address that a request on a connection needs.
struct UrlParts {
  win::INTERNET_SCHEME scheme = win::INTERNET_SCHEME_UNKNOWN;
  std::wstring host, object;  // the object with its query, "/" when the address has none
  win::INTERNET_PORT port = 0;
};
bool CrackUrl(const std::wstring& url, UrlParts& parts);

// One GET of an https address: the answer's bytes up to the end or 1024 bytes, up to the
// first zero byte; empty outside a 2xx status, for any other scheme and on every failure.
std::string HttpGetText(const std::wstring& url);

// A REG_SZ value of root\key, whole; 1 when the key could be opened, else 0. A value that is
// missing or of another type leaves text empty.
int ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring& text);

// The host of an https address (lower case), empty when the text is no https address.
std::wstring HttpsHost(const std::wstring& url);

// Query text: everything but the unreserved characters percent-encoded (UTF-8 bytes).
std::string PercentEncode(const std::string& text);

// The servlet query for the stored update settings, or empty when the stored server is not an
// https address (nothing is then sent).
std::wstring ServletQuery();

}  // namespace setupix
