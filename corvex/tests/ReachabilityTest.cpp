#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CorvexTestSupport.h"
#include "WebTestSupport.h"
#include "corvex/SUtil.h"
#include "platform/net/Net.h"
#include "tests/support/LoopbackListener.h"

using namespace corvex_test;
using win::net::Interface;

namespace {

TEST(PrivateAddressTest, RangesOfPrivateNetworksComparedAsTexts) {
  const struct {
    const wchar_t* address;
    bool isPrivate;
  } cases[] = {
      {L"10.0.0.5", true},     {L"192.168.0.2", true},   {L"172.16.4.1", true},
      {L"172.31.255.1", true}, {L"172.32.0.1", false},   {L"172.15.0.1", false},
      {L"192.169.1.1", false}, {L"11.0.0.1", false},     {L"100.64.0.1", false},
      {L"010.1.2.3", false},   {L"192.0168.1.1", false}, {L"172.016.0.1", true},
      {L"10", true},           {L"172", false},          {L"", false},
      {L"10.1.2.3.4.5", true}, {L"1.10.0.0", false},     {L"172.x.0.1", false},
      {L"192.168", true},      {L"8.8.8.8", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.isPrivate, SUtil::IsNAT(CString(c.address))) << win::WideToUtf8(c.address);
}

Interface Adapter(const char* name, UINT type, std::vector<std::string> addresses) {
  Interface i;
  i.name = name;
  i.type = type;
  i.up = true;
  for (const std::string& a : addresses) i.ipv4.push_back({a, "255.255.255.0"});
  return i;
}

class AdapterSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source = std::make_shared<win::net::test::FixedSource>();
    win::net::test::SetSource(source);
  }
  void TearDown() override { win::net::test::SetSource(nullptr); }
  std::shared_ptr<win::net::test::FixedSource> source;
};

TEST_F(AdapterSourceTest, PrivateAddressesOfThePc) {
  constexpr UINT kWired = win::MIB_IF_TYPE_ETHERNET, kWifi = win::IF_TYPE_IEEE80211,
                 kOther = win::MIB_IF_TYPE_OTHER;
  const struct {
    const char* what;
    std::vector<Interface> adapters;
    bool validToConnect;
    bool wiredPrivate;
  } cases[] = {
      {"Wi-Fi only", {Adapter("wlan0", kWifi, {"192.168.1.20"})}, true, false},
      {"wired", {Adapter("wlan0", kWifi, {"8.8.4.4"}), Adapter("eth0", kWired, {"10.0.0.7"})}, true, true},
      {"public addresses",
       {Adapter("eth0", kWired, {"203.0.113.9"}), Adapter("wlan0", kWifi, {"198.51.100.1"})},
       false,
       false},
      {"wired without an address",
       {Adapter("eth0", kWired, {}), Adapter("wlan0", kWifi, {"172.20.0.3"})},
       true,
       false},
      {"only the second address is private",
       {Adapter("eth0", kWired, {"203.0.113.9", "192.168.0.9"})},
       false,
       false},
      {"a tunnel", {Adapter("tun0", kOther, {"10.8.0.2"})}, false, false},
      {"the loopback only", {Adapter("lo", win::MIB_IF_TYPE_LOOPBACK, {"127.0.0.1"})}, false, false},
  };
  for (const auto& c : cases) {
    source->interfaces = c.adapters;
    EXPECT_EQ(c.validToConnect, SUtil::IsValidToConnect()) << c.what;
    EXPECT_EQ(c.wiredPrivate, SUtil::IsWiredConnectedAsNAT()) << c.what;
  }
}

TEST_F(AdapterSourceTest, AddressListHoldsTheFirstAddressOfEachNetworkAdapter) {
  source->interfaces = {Adapter("eth0", win::MIB_IF_TYPE_ETHERNET, {"192.168.0.2", "10.0.0.2"}),
                        Adapter("tun0", win::MIB_IF_TYPE_OTHER, {"10.8.0.2"}),
                        Adapter("eth1", win::MIB_IF_TYPE_ETHERNET, {}),
                        Adapter("wlan0", win::IF_TYPE_IEEE80211, {"172.20.0.3"})};
  CStringArray list;
  list.Add(CString(L"kept"));
  SUtil::GetIpAddressList(&list);
  ASSERT_EQ(3, list.GetSize());
  EXPECT_EQ(L"kept", list[0].str());
  EXPECT_EQ(L"192.168.0.2", list[1].str());
  EXPECT_EQ(L"172.20.0.3", list[2].str());
  SUtil::GetIpAddressList(nullptr);
}

TEST_F(AdapterSourceTest, AnUnreadableListIsLoggedAndAnswersFalse) {
  source->interfacesReadable = false;
  DebugCapture capture;
  EXPECT_FALSE(SUtil::IsWiredConnectedAsNAT());
  EXPECT_TRUE(capture.Saw(L"SUtil::IsWiredConnectedAsNAT", L"GetAdaptersInfo() returns error: 50"));
  EXPECT_FALSE(SUtil::IsValidToConnect());
}

TEST_F(AdapterSourceTest, InternetStatusFromTheNetworkList) {
  Interface home = Adapter("eth0", win::MIB_IF_TYPE_ETHERNET, {"192.168.0.2"});
  win::net::Route defaultRoute;
  defaultRoute.interfaceName = "eth0";
  const struct {
    const char* what;
    std::vector<Interface> adapters;
    std::vector<win::net::Route> routes;
    INTERNET_STATUS status;
  } cases[] = {
      {"no network", {}, {}, INTERNET_DISCONNECTED},
      {"a home network without internet", {home}, {}, INTERNET_LOCAL_ONLY},
      {"a home network with a way out", {home}, {defaultRoute}, INTERNET_CONNECTED},
  };
  for (const auto& c : cases) {
    source->interfaces = c.adapters;
    source->routes = c.routes;
    EXPECT_EQ(c.status, SUtil::IsConnectedToInternet()) << c.what;
  }
  source->routesReadable = false;
  EXPECT_EQ(INTERNET_UNKNOWN, SUtil::IsConnectedToInternet());
}

TEST(UrlAliveTest, AnAddressIsAliveWhenItsServerAcceptsAConnection) {
  kelda_test::LoopbackListener server, gone;
  ASSERT_NE(0, server.Port());
  const std::string port = std::to_string(server.Port()), closedPort = std::to_string(gone.Port());
  gone.Close();
  const struct {
    std::string url;
    int alive;
  } cases[] = {
      {"http://127.0.0.1:" + port + "/update/version?model=x", 1},
      {"HTTP://user@127.0.0.1:" + port, 1},
      {"http://localhost:" + port + "/", 1},
      {"http://127.0.0.1:" + closedPort + "/", 0},
      {"ftp://127.0.0.1:" + port + "/", 0},
      {"127.0.0.1:" + port, 0},
      {"http://:" + port + "/", 0},
      {"http://127.0.0.1:99999/", 0},
      {"http://127.0.0.1:80x/", 0},
      {"http://[::1/", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.alive, SUtil::IsUrlAlive(W(c.url))) << c.url;

  // The update server is the update service's version address.
  SetMachineText(L"UpdateServiceUrl", L"http://127.0.0.1:" + std::to_wstring(server.Port()));
  EXPECT_EQ(1, SUtil::IsAliveUpdateServer());
  SetMachineText(L"UpdateServiceUrl",
                 L"http://127.0.0.1:" + std::wstring(closedPort.begin(), closedPort.end()));
  EXPECT_EQ(0, SUtil::IsAliveUpdateServer());
}

}  // namespace
