// The WLAN client API: the PC's Wi-Fi interfaces, their state, the current connection's
// attributes and channel.
//
// The machine's own source lists the kernel's wireless interfaces (those with a "wireless" or
// "phy80211" entry under /sys/class/net) with their state from operstate ("up" is connected,
// "dormant" associating, anything else not connected); the description is the interface name
// and the GUID is made from the interface index. The connection's attributes and channel
// would need the kernel's nl80211 family, which this layer does not speak: for those
// interfaces WlanQueryInterface answers ERROR_NOT_SUPPORTED. A PC without wireless interfaces
// has an empty list. A test installs a source with win::net::test::SetWirelessSource.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

enum WLAN_INTERFACE_STATE : int {
  wlan_interface_state_not_ready = 0,
  wlan_interface_state_connected = 1,
  wlan_interface_state_ad_hoc_network_formed = 2,
  wlan_interface_state_disconnecting = 3,
  wlan_interface_state_disconnected = 4,
  wlan_interface_state_associating = 5,
  wlan_interface_state_discovering = 6,
  wlan_interface_state_authenticating = 7,
};

enum WLAN_INTF_OPCODE : int {
  wlan_intf_opcode_current_connection = 7,
  wlan_intf_opcode_channel_number = 8,
};

struct WLAN_INTERFACE_INFO {
  GUID InterfaceGuid;
  wchar_t strInterfaceDescription[256];
  WLAN_INTERFACE_STATE isState;
};

struct WLAN_INTERFACE_INFO_LIST {
  DWORD dwNumberOfItems;
  DWORD dwIndex;
  WLAN_INTERFACE_INFO InterfaceInfo[1];
};

struct DOT11_SSID {
  ULONG uSSIDLength;
  BYTE ucSSID[32];
};

struct WLAN_ASSOCIATION_ATTRIBUTES {
  DOT11_SSID dot11Ssid;
  int dot11BssType;  // 1 infrastructure, 2 independent
  BYTE dot11Bssid[6];
  int dot11PhyType;
  ULONG uDot11PhyIndex;
  ULONG wlanSignalQuality;  // 0 to 100
  ULONG ulRxRate;
  ULONG ulTxRate;
};

struct WLAN_SECURITY_ATTRIBUTES {
  BOOL bSecurityEnabled;
  BOOL bOneXEnabled;
  int dot11AuthAlgorithm;
  int dot11CipherAlgorithm;
};

struct WLAN_CONNECTION_ATTRIBUTES {
  WLAN_INTERFACE_STATE isState;
  int wlanConnectionMode;
  wchar_t strProfileName[256];
  WLAN_ASSOCIATION_ATTRIBUTES wlanAssociationAttributes;
  WLAN_SECURITY_ATTRIBUTES wlanSecurityAttributes;
};

DWORD WlanOpenHandle(DWORD clientVersion, void* reserved, DWORD* negotiatedVersion, HANDLE* client);
DWORD WlanCloseHandle(HANDLE client, void* reserved);
// The list is allocated for the caller: release it with WlanFreeMemory.
DWORD WlanEnumInterfaces(HANDLE client, void* reserved, WLAN_INTERFACE_INFO_LIST** list);
// The two opcodes above: a WLAN_CONNECTION_ATTRIBUTES or a ULONG channel, allocated for the
// caller. ERROR_INVALID_STATE when the interface is not connected, ERROR_NOT_FOUND for an
// unknown interface, ERROR_NOT_SUPPORTED where the source does not know.
DWORD WlanQueryInterface(HANDLE client, const GUID* interfaceGuid, WLAN_INTF_OPCODE opcode, void* reserved,
                         DWORD* dataSize, void** data, int* valueType);
void WlanFreeMemory(void* memory);

constexpr DWORD ERROR_INVALID_STATE = 5023;

namespace net {

// One wireless interface as a source describes it.
struct WirelessInterface {
  GUID guid{};
  std::wstring description;
  WLAN_INTERFACE_STATE state = wlan_interface_state_disconnected;
  bool detailsKnown = false;  // whether the attributes and channel below are known
  WLAN_CONNECTION_ATTRIBUTES connection{};
  ULONG channel = 0;
};

class WirelessSource {
 public:
  virtual ~WirelessSource() = default;
  // false when the interfaces cannot be listed at all.
  virtual bool ReadWireless(std::vector<WirelessInterface>& out) = 0;
};

std::shared_ptr<WirelessSource> SystemWirelessSource(std::string sysClassNet = "/sys/class/net");

namespace test {
// Installs a source for the whole process; null restores the machine's own.
void SetWirelessSource(std::shared_ptr<WirelessSource> source);
}  // namespace test

}  // namespace net
}  // namespace win

PLATFORM_API_END
