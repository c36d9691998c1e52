#include "platform/usb/UsbHubs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/usb/backend/SysfsTree.h"

namespace win {
namespace {

using namespace usb::sysfs;

constexpr char kHubPrefix[] = "USB#HUB#";
constexpr char kInterfaceSuffix[] = "#{3ABF6F2D-71C4-462A-8A92-1E6861E6AF27}";

class UsbNodeFile;
std::mutex gFilesLock;
std::vector<UsbNodeFile*> gFiles;  // under gFilesLock: the open ones

// An opened controller (its root hub's node) or hub; never signalled.
class UsbNodeFile : public sync::WaitObject {
 public:
  UsbNodeFile(bool controller, std::string node) : controller(controller), node(std::move(node)) {
    std::lock_guard<std::mutex> hold(gFilesLock);
    gFiles.push_back(this);
  }
  ~UsbNodeFile() override {
    std::lock_guard<std::mutex> hold(gFilesLock);
    std::erase(gFiles, this);
  }
  bool Ready(DWORD) override { return false; }
  void Take(DWORD) override {}
  const bool controller;
  const std::string node;
};

UsbNodeFile* FileOf(HANDLE handle) {
  std::lock_guard<std::mutex> hold(gFilesLock);
  for (UsbNodeFile* f : gFiles)
    if (f == handle) return f;
  return nullptr;
}

std::optional<unsigned long> Number(const std::string& node, const char* attribute, int base) {
  const auto text = Attribute(node, attribute);
  if (!text) return std::nullopt;
  const char* begin = text->c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  const unsigned long value = std::strtoul(begin, &end, base);
  if (end == begin) return std::nullopt;
  return value;
}

bool IsHub(const std::string& node) {
  return Parse(node).kind == NodeName::kRootHub || Number(node, "bDeviceClass", 16).value_or(0) == 9;
}

unsigned Ports(const std::string& node) { return unsigned(Number(node, "maxchild", 10).value_or(0)); }

// The device on a port of a hub, by its sysfs name; empty for a port out of range.
std::string PortNode(const std::string& hub, ULONG port) {
  const NodeName n = Parse(hub);
  if (port == 0 || port > Ports(hub)) return {};
  return n.kind == NodeName::kRootHub ? n.bus + "-" + std::to_string(port) : hub + "." + std::to_string(port);
}

// "2.00" as a BCD word.
USHORT Bcd(const std::string& text) {
  unsigned major = 0, minor = 0;
  std::sscanf(text.c_str(), " %u.%u", &major, &minor);
  return USHORT(((major / 10 % 10) << 12) | ((major % 10) << 8) | ((minor / 10 % 10) << 4) | (minor % 10));
}

void FillConnection(const std::string& node, bool extended, USB_NODE_CONNECTION_INFORMATION_EX& info) {
  const ULONG index = info.ConnectionIndex;
  std::memset(&info, 0, sizeof(info));
  info.ConnectionIndex = index;
  if (node.empty() || !InstanceId(node)) return;
  USB_DEVICE_DESCRIPTOR& d = info.DeviceDescriptor;
  d.bLength = 18;
  d.bDescriptorType = 1;
  d.bcdUSB = Bcd(Attribute(node, "version").value_or("0"));
  d.bDeviceClass = BYTE(Number(node, "bDeviceClass", 16).value_or(0));
  d.bDeviceSubClass = BYTE(Number(node, "bDeviceSubClass", 16).value_or(0));
  d.bDeviceProtocol = BYTE(Number(node, "bDeviceProtocol", 16).value_or(0));
  d.bMaxPacketSize0 = BYTE(Number(node, "bMaxPacketSize0", 10).value_or(0));
  d.idVendor = USHORT(Number(node, "idVendor", 16).value_or(0));
  d.idProduct = USHORT(Number(node, "idProduct", 16).value_or(0));
  d.bcdDevice = USHORT(Number(node, "bcdDevice", 16).value_or(0));
  d.bNumConfigurations = BYTE(Number(node, "bNumConfigurations", 10).value_or(0));
  info.CurrentConfigurationValue = BYTE(Number(node, "bConfigurationValue", 10).value_or(0));
  const std::string speed = Attribute(node, "speed").value_or("");
  const BYTE code = speed == "1.5" ? 0 : speed == "12" ? 1 : speed == "480" ? 2 : speed.empty() ? 1 : 3;
  info.Speed = extended ? code : BYTE(code == 0);
  info.DeviceIsHub = BYTE(IsHub(node));
  info.DeviceAddress = USHORT(Number(node, "devnum", 10).value_or(0));
  info.ConnectionStatus = DeviceConnected;
}

// A name record: its fixed part, then the text with its terminator, as much as fits.
BOOL PutName(void* out, DWORD outSize, size_t fixed, size_t lengthAt, const std::string& name,
             DWORD* returned) {
  if (!out || outSize < fixed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const std::wstring text = Utf8ToWide(name);
  const ULONG actual = ULONG(fixed + (text.size() + 1) * sizeof(WCHAR));
  auto* bytes = static_cast<uint8_t*>(out);
  std::memcpy(bytes + lengthAt, &actual, sizeof(actual));
  const size_t room = (outSize - fixed) / sizeof(WCHAR);
  const size_t copy = std::min(room, text.size() + 1);
  if (copy) {
    std::wstring shown = text.substr(0, copy - 1);
    shown.push_back(L'\0');
    std::memcpy(bytes + fixed, shown.data(), copy * sizeof(WCHAR));
  }
  if (returned) *returned = DWORD(fixed + copy * sizeof(WCHAR));
  return TRUE;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

std::vector<std::string> RootHubs() {
  std::vector<std::string> hubs;
  for (const std::string& name : Children(std::string()))
    if (Parse(name).kind == NodeName::kRootHub) hubs.push_back(name);
  return hubs;
}

std::string InterfacePathOf(const std::string& rootHub) {
  std::string upper = rootHub;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return "\\\\?\\USB#HCD#" + upper + kInterfaceSuffix;
}

}  // namespace

HANDLE CreateFileW(const wchar_t* name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  const std::string path = name ? WideToUtf8(name) : std::string();
  bool controller = false;
  std::string node;
  if (path.rfind("\\\\.\\HCD", 0) == 0) {
    const std::string number = path.substr(7);
    const std::vector<std::string> hubs = RootHubs();
    char* end = nullptr;
    const unsigned long index = std::strtoul(number.c_str(), &end, 10);
    if (!number.empty() && *end == '\0' && index < hubs.size()) {
      controller = true;
      node = hubs[index];
    }
  } else if (path.rfind("\\\\?\\USB#HCD#", 0) == 0) {
    for (const std::string& hub : RootHubs())
      if (InterfacePathOf(hub) == path) {
        controller = true;
        node = hub;
      }
  } else if (path.rfind(std::string("\\\\.\\") + kHubPrefix, 0) == 0) {
    const std::string hub = path.substr(4 + std::strlen(kHubPrefix));
    if (!hub.empty() && hub.find('/') == std::string::npos && hub.find("..") == std::string::npos &&
        InstanceId(hub) && IsHub(hub))
      node = hub;
  }
  if (node.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return sync::Register(new UsbNodeFile(controller, node));
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                     DWORD* bytesReturned, void* overlapped) {
  if (bytesReturned) *bytesReturned = 0;
  UsbNodeFile* file = FileOf(device);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (!InstanceId(file->node)) return Fail(ERROR_DEVICE_NOT_CONNECTED);
  if (file->controller) {
    switch (code) {
      case IOCTL_GET_HCD_DRIVERKEY_NAME:
        return PutName(out, outSize, offsetof(USB_HCD_DRIVERKEY_NAME, DriverKeyName), 0, DriverKey(file->node),
                       bytesReturned);
      case IOCTL_USB_GET_ROOT_HUB_NAME:
        return PutName(out, outSize, offsetof(USB_ROOT_HUB_NAME, DriverKeyName), 0, kHubPrefix + file->node,
                       bytesReturned);
      default:
        return Fail(ERROR_NOT_SUPPORTED);
    }
  }
  // The port a request names comes first in its input.
  ULONG port = 0;
  if (in && inSize >= sizeof(ULONG)) std::memcpy(&port, in, sizeof(port));
  switch (code) {
    case IOCTL_USB_GET_NODE_INFORMATION: {
      if (!out || outSize < sizeof(USB_NODE_INFORMATION)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      USB_NODE_INFORMATION info{};
      info.HubDescriptor.bDescriptorLength = 9;
      info.HubDescriptor.bDescriptorType = 0x29;
      info.HubDescriptor.bNumberOfPorts = BYTE(std::min(Ports(file->node), 255u));
      info.HubIsBusPowered = BYTE((Number(file->node, "bmAttributes", 16).value_or(0) & 0x40) == 0);
      std::memcpy(out, &info, sizeof(info));
      if (bytesReturned) *bytesReturned = sizeof(info);
      return TRUE;
    }
    case IOCTL_USB_GET_HUB_CAPABILITIES: {
      if (!out || outSize < sizeof(USB_HUB_CAPABILITIES)) return Fail(ERROR_INSUFFICIENT_BUFFER);
      const std::string speed = Attribute(file->node, "speed").value_or("");
      USB_HUB_CAPABILITIES caps{ULONG(speed != "1.5" && speed != "12" && !speed.empty())};
      std::memcpy(out, &caps, sizeof(caps));
      if (bytesReturned) *bytesReturned = sizeof(caps);
      return TRUE;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX:
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION: {
      constexpr size_t kFixed = offsetof(USB_NODE_CONNECTION_INFORMATION_EX, PipeList);
      if (!out || outSize < kFixed) return Fail(ERROR_INSUFFICIENT_BUFFER);
      const std::string child = PortNode(file->node, port);
      if (child.empty()) return Fail(ERROR_INVALID_PARAMETER);
      USB_NODE_CONNECTION_INFORMATION_EX info{};
      info.ConnectionIndex = port;
      FillConnection(child, code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info);
      const DWORD size = DWORD(std::min<size_t>(outSize, sizeof(info)));
      std::memcpy(out, &info, size);
      if (bytesReturned) *bytesReturned = size;
      return TRUE;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_NAME:
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME: {
      const std::string child = PortNode(file->node, port);
      if (child.empty()) return Fail(ERROR_INVALID_PARAMETER);
      if (!InstanceId(child)) return Fail(ERROR_DEVICE_NOT_CONNECTED);
      const bool name = code == IOCTL_USB_GET_NODE_CONNECTION_NAME;
      if (name && !IsHub(child)) return Fail(ERROR_INVALID_PARAMETER);
      if (out && outSize >= sizeof(port)) std::memcpy(out, &port, sizeof(port));
      return PutName(out, outSize, offsetof(USB_NODE_CONNECTION_NAME, NodeName),
                     offsetof(USB_NODE_CONNECTION_NAME, ActualLength), name ? kHubPrefix + child : DriverKey(child),
                     bytesReturned);
    }
    default:
      return Fail(ERROR_NOT_SUPPORTED);
  }
}

namespace usb {
std::vector<std::string> HostControllerPaths() {
  std::vector<std::string> paths;
  for (const std::string& hub : RootHubs()) paths.push_back(InterfacePathOf(hub));
  return paths;
}
}  // namespace usb

}  // namespace win
