// The phones' vendor interface on USB, in the shapes in which the connectivity service calls
// the system: the interfaces of one device interface class listed as SetupAPI lists them,
// their arrival and removal delivered as device notifications to a service's control
// handler, a few facts about the device, and the interface opened as an overlapped file.
//
// A phone's interface is any USB interface of class 0xFF, subclass 0x40 and protocol 2 or 3.
// Its path is "\\?\USB#VID_vvvv&PID_pppp&MI_nn#<where>#CONN<protocol>", all in capitals, where
// <where> is "<bus>-<ports>" (as sysfs names the device) for a device that libusb-1.0 finds,
// and "SIM-<name>" for a simulated phone.
//
// Simulated phones: when KELDA_USBSIM_DIR names a folder, each sub-folder <name> of it is one
// phone, with "descriptors" (the device descriptor and the configuration descriptors, as
// sysfs gives them), "speed" (sysfs text: "1.5", "12", "480", "5000", "10000", "20000"), an
// optional "serial" (the serial-number string) and "link", a Unix stream socket on which the
// phone listens. A phone is present while its "link" exists; "link" appearing is an arrival,
// the folder going away a removal. Connecting to "link" opens the interface, and the end of
// its stream is a failed read.
#pragma once

#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sync/Sync.h"  // ERROR_OPERATION_ABORTED
#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

// The device interface class of the phones' vendor interface.
constexpr GUID GUID_DEVINTERFACE_PHONE_LINK = {
    0xF1D70CEB, 0x7C27, 0x4B57, {0x9D, 0x79, 0xBD, 0x14, 0xDA, 0xA0, 0x75, 0xF3}};

// --- SetupAPI: the present interfaces of a class ----------------------------------------------
using HDEVINFO = void*;
inline HDEVINFO const INVALID_HDEVINFO = reinterpret_cast<HDEVINFO>(intptr_t(-1));

constexpr DWORD DIGCF_PRESENT = 0x2;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;  // the interface's index in its set
};

// The system's callers set cbSize to 6 (a DWORD and one 16-bit character, packed); the size of
// this record is taken too. The path follows as a wide text.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_W {
  DWORD cbSize;
  WCHAR DevicePath[1];
};

// A snapshot of the present interfaces of the class (only DIGCF_PRESENT | DIGCF_DEVICEINTERFACE
// sets are made). The phones' class lists their interfaces, the host controllers' class
// (UsbHubs.h) the controllers; any other class gives an empty set.
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const wchar_t* enumerator, HWND parent, DWORD flags);
// The index-th interface of the set; ERROR_NO_MORE_ITEMS past the last.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void* deviceInfoData, const GUID* classGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data);
// Its path: with a null or small detail, ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, void* deviceInfoData);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// --- Device notifications ---------------------------------------------------------------------------
using HDEVNOTIFY = void*;

constexpr DWORD DBT_DEVTYP_DEVICEINTERFACE = 5;
constexpr DWORD DEVICE_NOTIFY_SERVICE_HANDLE = 1;
constexpr DWORD DBT_DEVNODES_CHANGED = 0x0007;
constexpr DWORD DBT_DEVICEARRIVAL = 0x8000;
constexpr DWORD DBT_DEVICEQUERYREMOVE = 0x8001;
constexpr DWORD DBT_DEVICEQUERYREMOVEFAILED = 0x8002;
constexpr DWORD DBT_DEVICEREMOVEPENDING = 0x8003;
constexpr DWORD DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr DWORD DBT_CUSTOMEVENT = 0x8006;

// The filter a caller registers (dbcc_size 32, as the system's callers give it, or more) and
// the data of each notice, whose path follows as a zero-terminated wide text.
struct DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
};

// With DEVICE_NOTIFY_SERVICE_HANDLE and a service's status handle: every arrival and removal
// of an interface of the filter's class reaches the service's control handler, on the
// handler's thread, as SERVICE_CONTROL_DEVICEEVENT with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE and the notice's data. Null (and the reason) otherwise.
HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags);
BOOL UnregisterDeviceNotification(HDEVNOTIFY notification);

namespace usb {

// libusb-1.0's codes of the link speed.
enum Speed : int {
  kSpeedUnknown = 0,
  kSpeedLow = 1,
  kSpeedFull = 2,
  kSpeedHigh = 3,
  kSpeedSuper = 4,
  kSpeedSuperPlus = 5,
};

// Facts of the device that an interface path names, read from the device, not through it.
// -1 when there is no such device (or it does not say).
int DeviceSpeed(const std::string& path);
// The 18-byte device descriptor.
bool DeviceDescriptor(const std::string& path, uint8_t out[18]);
// The first length bytes of configuration descriptor 0 (all of it with wTotalLength):
// the number of bytes copied, or -1.
int ConfigDescriptor(const std::string& path, uint8_t* buffer, size_t length);
// String descriptor index in the language (index 0: the list of languages): bytes copied
// (at most length, and at most 255), or -1.
int StringDescriptor(const std::string& path, uint8_t index, uint16_t language, uint8_t* buffer,
                     size_t length);

// The interface opened as an overlapped file: one byte stream each way. Reads and writes
// complete on the I/O context given at open, with 0 or a system error code and the bytes
// moved; closing ends every pending operation with ERROR_OPERATION_ABORTED. Any thread.
class Channel {
 public:
  using Completion = std::function<void(DWORD error, size_t bytes)>;
  virtual ~Channel() = default;
  // Reads at most size bytes (a read of the libusb back end asks for whole packets, so it
  // takes at least one packet's room). The buffer stays the caller's until the completion.
  virtual void Read(uint8_t* buffer, size_t size, Completion done) = 0;
  // Writes all size bytes, in as many transfers as it takes.
  virtual void Write(const uint8_t* data, size_t size, Completion done) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};
using ChannelPtr = std::shared_ptr<Channel>;

// Opens the interface of the path; null and the system error code when it cannot.
ChannelPtr OpenChannel(const std::string& path, boost::asio::io_context& io, DWORD* error);

// The path of an interface from its parts, in capitals.
std::string InterfacePath(uint16_t vendorId, uint16_t productId, uint8_t interfaceNumber,
                          const std::string& where, uint8_t protocol);
// The number and protocol of the phone interface in raw descriptors (the device descriptor and
// the configuration descriptors that follow it, or a configuration descriptor alone): false
// when there is none.
bool FindPhoneInterface(const uint8_t* descriptors, size_t length, uint8_t& interfaceNumber,
                        uint8_t& protocol);

}  // namespace usb
}  // namespace win

PLATFORM_API_END
