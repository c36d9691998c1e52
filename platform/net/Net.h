// The PC's network position: adapters and their addresses (IP Helper's adapter list), what the
// Network List Manager knows about connectivity, and whether a server accepts connections.
//
// Everything the layer reports comes from one Source: the machine's own tables (getifaddrs,
// /sys/class/net, /proc/net/route and /proc/net/ipv6_route) unless a test installs a source
// of its own with win::net::test::SetSource. Any thread may call these functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"  // S_OK, E_FAIL, E_POINTER
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// --- The adapter list (GetAdaptersInfo) ----------------------------------------------------
constexpr ULONG ERROR_BUFFER_OVERFLOW = 111;
constexpr ULONG ERROR_NO_DATA = 232;

constexpr UINT MAX_ADAPTER_NAME_LENGTH = 256;
constexpr UINT MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
constexpr UINT MAX_ADAPTER_ADDRESS_LENGTH = 8;

// Adapter types.
constexpr UINT MIB_IF_TYPE_OTHER = 1;
constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
constexpr UINT IF_TYPE_IEEE80211 = 71;

struct IP_ADDRESS_STRING {
  char String[16];  // dotted IPv4 text
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;  // the interface index
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];  // the interface name ("eth0", "wlp2s0")
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];  // hardware address
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;  // reserved: always null
  // The first IPv4 address is held here, further ones follow through Next; an adapter without
  // IPv4 has the single entry "0.0.0.0" / "0.0.0.0".
  IP_ADDR_STRING IpAddressList;
};

// GetAdaptersInfo: the adapters of the PC (not the loopback) in interface order, as a chain
// of records inside the caller's buffer. ERROR_BUFFER_OVERFLOW with the size needed in *size
// when the buffer is smaller than that (or null); ERROR_NO_DATA when there is no adapter;
// ERROR_INVALID_PARAMETER for a null size; ERROR_NOT_SUPPORTED when the adapters cannot be read.
ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size);

// --- Connectivity (the Network List Manager) -----------------------------------------------
// NLM_CONNECTIVITY flags.
constexpr DWORD NLM_CONNECTIVITY_DISCONNECTED = 0x0000;
constexpr DWORD NLM_CONNECTIVITY_IPV4_NOTRAFFIC = 0x0001;
constexpr DWORD NLM_CONNECTIVITY_IPV6_NOTRAFFIC = 0x0002;
constexpr DWORD NLM_CONNECTIVITY_IPV4_SUBNET = 0x0010;
constexpr DWORD NLM_CONNECTIVITY_IPV4_LOCALNETWORK = 0x0020;
constexpr DWORD NLM_CONNECTIVITY_IPV4_INTERNET = 0x0040;
constexpr DWORD NLM_CONNECTIVITY_IPV6_SUBNET = 0x0100;
constexpr DWORD NLM_CONNECTIVITY_IPV6_LOCALNETWORK = 0x0200;
constexpr DWORD NLM_CONNECTIVITY_IPV6_INTERNET = 0x0400;

// INetworkListManager::GetConnectivity, from the kernel's addresses and routes: an adapter
// that is up with an IPv4 address (169.254/16 does not count) gives IPV4_SUBNET, and a
// default route through such an adapter IPV4_INTERNET; the same for IPv6 with a global
// address and a default route that is not a reject route. Windows also probes a server on
// the internet before it says "internet"; nothing here leaves the PC, so a default route is
// taken as internet. E_FAIL (nothing written) when the tables cannot be read.
HRESULT NetworkListGetConnectivity(DWORD* connectivity);
// INetworkListManager::IsConnectedToInternet: TRUE when GetConnectivity has IPV4_INTERNET
// or IPV6_INTERNET.
HRESULT NetworkListIsConnectedToInternet(BOOL* connected);

// InternetGetConnectedState, from the same tables: TRUE with INTERNET_CONNECTION_LAN when
// GetConnectivity finds the internet (there is no modem and no offline mode here); FALSE
// with the flags 0 otherwise, also when the tables cannot be read.
constexpr DWORD INTERNET_CONNECTION_MODEM = 0x01;
constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
constexpr DWORD INTERNET_CONNECTION_PROXY = 0x04;
constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;
BOOL InternetGetConnectedState(DWORD* flags, DWORD reserved);

namespace net {

struct Ipv4Address {
  std::string address;  // dotted text
  std::string mask;
};

// One network interface as the kernel describes it.
struct Interface {
  std::string name;
  DWORD index = 0;
  UINT type = MIB_IF_TYPE_OTHER;  // one of the adapter types above
  bool up = false;                // administratively up and carrier present
  bool broadcast = false;         // the link can send to a broadcast address (IFF_BROADCAST)
  std::vector<BYTE> hardwareAddress;
  std::vector<Ipv4Address> ipv4;
  std::vector<std::string> ipv6;  // textual form
};

// One route of the kernel's tables that is up and not a reject route.
struct Route {
  int family = 4;  // 4 or 6
  std::string destination;
  int prefixLength = 0;  // 0 for the default route
  std::string interfaceName;
};

// Where the layer learns about the network.
class Source {
 public:
  virtual ~Source() = default;
  // false when the table cannot be read.
  virtual bool ReadInterfaces(std::vector<Interface>& out) = 0;
  virtual bool ReadRoutes(std::vector<Route>& out) = 0;
};

// The machine's own tables; the two folders stand for /sys/class/net and /proc/net.
std::shared_ptr<Source> SystemSource(std::string sysClassNet = "/sys/class/net",
                                     std::string procNet = "/proc/net");

// The source in use: the one a test installed, else the machine's own tables.
std::shared_ptr<Source> CurrentSource();

// The text of /proc/net/route and /proc/net/ipv6_route as routes (up and not reject only).
std::vector<Route> ParseIpv4Routes(std::string_view text);
std::vector<Route> ParseIpv6Routes(std::string_view text);

// Whether the interface name is a Wi-Fi adapter, as its folder under sysClassNet shows:
// Wi-Fi adapters present themselves as Ethernet; the wireless extensions or the 802.11 PHY
// link give them away.
bool IsWirelessInterface(const std::string& sysClassNet, const std::string& name);

// Whether a TCP connection to host (a name or an address) and port is accepted within
// timeoutMs, trying each address the name resolves to in turn until the time is used up.
bool ConnectProbe(const std::string& host, uint16_t port, DWORD timeoutMs);

namespace test {
// Installs a source for the whole process; null restores the machine's own.
void SetSource(std::shared_ptr<Source> source);

// A source that answers what a test put into it.
class FixedSource : public Source {
 public:
  std::vector<Interface> interfaces;
  std::vector<Route> routes;
  bool interfacesReadable = true;
  bool routesReadable = true;

  bool ReadInterfaces(std::vector<Interface>& out) override {
    out = interfaces;
    return interfacesReadable;
  }
  bool ReadRoutes(std::vector<Route>& out) override {
    out = routes;
    return routesReadable;
  }
};
}  // namespace test

}  // namespace net
}  // namespace win

PLATFORM_API_END
