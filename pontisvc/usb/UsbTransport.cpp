#include "pontisvc/usb/UsbTransport.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/data/Forwarding.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/service/ServiceProcess.h"
#include "pontisvc/usb/PhoneLink.h"
#include "pontisvc/usb/UsbChannel.h"
#include "pontisvc/usb/UsbQueries.h"
#include "pontisvc/usb/UsbRing.h"

namespace asio = boost::asio;

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_USB;
constexpr DWORD kMostInterfaces = 255;
constexpr uint32_t kConcurrentReads = 2;

using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;

// The transport's two I/O services and their threads. The contexts live until exit: the
// completions of channels closed at the stop may still be queued for them.
struct IoService {
  asio::io_context io;
  std::unique_ptr<WorkGuard> work;
  std::thread thread;

  void Start() {
    io.restart();
    work = std::make_unique<WorkGuard>(io.get_executor());
    thread = std::thread([this] { io.run(); });
  }
  void Stop() {
    work.reset();
    io.stop();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    // What the closed channels and timers still have queued runs now, so that nothing of this
    // run waits for the next.
    io.restart();
    io.poll();
  }
};

struct Transport {
  std::atomic<uint32_t> state{0};
  // Requests to phones whose answers run a callback are given up at their deadline: looked
  // for once a second.
  std::unique_ptr<asio::steady_timer> sweep;
  std::atomic<uint32_t> deviceIdCounter{1000};
  IoService first;
  IoService second;
  win::HDEVNOTIFY notification = nullptr;
};

Transport& T() {
  static auto* t = new Transport();
  return *t;
}

// The path of the index-th present phone interface, narrowed and in capitals: 0, or negative
// (ERROR_NO_MORE_ITEMS past the last, quietly).
int32_t InterfacePathAt(DWORD index, std::string& path) {
  win::HDEVINFO set = win::SetupDiGetClassDevsW(&win::GUID_DEVINTERFACE_PHONE_LINK, nullptr, nullptr,
                                                win::DIGCF_PRESENT | win::DIGCF_DEVICEINTERFACE);
  if (set == win::INVALID_HDEVINFO) {
    CONN_TRACE(kCategory, 1, L"interfaces not listed: %u", win::GetLastError());
    return -1;
  }
  int32_t result = -1;
  win::SP_DEVICE_INTERFACE_DATA data = {};
  data.cbSize = sizeof data;
  DWORD needed = 0;
  if (!win::SetupDiEnumDeviceInterfaces(set, nullptr, &win::GUID_DEVINTERFACE_PHONE_LINK, index, &data)) {
    if (win::GetLastError() != DWORD(win::ERROR_NO_MORE_ITEMS))
      CONN_TRACE(kCategory, 1, L"interface %u: %u", index, win::GetLastError());
  } else if (!win::SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) &&
             win::GetLastError() == DWORD(win::ERROR_INSUFFICIENT_BUFFER)) {
    std::vector<uint8_t> room(needed);
    auto* detail = reinterpret_cast<win::SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(room.data());
    detail->cbSize = 6;
    if (win::SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, nullptr)) {
      path.clear();
      for (const wchar_t* c = detail->DevicePath; *c; ++c) path += char(std::toupper(uint8_t(*c)));
      result = 0;
    } else {
      CONN_TRACE(kCategory, 1, L"interface %u detail: %u", index, win::GetLastError());
    }
  }
  win::SetupDiDestroyDeviceInfoList(set);
  return result;
}

void Sweep(const boost::system::error_code& e) {
  auto& t = T();
  if (e || !t.sweep) return;
  std::vector<UsbDevicePtr> devices;
  {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    devices = list.devices;
  }
  const uint64_t now = win::DefaultClock().TickMs();
  for (const auto& device : devices) RequestQueue_Sweep(&device->requests, now);
  t.sweep->expires_after(std::chrono::seconds(1));
  t.sweep->async_wait(Sweep);
}

int32_t StartupScan() {
  int32_t created = 0;
  for (DWORD index = 0; index < kMostInterfaces; ++index) {
    std::string path;
    if (InterfacePathAt(index, path) != 0) break;
    UsbDevicePtr device;
    const int32_t result = Connsvc_USB_DeviceCreate(path.c_str(), device);
    if (result != 0) {
      // The phones after it are served all the same.
      CONN_LOG(kCategory, 1, L"Connsvc_USB_DeviceCreate fail, deviceName : %.255hs, error : %d", path.c_str(),
               result);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(device->appAttachLock);
      device->announced = 1;
    }
    ++created;
  }
  return created > 0 ? 0 : -12;
}

void Arrival(const std::string& path) {
  UsbDevicePtr device;
  const int32_t result = Connsvc_USB_DeviceCreate(path.c_str(), device);
  if (result != 0) {
    CONN_LOG(kCategory, 1, L"Connsvc_USB_DeviceCreate fail, deviceName : %.255hs, error : %d", path.c_str(),
             result);
    return;
  }
  Connsvc_Service_NotificationDeviceArrival(device);
  std::lock_guard<std::mutex> lock(device->appAttachLock);
  device->announced = 1;
  if (device->heldAppAttach) {
    if (Connsvc_USB_AppAttachedIndicationHandler(device, device->heldAppAttach.get()) != 0)
      CONN_TRACE(kCategory, 1, L"held APPATTACH not forwarded");
    device->heldAppAttach.reset();
  }
}

void Removal(const std::string& path) {
  UsbDevicePtr device = Connsvc_USB_FindDeviceByPath(path.c_str());
  if (!device) {
    CONN_TRACE(kCategory, 1, L"removal of %.255hs, which is not listed", path.c_str());
    return;
  }
  Connsvc_Service_NotificationDeviceRemoved(device);
  Connsvc_USB_DeviceClose(device);
}

void Dispatch(int kind, const std::string& path) {
  const uint32_t state = T().state;
  if (state != 1 && state != 2) {
    CONN_LOG(kCategory, 2, L"Skip send event. Global.Usb.UsbState : %d", int(state));
    return;
  }
  if (kind == 1)
    Arrival(path);
  else if (kind == 2)
    Removal(path);
  else
    CONN_TRACE(kCategory, 1, L"device event kind %d", kind);
}

// A failed creation: nothing of it stays, its threads included.
void Discard(const UsbDevicePtr& device) {
  device->state = STRUCT_STATE_CLOSING;
  Connsvc_USB_StopThreads(device);
  Connsvc_USB_CancelTimer(device);
  Connsvc_USB_HandleClose(device->Handle());
  RequestQueue_Clear(&device->requests);
}

UsbDevicePtr FindDevice(const char* text, bool byPath) {
  if (!text || !*text) {
    CONN_TRACE(kCategory, 1, L"device lookup without a text");
    return nullptr;
  }
  auto& list = Connsvc_USB_Devices();
  std::lock_guard<std::mutex> lock(list.lock);
  for (const auto& device : list.devices) {
    const char* field = byPath ? device->interfacePath : device->suid;
    const size_t size = byPath ? sizeof device->interfacePath : sizeof device->suid;
    if (std::strncmp(field, text, size) == 0) return device;
  }
  return nullptr;
}

}  // namespace

_CONNSVC_USB_DEVICE_LIST& Connsvc_USB_Devices() {
  static auto* list = new _CONNSVC_USB_DEVICE_LIST();
  return *list;
}

uint32_t Connsvc_USB_State() { return T().state.load(); }

asio::io_context& Connsvc_USB_IoService() { return T().first.io; }
asio::io_context& Connsvc_USB_ReattachService() { return T().second.io; }

uint32_t Connsvc_USB_RequestTimeout() {
  const char* text = std::getenv("KELDA_PONTIS_USB_TIMEOUT_MS");
  if (text && *text) {
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    if (*end == 0 && ms > 0 && ms <= Connsvc_Config().usbRequestTimeout) return uint32_t(ms);
  }
  return Connsvc_Config().usbRequestTimeout;
}

int32_t Connsvc_USB_Startup() {
  auto& t = T();
  t.state = 1;
  t.first.Start();
  t.second.Start();
  Connsvc_Data_Register();
  t.sweep = std::make_unique<asio::steady_timer>(t.first.io, std::chrono::seconds(1));
  t.sweep->async_wait(Sweep);
  t.deviceIdCounter = 1000;
  const int32_t scan = StartupScan();
  CONN_TRACE(kCategory, 2, L"start-up scan result %d", scan);
  if (Connsvc_RunMode() == ConnsvcRunMode::Service) {
    win::DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
    filter.dbcc_size = 32;
    filter.dbcc_devicetype = win::DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = win::GUID_DEVINTERFACE_PHONE_LINK;
    t.notification =
        win::RegisterDeviceNotificationW(Connsvc_StatusHandle(), &filter, win::DEVICE_NOTIFY_SERVICE_HANDLE);
    if (!t.notification) {
      CONN_TRACE(kCategory, 1, L"device notices not registered: %u", win::GetLastError());
      Connsvc_USB_DeviceCloseAll();
      asio::post(t.first.io, [] { T().sweep.reset(); });
      t.first.Stop();
      t.second.Stop();
      t.state = 0;
      return -1;
    }
  }
  t.state = 2;
  return 0;
}

void Connsvc_USB_Cleanup() {
  auto& t = T();
  if (t.state == 0) return;
  t.state = 3;
  if (t.notification && !win::UnregisterDeviceNotification(t.notification))
    CONN_TRACE(kCategory, 1, L"device notices not unregistered: %u", win::GetLastError());
  t.notification = nullptr;
  Connsvc_USB_DeviceCloseAll();
  asio::post(t.first.io, [] { T().sweep.reset(); });
  t.first.Stop();
  t.second.Stop();
  t.state = 0;
}

void Connsvc_USB_DeviceNotificationEventHandler(uint32_t eventType, void* eventData) {
  if (eventType != win::DBT_DEVICEARRIVAL && eventType != win::DBT_DEVICEREMOVECOMPLETE) {
    CONN_TRACE(kCategory, 2, L"device event %x", eventType);
    return;
  }
  if (!eventData) return;
  const auto* data = static_cast<const win::DEV_BROADCAST_DEVICEINTERFACE_W*>(eventData);
  const bool arrival = eventType == win::DBT_DEVICEARRIVAL;
  CONN_LOG(kCategory, 2,
           arrival ? L"Device arrival. devicePath %.255ls" : L"Device removed. devicePath %.255ls",
           data->dbcc_name);
  std::string path;
  for (const wchar_t* c = data->dbcc_name; *c; ++c) path += char(std::toupper(uint8_t(*c)));
  Dispatch(arrival ? 1 : 2, path);
}

int32_t Connsvc_USB_DeviceCreate(const char* path, UsbDevicePtr& out) {
  if (!path || !*path) return conn::kInvalidArgument;
  UsbDevicePtr device(new (std::nothrow) _CONNSVC_USB_DEVICE);
  if (!device) return conn::kNoMemory;
  const auto& config = Connsvc_Config();
  std::strncpy(device->interfacePath, path, sizeof device->interfacePath - 1);
  device->tcpRules.reserve(config.usbCountA);
  device->udpRules.reserve(config.usbCountB);
  device->state = STRUCT_STATE_INITIALIZING;
  device->deviceId = T().deviceIdCounter.fetch_add(1);
  Connsvc_USB_DefaultLinkSettings(device);
  device->requests.items.reserve(1000);

  unsigned vid = 0, pid = 0;
  if (std::sscanf(path, "\\\\?\\USB#VID_%04x&PID_%04x&", &vid, &pid) == 2) {
    device->vendorId = uint16_t(vid);
    device->productId = uint16_t(pid);
  }
  device->usbSpeed = Connsvc_USB_GetUsbSpeed(path);
  device->bulkInPacketSize = Connsvc_USB_GetMaxPacketSize(path, 1);
  device->bulkOutPacketSize = Connsvc_USB_GetMaxPacketSize(path, 2);
  Connsvc_USB_GetSerialNumber(path, device->serialNumber);
  Connsvc_USB_ResizeRings(device);

  Connsvc_USB_StartThreads(device);
  {
    std::lock_guard<std::mutex> lock(device->handleLock);
    device->handle = Connsvc_USB_HandleOpen(path);
  }
  if (!device->Handle()) {
    CONN_TRACE(kCategory, 1, L"no handle for %.255hs", path);
    Discard(device);
    return conn::kFailure;
  }
  {
    std::lock_guard<std::mutex> lock(device->readsLock);
    device->concurrentReads = kConcurrentReads;
  }
  if (Connsvc_USB_StartReads(device, kConcurrentReads) < 0) {
    CONN_TRACE(kCategory, 1, L"reads of %.255hs not started", path);
    Discard(device);
    return conn::kNoMemory;
  }
  const int32_t initiated = Connsvc_USB_DeviceInitiate(device);
  if (initiated < 0) {
    CONN_LOG(kCategory, 1, L"Connsvc_USB_DeviceInitiate failed but continue. status : %d => Success",
             initiated);
    if (device->state == STRUCT_STATE_FAILED) {
      CONN_LOG(kCategory, 1, L"UsbDevice->DeviceState : %d", int(device->state.load()));
      Discard(device);
      return initiated;
    }
  }
  {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    list.devices.push_back(device);
  }
  out = device;
  return 0;
}

void Connsvc_USB_DeviceClose(const UsbDevicePtr& device) {
  if (!device) return;
  device->state = STRUCT_STATE_CLOSING;
  {
    auto& list = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(list.lock);
    auto it = std::find(list.devices.begin(), list.devices.end(), device);
    if (it != list.devices.end()) list.devices.erase(it);
  }
  Connsvc_USB_StopThreads(device);
  // The device leaves: its removal told the library clients already.
  Connsvc_USB_CancelTimer(device);
  Connsvc_Data_CloseAllRules(device);
  Connsvc_USB_RingClear(device->sendRing);
  Connsvc_USB_RingClear(device->receiveRing);
  RequestQueue_Clear(&device->requests);
  Connsvc_USB_HandleClose(device->Handle());
  device->state = STRUCT_STATE_NONE;
}

void Connsvc_USB_DeviceCloseAll() {
  auto& list = Connsvc_USB_Devices();
  for (;;) {
    UsbDevicePtr first;
    {
      std::lock_guard<std::mutex> lock(list.lock);
      if (list.devices.empty()) return;
      first = list.devices.front();
    }
    Connsvc_USB_DeviceClose(first);
    first->reopened.NotifyAll();
  }
}

void Connsvc_USB_DeviceReset(const UsbDevicePtr& device) {
  Connsvc_Data_CloseAllRules(device);
  Connsvc_USB_RingClear(device->sendRing);
  Connsvc_USB_RingClear(device->receiveRing);
  Connsvc_USB_CancelTimer(device);
  RequestQueue_Clear(&device->requests);
  Connsvc_USB_DefaultLinkSettings(device);
  Connsvc_USB_ResizeRings(device);
  // Its forwards are gone: the clients hear of it, whatever made the link start again.
  Connsvc_Service_NotificationDeviceHandleClosed(device);
}

UsbDevicePtr Connsvc_USB_FindDeviceBySuid(const char* suid) { return FindDevice(suid, false); }
UsbDevicePtr Connsvc_USB_FindDeviceByPath(const char* path) { return FindDevice(path, true); }
