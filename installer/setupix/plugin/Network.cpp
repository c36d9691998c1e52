#include "installer/setupix/plugin/Network.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "platform/http/Http.h"
#include "platform/net/Net.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

namespace setupix {
namespace {

constexpr wchar_t kUpdateKey[] = L"Software\\Morvane\\Pellow2.0";
// Built in until a deployment names its own servers (names under .invalid never resolve).
constexpr wchar_t kDefaultServer[] = L"https://update.kelda.invalid";
constexpr wchar_t kProbeUrl[] = L"https://connectivity.kelda.invalid/";
constexpr size_t kMaxAnswer = 1024;
constexpr DWORD kCheckWaitMs = 5000;
constexpr DWORD kProbeTimeoutMs = 100;

}  // namespace

InternetHandles::~InternetHandles() {
  if (request) win::InternetCloseHandle(request);
  if (connection) win::InternetCloseHandle(connection);
  if (session) win::InternetCloseHandle(session);
}

bool CrackUrl(const std::wstring& url, UrlParts& parts) {
  win::URL_COMPONENTSW c{};
  c.dwStructSize = sizeof(c);
  c.dwHostNameLength = 1;
  c.dwUrlPathLength = 1;
  c.dwExtraInfoLength = 1;
  if (!win::InternetCrackUrlW(url.c_str(), 0, 0, &c)) return false;
  parts.scheme = c.nScheme;
  parts.host.assign(c.lpszHostName, c.dwHostNameLength);
  parts.object.assign(c.lpszUrlPath ? c.lpszUrlPath : L"", c.dwUrlPathLength);
  if (c.lpszExtraInfo) parts.object.append(c.lpszExtraInfo, c.dwExtraInfoLength);
  if (parts.object.empty()) parts.object = L"/";
  parts.port = c.nPort;
  return true;
}

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The connectivity check of one worker: the system's connected state first, then the probe
// address, tried twice with short time-outs.
int CheckConnection(const std::wstring& url) {
  Trace(L"CheckConnection() - start");
  Trace(L" CheckConnection() -" + url);
  DWORD flags = 0;
  const BOOL connected = win::InternetGetConnectedState(&flags, 0);
  Trace(win::FormatW(L" CheckConnection() - (InternetGetConnectedState) ConnectionType : %d", int(flags)));
  if (connected && !(flags & win::INTERNET_CONNECTION_OFFLINE)) {
    Trace(L" CheckConnection() - end InternetCheckConnection true");
    return 1;
  }
  InternetHandles h;
  Trace(L" CheckConnection() - InternetOpen");
  h.session = win::InternetOpenW(L"HTTPTEST", win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!h.session) {
    Trace(L" CheckConnection() - hInternet == NULL");
    return 0;
  }
  const DWORD options[] = {win::INTERNET_OPTION_CONNECT_TIMEOUT, win::INTERNET_OPTION_RECEIVE_TIMEOUT,
                           win::INTERNET_OPTION_SEND_TIMEOUT, win::INTERNET_OPTION_DATA_SEND_TIMEOUT,
                           win::INTERNET_OPTION_DATA_RECEIVE_TIMEOUT};
  for (int i = 0; i < 5; ++i) {
    DWORD ms = kProbeTimeoutMs;
    win::InternetSetOptionW(h.session, options[i], &ms, sizeof(ms));
    Trace(win::FormatW(L" CheckConnection() - InternetSetOption %d", i + 1));
  }
  Trace(L" CheckConnection() - InternetOpenUrl");
  HINTERNET opened = win::InternetOpenUrlW(h.session, url.c_str(), nullptr, 0, win::INTERNET_FLAG_RELOAD, 0);
  if (!opened) {
    Trace(L" CheckConnection() - Try again");
    opened = win::InternetOpenUrlW(h.session, url.c_str(), nullptr, 0, win::INTERNET_FLAG_RELOAD, 0);
  }
  if (opened) {
    win::InternetCloseHandle(opened);
    Trace(L" CheckConnection() - end - true");
    return 1;
  }
  Trace(L" CheckConnection() - end - false & url == NULL");
  return 0;
}

}  // namespace

std::string PercentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::wstring HttpsHost(const std::wstring& url) {
  UrlParts parts;
  if (!CrackUrl(url, parts) || parts.scheme != win::INTERNET_SCHEME_HTTPS || parts.host.empty()) return {};
  std::wstring host = parts.host;
  for (wchar_t& c : host)
    if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
  return host;
}

std::string HttpGetText(const std::wstring& url) {
  UrlParts parts;
  if (!CrackUrl(url, parts) || parts.scheme != win::INTERNET_SCHEME_HTTPS) {
    Trace(L"AfxParseURL error \r\n");
    return {};
  }
  InternetHandles h;
  h.session = win::InternetOpenW(TheSetupixApp().Title().c_str(), win::INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                 nullptr, 0);
  if (!h.session) {
    Trace(L"InternetOpen error \r\n");
    return {};
  }
  h.connection = win::InternetConnectW(h.session, parts.host.c_str(), parts.port, nullptr, nullptr,
                                       win::INTERNET_SERVICE_HTTP, 0, 0);
  if (!h.connection) {
    Trace(L"InternetConnect error \r\n");
    return {};
  }
  const wchar_t* accept[] = {L"*/*", nullptr};
  h.request = win::HttpOpenRequestW(h.connection, L"GET", parts.object.c_str(), nullptr, nullptr, accept,
                                    win::INTERNET_FLAG_RELOAD | win::INTERNET_FLAG_NO_CACHE_WRITE |
                                        win::INTERNET_FLAG_KEEP_CONNECTION | win::INTERNET_FLAG_SECURE,
                                    0);
  if (!h.request) {
    Trace(L"HttpOpenRequest error \r\n");
    return {};
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!win::HttpSendRequestW(h.request, nullptr, 0, nullptr, 0)) {
    Trace(L"HttpSendRequest error ! \r\n");
    return {};
  }
  DWORD status = 0, size = sizeof(status);
  if (!win::HttpQueryInfoW(h.request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                           nullptr) ||
      status < 200 || status > 299)
    return {};
  std::string answer(kMaxAnswer, '\0');
  size_t got = 0;
  while (got < kMaxAnswer) {
    DWORD read = 0;
    if (!win::InternetReadFile(h.request, answer.data() + got, DWORD(kMaxAnswer - got), &read)) {
      Trace(L"Failed in call to InternetReadFile, Error: \n");
      return {};
    }
    if (read == 0) break;
    got += read;
  }
  answer.resize(got);
  if (const size_t zero = answer.find('\0'); zero != std::string::npos) answer.resize(zero);
  return answer;
}

int ReadRegistryText(HKEY root, const wchar_t* key, const wchar_t* name, std::wstring& text) {
  text.clear();
  HKEY opened = nullptr;
  if (win::RegOpenKeyExW(root, key, 0, win::KEY_QUERY_VALUE, &opened) != win::ERROR_SUCCESS) return 0;
  DWORD type = 0, size = 0;
  if (win::RegQueryValueExW(opened, name, nullptr, &type, nullptr, &size) == win::ERROR_SUCCESS &&
      type == win::REG_SZ && size > 0) {
    std::vector<BYTE> data(size);
    if (win::RegQueryValueExW(opened, name, nullptr, &type, data.data(), &size) == win::ERROR_SUCCESS &&
        type == win::REG_SZ)
      text = win::Utf16LeBytesToWide(data.data(), size, true);
  }
  win::RegCloseKey(opened);
  return 1;
}

std::wstring ServletQuery() {
  std::wstring server, region, mode;
  ReadRegistryText(win::HKEY_CURRENT_USER, kUpdateKey, L"ServerURL", server);
  ReadRegistryText(win::HKEY_CURRENT_USER, kUpdateKey, L"Region", region);
  ReadRegistryText(win::HKEY_CURRENT_USER, kUpdateKey, L"UpdateMode", mode);
  if (server.empty()) server = kDefaultServer;
  if (region.empty()) region = L"KR";
  if (mode.empty()) mode = L"A";
  while (!server.empty() && server.back() == L'/') server.pop_back();
  if (HttpsHost(server).empty() || server.find_first_of(L"?#") != std::wstring::npos) return {};
  return win::FormatW(L"%s/PluginHostServlet?sdk_version=2.0.4.10142_17&region=%S&mode=%S&adu=NO", server.c_str(),
                      PercentEncode(win::WideToUtf8(region)).c_str(), PercentEncode(win::WideToUtf8(mode)).c_str());
}

}  // namespace setupix

SETUPIX_API void HttpGetRequest(const char* url, char* buffer) {
  if (!buffer) return;
  const std::string text = setupix::HttpGetText(FromInstaller(url));
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

SETUPIX_API void GetRecentlyURL(char* buffer) {
  if (!buffer) return;
  const std::wstring query = setupix::ServletQuery();
  if (query.empty()) return;
  Trace(L"GetRecentlyURL() - HttpGetRequest : " + query + L"\n");
  const std::string answer = setupix::HttpGetText(query);
  Trace(win::FormatW(L"GetRecentlyURL() - strResponse : %S\n", answer.c_str()));
  const size_t start = answer.find("https://");
  const size_t end = answer.find("]]>");
  if (start == std::string::npos || end == std::string::npos || start >= end) return;
  const std::string address = answer.substr(start, end - start);
  // Only an installer from the servlet's own server is taken.
  const std::wstring host = setupix::HttpsHost(win::Utf8ToWide(address));
  if (host.empty() || host != setupix::HttpsHost(query)) return;
  std::memcpy(buffer, address.c_str(), address.size() + 1);
  Trace(win::FormatW(L"GetRecentlyURL() - svURL : %S\n", address.c_str()));
}

SETUPIX_API int IsInternetConnected(void) {
  // The worker owns its copy of the address and its result; one left running past the wait
  // writes only into what it shares with nobody but this record.
  struct Check {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
  };
  auto check = std::make_shared<Check>();
  std::thread([check, url = std::wstring(setupix::kProbeUrl)] {
    const int result = setupix::CheckConnection(url);
    std::lock_guard<std::mutex> lock(check->m);
    check->result = result;
    check->finished = true;
    check->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(check->m);
  check->done.wait_for(lock, std::chrono::milliseconds(setupix::kCheckWaitMs), [&] { return check->finished; });
  return check->finished ? check->result : 0;
}
