// The configuration manager's tree of USB device nodes, as the system's code walks it upwards
// from one node to the device that holds it: a node found by its instance id, its parent, and
// the parent's instance id.
//
// The nodes are the USB devices and interfaces that sysfs lists under /sys/bus/usb/devices
// (a test names another folder with win::usb::test::SetDeviceTreeRoot). Instance ids have the
// Windows form, all in capitals, with the instance part chosen so that an interface's id is
// what the interface path of Usb.h gives with its "\\?\" and its last '#' part taken away and
// '#' read as '\':
//   root hub "usbB"             USB\ROOT_HUB\USBB
//   its interfaces "B-0:C.I"    USB\ROOT_HUB&MI_ii\USBB
//   device "B-P.P..."           USB\VID_vvvv&PID_pppp\<serial>, or <B-P.P...> when the device
//                               has no serial number or one that an instance id cannot hold
//   interface "B-P.P...:C.I"    USB\VID_vvvv&PID_pppp&MI_ii\<B-P.P...>
// A node's parent is the one sysfs names it under (an interface's device, a device's hub, a
// root hub's none: the top of this tree). A device without readable ids is no node.
#pragma once

#include <string>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

using DEVINST = DWORD;
using CONFIGRET = DWORD;

constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_INVALID_DEVICE_ID = 0x1E;

constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;

// CM_Locate_DevNodeW: the node of a present device with that instance id (compared without
// regard to case). Only the normal locate is known (CR_INVALID_FLAG for others); an empty or
// null id names the tree's invisible root, which is no node here (CR_NO_SUCH_DEVNODE), as is
// an id that no present node has.
CONFIGRET CM_Locate_DevNodeW(DEVINST* node, const wchar_t* deviceId, ULONG flags);
// CM_Get_Parent: CR_NO_SUCH_DEVNODE for a root hub (or a parent gone meanwhile),
// CR_INVALID_DEVNODE for a value that no locate gave.
CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG flags);
// CM_Get_Device_ID_Size: the id's length in characters, without the terminator.
CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST node, ULONG flags);
// CM_Get_Device_IDW: the id into a buffer of length characters; CR_BUFFER_SMALL, with the
// characters that fit and no terminator, when the id is longer than length. A terminator
// follows when there is room for it.
CONFIGRET CM_Get_Device_IDW(DEVINST node, wchar_t* buffer, ULONG length, ULONG flags);

namespace usb::test {
// The folder that stands for /sys/bus/usb/devices; empty restores it.
void SetDeviceTreeRoot(std::string root);
}  // namespace usb::test

}  // namespace win

PLATFORM_API_END
