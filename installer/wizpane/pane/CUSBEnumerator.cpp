#include "installer/wizpane/pane/CUSBEnumerator.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <list>
#include <mutex>

#include "platform/base/Ascii.h"
#include "platform/sync/Sync.h"
#include "platform/text/Format.h"
#include "platform/usb/CfgMgr.h"
#include "platform/usb/Usb.h"

namespace wizpane {
namespace {

using namespace win;

// The longest text of a node lookup, its terminator included.
constexpr size_t kNodeTextLength = 200;
// The driver property and the description are read into blocks of this many bytes.
constexpr ULONG kPropertyBytes = 100 * sizeof(wchar_t);

// The controllers added in the walks not yet released, so that each is added once.
std::mutex gControllersLock;
std::list<const ControllerRecord*> gControllers;

HANDLE OpenByName(const std::wstring& name) {
  return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A name record asked for in two steps: the fixed part and one character, then the length it
// reported. Nothing when a request fails or the name is empty.
std::optional<std::wstring> ReadName(HANDLE device, DWORD code, ULONG port, size_t fixed, size_t lengthAt) {
  std::vector<uint8_t> block(fixed + sizeof(WCHAR), 0);
  std::memcpy(block.data(), &port, sizeof(port));
  DWORD got = 0;
  if (!DeviceIoControl(device, code, block.data(), DWORD(block.size()), block.data(), DWORD(block.size()), &got,
                       nullptr))
    return std::nullopt;
  ULONG actual = 0;
  std::memcpy(&actual, block.data() + lengthAt, sizeof(actual));
  if (actual <= fixed + sizeof(WCHAR)) return std::nullopt;
  block.assign(actual, 0);
  std::memcpy(block.data(), &port, sizeof(port));
  if (!DeviceIoControl(device, code, block.data(), actual, block.data(), actual, &got, nullptr))
    return std::nullopt;
  const auto* text = reinterpret_cast<const WCHAR*>(block.data() + fixed);
  return std::wstring(text, wcsnlen(text, (actual - fixed) / sizeof(WCHAR)));
}

std::optional<std::wstring> ControllerName(HANDLE controller, DWORD code) {
  return ReadName(controller, code, 0, offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName), 0);
}

std::optional<std::wstring> PortName(HANDLE hub, DWORD code, ULONG port) {
  return ReadName(hub, code, port, offsetof(USB_NODE_CONNECTION_NAME, NodeName),
                  offsetof(USB_NODE_CONNECTION_NAME, ActualLength));
}

template <typename Block>
std::optional<Block> Ask(HANDLE device, DWORD code) {
  Block block{};
  DWORD got = 0;
  if (!DeviceIoControl(device, code, &block, sizeof(block), &block, sizeof(block), &got, nullptr))
    return std::nullopt;
  return block;
}

}  // namespace

std::wstring ConnectionStatusName(ULONG status) {
  static const wchar_t* const kNames[] = {
      L"NoDeviceConnected",      L"DeviceConnected",        L"DeviceFailedEnumeration",  L"DeviceGeneralFailure",
      L"DeviceCausedOvercurrent", L"DeviceNotEnoughPower",  L"DeviceNotEnoughBandwidth", L"DeviceHubNestedTooDeeply",
      L"DeviceInLegacyHub",      L"DeviceEnumerating",      L"DeviceReset",
  };
  return status < std::size(kNames) ? kNames[status] : L"";
}

CUSBEnumerator::~CUSBEnumerator() {
  // Records of a walk that nobody released leave the list with the enumerator.
  for (const auto& record : _records) Drop(record.get());
}

uintptr_t CUSBEnumerator::Keep(std::unique_ptr<UsbItemRecord> record) {
  _records.push_back(std::move(record));
  return reinterpret_cast<uintptr_t>(_records.back().get());
}

void CUSBEnumerator::Drop(const UsbItemRecord* record) {
  if (!record || record->kind != UsbItemRecord::kController) return;
  std::lock_guard<std::mutex> hold(gControllersLock);
  gControllers.remove(static_cast<const ControllerRecord*>(record));
}

size_t CUSBEnumerator::ControllersListed() {
  std::lock_guard<std::mutex> hold(gControllersLock);
  return gControllers.size();
}

int CUSBEnumerator::ScanControllers(CDeviceTree& tree, HTREEITEM root) {
  previousDeviceCount = deviceCount;
  deviceCount = 0;
  hubCount = 0;
  for (int i = 0; i < 10; ++i) {
    HANDLE controller = OpenByName(FormatW(L"\\\\.\\HCD%d", i));
    if (controller == INVALID_HANDLE_VALUE) continue;
    AddControllerNode(tree, root, controller, FormatW(L"HCD%d", i));
    CloseHandle(controller);
  }
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_USB_HOST_CONTROLLER, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HDEVINFO) return deviceCount;
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof(data);
  for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_USB_HOST_CONTROLLER, index, &data);
       ++index) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
    std::vector<uint8_t> block(needed, 0);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(block.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) continue;
    const std::wstring path = detail->DevicePath;
    HANDLE controller = OpenByName(path);
    if (controller == INVALID_HANDLE_VALUE) continue;
    AddControllerNode(tree, root, controller, path);
    CloseHandle(controller);
  }
  SetupDiDestroyDeviceInfoList(set);
  return deviceCount;
}

void CUSBEnumerator::AddControllerNode(CDeviceTree& tree, HTREEITEM parent, HANDLE controller,
                                       const std::wstring& fallback) {
  const auto key = ControllerName(controller, IOCTL_GET_HCD_DRIVERKEY_NAME);
  if (!key) return;
  {
    // Reached before, through its number or its interface.
    std::lock_guard<std::mutex> hold(gControllersLock);
    for (const ControllerRecord* listed : gControllers)
      if (listed->driverKey == *key) return;
  }
  auto record = std::make_unique<ControllerRecord>();
  record->driverKey = *key;
  if (const auto id = FindDeviceNodeText(*key, true)) {
    unsigned vendor = 0, device = 0, subsys = 0, revision = 0;
    std::swscanf(id->c_str(), L"PCI\\VEN_%x&DEV_%x&SUBSYS_%x&REV_%x", &vendor, &device, &subsys, &revision);
    record->vendorId = vendor;
    record->deviceId = device;
    record->subsysId = subsys;
    record->revision = revision;
  }
  const std::wstring text = FindDeviceNodeText(*key, false).value_or(fallback);
  const ControllerRecord* kept = record.get();
  HTREEITEM item = tree.InsertItem(text, reinterpret_cast<uintptr_t>(kept), parent);
  if (!item) return;
  Keep(std::move(record));
  {
    std::lock_guard<std::mutex> hold(gControllersLock);
    gControllers.push_back(kept);
  }
  const auto rootHub = ControllerName(controller, IOCTL_USB_GET_ROOT_HUB_NAME);
  if (!rootHub) return;
  const std::wstring label = L"RootHub";
  ScanHub(tree, item, *rootHub, nullptr, &label);
}

int CUSBEnumerator::ScanHub(CDeviceTree& tree, HTREEITEM parent, const std::wstring& hubName,
                            const USB_NODE_CONNECTION_INFORMATION_EX* connection, const std::wstring* text) {
  auto record = std::make_unique<HubRecord>(connection ? UsbItemRecord::kExternalHub : UsbItemRecord::kRootHub);
  record->hubName = hubName;
  if (connection) record->connection = *connection;
  HANDLE hub = OpenByName(L"\\\\.\\" + hubName);
  if (hub == INVALID_HANDLE_VALUE) return 0;
  record->capabilitiesEx = Ask<USB_HUB_CAPABILITIES>(hub, IOCTL_USB_GET_HUB_CAPABILITIES_EX);
  record->capabilities = Ask<USB_HUB_CAPABILITIES>(hub, IOCTL_USB_GET_HUB_CAPABILITIES);
  const auto node = Ask<USB_NODE_INFORMATION>(hub, IOCTL_USB_GET_NODE_INFORMATION);
  if (!node) {
    CloseHandle(hub);
    return 0;
  }
  record->nodeInformation = *node;
  const std::wstring name = text ? *text : hubName;
  const std::wstring label =
      connection ? FormatW(L"[Port%d] %s :  ", int(connection->ConnectionIndex),
                           ConnectionStatusName(connection->ConnectionStatus).c_str()) +
                       name
                 : name;
  const int ports = reinterpret_cast<const uint8_t*>(&record->nodeInformation)[6];
  HTREEITEM item = tree.InsertItem(label, Keep(std::move(record)), parent);
  if (item) ScanHubPorts(tree, item, hub, ports);
  CloseHandle(hub);
  return 1;
}

void CUSBEnumerator::ScanHubPorts(CDeviceTree& tree, HTREEITEM hubItem, HANDLE hub, int ports) {
  for (int port = 1; port <= ports; ++port) {
    USB_NODE_CONNECTION_INFORMATION_EX info{};
    info.ConnectionIndex = ULONG(port);
    DWORD got = 0;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, &info, sizeof(info), &info, sizeof(info),
                         &got, nullptr)) {
      USB_NODE_CONNECTION_INFORMATION plain{};
      plain.ConnectionIndex = ULONG(port);
      if (!DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, &plain, sizeof(plain), &plain,
                           sizeof(plain), &got, nullptr))
        continue;
      // The plain form says only whether the device runs at low speed.
      info = plain;
      info.Speed = plain.Speed ? 0 : 1;
    }
    if (info.ConnectionStatus == DeviceConnected) {
      ++deviceCount;
      if (info.DeviceIsHub) ++hubCount;
    }
    std::optional<std::wstring> description;
    if (info.ConnectionStatus != NoDeviceConnected)
      if (const auto key = PortName(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, ULONG(port)))
        description = FindDeviceNodeText(*key, false);
    if (info.DeviceIsHub) {
      if (const auto name = PortName(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, ULONG(port)))
        ScanHub(tree, hubItem, *name, &info, description ? &*description : nullptr);
      continue;
    }
    std::wstring label =
        FormatW(L"[Port%d] %s", port, ConnectionStatusName(info.ConnectionStatus).c_str());
    if (description) label += L" :  " + *description;
    auto record = std::make_unique<DeviceRecord>();
    record->connection = info;
    const DeviceRecord* kept = record.get();
    if (tree.InsertItem(label, reinterpret_cast<uintptr_t>(kept), hubItem)) Keep(std::move(record));
  }
}

void CUSBEnumerator::ReleaseWalk(CDeviceTree& tree) {
  // Every record of the walk belongs to an item under its root.
  for (const auto& record : _records) Drop(record.get());
  _records.clear();
  tree.DeleteAllItems();
}

std::optional<std::wstring> CUSBEnumerator::FindDeviceNodeText(const std::wstring& driverKey, bool wantId) {
  DEVINST top = 0;
  if (CM_Locate_DevNodeW(&top, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return std::nullopt;
  // Depth first, each node before its children; the nodes above the current one are kept, so
  // the walk climbs back without asking for parents.
  std::vector<DEVINST> above;
  DEVINST node = 0;
  if (CM_Get_Child(&node, top, 0) != CR_SUCCESS) return std::nullopt;
  while (node) {
    wchar_t driver[kPropertyBytes / sizeof(wchar_t)] = {};
    ULONG length = kPropertyBytes;
    if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_DRIVER, nullptr, driver, &length, 0) == CR_SUCCESS &&
        base::AsciiEqualNoCase(std::wstring_view(driver), std::wstring_view(driverKey))) {
      if (wantId) {
        wchar_t id[kNodeTextLength] = {};
        if (CM_Get_Device_IDW(node, id, kNodeTextLength - 1, 0) != CR_SUCCESS) return std::nullopt;
        return std::wstring(id);
      }
      wchar_t text[kPropertyBytes / sizeof(wchar_t)] = {};
      length = kPropertyBytes;
      if (CM_Get_DevNode_Registry_PropertyW(node, CM_DRP_DEVICEDESC, nullptr, text, &length, 0) != CR_SUCCESS)
        return std::nullopt;
      return std::wstring(text);
    }
    DEVINST next = 0;
    if (CM_Get_Child(&next, node, 0) == CR_SUCCESS) {
      above.push_back(node);
      node = next;
      continue;
    }
    while (CM_Get_Sibling(&next, node, 0) != CR_SUCCESS) {
      if (above.empty()) return std::nullopt;
      node = above.back();
      above.pop_back();
    }
    node = next;
  }
  return std::nullopt;
}

}  // namespace wizpane
