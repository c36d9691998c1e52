// The USB nodes as sysfs lists them (/sys/bus/usb/devices, or the folder a test names): their
// names, attributes, places in the tree and the Windows-form names the USB area gives them.
// Shared by the configuration manager's tree and the host controller and hub requests. Any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win::usb::sysfs {

// The folder of the nodes.
std::string Root();
void SetRoot(std::string root);

// One attribute of a node, without its line end; nothing when it cannot be read.
std::optional<std::string> Attribute(const std::string& node, const char* name);
bool Exists(const std::string& node);

// How sysfs names a node: a root hub "usbB", a device "B-P.P...", an interface "<device>:C.I".
struct NodeName {
  enum Kind { kRootHub, kDevice, kInterface, kNone } kind = kNone;
  std::string bus;     // B
  std::string device;  // the device's name for an interface ("B-0" for a root hub's)
};
NodeName Parse(const std::string& name);

// The node sysfs names the given one under; empty for a root hub.
std::string ParentName(const std::string& name);
// The node's instance id in capitals; nothing for a name that is no node.
std::optional<std::string> InstanceId(const std::string& name);
// The nodes whose parent is the given one (the root hubs for an empty name), interfaces
// before devices, each kind by its numbers.
std::vector<std::string> Children(const std::string& name);

// The driver key by which the configuration manager's node and the hub requests name a
// device, a hub or a root hub (and with it its host controller).
std::string DriverKey(const std::string& name);

}  // namespace win::usb::sysfs
