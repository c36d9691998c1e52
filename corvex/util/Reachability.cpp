#include <cwchar>
#include <string>
#include <vector>

#include "corvex/SUtil.h"
#include "corvex/SWebApi.h"
#include "corvex/net/AdapterList.h"
#include "platform/http/Http.h"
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
    win::URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = 1;
    if (url.IsEmpty() || !win::InternetCrackUrlW(url.GetString(), 0, 0, &parts)) return 0;
    const std::string host = win::WideToUtf8(std::wstring(parts.lpszHostName, parts.dwHostNameLength));
    return win::net::ConnectProbe(host, parts.nPort, kUrlProbeTimeoutMs) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int SUtil::IsAliveUpdateServer() { return IsUrlAlive(SWebApi::GetUpdateServerURL()); }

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
