#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/net/Net.h"
#include "tests/support/LoopbackListener.h"

using win::net::Interface;
using win::net::Route;

namespace {

using FedSource = win::net::test::FixedSource;

Interface Adapter(const std::string& name, DWORD index, UINT type, std::vector<win::net::Ipv4Address> v4 = {},
                  std::vector<std::string> v6 = {}, bool up = true) {
  Interface i;
  i.name = name;
  i.index = index;
  i.type = type;
  i.up = up;
  i.hardwareAddress = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, BYTE(index)};
  i.ipv4 = std::move(v4);
  i.ipv6 = std::move(v6);
  return i;
}

Route DefaultRoute(const std::string& name, int family = 4) {
  Route r;
  r.family = family;
  r.destination = family == 4 ? "0.0.0.0" : "::";
  r.interfaceName = name;
  return r;
}

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<FedSource>();
    win::net::test::SetSource(source);
  }
  void TearDown() override { win::net::test::SetSource(nullptr); }

  std::shared_ptr<FedSource> source;
};

TEST_F(NetTest, AdapterListFollowsTheSizeProtocolAndStaysInsideTheBuffer) {
  source->interfaces = {
      Adapter("lo", 1, win::MIB_IF_TYPE_LOOPBACK, {{"127.0.0.1", "255.0.0.0"}}),
      Adapter("eth0", 2, win::MIB_IF_TYPE_ETHERNET,
              {{"192.168.0.2", "255.255.255.0"}, {"10.1.2.3", "255.0.0.0"}}),
      Adapter("wlan0", 3, win::IF_TYPE_IEEE80211),
  };
  ULONG size = 0;
  ASSERT_EQ(win::ERROR_BUFFER_OVERFLOW, win::GetAdaptersInfo(nullptr, &size));
  const ULONG needed = size;
  EXPECT_EQ(2 * sizeof(win::IP_ADAPTER_INFO) + sizeof(win::IP_ADDR_STRING), needed);

  std::vector<unsigned char> block(needed + 64, 0xEE);
  auto* info = reinterpret_cast<win::IP_ADAPTER_INFO*>(block.data());
  size = needed - 1;
  EXPECT_EQ(win::ERROR_BUFFER_OVERFLOW, win::GetAdaptersInfo(info, &size));
  EXPECT_EQ(needed, size);
  ASSERT_EQ(0u, win::GetAdaptersInfo(info, &size));
  EXPECT_EQ(0xEE, block[needed]) << "wrote past the size it asked for";

  auto inside = [&](const void* p) {
    return p >= block.data() && static_cast<const unsigned char*>(p) < block.data() + needed;
  };
  const win::IP_ADAPTER_INFO& eth = info[0];
  EXPECT_STREQ("eth0", eth.AdapterName);
  EXPECT_EQ(win::MIB_IF_TYPE_ETHERNET, eth.Type);
  EXPECT_EQ(2u, eth.Index);
  ASSERT_EQ(6u, eth.AddressLength);
  EXPECT_EQ(0x1A, eth.Address[1]);
  EXPECT_STREQ("192.168.0.2", eth.IpAddressList.IpAddress.String);
  EXPECT_STREQ("255.255.255.0", eth.IpAddressList.IpMask.String);
  ASSERT_NE(nullptr, eth.IpAddressList.Next);
  EXPECT_TRUE(inside(eth.IpAddressList.Next));
  EXPECT_STREQ("10.1.2.3", eth.IpAddressList.Next->IpAddress.String);
  EXPECT_EQ(nullptr, eth.IpAddressList.Next->Next);

  ASSERT_TRUE(inside(eth.Next));
  const win::IP_ADAPTER_INFO& wifi = *eth.Next;
  EXPECT_STREQ("wlan0", wifi.AdapterName);
  EXPECT_EQ(win::IF_TYPE_IEEE80211, wifi.Type);
  EXPECT_STREQ("0.0.0.0", wifi.IpAddressList.IpAddress.String);
  EXPECT_EQ(nullptr, wifi.IpAddressList.Next);
  EXPECT_EQ(nullptr, wifi.Next);
}

TEST_F(NetTest, AdapterListFailures) {
  ULONG size = 0;
  EXPECT_EQ(ULONG(win::ERROR_INVALID_PARAMETER), win::GetAdaptersInfo(nullptr, nullptr));
  source->interfaces = {Adapter("lo", 1, win::MIB_IF_TYPE_LOOPBACK, {{"127.0.0.1", "255.0.0.0"}})};
  EXPECT_EQ(win::ERROR_NO_DATA, win::GetAdaptersInfo(nullptr, &size));
  source->interfacesReadable = false;
  EXPECT_EQ(ULONG(win::ERROR_NOT_SUPPORTED), win::GetAdaptersInfo(nullptr, &size));
}

TEST_F(NetTest, ConnectivityComesFromAddressesAndDefaultRoutes) {
  using win::NLM_CONNECTIVITY_IPV4_INTERNET;
  using win::NLM_CONNECTIVITY_IPV4_SUBNET;
  using win::NLM_CONNECTIVITY_IPV6_INTERNET;
  using win::NLM_CONNECTIVITY_IPV6_SUBNET;
  const win::net::Ipv4Address home{"192.168.0.2", "255.255.255.0"};
  struct Case {
    const char* what;
    std::vector<Interface> interfaces;
    std::vector<Route> routes;
    DWORD flags;
    BOOL internet;
  } cases[] = {
      {"nothing but the loopback",
       {Adapter("lo", 1, win::MIB_IF_TYPE_LOOPBACK, {{"127.0.0.1", "255.0.0.0"}})},
       {DefaultRoute("lo")},
       0,
       FALSE},
      {"an address without a default route",
       {Adapter("eth0", 2, 6, {home})},
       {},
       NLM_CONNECTIVITY_IPV4_SUBNET,
       FALSE},
      {"an address and a default route",
       {Adapter("eth0", 2, 6, {home})},
       {DefaultRoute("eth0")},
       NLM_CONNECTIVITY_IPV4_SUBNET | NLM_CONNECTIVITY_IPV4_INTERNET,
       TRUE},
      {"the default route leaves through another adapter",
       {Adapter("eth0", 2, 6, {home})},
       {DefaultRoute("tun0")},
       NLM_CONNECTIVITY_IPV4_SUBNET,
       FALSE},
      {"an adapter that is down",
       {Adapter("eth0", 2, 6, {home}, {}, false)},
       {DefaultRoute("eth0")},
       0,
       FALSE},
      {"only a link-local address",
       {Adapter("eth0", 2, 6, {{"169.254.7.1", "255.255.0.0"}})},
       {DefaultRoute("eth0")},
       0,
       FALSE},
      {"IPv6 with a default route",
       {Adapter("wlan0", 3, 71, {}, {"fe80::1", "2001:db8::5"})},
       {DefaultRoute("wlan0", 6)},
       NLM_CONNECTIVITY_IPV6_SUBNET | NLM_CONNECTIVITY_IPV6_INTERNET,
       TRUE},
      {"IPv6 link-local only",
       {Adapter("wlan0", 3, 71, {}, {"fe80::1"})},
       {DefaultRoute("wlan0", 6)},
       0,
       FALSE},
  };
  for (const Case& c : cases) {
    source->interfaces = c.interfaces;
    source->routes = c.routes;
    DWORD flags = 0xDEAD;
    BOOL internet = -1;
    ASSERT_EQ(win::S_OK, win::NetworkListGetConnectivity(&flags)) << c.what;
    ASSERT_EQ(win::S_OK, win::NetworkListIsConnectedToInternet(&internet)) << c.what;
    EXPECT_EQ(c.flags, flags) << c.what;
    EXPECT_EQ(c.internet, internet) << c.what;
    DWORD state = 0xDEAD;
    EXPECT_EQ(c.internet, win::InternetGetConnectedState(&state, 0)) << c.what;
    EXPECT_EQ(c.internet ? win::INTERNET_CONNECTION_LAN : 0u, state) << c.what;
  }
  source->routesReadable = false;
  DWORD flags = 0xDEAD;
  EXPECT_EQ(win::E_FAIL, win::NetworkListGetConnectivity(&flags));
  EXPECT_EQ(0xDEADu, flags);
  DWORD state = 0xDEAD;
  EXPECT_FALSE(win::InternetGetConnectedState(&state, 0));
  EXPECT_EQ(0u, state);
}

TEST(NetRoutesTest, KernelTablesKeepRoutesThatAreUpAndNotRejected) {
  const std::string v4 =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
      "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
      "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
      "eth1\t0000A8C0\t00000000\t0000\t0\t0\t0\t0000FFFF\t0\t0\t0\n"   // not up
      "eth1\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n";  // reject
  const std::vector<Route> r4 = win::net::ParseIpv4Routes(v4);
  ASSERT_EQ(2u, r4.size());
  EXPECT_EQ("0.0.0.0", r4[0].destination);
  EXPECT_EQ(0, r4[0].prefixLength);
  EXPECT_EQ("eth0", r4[0].interfaceName);
  EXPECT_EQ("192.0.2.0", r4[1].destination);
  EXPECT_EQ(24, r4[1].prefixLength);

  const std::string v6 =
      "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "fd000000000000000000000000000001 00000400 00000002 00000000 00000003     eth0\n"
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
  const std::vector<Route> r6 = win::net::ParseIpv6Routes(v6);
  ASSERT_EQ(2u, r6.size());
  EXPECT_EQ("fd00::", r6[0].destination);
  EXPECT_EQ(64, r6[0].prefixLength);
  EXPECT_EQ(6, r6[1].family);
  EXPECT_EQ(0, r6[1].prefixLength);
  EXPECT_EQ("eth0", r6[1].interfaceName);

  EXPECT_TRUE(win::net::ParseIpv4Routes("").empty());
  EXPECT_TRUE(win::net::ParseIpv6Routes("garbage line\n").empty());
}

TEST(NetSystemTest, MachineTablesReadWithoutTheLoopbackAdapter) {
  std::vector<Interface> interfaces;
  ASSERT_TRUE(win::net::SystemSource()->ReadInterfaces(interfaces));
  bool sawLoopback = false;
  for (const Interface& i : interfaces) {
    sawLoopback |= i.type == win::MIB_IF_TYPE_LOOPBACK;
    // The loopback link has no broadcast address; the kernel's flag says so.
    if (i.type == win::MIB_IF_TYPE_LOOPBACK) {
      EXPECT_FALSE(i.broadcast) << i.name;
    }
  }
  EXPECT_TRUE(sawLoopback);

  ULONG size = 0;
  const ULONG first = win::GetAdaptersInfo(nullptr, &size);
  if (first == win::ERROR_NO_DATA) GTEST_SKIP() << "this machine has no adapter but the loopback";
  ASSERT_EQ(win::ERROR_BUFFER_OVERFLOW, first);
  std::vector<unsigned char> block(size);
  auto* info = reinterpret_cast<win::IP_ADAPTER_INFO*>(block.data());
  ASSERT_EQ(0u, win::GetAdaptersInfo(info, &size));
  for (const win::IP_ADAPTER_INFO* a = info; a; a = a->Next) {
    EXPECT_NE(win::MIB_IF_TYPE_LOOPBACK, a->Type) << a->AdapterName;
    in_addr parsed{};
    EXPECT_EQ(1, inet_pton(AF_INET, a->IpAddressList.IpAddress.String, &parsed)) << a->AdapterName;
  }
  DWORD flags = 0;
  EXPECT_EQ(win::S_OK, win::NetworkListGetConnectivity(&flags));
}

TEST(NetSystemTest, WifiAdaptersAreToldApartByTheirWirelessFolder) {
  std::vector<Interface> interfaces;
  ASSERT_TRUE(win::net::SystemSource()->ReadInterfaces(interfaces));
  std::string ethernet;
  for (const Interface& i : interfaces)
    if (i.type == win::MIB_IF_TYPE_ETHERNET && ethernet.empty()) ethernet = i.name;
  if (ethernet.empty()) GTEST_SKIP() << "this machine has no Ethernet-type interface";

  std::string sys = (std::filesystem::temp_directory_path() / "sys-class-net.XXXXXX").string();
  ASSERT_NE(nullptr, ::mkdtemp(sys.data()));
  std::filesystem::create_directories(sys + "/" + ethernet + "/wireless");
  ASSERT_TRUE(win::net::SystemSource(sys, "/proc/net")->ReadInterfaces(interfaces));
  for (const Interface& i : interfaces) {
    if (i.name == ethernet) {
      EXPECT_EQ(win::IF_TYPE_IEEE80211, i.type);
    }
  }
  std::filesystem::remove_all(sys);
}

using kelda_test::LoopbackListener;

TEST(ConnectProbeTest, AnswersWhetherTheServerAcceptsInTime) {
  LoopbackListener open;
  ASSERT_NE(0, open.Port());
  EXPECT_TRUE(win::net::ConnectProbe("127.0.0.1", open.Port(), 2000));

  LoopbackListener closed;
  const uint16_t port = closed.Port();
  closed.Close();
  EXPECT_FALSE(win::net::ConnectProbe("127.0.0.1", port, 2000));
  EXPECT_FALSE(win::net::ConnectProbe("", open.Port(), 2000));
}

TEST(ConnectProbeTest, AServerThatNeverCompletesTheHandshakeCountsAsDeadOnceTheTimeIsUp) {
  // Nobody accepts: once the queue is full the kernel drops further connection requests, as a
  // dead or overloaded server would.
  LoopbackListener busy(0);
  ASSERT_NE(0, busy.Port());
  int answered = 0;
  bool gaveUp = false;
  for (int attempt = 0; attempt < 8 && !gaveUp; ++attempt) {
    if (win::net::ConnectProbe("127.0.0.1", busy.Port(), 300))
      ++answered;
    else
      gaveUp = true;
  }
  EXPECT_GE(answered, 1);
  EXPECT_TRUE(gaveUp);
}

}  // namespace
