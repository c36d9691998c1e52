#include "platform/net/Wlan.h"

#include <dirent.h>
#include <net/if.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/net/Arp.h"  // ERROR_NOT_FOUND
#include "platform/net/Net.h"
#include "platform/text/Convert.h"

namespace win {
namespace net {
namespace {

class SystemWireless : public WirelessSource {
 public:
  explicit SystemWireless(std::string folder) : _folder(std::move(folder)) {}
  bool ReadWireless(std::vector<WirelessInterface>& out) override {
    out.clear();
    DIR* dir = ::opendir(_folder.c_str());
    if (!dir) return false;
    while (dirent* d = ::readdir(dir)) {
      const std::string name = d->d_name;
      if (name == "." || name == "..") continue;
      if (!IsWirelessInterface(_folder, name)) continue;
      WirelessInterface w;
      w.guid.Data1 = if_nametoindex(name.c_str());
      w.guid.Data2 = 0x4B45;  // "KE": made here, not by a driver
      std::memcpy(w.guid.Data4, "LDAWLAN", 8);
      w.description = Utf8ToWide(name);
      std::string state;
      std::ifstream(_folder + "/" + name + "/operstate") >> state;
      w.state = state == "up"        ? wlan_interface_state_connected
                : state == "dormant" ? wlan_interface_state_associating
                                     : wlan_interface_state_disconnected;
      out.push_back(w);
    }
    ::closedir(dir);
    return true;
  }

 private:
  std::string _folder;
};

std::mutex gLock;
std::shared_ptr<WirelessSource> gSource;
std::unordered_set<void*> gBlocks;

std::shared_ptr<WirelessSource> Current() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gSource) gSource = SystemWirelessSource();
  return gSource;
}

void* Allocate(size_t size) {
  void* block = ::calloc(1, size);
  if (block) {
    std::lock_guard<std::mutex> lock(gLock);
    gBlocks.insert(block);
  }
  return block;
}

struct Client {};
std::unordered_set<const void*> gClients;

bool IsClient(HANDLE h) {
  std::lock_guard<std::mutex> lock(gLock);
  return gClients.count(h) != 0;
}

}  // namespace

std::shared_ptr<WirelessSource> SystemWirelessSource(std::string sysClassNet) {
  return std::make_shared<SystemWireless>(std::move(sysClassNet));
}

namespace test {
void SetWirelessSource(std::shared_ptr<WirelessSource> source) {
  std::lock_guard<std::mutex> lock(gLock);
  gSource = std::move(source);
}
}  // namespace test

}  // namespace net

DWORD WlanOpenHandle(DWORD clientVersion, void*, DWORD* negotiatedVersion, HANDLE* client) {
  if (!client || !negotiatedVersion || clientVersion == 0) return DWORD(ERROR_INVALID_PARAMETER);
  auto* c = new net::Client();
  {
    std::lock_guard<std::mutex> lock(net::gLock);
    net::gClients.insert(c);
  }
  *negotiatedVersion = 2;
  *client = c;
  return 0;
}

DWORD WlanCloseHandle(HANDLE client, void*) {
  std::lock_guard<std::mutex> lock(net::gLock);
  if (!net::gClients.erase(client)) return DWORD(ERROR_INVALID_HANDLE);
  delete static_cast<net::Client*>(client);
  return 0;
}

DWORD WlanEnumInterfaces(HANDLE client, void*, WLAN_INTERFACE_INFO_LIST** list) {
  if (!list) return DWORD(ERROR_INVALID_PARAMETER);
  if (!net::IsClient(client)) return DWORD(ERROR_INVALID_HANDLE);
  std::vector<net::WirelessInterface> found;
  if (!net::Current()->ReadWireless(found)) return DWORD(ERROR_NOT_SUPPORTED);
  const size_t items = found.size();
  auto* out = static_cast<WLAN_INTERFACE_INFO_LIST*>(net::Allocate(
      sizeof(WLAN_INTERFACE_INFO_LIST) + (items ? items - 1 : 0) * sizeof(WLAN_INTERFACE_INFO)));
  if (!out) return DWORD(ERROR_NOT_ENOUGH_MEMORY);
  out->dwNumberOfItems = DWORD(items);
  for (size_t i = 0; i < items; ++i) {
    WLAN_INTERFACE_INFO& info = out->InterfaceInfo[i];
    info.InterfaceGuid = found[i].guid;
    const size_t n = std::min<size_t>(found[i].description.size(), 255);
    std::wmemcpy(info.strInterfaceDescription, found[i].description.data(), n);
    info.isState = found[i].state;
  }
  *list = out;
  return 0;
}

DWORD WlanQueryInterface(HANDLE client, const GUID* interfaceGuid, WLAN_INTF_OPCODE opcode, void*,
                         DWORD* dataSize, void** data, int* valueType) {
  if (!interfaceGuid || !dataSize || !data) return DWORD(ERROR_INVALID_PARAMETER);
  if (!net::IsClient(client)) return DWORD(ERROR_INVALID_HANDLE);
  std::vector<net::WirelessInterface> found;
  if (!net::Current()->ReadWireless(found)) return DWORD(ERROR_NOT_SUPPORTED);
  for (const net::WirelessInterface& w : found) {
    if (std::memcmp(&w.guid, interfaceGuid, sizeof(GUID)) != 0) continue;
    if (w.state != wlan_interface_state_connected) return ERROR_INVALID_STATE;
    if (!w.detailsKnown) return DWORD(ERROR_NOT_SUPPORTED);
    if (valueType) *valueType = 0;
    if (opcode == wlan_intf_opcode_current_connection) {
      auto* attributes =
          static_cast<WLAN_CONNECTION_ATTRIBUTES*>(net::Allocate(sizeof(WLAN_CONNECTION_ATTRIBUTES)));
      if (!attributes) return DWORD(ERROR_NOT_ENOUGH_MEMORY);
      *attributes = w.connection;
      *dataSize = sizeof(WLAN_CONNECTION_ATTRIBUTES);
      *data = attributes;
      return 0;
    }
    if (opcode == wlan_intf_opcode_channel_number) {
      if (w.channel == 0) return DWORD(ERROR_NOT_SUPPORTED);
      auto* channel = static_cast<ULONG*>(net::Allocate(sizeof(ULONG)));
      if (!channel) return DWORD(ERROR_NOT_ENOUGH_MEMORY);
      *channel = w.channel;
      *dataSize = sizeof(ULONG);
      *data = channel;
      return 0;
    }
    return DWORD(ERROR_NOT_SUPPORTED);
  }
  return ERROR_NOT_FOUND;
}

void WlanFreeMemory(void* memory) {
  if (!memory) return;
  {
    std::lock_guard<std::mutex> lock(net::gLock);
    if (!net::gBlocks.erase(memory)) return;
  }
  ::free(memory);
}

}  // namespace win
