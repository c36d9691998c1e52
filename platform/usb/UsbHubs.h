// The USB host controllers and hubs as the system's code walks them: a controller or hub
// opened by name as a file, and the requests of the host controller and hub drivers sent to it
// with DeviceIoControl, answered from the USB nodes that sysfs lists (the folder of CfgMgr.h).
//
// Each bus is one host controller with its root hub "usbB". Controller n (from 0, in bus
// order) opens as "\\.\HCDn" and also by its interface path of the host controller class
// (SetupDiGetClassDevsW of Usb.h lists them): "\\?\USB#HCD#USBB#{3ABF6F2D-...}". A hub opens
// as "\\.\" followed by the name that the root hub or port request reports: "USB#HUB#<sysfs
// name>". A controller is known by its root hub's node: its driver key is that node's
// CM_DRP_DRIVER. Only what a tree walk reads is answered; the rest fails with
// ERROR_NOT_SUPPORTED (the extended hub capabilities, descriptors from a port).
//
// The name records hold wide texts of wchar_t here; ActualLength counts the record's bytes with
// the whole name and its terminator. A buffer that holds at least the record's fixed part gets
// ActualLength and as much of the name as fits. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// The device interface class of the USB host controllers.
constexpr GUID GUID_DEVINTERFACE_USB_HOST_CONTROLLER = {
    0x3ABF6F2D, 0x71C4, 0x462A, {0x8A, 0x92, 0x1E, 0x68, 0x61, 0xE6, 0xAF, 0x27}};

constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;

// CreateFileW for the controllers' and hubs' names above (any access, sharing and flags);
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND for any other name or one whose node is gone.
// CloseHandle closes it.
HANDLE CreateFileW(const wchar_t* name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
// One buffered request: input and output may be one buffer. No overlapped form (a non-null
// overlapped gives ERROR_INVALID_PARAMETER). FALSE with ERROR_INVALID_HANDLE, ERROR_NOT_SUPPORTED,
// ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER (no such port) or ERROR_DEVICE_NOT_CONNECTED
// (nothing on the port).
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped);

// To a host controller.
constexpr DWORD IOCTL_GET_HCD_DRIVERKEY_NAME = 0x220424;
constexpr DWORD IOCTL_USB_GET_ROOT_HUB_NAME = 0x220408;
// To a hub (node information shares its code with the root hub name).
constexpr DWORD IOCTL_USB_GET_NODE_INFORMATION = 0x220408;
constexpr DWORD IOCTL_USB_GET_HUB_CAPABILITIES = 0x22043C;
constexpr DWORD IOCTL_USB_GET_HUB_CAPABILITIES_EX = 0x220450;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX = 0x220448;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION = 0x22040C;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_NAME = 0x220414;
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME = 0x220420;
constexpr DWORD IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION = 0x220410;

#pragma pack(push, 1)
struct USB_HCD_DRIVERKEY_NAME {
  ULONG ActualLength;
  WCHAR DriverKeyName[1];
};
using USB_ROOT_HUB_NAME = USB_HCD_DRIVERKEY_NAME;

struct USB_NODE_CONNECTION_NAME {
  ULONG ConnectionIndex;
  ULONG ActualLength;
  WCHAR NodeName[1];
};
using USB_NODE_CONNECTION_DRIVERKEY_NAME = USB_NODE_CONNECTION_NAME;

struct USB_DEVICE_DESCRIPTOR {
  BYTE bLength;
  BYTE bDescriptorType;
  USHORT bcdUSB;
  BYTE bDeviceClass;
  BYTE bDeviceSubClass;
  BYTE bDeviceProtocol;
  BYTE bMaxPacketSize0;
  USHORT idVendor;
  USHORT idProduct;
  USHORT bcdDevice;
  BYTE iManufacturer;
  BYTE iProduct;
  BYTE iSerialNumber;
  BYTE bNumConfigurations;
};
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, idVendor) == 8);
static_assert(offsetof(USB_DEVICE_DESCRIPTOR, idProduct) == 10);

struct USB_PIPE_INFO {
  BYTE endpointDescriptor[7];
  ULONG ScheduleOffset;
};
static_assert(sizeof(USB_PIPE_INFO) == 11);

// A port's connection: both requests fill this layout; Speed is the extended request's
// (0 low, 1 full, 2 high, 3 super), the plain one puts a low-speed flag there.
struct USB_NODE_CONNECTION_INFORMATION_EX {
  ULONG ConnectionIndex;
  USB_DEVICE_DESCRIPTOR DeviceDescriptor;
  BYTE CurrentConfigurationValue;
  BYTE Speed;
  BYTE DeviceIsHub;
  USHORT DeviceAddress;
  ULONG NumberOfOpenPipes;
  ULONG ConnectionStatus;
  USB_PIPE_INFO PipeList[30];
};
using USB_NODE_CONNECTION_INFORMATION = USB_NODE_CONNECTION_INFORMATION_EX;
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceDescriptor) == 4);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, CurrentConfigurationValue) == 22);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceIsHub) == 24);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, DeviceAddress) == 25);
static_assert(offsetof(USB_NODE_CONNECTION_INFORMATION_EX, ConnectionStatus) == 31);
static_assert(sizeof(USB_NODE_CONNECTION_INFORMATION_EX) == 365);

struct USB_HUB_DESCRIPTOR {
  BYTE bDescriptorLength;
  BYTE bDescriptorType;
  BYTE bNumberOfPorts;
  USHORT wHubCharacteristics;
  BYTE bPowerOnToPowerGood;
  BYTE bHubControlCurrent;
  BYTE bRemoveAndPowerMask[64];
};
static_assert(sizeof(USB_HUB_DESCRIPTOR) == 71);

// NodeType 0 (a hub), its descriptor and whether it takes its power from the bus.
struct USB_NODE_INFORMATION {
  ULONG NodeType;
  USB_HUB_DESCRIPTOR HubDescriptor;
  BYTE HubIsBusPowered;
};
static_assert(offsetof(USB_NODE_INFORMATION, HubDescriptor.bNumberOfPorts) == 6);
static_assert(sizeof(USB_NODE_INFORMATION) == 76);

// Bit 0: the hub works at USB 2.0 speeds.
struct USB_HUB_CAPABILITIES {
  ULONG HubIs2xCapable;
};
#pragma pack(pop)

// Connection states, by their values.
enum USB_CONNECTION_STATUS : ULONG {
  NoDeviceConnected = 0,
  DeviceConnected = 1,
};

namespace usb {
// The interface paths of the host controllers, in bus order.
std::vector<std::string> HostControllerPaths();
}  // namespace usb

}  // namespace win

PLATFORM_API_END
