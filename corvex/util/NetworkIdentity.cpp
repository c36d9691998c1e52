#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/net/AdapterList.h"
#include "platform/net/Arp.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"

namespace {

// The identifier has always been formatted this way, second byte unpadded; identifiers that
// the maker's services already hold depend on it.
CString IdentifierText(const win::IP_ADAPTER_INFO& a) {
  const BYTE* b = a.Address;
  CString text;
  text.Format(L"%02X%0X%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  return text;
}

CString HardwareAddressText(const win::IP_ADAPTER_INFO& a, int withColons) {
  const BYTE* b = a.Address;
  CString text;
  text.Format(withColons ? L"%02X:%02X:%02X:%02X:%02X:%02X" : L"%02X-%02X-%02X-%02X-%02X-%02X", b[0], b[1],
              b[2], b[3], b[4], b[5]);
  return text;
}

// a.b.c.d -> a.b; a text with fewer dots is cut to an empty text at the missing one.
CString FirstTwoParts(CString address) {
  address = address.Left(address.ReverseFind(L'.'));
  return address.Left(address.ReverseFind(L'.'));
}

struct ArpAnswer {
  CString pcAddress;
  BYTE hardwareAddress[6] = {};
  ULONG length = 0;
};

// One ARP question from each PC address in turn, the whole round repeated after a pause of
// 100 ms until one answers or more than maxRetries rounds have failed. The count of retries
// belongs to this call alone, so that calls on other threads neither share nor shorten it.
bool AskByArp(const wchar_t* who, int debugLine, const wchar_t* debugFormat, int maxRetries,
              const char* phone, ArpAnswer& answer) {
  const std::string phoneAddress = phone ? phone : "";
  const CString phoneText(win::AnsiToWide(phoneAddress));
  constexpr int kPrivate = 1 | LOG_PRIVATE;
  for (int retries = 0;; ++retries) {
    CStringArray addresses;
    SUtil::GetIpAddressList(&addresses);
    for (const CString& pc : addresses) {
      _Log(kPrivate, who, __LINE__, L"Try SendARP Src : %s, Dest : %s", pc.GetString(),
           phoneText.GetString());
      BYTE bytes[8] = {};
      ULONG length = 6;
      const DWORD result = win::SendARP(inet_addr(phoneAddress.c_str()),
                                        inet_addr(win::WideToAnsi(pc.str()).c_str()), bytes, &length);
      _Log(1, who, __LINE__, L"SendARP Returns : %d", int(result));
      if (length != 0) {
        answer.pcAddress = pc;
        answer.length = std::min<ULONG>(length, 6);
        std::copy(bytes, bytes + answer.length, answer.hardwareAddress);
        return true;
      }
    }
    if (retries > maxRetries) return false;
    CString debug;
    debug.Format(debugFormat, who, debugLine, retries);
    win::OutputDebugStringW(debug);
    _Log(kPrivate, who, __LINE__, L"SendARP Failed. Retry %s", phoneText.GetString());
    win::Sleep(100);
  }
}

}  // namespace

int SUtil::IsNetworkInterface(unsigned long majorVersion, unsigned int type) {
  return type == win::MIB_IF_TYPE_ETHERNET || (type == win::IF_TYPE_IEEE80211 && majorVersion > 5) ? 1 : 0;
}

void SUtil::GetIpAddressList(CStringArray* out) {
  if (!out) return;
  corvex::ForEachNetworkAdapter(L"SUtil::GetIpAddressList",
                                [&](const win::IP_ADAPTER_INFO&, const CString& address) {
                                  if (address != L"0.0.0.0") out->Add(address);
                                  return false;
                                });
}

CString SUtil::GetMacAddressByMD5() {
  // One fixed block, as the identifier was always read: a list that does not fit gives the
  // digest of an empty text, like a PC without adapters.
  std::vector<unsigned char> block(0xA200);
  ULONG size = ULONG(block.size());
  CString text;
  auto* first = reinterpret_cast<win::IP_ADAPTER_INFO*>(block.data());
  if (win::GetAdaptersInfo(first, &size) == 0)
    for (const win::IP_ADAPTER_INFO* a = first; a; a = a->Next) text = IdentifierText(*a);
  return GetHashValue(CStringA(win::WideToAnsi(text.str()).c_str()));
}

CString SUtil::GetMacAddress(int withColons) {
  CString result;
  corvex::AdapterList adapters;
  if (!adapters.Read(L"SUtil::GetMacAddress")) return result;
  for (const win::IP_ADAPTER_INFO* a = adapters.First(); a; a = a->Next) {
    if (result.IsEmpty()) result = HardwareAddressText(*a, withColons);
    if (a->Type == win::MIB_IF_TYPE_ETHERNET || a->Type == win::IF_TYPE_IEEE80211) {
      result = HardwareAddressText(*a, withColons);
      break;
    }
  }
  return result;
}

bool SUtil::IsSubnetIP(CString address) {
  CStringArray addresses;
  GetIpAddressList(&addresses);
  if (addresses.IsEmpty()) return false;
  const CString wanted = FirstTwoParts(address);
  for (const CString& mine : addresses)
    if (FirstTwoParts(mine) == wanted) return true;
  return false;
}

CString SUtil::GetMyIpAddres(char* phoneAddress) {
  constexpr const wchar_t* kWho = L"SUtil::GetMyIpAddres";
  ArpAnswer answer;
  if (!AskByArp(kWho, 428, L"[MorvaneKelda 4.0][%s](%d)SendARP retry : %d", 20, phoneAddress, answer))
    return CString();
  _Log(1 | LOG_PRIVATE, kWho, __LINE__, L"SendARP Success. %s", answer.pcAddress.GetString());
  return answer.pcAddress;
}

CString SUtil::GetMacAddress(char* phoneAddress) {
  constexpr const wchar_t* kWho = L"SUtil::GetMacAddress";
  ArpAnswer answer;
  if (!AskByArp(kWho, 489, L"[MorvaneKelda 4.0][%s](%d) SendARP retry : %d\n", 15, phoneAddress, answer))
    return CString();
  const BYTE* b = answer.hardwareAddress;
  CString mac;
  mac.Format(L"%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", b[0], b[1], b[2], b[3], b[4], b[5]);
  EnvironVar::SetMyIp(answer.pcAddress);
  _Log(1 | LOG_PRIVATE, kWho, __LINE__, L"SendARP Success. %s", mac.GetString());
  return mac;
}

CString SUtil::GetHostName() {
  char name[128] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return CString();
  return CString(win::AnsiToWide(name));
}

CString SUtil::GetLocalIPAddr() {
  char name[256] = {};
  if (gethostname(name, 255) != 0) return CString();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return CString();
  char text[INET_ADDRSTRLEN] = {};
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &a->sin_addr, text, sizeof(text)) != nullptr;
  freeaddrinfo(found);
  return ok ? CString(win::AnsiToWide(text)) : CString();
}
