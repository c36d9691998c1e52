#include <cctype>
#include <cwchar>
#include <string>
#include <vector>

#include "corvex/SUtil.h"
#include "corvex/net/AdapterList.h"
#include "platform/net/Net.h"
#include "platform/text/Convert.h"

namespace {

// How long a server may take to accept the connection before it counts as not answering.
constexpr DWORD kUrlProbeTimeoutMs = 10000;

// The text split at "." into at most four parts; what follows a fourth "." is ignored.
std::vector<CString> DottedParts(const CString& text) {
  std::vector<CString> parts;
  int start = 0;
  while (parts.size() < 4) {
    const int dot = text.Find(L'.', start);
    if (dot < 0) {
      parts.push_back(text.Mid(start));
      break;
    }
    parts.push_back(text.Mid(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

struct Endpoint {
  std::string host;
  uint16_t port = 0;
};

// scheme://[user@]host[:port][/...] for http and https; false for anything else.
bool EndpointOf(const CString& url, Endpoint& out) {
  const std::string text = win::WideToUtf8(url.str());
  const size_t schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) return false;
  std::string scheme = text.substr(0, schemeEnd);
  for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "http") {
    out.port = 80;
  } else if (scheme == "https") {
    out.port = 443;
  } else {
    return false;
  }
  std::string authority = text.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string portText;
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out.host = authority.substr(1, close - 1);
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty() && rest[0] != ':') return false;
    if (!rest.empty()) portText = rest.substr(1);
  } else {
    const size_t colon = authority.find(':');
    out.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (out.host.empty()) return false;
  if (!portText.empty()) {
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long port = std::stoul(portText);
    if (port == 0 || port > 65535) return false;
    out.port = uint16_t(port);
  }
  return true;
}

}  // namespace

bool SUtil::IsNAT(const CString& ip) {
  const std::vector<CString> parts = DottedParts(ip);
  if (parts[0] == L"10") return true;
  if (parts.size() < 2) return false;
  if (parts[0] == L"192") return parts[1] == L"168";
  if (parts[0] == L"172") {
    const long second = std::wcstol(parts[1].GetString(), nullptr, 10);
    return second >= 16 && second <= 31;
  }
  return false;
}

bool SUtil::IsValidToConnect() {
  CStringArray addresses;
  GetIpAddressList(&addresses);
  for (const CString& address : addresses)
    if (IsNAT(address)) return true;
  return false;
}

bool SUtil::IsWiredConnectedAsNAT() {
  bool wired = false;
  corvex::ForEachNetworkAdapter(L"SUtil::IsWiredConnectedAsNAT",
                                [&](const win::IP_ADAPTER_INFO& adapter, const CString& address) {
                                  wired = adapter.Type == win::MIB_IF_TYPE_ETHERNET && IsNAT(address);
                                  return wired;
                                });
  return wired;
}

int SUtil::IsUrlAlive(CString url) {
  try {
    Endpoint endpoint;
    if (!EndpointOf(url, endpoint)) return 0;
    return win::net::ConnectProbe(endpoint.host, endpoint.port, kUrlProbeTimeoutMs) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

INTERNET_STATUS SUtil::IsConnectedToInternet() {
  try {
    INTERNET_STATUS status = INTERNET_UNKNOWN;
    BOOL connected = FALSE;
    if (win::NetworkListIsConnectedToInternet(&connected) == win::S_OK) {
      if (connected) return INTERNET_CONNECTED;
      status = INTERNET_DISCONNECTED;
    }
    constexpr DWORD kLocal = win::NLM_CONNECTIVITY_IPV4_SUBNET | win::NLM_CONNECTIVITY_IPV4_LOCALNETWORK |
                             win::NLM_CONNECTIVITY_IPV6_SUBNET | win::NLM_CONNECTIVITY_IPV6_LOCALNETWORK;
    DWORD connectivity = 0;
    if (win::NetworkListGetConnectivity(&connectivity) == win::S_OK && (connectivity & kLocal))
      status = INTERNET_LOCAL_ONLY;
    return status;
  } catch (...) {
    return INTERNET_UNKNOWN;
  }
}
