#include "platform/usb/CfgMgr.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/text/Convert.h"
#include "platform/usb/backend/SysfsTree.h"

namespace win {
namespace {

using namespace usb::sysfs;

// The longest instance id the configuration manager keeps, its terminator included.
constexpr size_t kMaxDeviceIdLength = 200;
// The instance id of the tree's invisible root, as the configuration manager names it.
constexpr char kRootId[] = "HTREE\\ROOT\\0";

std::mutex gLock;
std::vector<std::string> gNodes;  // under gLock; DEVINST n is gNodes[n - 1]; "" is the root

// The instance id of a node name, the root's included.
std::optional<std::string> IdOf(const std::string& name) {
  if (name.empty()) return std::string(kRootId);
  return InstanceId(name);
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
  if (!deviceId || !*deviceId) {
    *node = Handle(std::string());
    return CR_SUCCESS;
  }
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
  const std::string up = name->empty() ? std::string() : ParentName(*name);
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
  const auto id = IdOf(*name);
  if (!id) return CR_NO_SUCH_DEVNODE;
  *length = ULONG(id->size());
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_IDW(DEVINST node, wchar_t* buffer, ULONG length, ULONG flags) {
  if (!buffer) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  const auto id = IdOf(*name);
  if (!id) return CR_NO_SUCH_DEVNODE;
  const size_t copied = id->size() < length ? id->size() : length;
  for (size_t i = 0; i < copied; ++i) buffer[i] = wchar_t((*id)[i]);
  if (copied < length) buffer[copied] = L'\0';
  return id->size() > length ? CR_BUFFER_SMALL : CR_SUCCESS;
}

CONFIGRET CM_Get_Child(DEVINST* child, DEVINST node, ULONG flags) {
  if (!child) return CR_INVALID_POINTER;
  *child = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  if (!IdOf(*name)) return CR_NO_SUCH_DEVNODE;
  const std::vector<std::string> children = Children(*name);
  if (children.empty()) return CR_NO_SUCH_DEVNODE;
  *child = Handle(children.front());
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Sibling(DEVINST* sibling, DEVINST node, ULONG flags) {
  if (!sibling) return CR_INVALID_POINTER;
  *sibling = 0;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  if (name->empty() || !InstanceId(*name)) return CR_NO_SUCH_DEVNODE;
  const std::string parent = Parse(*name).kind == NodeName::kRootHub ? std::string() : ParentName(*name);
  const std::vector<std::string> siblings = Children(parent);
  auto at = std::find(siblings.begin(), siblings.end(), *name);
  if (at == siblings.end() || ++at == siblings.end()) return CR_NO_SUCH_DEVNODE;
  *sibling = Handle(*at);
  return CR_SUCCESS;
}

CONFIGRET CM_Get_DevNode_Registry_PropertyW(DEVINST node, ULONG property, ULONG* type, void* buffer,
                                            ULONG* length, ULONG flags) {
  if (!length || (*length && !buffer)) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  const auto name = NameOf(node);
  if (!name) return CR_INVALID_DEVNODE;
  if (!IdOf(*name)) return CR_NO_SUCH_DEVNODE;
  std::optional<std::string> value;
  if (property == CM_DRP_DRIVER && !name->empty()) {
    value = DriverKey(*name);
  } else if (property == CM_DRP_DEVICEDESC && !name->empty()) {
    value = Attribute(*name, Parse(*name).kind == NodeName::kInterface ? "interface" : "product");
  } else if (property != CM_DRP_DRIVER && property != CM_DRP_DEVICEDESC) {
    return CR_INVALID_PROPERTY;
  }
  if (!value || value->empty()) return CR_NO_SUCH_VALUE;
  const std::wstring text = Utf8ToWide(*value);
  const ULONG needed = ULONG((text.size() + 1) * sizeof(wchar_t));
  if (type) *type = 1;  // REG_SZ
  if (*length < needed) {
    *length = needed;
    return CR_BUFFER_SMALL;
  }
  std::memcpy(buffer, text.c_str(), needed);
  *length = needed;
  return CR_SUCCESS;
}

namespace usb::test {
void SetDeviceTreeRoot(std::string root) { sysfs::SetRoot(std::move(root)); }
}  // namespace usb::test

}  // namespace win
