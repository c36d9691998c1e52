#include "installer/setupix/plugin/UsageReport.h"

#include <json/json.h>
#include <sys/random.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "corvex/Base64.h"
#include "corvex/digest/CSHA.h"
#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "installer/setupix/plugin/Network.h"
#include "installer/setupix/plugin/Versions.h"
#include "platform/http/Http.h"
#include "platform/net/Net.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"
#include "platform/text/Locale.h"

namespace setupix {
namespace {

constexpr wchar_t kMachineKey[] = L"SOFTWARE\\Morvane\\Morvane Kelda";
// Built in until a deployment names its own server (names under .invalid never resolve).
constexpr wchar_t kDefaultServer[] = L"https://usage.kelda.invalid";
constexpr ULONG kAdapterBuffer = 10368;

std::string CountryCode() {
  wchar_t country[100] = {};
  if (win::GetLocaleInfoW(win::GetSystemDefaultUILanguage(), win::LOCALE_SISO3166CTRYNAME, country, 100) <= 0 ||
      !country[0])
    return "KR";
  return win::WideToUtf8(country);
}

std::string LocalTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  ::localtime_r(&now, &t);
  return win::FormatA("%4d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec);
}

std::string Identity() {
  const std::string mac = GetMacAddressText();
  unsigned char digest[20];
  corvex::Sha1OneShot(mac.data(), mac.size(), digest);
  return corvex::Base64Encode(digest, sizeof(digest));
}

// A boundary that the body cannot contain: 16 random hexadecimal digits, drawn again in the
// unlikely case that the text holds them.
std::string Boundary(const std::string& body) {
  for (;;) {
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes))) {
      const uint64_t fallback = uint64_t(std::time(nullptr)) ^ uint64_t(reinterpret_cast<uintptr_t>(&body));
      std::memcpy(bytes, &fallback, sizeof(bytes));
    }
    std::string b;
    for (unsigned char c : bytes) b += win::FormatA("%02x", c);
    if (body.find(b) == std::string::npos) return b;
  }
}

int Send(const std::wstring& endpoint, const std::string& json, unsigned timeoutMs) {
  UrlParts parts;
  if (!CrackUrl(endpoint, parts) || parts.scheme != win::INTERNET_SCHEME_HTTPS) return 0;

  const std::string boundary = Boundary(json);
  const std::wstring header = L"Content-Type: multipart/form-data; boundary=" + win::Utf8ToWide(boundary);
  std::string body = "\r\n--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"response\";";
  body += "\r\n\r\n";
  body += json;
  body += "\r\n--" + boundary + "--\r\n";

  InternetHandles h;
  h.session = win::InternetOpenW(L"Duetto3", win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!h.session) return 0;
  for (DWORD option : {win::INTERNET_OPTION_RECEIVE_TIMEOUT, win::INTERNET_OPTION_SEND_TIMEOUT,
                       win::INTERNET_OPTION_DATA_SEND_TIMEOUT, win::INTERNET_OPTION_DATA_RECEIVE_TIMEOUT}) {
    DWORD ms = timeoutMs;
    win::InternetSetOptionW(h.session, option, &ms, sizeof(ms));
  }
  h.connection = win::InternetConnectW(h.session, parts.host.c_str(), parts.port, nullptr, nullptr, win::INTERNET_SERVICE_HTTP,
                                       0, 0);
  if (!h.connection) return 0;
  h.request = win::HttpOpenRequestW(h.connection, L"POST", parts.object.c_str(), nullptr, nullptr, nullptr,
                                    win::INTERNET_FLAG_SECURE, 0);
  if (!h.request) return 0;
  if (!win::HttpAddRequestHeadersW(h.request, header.c_str(), DWORD(-1), win::HTTP_ADDREQ_FLAG_ADD_IF_NEW)) return 0;
  win::INTERNET_BUFFERSW buffers{};
  buffers.dwStructSize = sizeof(buffers);
  buffers.dwBufferTotal = DWORD(body.size());
  DWORD written = 0;
  if (!win::HttpSendRequestExW(h.request, &buffers, nullptr, 0, 0) ||
      !win::InternetWriteFile(h.request, body.data(), DWORD(body.size()), &written) ||
      !win::HttpEndRequestW(h.request, nullptr, 0, 0))
    return 0;
  DWORD status = 0, size = sizeof(status);
  if (!win::HttpQueryInfoW(h.request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                           nullptr))
    return 0;
  // The answer is read to its end and dropped: the endpoint tells the installer nothing.
  char chunk[255];
  for (;;) {
    DWORD available = 0, read = 0;
    if (!win::InternetQueryDataAvailable(h.request, &available, 0, 0) || available == 0) break;
    if (!win::InternetReadFile(h.request, chunk, sizeof(chunk), &read) || read == 0) break;
  }
  return status >= 200 && status <= 299 ? 1 : 0;
}

}  // namespace

std::string GetMacAddressText() {
  std::vector<unsigned char> buffer(kAdapterBuffer);
  ULONG size = ULONG(buffer.size());
  ULONG result = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (result == win::ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    result = win::GetAdaptersInfo(reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  if (result != win::ERROR_SUCCESS) return {};
  std::string text;
  for (auto* a = reinterpret_cast<win::IP_ADAPTER_INFO*>(buffer.data()); a; a = a->Next) {
    if (a->AddressLength == 0) continue;
    text.clear();
    for (UINT i = 0; i < a->AddressLength && i < win::MAX_ADAPTER_ADDRESS_LENGTH; ++i)
      text += win::FormatA(i == 0 ? "%02X" : ":%02X", a->Address[i]);
  }
  return text;
}

std::string UsageDocument(int event, const std::wstring& version, int demo) {
  const std::string word = event == 1 ? "Install" : "Uninstall";
  const std::string given = win::WideToUtf8(version);
  Json::Value inner(Json::objectValue);
  inner["ct"] = 1;
  inner["va"] = given;
  Json::Value root(Json::objectValue);
  root["rs"]["Duetto3-PC"][word][word] = inner;
  root["pn"] = demo ? "Duetto3DEMO" : "Duetto30";
  root["pv"] = given.empty() ? std::string("3.0") : given;
  root["uk"]["device"] = "PC";
  root["uk"]["os"] = GetOsName();
  root["uq"] = Identity();
  root["co"] = CountryCode();
  root["dt"] = LocalTimeText();
  Json::StyledWriter writer;
  return writer.write(root);
}

std::wstring UsageEndpoint() {
  std::wstring stored;
  ReadRegistryText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"UsageServerUrl", stored);
  while (!stored.empty() && stored.back() == L'/') stored.pop_back();
  const bool usable = !HttpsHost(stored).empty() && stored.find_first_of(L"/?#@", 8) == std::wstring::npos;
  return (usable ? stored : std::wstring(kDefaultServer)) + L"/usage/";
}

}  // namespace setupix

SETUPIX_API int SendToCRMData(int event, const wchar_t* version, unsigned int timeoutMs, int demo) {
  const std::string json = setupix::UsageDocument(event, version ? std::wstring(version) : std::wstring(), demo);
  return setupix::Send(setupix::UsageEndpoint(), json, timeoutMs);
}

SETUPIX_API int SendToCRMDataTest(void) { return 1; }
