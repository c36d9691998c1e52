// Any bytes as an address for InternetCrackUrl, both with buffers for the parts and with the
// parts asked for as places in the address; a part given as a place must lie inside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/http/Http.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring url = win::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  wchar_t scheme[16], host[256], user[64], password[64], path[1024], extra[1024];
  win::URL_COMPONENTSW c{};
  c.dwStructSize = sizeof(c);
  c.lpszScheme = scheme;
  c.dwSchemeLength = 16;
  c.lpszHostName = host;
  c.dwHostNameLength = 256;
  c.lpszUserName = user;
  c.dwUserNameLength = 64;
  c.lpszPassword = password;
  c.dwPasswordLength = 64;
  c.lpszUrlPath = path;
  c.dwUrlPathLength = 1024;
  c.lpszExtraInfo = extra;
  c.dwExtraInfoLength = 1024;
  win::InternetCrackUrlW(url.c_str(), DWORD(url.size()), 0, &c);

  win::URL_COMPONENTSW places{};
  places.dwStructSize = sizeof(places);
  places.dwSchemeLength = places.dwHostNameLength = places.dwUserNameLength = places.dwPasswordLength =
      places.dwUrlPathLength = places.dwExtraInfoLength = 1;
  if (!win::InternetCrackUrlW(url.c_str(), DWORD(url.size()), 0, &places)) return 0;
  const wchar_t* begin = url.c_str();
  const wchar_t* end = begin + url.size();
  const std::pair<const wchar_t*, DWORD> parts[] = {
      {places.lpszScheme, places.dwSchemeLength},     {places.lpszHostName, places.dwHostNameLength},
      {places.lpszUserName, places.dwUserNameLength}, {places.lpszPassword, places.dwPasswordLength},
      {places.lpszUrlPath, places.dwUrlPathLength},   {places.lpszExtraInfo, places.dwExtraInfoLength}};
  for (const auto& [at, length] : parts)
    if (at && (at < begin || at + length > end)) fuzz::Violated("a part outside the address");
  return 0;
}
