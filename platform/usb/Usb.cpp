#include "platform/usb/Usb.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/Ascii.h"
#include "platform/service/Service.h"
#include "platform/text/Convert.h"
#include "platform/usb/UsbHubs.h"
#include "platform/usb/backend/UsbBackend.h"

namespace win {

namespace {

constexpr DWORD kErrorInvalidUserBuffer = 1784;

struct DeviceInfoSet {
  GUID interfaceClass;
  std::vector<std::string> paths;
};

bool SameClass(const GUID* a, const GUID& b) { return a && std::memcmp(a, &b, sizeof(GUID)) == 0; }

bool IsPhoneClass(const GUID* g) {
  return g && std::memcmp(g, &GUID_DEVINTERFACE_PHONE_LINK, sizeof(GUID)) == 0;
}

usb::UsbBackend* BackendOf(const std::string& path) {
  for (auto* backend : usb::UsbBackends())
    if (backend->Owns(path)) return backend;
  return nullptr;
}

// --- Notifications: one registration at a time, fed by every back end that can watch ----------
struct Registration {
  SERVICE_STATUS_HANDLE recipient;
};

std::mutex gNotifyLock;
Registration* gRegistration = nullptr;

void Deliver(bool arrival, const std::string& path) {
  std::lock_guard<std::mutex> lock(gNotifyLock);
  if (!gRegistration) return;
  const std::wstring name = Utf8ToWide(path);
  std::vector<uint8_t> data(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * sizeof(WCHAR), 0);
  DEV_BROADCAST_DEVICEINTERFACE_W header = {};
  header.dbcc_size = DWORD(data.size());
  header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header.dbcc_classguid = GUID_DEVINTERFACE_PHONE_LINK;
  std::memcpy(data.data(), &header, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  std::memcpy(data.data() + offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name), name.c_str(),
              (name.size() + 1) * sizeof(WCHAR));
  svc::QueueDeviceEvent(gRegistration->recipient, arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                        std::move(data));
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, const wchar_t*, HWND, DWORD flags) {
  if (!classGuid ||
      (flags & (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HDEVINFO;
  }
  auto* set = new DeviceInfoSet{*classGuid, {}};
  if (IsPhoneClass(classGuid))
    for (auto* backend : usb::UsbBackends())
      for (auto& path : backend->Interfaces()) set->paths.push_back(std::move(path));
  else if (SameClass(classGuid, GUID_DEVINTERFACE_USB_HOST_CONTROLLER))
    set->paths = usb::HostControllerPaths();
  return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, void*, const GUID* classGuid, DWORD index,
                                 SP_DEVICE_INTERFACE_DATA* data) {
  auto* s = static_cast<DeviceInfoSet*>(set);
  if (!s || set == INVALID_HDEVINFO || !classGuid || !data || data->cbSize != sizeof(*data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!SameClass(classGuid, s->interfaceClass) || index >= s->paths.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->InterfaceClassGuid = *classGuid;
  data->Flags = 1;  // SPINT_ACTIVE
  data->Reserved = index;
  return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                      SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                      DWORD* requiredSize, void*) {
  auto* s = static_cast<DeviceInfoSet*>(set);
  if (!s || set == INVALID_HDEVINFO || !data || data->Reserved >= s->paths.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring path = Utf8ToWide(s->paths[data->Reserved]);
  const DWORD needed =
      DWORD(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
  if (requiredSize) *requiredSize = needed;
  if (!detail || detailSize < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  if (detail->cbSize != 6 && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
    SetLastError(kErrorInvalidUserBuffer);
    return FALSE;
  }
  std::wmemcpy(detail->DevicePath, path.c_str(), path.size() + 1);
  return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  if (!set || set == INVALID_HDEVINFO) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<DeviceInfoSet*>(set);
  return TRUE;
}

HDEVNOTIFY RegisterDeviceNotificationW(HANDLE recipient, void* filter, DWORD flags) {
  DEV_BROADCAST_DEVICEINTERFACE_W f = {};
  if (filter) std::memcpy(&f, filter, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
  if (!recipient || !filter || flags != DEVICE_NOTIFY_SERVICE_HANDLE || f.dbcc_size < 32 ||
      f.dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(gNotifyLock);
  if (gRegistration) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return nullptr;
  }
  gRegistration = new Registration{static_cast<SERVICE_STATUS_HANDLE>(recipient)};
  // Interfaces of another class never come and go here: such a registration hears nothing.
  if (IsPhoneClass(&f.dbcc_classguid))
    for (auto* backend : usb::UsbBackends()) backend->Watch(Deliver);
  return gRegistration;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
  {
    std::lock_guard<std::mutex> lock(gNotifyLock);
    if (!notification || notification != gRegistration) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  // The watchers deliver under the lock, so they are stopped without it.
  for (auto* backend : usb::UsbBackends()) backend->Unwatch();
  std::lock_guard<std::mutex> lock(gNotifyLock);
  delete gRegistration;
  gRegistration = nullptr;
  return TRUE;
}

namespace usb {

std::vector<UsbBackend*> UsbBackends() {
  static const std::vector<std::unique_ptr<UsbBackend>> owned = [] {
    std::vector<std::unique_ptr<UsbBackend>> all;
    if (auto libusb = MakeLibusbBackend()) all.push_back(std::move(libusb));
    const char* folder = std::getenv("KELDA_USBSIM_DIR");
    if (folder && *folder) all.push_back(MakeSimulatedBackend(folder));
    return all;
  }();
  std::vector<UsbBackend*> backends;
  for (const auto& b : owned) backends.push_back(b.get());
  return backends;
}

int DeviceSpeed(const std::string& path) {
  auto* backend = BackendOf(path);
  return backend ? backend->Speed(path) : -1;
}

bool DeviceDescriptor(const std::string& path, uint8_t out[18]) {
  std::vector<uint8_t> all;
  auto* backend = BackendOf(path);
  if (!backend || !backend->Descriptors(path, all) || all.size() < 18 || all[1] != 1) return false;
  std::memcpy(out, all.data(), 18);
  return true;
}

int ConfigDescriptor(const std::string& path, uint8_t* buffer, size_t length) {
  std::vector<uint8_t> all;
  auto* backend = BackendOf(path);
  if (!buffer || !backend || !backend->Descriptors(path, all) || all.size() < 18 + 9 || all[18 + 1] != 2)
    return -1;
  const size_t total = std::min<size_t>(all[18 + 2] | all[18 + 3] << 8, all.size() - 18);
  const size_t n = std::min(length, total);
  std::memcpy(buffer, all.data() + 18, n);
  return int(n);
}

int StringDescriptor(const std::string& path, uint8_t index, uint16_t language, uint8_t* buffer,
                     size_t length) {
  auto* backend = BackendOf(path);
  if (!buffer || !backend) return -1;
  return backend->StringDescriptor(path, index, language, buffer, std::min<size_t>(length, 255));
}

ChannelPtr OpenChannel(const std::string& path, boost::asio::io_context& io, DWORD* error) {
  auto* backend = BackendOf(path);
  if (!backend) {
    if (error) *error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  return backend->Open(path, io, error);
}

std::string InterfacePath(uint16_t vendorId, uint16_t productId, uint8_t interfaceNumber,
                          const std::string& where, uint8_t protocol) {
  char head[64];
  std::snprintf(head, sizeof head, "\\\\?\\USB#VID_%04X&PID_%04X&MI_%02X#", vendorId, productId,
                interfaceNumber);
  return base::AsciiToUpper(std::string(head) + where + "#CONN" + std::to_string(protocol));
}

bool FindPhoneInterface(const uint8_t* d, size_t length, uint8_t& interfaceNumber, uint8_t& protocol) {
  for (size_t at = 0; d && at + 2 <= length && d[at] >= 2 && at + d[at] <= length; at += d[at]) {
    if (d[at + 1] == 4 && d[at] >= 9 && d[at + 5] == 0xFF && d[at + 6] == 0x40 &&
        (d[at + 7] == 2 || d[at + 7] == 3)) {
      interfaceNumber = d[at + 2];
      protocol = d[at + 7];
      return true;
    }
  }
  return false;
}

}  // namespace usb
}  // namespace win
