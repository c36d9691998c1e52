// Any bytes as an address for InternetCrackUrl, both with buffers for the parts and with the
// parts asked for as places in the address; a part given as a place must lie inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "FuzzSupport.h"
#include "platform/http/Http.h"
#include "platform/text/Convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring url = win::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
  // Each part: its pointer and length members.
  using Part = std::pair<wchar_t * win::URL_COMPONENTSW::*, DWORD win::URL_COMPONENTSW::*>;
  static const Part kParts[] = {
      {&win::URL_COMPONENTSW::lpszScheme, &win::URL_COMPONENTSW::dwSchemeLength},
      {&win::URL_COMPONENTSW::lpszHostName, &win::URL_COMPONENTSW::dwHostNameLength},
      {&win::URL_COMPONENTSW::lpszUserName, &win::URL_COMPONENTSW::dwUserNameLength},
      {&win::URL_COMPONENTSW::lpszPassword, &win::URL_COMPONENTSW::dwPasswordLength},
      {&win::URL_COMPONENTSW::lpszUrlPath, &win::URL_COMPONENTSW::dwUrlPathLength},
      {&win::URL_COMPONENTSW::lpszExtraInfo, &win::URL_COMPONENTSW::dwExtraInfoLength}};

  // Buffers of the caller's (small ones, so that a part may not fit), then places in the address.
  wchar_t buffers[6][64];
  win::URL_COMPONENTSW copies{}, places{};
  copies.dwStructSize = places.dwStructSize = sizeof(copies);
  for (size_t i = 0; i < 6; ++i) {
    copies.*kParts[i].first = buffers[i];
    copies.*kParts[i].second = 64;
    places.*kParts[i].second = 1;
  }
  win::InternetCrackUrlW(url.c_str(), DWORD(url.size()), 0, &copies);
  if (!win::InternetCrackUrlW(url.c_str(), DWORD(url.size()), 0, &places)) return 0;
  const wchar_t* begin = url.c_str();
  const wchar_t* end = begin + url.size();
  for (const auto& [pointer, length] : kParts) {
    const wchar_t* at = places.*pointer;
    if (at && (at < begin || at + places.*length > end)) fuzz::Violated("a part outside the address");
  }
  return 0;
}
