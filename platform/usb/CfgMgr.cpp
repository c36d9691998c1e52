#include "platform/usb/CfgMgr.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"

namespace win {
namespace {

constexpr char kSysfsRoot[] = "/sys/bus/usb/devices";
// The longest instance id the configuration manager keeps, its terminator included.
constexpr size_t kMaxDeviceIdLength = 200;
constexpr size_t kLongestAttribute = 256;

std::mutex gLock;
std::string gRoot;                // under gLock; empty: kSysfsRoot
std::vector<std::string> gNodes;  // under gLock; DEVINST n is gNodes[n - 1]

std::string Root() {
  std::lock_guard<std::mutex> hold(gLock);
  return gRoot.empty() ? kSysfsRoot : gRoot;
}

// One attribute of a sysfs node, without its line end; nothing when it cannot be read.
std::optional<std::string> Attribute(const std::string& node, const char* name) {
  const std::string path = Root() + "/" + node + "/" + name;
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd || !base::ReadToEnd(fd.get(), text, kLongestAttribute)) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool IsDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Four hexadecimal digits, as sysfs writes idVendor and idProduct.
bool IsHexWord(const std::string& s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// A serial number that can stand as the instance part: printable, no blank, no ',' and no '\'.
bool UsableSerial(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F || c == ',' || c == '\\') return false;
  return true;
}

// How sysfs names a node: a root hub "usbB", a device "B-P.P...", an interface "<device>:C.I".
struct NodeName {
  enum Kind { kRootHub, kDevice, kInterface, kNone } kind = kNone;
  std::string bus;     // B
  std::string device;  // the device's name for an interface ("B-0" for a root hub's)
};

NodeName Parse(const std::string& name) {
  NodeName n;
  if (name.rfind("usb", 0) == 0 && IsDigits(name.substr(3))) {
    n.kind = NodeName::kRootHub;
    n.bus = name.substr(3);
    return n;
  }
  const size_t colon = name.find(':');
  const std::string device = name.substr(0, colon);
  const size_t dash = device.find('-');
  if (dash == std::string::npos || !IsDigits(device.substr(0, dash))) return n;
  const std::string ports = device.substr(dash + 1);
  size_t start = 0;
  for (size_t dot; start <= ports.size(); start = dot + 1) {
    dot = ports.find('.', start);
    if (dot == std::string::npos) dot = ports.size();
    if (!IsDigits(ports.substr(start, dot - start))) return n;
  }
  n.bus = device.substr(0, dash);
  n.device = device;
  if (colon == std::string::npos) {
    if (ports == "0") return n;  // only a root hub's interfaces are named under "B-0"
    n.kind = NodeName::kDevice;
    return n;
  }
  const std::string config = name.substr(colon + 1);
  const size_t dot = config.find('.');
  if (dot == std::string::npos || !IsDigits(config.substr(0, dot)) || !IsDigits(config.substr(dot + 1)))
    return n;
  n.kind = NodeName::kInterface;
  return n;
}

// The node sysfs names the given one under; empty for a root hub.
std::string ParentName(const std::string& name) {
  const NodeName n = Parse(name);
  switch (n.kind) {
    case NodeName::kInterface:
      return n.device == n.bus + "-0" ? "usb" + n.bus : n.device;
    case NodeName::kDevice: {
      const size_t dot = n.device.rfind('.');
      return dot == std::string::npos ? "usb" + n.bus : n.device.substr(0, dot);
    }
    default:
      return {};
  }
}

bool Exists(const std::string& name) { return access((Root() + "/" + name).c_str(), F_OK) == 0; }

// The node's instance id in capitals; nothing for a name that is no node.
std::optional<std::string> InstanceId(const std::string& name) {
  const NodeName n = Parse(name);
  if (n.kind == NodeName::kNone || !Exists(name)) return std::nullopt;
  if (n.kind == NodeName::kRootHub) return base::AsciiToUpper("USB\\ROOT_HUB\\" + name);
  std::string interface;
  if (n.kind == NodeName::kInterface) {
    const auto number = Attribute(name, "bInterfaceNumber");
    if (!number || number->size() != 2) return std::nullopt;
    interface = "&MI_" + *number;
    if (n.device == n.bus + "-0") return base::AsciiToUpper("USB\\ROOT_HUB" + interface + "\\USB" + n.bus);
  }
  const auto vendor = Attribute(n.device, "idVendor");
  const auto product = Attribute(n.device, "idProduct");
  if (!vendor || !product || !IsHexWord(*vendor) || !IsHexWord(*product)) return std::nullopt;
  const std::string hardware = "USB\\VID_" + *vendor + "&PID_" + *product + interface + "\\";
  std::string instance = n.device;
  if (n.kind == NodeName::kDevice) {
    const auto serial = Attribute(name, "serial");
    if (serial && UsableSerial(*serial) && hardware.size() + serial->size() < kMaxDeviceIdLength)
      instance = *serial;
  }
  return base::AsciiToUpper(hardware + instance);
}

// The DEVINST of a node name, made on first sight; it stays valid for the process's life.
DEVINST Handle(const std::string& name) {
  std::lock_guard<std::mutex> hold(gLock);
  for (size_t i = 0; i < gNodes.size(); ++i)
    if (gNodes[i] == name) return DEVINST(i + 1);
  gNodes.push_back(name);
  return DEVINST(gNodes.size());
}

std::optional<std::string> NameOf(DEVINST node) {
  std::lock_guard<std::mutex> hold(gLock);
  if (node == 0 || node > gNodes.size()) return std::nullopt;
  return gNodes[node - 1];
}

std::wstring Widened(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

}  // namespace

CONFIGRET CM_Locate_DevNodeW(DEVINST* node, const wchar_t* deviceId, ULONG flags) {
  if (!node) return CR_INVALID_POINTER;
  *node = 0;
  if (flags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
  if (!deviceId || !*deviceId) return CR_NO_SUCH_DEVNODE;
  const std::wstring wanted(deviceId);
  if (wanted.size() >= kMaxDeviceIdLength) return CR_INVALID_DEVICE_ID;
  for (wchar_t c : wanted)
    if (c <= 0x20 || c >= 0x7F) return CR_INVALID_DEVICE_ID;
  DIR* folder = opendir(Root().c_str());
  if (!folder) return CR_NO_SUCH_DEVNODE;
  std::string found;
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const auto id = InstanceId(name);
    if (id && base::AsciiEqualNoCase(std::wstring_view(Widened(*id)), std::wstring_view(wanted))) {
      found = name;
      break;
    }
  }
  closedir(folder);
  if (found.empty()) return CR_NO_SUCH_DEVNODE;
  *node = Handle(found);
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Parent(DEVINST* parent, DEVINST node, ULONG flags) {
  if (!parent) return CR_INVALID_POINTER;
  *parent = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  const std::string up = ParentName(*name);
  if (up.empty() || !InstanceId(up)) return CR_NO_SUCH_DEVNODE;
  *parent = Handle(up);
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_ID_Size(ULONG* length, DEVINST node, ULONG flags) {
  if (!length) return CR_INVALID_POINTER;
  *length = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  const auto id = InstanceId(*name);
  if (!id) return CR_NO_SUCH_DEVNODE;
  *length = ULONG(id->size());
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST node, wchar_t* buffer, ULONG length, ULONG flags) {
  if (!buffer) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  const auto id = InstanceId(*name);
  if (!id) return CR_NO_SUCH_DEVNODE;
  const size_t copied = id->size() < length ? id->size() : length;
  for (size_t i = 0; i < copied; ++i) buffer[i] = wchar_t((*id)[i]);
  if (copied < length) buffer[copied] = L'\0';
  return id->size() > length ? CR_BUFFER_SMALL : CR_SUCCESS;
}

namespace usb::test {
void SetDeviceTreeRoot(std::string root) {
  std::lock_guard<std::mutex> hold(gLock);
  gRoot = std::move(root);
}
}  // namespace usb::test

}  // namespace win
