// The walk of the USB tree: every host controller, its root hub and every hub below it, port
// by port, each as an item of a device tree whose parameter points to a record of what the
// walk learned (above all each port's connection with the device descriptor of what is on
// it). The walk counts the connected devices and hubs. Installer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/wizpane/pane/CDeviceTree.h"
#include "platform/usb/UsbHubs.h"

namespace wizpane {

// Connection states by value 0 to 10; a higher value has an empty name.
std::wstring ConnectionStatusName(ULONG status);

// What an item of the tree carries, by kind.
struct UsbItemRecord {
  enum Kind { kController = 0, kRootHub = 1, kExternalHub = 2, kDevice = 3 };
  explicit UsbItemRecord(Kind kind) : kind(kind) {}
  virtual ~UsbItemRecord() = default;
  const Kind kind;
};

struct ControllerRecord : UsbItemRecord {
  ControllerRecord() : UsbItemRecord(kController) {}
  std::wstring driverKey;
  // From the device id "PCI\VEN_%x&DEV_%x&SUBSYS_%x&REV_%x" where it has that form, else 0.
  win::DWORD vendorId = 0, deviceId = 0, subsysId = 0, revision = 0;
};

struct HubRecord : UsbItemRecord {
  explicit HubRecord(Kind kind) : UsbItemRecord(kind) {}
  win::USB_NODE_INFORMATION nodeInformation{};
  std::wstring hubName;
  std::optional<win::USB_HUB_CAPABILITIES> capabilities, capabilitiesEx;
  // An external hub: the connection of the port that holds it.
  std::optional<win::USB_NODE_CONNECTION_INFORMATION_EX> connection;
};

struct DeviceRecord : UsbItemRecord {
  DeviceRecord() : UsbItemRecord(kDevice) {}
  win::USB_NODE_CONNECTION_INFORMATION_EX connection{};
};

// The record of an item, or null.
inline const UsbItemRecord* RecordOf(const CDeviceTree& tree, HTREEITEM item) {
  return reinterpret_cast<const UsbItemRecord*>(tree.GetItemData(item));
}

class CUSBEnumerator {
 public:
  CUSBEnumerator() = default;
  ~CUSBEnumerator();
  CUSBEnumerator(const CUSBEnumerator&) = delete;
  CUSBEnumerator& operator=(const CUSBEnumerator&) = delete;

  // One walk under the root item: the controllers "\\.\HCD0" to "\\.\HCD9", then those of
  // the host controller interface class, each once. The device count; the one before moves to
  // the previous count.
  int ScanControllers(CDeviceTree& tree, HTREEITEM root);
  // Frees the records of the walk (its controllers leave the process-wide list) and deletes
  // every item of the tree.
  void ReleaseWalk(CDeviceTree& tree);

  // The device instance id (wantId) or the description of the node whose driver key is the
  // given one (case ignored), at most 199 characters; nothing without such a node or property.
  static std::optional<std::wstring> FindDeviceNodeText(const std::wstring& driverKey, bool wantId);
  // The controllers of the walks not yet released, in the process.
  static size_t ControllersListed();

  int deviceCount = 0;
  int previousDeviceCount = 0;
  int hubCount = 0;

 private:
  void AddControllerNode(CDeviceTree& tree, HTREEITEM parent, win::HANDLE controller, const std::wstring& fallback);
  int ScanHub(CDeviceTree& tree, HTREEITEM parent, const std::wstring& hubName,
              const win::USB_NODE_CONNECTION_INFORMATION_EX* connection, const std::wstring* text);
  void ScanHubPorts(CDeviceTree& tree, HTREEITEM hubItem, win::HANDLE hub, int ports);
  // Keeps a record for the walk; the item's parameter.
  uintptr_t Keep(std::unique_ptr<UsbItemRecord> record);
  void Drop(const UsbItemRecord* record);

  std::vector<std::unique_ptr<UsbItemRecord>> _records;
};

}  // namespace wizpane
