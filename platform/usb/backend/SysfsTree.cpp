#include "platform/usb/backend/SysfsTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"

namespace win::usb::sysfs {
namespace {

constexpr char kSysfsRoot[] = "/sys/bus/usb/devices";
// The longest instance id the configuration manager keeps, its terminator included.
constexpr size_t kMaxDeviceIdLength = 200;
constexpr size_t kLongestAttribute = 256;

std::mutex gLock;
std::string gRoot;  // under gLock; empty: kSysfsRoot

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

// Names compared with their runs of digits as numbers, so that port 10 comes after port 9.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = a[i] >= '0' && a[i] <= '9', db = b[j] >= '0' && b[j] <= '9';
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] >= '0' && a[ei] <= '9') ++ei;
      while (ej < b.size() && b[ej] >= '0' && b[ej] <= '9') ++ej;
      const unsigned long long na = std::stoull(a.substr(i, std::min<size_t>(ei - i, 18)));
      const unsigned long long nb = std::stoull(b.substr(j, std::min<size_t>(ej - j, 18)));
      if (na != nb) return na < nb;
      i = ei;
      j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::string Root() {
  std::lock_guard<std::mutex> hold(gLock);
  return gRoot.empty() ? kSysfsRoot : gRoot;
}

void SetRoot(std::string root) {
  std::lock_guard<std::mutex> hold(gLock);
  gRoot = std::move(root);
}

std::optional<std::string> Attribute(const std::string& node, const char* name) {
  const std::string path = Root() + "/" + node + "/" + name;
  base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  std::string text;
  if (!fd || !base::ReadToEnd(fd.get(), text, kLongestAttribute)) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool Exists(const std::string& name) { return access((Root() + "/" + name).c_str(), F_OK) == 0; }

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

std::vector<std::string> Children(const std::string& parent) {
  std::vector<std::string> interfaces, devices;
  DIR* folder = opendir(Root().c_str());
  if (!folder) return {};
  while (dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    const NodeName n = Parse(name);
    if (n.kind == NodeName::kNone) continue;
    const bool below = parent.empty() ? n.kind == NodeName::kRootHub : ParentName(name) == parent;
    if (!below || !InstanceId(name)) continue;
    (n.kind == NodeName::kInterface ? interfaces : devices).push_back(name);
  }
  closedir(folder);
  std::sort(interfaces.begin(), interfaces.end(), NaturalLess);
  std::sort(devices.begin(), devices.end(), NaturalLess);
  interfaces.insert(interfaces.end(), devices.begin(), devices.end());
  return interfaces;
}

std::string DriverKey(const std::string& name) { return "kelda-usb\\" + name; }

}  // namespace win::usb::sysfs
