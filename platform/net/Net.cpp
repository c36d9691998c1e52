#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"

namespace win {
namespace net {
namespace {

std::mutex gSourceLock;
std::shared_ptr<Source> gSource;

}  // namespace

std::shared_ptr<Source> CurrentSource() {
  std::lock_guard<std::mutex> lock(gSourceLock);
  if (!gSource) gSource = SystemSource();
  return gSource;
}

namespace {

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::string AddressText(int family, const void* address) {
  char text[INET6_ADDRSTRLEN] = {};
  return inet_ntop(family, address, text, sizeof(text)) ? std::string(text) : std::string();
}

class SystemTables : public Source {
 public:
  SystemTables(std::string sysClassNet, std::string procNet)
      : _sysClassNet(std::move(sysClassNet)), _procNet(std::move(procNet)) {}

  bool ReadInterfaces(std::vector<Interface>& out) override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    std::map<std::string, Interface> byName;
    std::vector<std::string> order;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_name) continue;
      auto [it, added] = byName.try_emplace(a->ifa_name);
      Interface& i = it->second;
      if (added) {
        order.push_back(a->ifa_name);
        i.name = a->ifa_name;
        i.index = if_nametoindex(a->ifa_name);
      }
      i.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
      i.broadcast = (a->ifa_flags & IFF_BROADCAST) != 0;
      if (a->ifa_flags & IFF_LOOPBACK) i.type = MIB_IF_TYPE_LOOPBACK;
      if (!a->ifa_addr) continue;
      switch (a->ifa_addr->sa_family) {
        case AF_PACKET: {
          const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
          i.hardwareAddress.assign(ll->sll_addr,
                                   ll->sll_addr + std::min<size_t>(ll->sll_halen, sizeof(ll->sll_addr)));
          i.type = KindOf(i.name, ll->sll_hatype);
          break;
        }
        case AF_INET: {
          Ipv4Address v4;
          v4.address = AddressText(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr);
          if (a->ifa_netmask)
            v4.mask = AddressText(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr);
          i.ipv4.push_back(v4);
          break;
        }
        case AF_INET6:
          i.ipv6.push_back(
              AddressText(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr));
          break;
        default:
          break;
      }
    }
    freeifaddrs(list);
    std::sort(order.begin(), order.end(),
              [&](const std::string& x, const std::string& y) { return byName[x].index < byName[y].index; });
    out.clear();
    for (const std::string& name : order) out.push_back(byName[name]);
    return true;
  }

  bool ReadRoutes(std::vector<Route>& out) override {
    std::string v4, v6;
    if (!fs::ReadWholeFile(_procNet + "/route", v4)) return false;
    out = ParseIpv4Routes(v4);
    // A kernel without IPv6 has no such table, which is no failure.
    if (fs::ReadWholeFile(_procNet + "/ipv6_route", v6)) {
      const std::vector<Route> more = ParseIpv6Routes(v6);
      out.insert(out.end(), more.begin(), more.end());
    }
    return true;
  }

 private:
  UINT KindOf(const std::string& name, unsigned short hardwareType) const {
    if (hardwareType == ARPHRD_LOOPBACK) return MIB_IF_TYPE_LOOPBACK;
    if (hardwareType == ARPHRD_IEEE80211 || hardwareType == ARPHRD_IEEE80211_PRISM ||
        hardwareType == ARPHRD_IEEE80211_RADIOTAP)
      return IF_TYPE_IEEE80211;
    if (hardwareType != ARPHRD_ETHER) return MIB_IF_TYPE_OTHER;
    return IsWirelessInterface(_sysClassNet, name) ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
  }

  std::string _sysClassNet;
  std::string _procNet;
};

std::vector<std::string> Fields(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> fields;
  for (std::string f; in >> f;) fields.push_back(f);
  return fields;
}

bool HexNumber(const std::string& text, unsigned long& value) {
  if (text.empty() || text.size() > 8) return false;
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, 16);
  return end && *end == '\0';
}

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT

// Lines of the table that follow its header line (IPv4) or all lines (IPv6).
template <typename PerLine>
void ForEachLine(std::string_view text, bool skipHeader, PerLine perLine) {
  std::istringstream in{std::string(text)};
  std::string line;
  if (skipHeader) std::getline(in, line);
  while (std::getline(in, line)) perLine(Fields(line));
}

bool IsLinkLocalV4(const std::string& address) {
  in_addr a{};
  return inet_pton(AF_INET, address.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 16) == 0xA9FE;
}

bool IsGlobalV6(const std::string& address) {
  in6_addr a{};
  if (inet_pton(AF_INET6, address.c_str(), &a) != 1) return false;
  return !IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_LOOPBACK(&a) && !IN6_IS_ADDR_UNSPECIFIED(&a) &&
         !IN6_IS_ADDR_MULTICAST(&a);
}

// The connectivity flags of an up, non-loopback adapter.
DWORD ConnectivityOf(const Interface& i, const std::vector<Route>& routes) {
  if (!i.up || i.type == MIB_IF_TYPE_LOOPBACK) return 0;
  DWORD flags = 0;
  const bool v4 = std::any_of(i.ipv4.begin(), i.ipv4.end(),
                              [](const Ipv4Address& a) { return !IsLinkLocalV4(a.address); });
  const bool v6 = std::any_of(i.ipv6.begin(), i.ipv6.end(), IsGlobalV6);
  auto hasDefault = [&](int family) {
    return std::any_of(routes.begin(), routes.end(), [&](const Route& r) {
      return r.family == family && r.prefixLength == 0 && r.interfaceName == i.name;
    });
  };
  if (v4)
    flags |= hasDefault(4) ? NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV4_SUBNET
                           : NLM_CONNECTIVITY_IPV4_SUBNET;
  if (v6)
    flags |= hasDefault(6) ? NLM_CONNECTIVITY_IPV6_INTERNET | NLM_CONNECTIVITY_IPV6_SUBNET
                           : NLM_CONNECTIVITY_IPV6_SUBNET;
  return flags;
}

void CopyText(char* to, size_t capacity, const std::string& text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

void FillAddress(IP_ADDR_STRING& entry, const Ipv4Address& a, DWORD index) {
  entry.Next = nullptr;
  CopyText(entry.IpAddress.String, sizeof(entry.IpAddress.String), a.address);
  CopyText(entry.IpMask.String, sizeof(entry.IpMask.String), a.mask.empty() ? "0.0.0.0" : a.mask);
  entry.Context = index;
}

}  // namespace

std::shared_ptr<Source> SystemSource(std::string sysClassNet, std::string procNet) {
  return std::make_shared<SystemTables>(std::move(sysClassNet), std::move(procNet));
}

std::vector<Route> ParseIpv4Routes(std::string_view text) {
  // Iface Destination Gateway Flags RefCnt Use Metric Mask MTU Window IRTT; addresses are
  // hexadecimal in the kernel's (little-endian) byte order.
  std::vector<Route> routes;
  ForEachLine(text, true, [&](const std::vector<std::string>& f) {
    unsigned long destination = 0, flags = 0, mask = 0;
    if (f.size() < 8 || !HexNumber(f[1], destination) || !HexNumber(f[3], flags) || !HexNumber(f[7], mask))
      return;
    if (!(flags & kRouteUp) || (flags & kRouteReject)) return;
    Route r;
    r.family = 4;
    in_addr a{};
    a.s_addr = uint32_t(destination);
    r.destination = AddressText(AF_INET, &a);
    r.prefixLength = __builtin_popcount(uint32_t(mask));
    r.interfaceName = f[0];
    routes.push_back(r);
  });
  return routes;
}

std::vector<Route> ParseIpv6Routes(std::string_view text) {
  // destination, prefix length, source, source prefix length, next hop (all hexadecimal),
  // metric, reference count, use count, flags, interface.
  std::vector<Route> routes;
  ForEachLine(text, false, [&](const std::vector<std::string>& f) {
    unsigned long prefix = 0, flags = 0;
    if (f.size() < 10 || f[0].size() != 32 || !HexNumber(f[1], prefix) || !HexNumber(f[8], flags)) return;
    if (!(flags & kRouteUp) || (flags & kRouteReject) || prefix > 128) return;
    in6_addr a{};
    for (int b = 0; b < 16; ++b) {
      unsigned long byte = 0;
      if (!HexNumber(f[0].substr(size_t(b) * 2, 2), byte)) return;
      a.s6_addr[b] = uint8_t(byte);
    }
    Route r;
    r.family = 6;
    r.destination = AddressText(AF_INET6, &a);
    r.prefixLength = int(prefix);
    r.interfaceName = f[9];
    routes.push_back(r);
  });
  return routes;
}

bool IsWirelessInterface(const std::string& sysClassNet, const std::string& name) {
  const std::string folder = sysClassNet + "/" + name;
  return PathExists(folder + "/wireless") || PathExists(folder + "/phy80211");
}

bool ConnectProbe(const std::string& host, uint16_t port, DWORD timeoutMs) {
  using Steady = std::chrono::steady_clock;
  const Steady::time_point deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return false;
  bool accepted = false;
  for (addrinfo* a = found; a && !accepted; a = a->ai_next) {
    const base::UniqueFd socket(
        ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (!socket) continue;
    const int fd = socket.get();
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      accepted = true;
    } else if (errno == EINPROGRESS) {
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n == 1) {
          int error = 0;
          socklen_t length = sizeof(error);
          accepted = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        break;
      }
    }
    if (Steady::now() >= deadline) break;
  }
  freeaddrinfo(found);
  return accepted;
}

namespace test {
void SetSource(std::shared_ptr<Source> source) {
  std::lock_guard<std::mutex> lock(gSourceLock);
  gSource = std::move(source);
}
}  // namespace test

}  // namespace net

ULONG GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size) {
  if (!size) return ULONG(ERROR_INVALID_PARAMETER);
  std::vector<net::Interface> all;
  if (!net::CurrentSource()->ReadInterfaces(all)) return ULONG(ERROR_NOT_SUPPORTED);
  std::vector<const net::Interface*> adapters;
  size_t extraAddresses = 0;
  for (const net::Interface& i : all) {
    if (i.type == MIB_IF_TYPE_LOOPBACK) continue;
    adapters.push_back(&i);
    if (i.ipv4.size() > 1) extraAddresses += i.ipv4.size() - 1;
  }
  if (adapters.empty()) return ERROR_NO_DATA;
  const size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extraAddresses * sizeof(IP_ADDR_STRING);
  if (!adapterInfo || *size < needed) {
    *size = ULONG(needed);
    return ERROR_BUFFER_OVERFLOW;
  }
  std::memset(adapterInfo, 0, needed);
  // The further addresses sit after the last adapter record, inside the caller's buffer.
  auto* spare = reinterpret_cast<IP_ADDR_STRING*>(adapterInfo + adapters.size());
  for (size_t n = 0; n < adapters.size(); ++n) {
    const net::Interface& i = *adapters[n];
    IP_ADAPTER_INFO& record = adapterInfo[n];
    record.Next = n + 1 < adapters.size() ? &adapterInfo[n + 1] : nullptr;
    record.ComboIndex = i.index;
    record.Index = i.index;
    net::CopyText(record.AdapterName, sizeof(record.AdapterName), i.name);
    net::CopyText(record.Description, sizeof(record.Description), i.name);
    record.AddressLength = UINT(std::min<size_t>(i.hardwareAddress.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    if (record.AddressLength) std::memcpy(record.Address, i.hardwareAddress.data(), record.AddressLength);
    record.Type = i.type;
    if (i.ipv4.empty()) {
      net::FillAddress(record.IpAddressList, net::Ipv4Address{"0.0.0.0", "0.0.0.0"}, i.index);
      continue;
    }
    net::FillAddress(record.IpAddressList, i.ipv4[0], i.index);
    IP_ADDR_STRING* last = &record.IpAddressList;
    for (size_t k = 1; k < i.ipv4.size(); ++k) {
      net::FillAddress(*spare, i.ipv4[k], i.index);
      last->Next = spare;
      last = spare++;
    }
  }
  return 0;
}

HRESULT NetworkListGetConnectivity(DWORD* connectivity) {
  if (!connectivity) return E_POINTER;
  std::shared_ptr<net::Source> source = net::CurrentSource();
  std::vector<net::Interface> interfaces;
  std::vector<net::Route> routes;
  if (!source->ReadInterfaces(interfaces) || !source->ReadRoutes(routes)) return E_FAIL;
  DWORD flags = NLM_CONNECTIVITY_DISCONNECTED;
  for (const net::Interface& i : interfaces) flags |= net::ConnectivityOf(i, routes);
  *connectivity = flags;
  return S_OK;
}

HRESULT NetworkListIsConnectedToInternet(BOOL* connected) {
  if (!connected) return E_POINTER;
  DWORD flags = 0;
  const HRESULT hr = NetworkListGetConnectivity(&flags);
  if (hr != S_OK) return hr;
  *connected = (flags & (NLM_CONNECTIVITY_IPV4_INTERNET | NLM_CONNECTIVITY_IPV6_INTERNET)) ? TRUE : FALSE;
  return S_OK;
}

BOOL InternetGetConnectedState(DWORD* flags, DWORD) {
  BOOL connected = FALSE;
  if (NetworkListIsConnectedToInternet(&connected) != S_OK) connected = FALSE;
  if (flags) *flags = connected ? INTERNET_CONNECTION_LAN : 0;
  return connected;
}

}  // namespace win
