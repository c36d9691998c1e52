#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/fs/Fs.h"
#include "platform/net/Arp.h"
#include "platform/net/Wlan.h"

namespace {

// The machine's own source over a /sys/class/net of the test's making: only the interfaces
// whose folder shows a Wi-Fi link are listed, with their state from operstate.
TEST(WlanSystemSourceTest, WirelessInterfacesOfTheKernelsFolder) {
  const std::string sys = win::fs::Root() + "/sys-class-net";
  auto link = [&](const std::string& name, const char* marker, const char* operstate) {
    std::filesystem::create_directories(sys + "/" + name);
    if (marker) std::filesystem::create_directories(sys + "/" + name + "/" + marker);
    std::ofstream(sys + "/" + name + "/operstate") << operstate << "\n";
  };
  link("wlan0", "phy80211", "up");
  link("wlp3s0", "wireless", "dormant");
  link("wlan9", "phy80211", "down");
  link("eth0", nullptr, "up");
  win::net::test::SetWirelessSource(win::net::SystemWirelessSource(sys));

  HANDLE client = nullptr;
  DWORD version = 0;
  ASSERT_EQ(0u, win::WlanOpenHandle(2, nullptr, &version, &client));
  win::WLAN_INTERFACE_INFO_LIST* list = nullptr;
  ASSERT_EQ(0u, win::WlanEnumInterfaces(client, nullptr, &list));
  std::map<std::wstring, win::WLAN_INTERFACE_INFO> found;
  for (DWORD i = 0; i < list->dwNumberOfItems; ++i)
    found[list->InterfaceInfo[i].strInterfaceDescription] = list->InterfaceInfo[i];
  EXPECT_EQ(3u, found.size());
  EXPECT_EQ(0u, found.count(L"eth0"));
  EXPECT_EQ(win::wlan_interface_state_connected, found[L"wlan0"].isState);
  EXPECT_EQ(win::wlan_interface_state_associating, found[L"wlp3s0"].isState);
  EXPECT_EQ(win::wlan_interface_state_disconnected, found[L"wlan9"].isState);

  win::WlanFreeMemory(list);

  // The kernel's source knows no connection details; an interface it does not list is none.
  // (The fixture's names are no interfaces of the kernel, so they share one identifier: only
  // one of them stays.)
  std::filesystem::remove_all(sys + "/wlp3s0");
  std::filesystem::remove_all(sys + "/wlan9");
  DWORD size = 0;
  void* data = nullptr;
  EXPECT_EQ(DWORD(win::ERROR_NOT_SUPPORTED),
            win::WlanQueryInterface(client, &found[L"wlan0"].InterfaceGuid,
                                    win::wlan_intf_opcode_channel_number, nullptr, &size, &data, nullptr));
  win::GUID unknown{};
  unknown.Data1 = 0xFFFFFFF0;
  EXPECT_EQ(win::ERROR_NOT_FOUND,
            win::WlanQueryInterface(client, &unknown, win::wlan_intf_opcode_channel_number, nullptr, &size,
                                    &data, nullptr));
  EXPECT_EQ(nullptr, data);
  EXPECT_EQ(0u, win::WlanCloseHandle(client, nullptr));
  win::net::test::SetWirelessSource(nullptr);
}

}  // namespace
