// The PC's network connections as the network-connections interface gives them
// (INetConnectionManager, INetConnection), for a tool that switches them all on.
//
// Here a connection is one of the kernel's radio switches (rfkill: Wi-Fi, Bluetooth, mobile
// broadband, ...), in the order of their indices, and last, where nmcli is installed,
// NetworkManager's networking. Connect on a switch lifts its soft block; a switch blocked by
// hardware (a key or slider) cannot be lifted from here and answers HRESULT_RETRY without
// writing anything. Connect on NetworkManager runs "nmcli networking on", then "nmcli radio
// wifi on". The switches are read from /dev/rfkill, or from the device or file that
// KELDA_RFKILL_DEVICE names (a file of rfkill_event records, as a test gives it: changes
// are appended to it). Any thread may call these.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/fs/Fs.h"  // S_OK, E_FAIL, HRESULT_FROM_WIN32
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// ERROR_RETRY as a result: what a connection that cannot be started answers.
constexpr HRESULT HRESULT_RETRY = HRESULT_FROM_WIN32(1237);

// What GetProperties fills in (NETCON_PROPERTIES, the two members the system reads).
struct NETCON_PROPERTIES {
  std::wstring pszwName;        // the switch's kernel name ("phy0", "hci0"), or "NetworkManager"
  std::wstring pszwDeviceName;  // its kind ("wlan", "bluetooth", ...), or "nmcli"
};

class INetConnection {
 public:
  virtual ~INetConnection() = default;
  virtual HRESULT GetProperties(NETCON_PROPERTIES* properties) = 0;
  // S_OK once it is on (also when it was on already), HRESULT_RETRY when hardware keeps it
  // off, otherwise the failure (HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) where the switch
  // may not be changed by this user).
  virtual HRESULT Connect() = 0;
};

class INetConnectionManager {
 public:
  // The connections as they are now. A switch device that cannot be read gives no
  // switches; S_OK all the same.
  HRESULT EnumConnections(std::vector<std::unique_ptr<INetConnection>>* connections);
};

}  // namespace win

PLATFORM_API_END
