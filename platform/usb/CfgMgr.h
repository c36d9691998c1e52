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
// root hub's none: upward walks end at the root hubs). A device without readable ids is no
// node. Downwards the tree starts at its invisible root "HTREE\ROOT\0", whose children are
// the root hubs; a node's children are its interfaces, then the devices on its ports.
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
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_INVALID_PROPERTY = 0x35;

// The two properties of a node known here.
constexpr ULONG CM_DRP_DEVICEDESC = 0x01;  // its description: sysfs "product" ("interface")
constexpr ULONG CM_DRP_DRIVER = 0x0A;      // the driver key that the hub requests report too

constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;

// CM_Locate_DevNodeW: the node of a present device with that instance id (compared without
// regard to case). Only the normal locate is known (CR_INVALID_FLAG for others); an empty or
// null id names the tree's invisible root; an id that no present node has, none
// (CR_NO_SUCH_DEVNODE).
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

// CM_Get_Child and CM_Get_Sibling: the first child of a node and the next child of its parent,
// in the order the header gives; CR_NO_SUCH_DEVNODE past the last.
CONFIGRET CM_Get_Child(DEVINST* child, DEVINST node, ULONG flags);
CONFIGRET CM_Get_Sibling(DEVINST* sibling, DEVINST node, ULONG flags);
// CM_Get_DevNode_Registry_PropertyW: CM_DRP_DRIVER or CM_DRP_DEVICEDESC as a wide text with
// its terminator (type REG_SZ); length is the buffer's size in bytes and comes back as the
// size of the value. CR_BUFFER_SMALL (and the size needed) when it does not fit,
// CR_NO_SUCH_VALUE for a node without it (the root has neither), CR_INVALID_PROPERTY for
// other properties.
CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, ULONG* type, void* buffer,
                                            ULONG* length, ULONG flags);

namespace usb::test {
// The folder that stands for /sys/bus/usb/devices; empty restores it.
void SetDeviceTreeRoot(std::string root);
}  // namespace usb::test

}  // namespace win

PLATFORM_API_END
