#include "app/link/DeviceListManager.h"

#include <mutex>

#include "app/link/VexaDevice.h"
#include "corvex/Log.h"

namespace {

constexpr DWORD kInstanceLockWaitMs = 3000;
constexpr int kPrivate = 1 | LOG_PRIVATE;  // phone names and ids

std::mutex g_instanceLock;
std::shared_ptr<DeviceListManager> g_instance;  // under g_instanceLock

}  // namespace

DeviceListManager::ListLock::ListLock(HANDLE mutex, DWORD waitMs)
    : _mutex(mutex), _held(mutex && win::WaitForSingleObject(mutex, waitMs) == win::WAIT_OBJECT_0) {}

DeviceListManager::ListLock::~ListLock() {
  if (_held) win::ReleaseMutex(_mutex);
}

// --- The process's list -------------------------------------------------------------------------

void DeviceListManager::Initialize() { Initialize({}, nullptr); }

void DeviceListManager::Initialize(DeviceListTiming timing, WLanController* controller) {
  static const wchar_t kFn[] = L"DeviceListManager::Initialize";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  if (GetInstance()) return;
  const HANDLE making = win::CreateMutexW(nullptr, FALSE, kInstanceMutexName);
  {
    ListLock hold(making, kInstanceLockWaitMs);
    if (hold) {
      std::lock_guard<std::mutex> instance(g_instanceLock);
      if (!g_instance) g_instance = std::make_shared<DeviceListManager>(timing, controller);
    }
  }
  win::CloseHandle(making);
  // A failed Wi-Fi connect restarts the refresh, a starting one stops it.
  VexaDevice::SetWifiAutoConnectionState([](int state) {
    if (const std::shared_ptr<DeviceListManager> list = GetInstance()) {
      if (state == WLanAutoConOperater::WLAN_TIMER_START) list->StartRefreshTimer();
      if (state == WLanAutoConOperater::WLAN_TIMER_STOP) list->StopRefreshTimer();
    }
  });
}

std::shared_ptr<DeviceListManager> DeviceListManager::GetInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  return g_instance;
}

void DeviceListManager::Finalize() {
  VexaDevice::SetWifiAutoConnectionState({});
  std::shared_ptr<DeviceListManager> gone;
  {
    std::lock_guard<std::mutex> hold(g_instanceLock);
    gone = std::move(g_instance);
  }
  if (!gone) return;
  {
    ListLock hold(gone->_listMutex.handle, gone->_timing.lockWaitMs);
    gone->_observer = nullptr;
  }
  // The last share, here or on another thread, destroys it.
}

BOOL DeviceListManager::HasDeviceWithID(const CString& id) {
  const std::shared_ptr<DeviceListManager> list = GetInstance();
  return list && list->FindDeviceWithID(id) ? TRUE : FALSE;
}

BOOL DeviceListManager::IsTabletDeviceWithID(const CString& id) {
  const std::shared_ptr<DeviceListManager> list = GetInstance();
  if (!list) return FALSE;
  const std::unique_ptr<_devInfo> device = list->FindDeviceWithID(id);
  return device && device->deviceType == kTabletType ? TRUE : FALSE;
}

// --- One list -------------------------------------------------------------------------------------

DeviceListManager::DeviceListManager(DeviceListTiming timing, WLanController* controller)
    : _timing(timing),
      _listMutex{win::CreateMutexW(nullptr, FALSE, kListMutexName)},
      _discoveryManager(controller, timing.answerWaitMs) {
  _discoveryManager.SetListener(this);
}

DeviceListManager::~DeviceListManager() { _observer = nullptr; }

int DeviceListManager::IndexOf(const CString& id) const {
  for (size_t i = 0; i < _devices.size(); ++i)
    if (_devices[i]->deviceId == id) return int(i);
  return -1;
}

void DeviceListManager::NotifyRemoved(_devInfo* device) {
  if (IDeviceListObserver* observer = _observer) observer->OnDeviceRemoved(device);
}

std::unique_ptr<_devInfo> DeviceListManager::FindDeviceWithID(const CString& id) {
  static const wchar_t kFn[] = L"DeviceListManager::FindDeviceWithID";
  _Log(kPrivate, kFn, __LINE__, L"[%s][MorvaneKelda Connection] > %s", kFn, id.GetString());
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return nullptr;
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] > Lock Achieved, device count = %d", kFn,
       int(_devices.size()));
  for (const auto& device : _devices) {
    _Log(kPrivate, kFn, __LINE__, L"[%s][MorvaneKelda Connection] Compare devList > %s", kFn,
         device->deviceId.GetString());
    if (device->deviceId == id) return std::make_unique<_devInfo>(*device);
  }
  return nullptr;
}

void DeviceListManager::DeviceAdded(int, std::unique_ptr<_devInfo> device) {
  static const wchar_t kFn[] = L"DeviceListManager::DeviceAdded";
  if (!device) return;
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] >> ID : %s", device->deviceId.GetString());
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;  // the record goes with the call
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] Lock Acieved", kFn);
  const int at = IndexOf(device->deviceId);
  if (at >= 0) {
    if (_devices[size_t(at)]->kind == device->kind) return;  // known as it is: nothing new
    std::unique_ptr<_devInfo> listed = std::move(_devices[size_t(at)]);
    _devices.erase(_devices.begin() + at);
    NotifyRemoved(listed.get());
  }
  _Log(kPrivate, kFn, __LINE__, L"##### Added Device : %s / %s", device->deviceName.GetString(),
       device->deviceId.GetString());
  _devices.push_back(std::move(device));
  if (IDeviceListObserver* observer = _observer) observer->OnDeviceAdded(_devices.back().get());
}

void DeviceListManager::DeviceRemoved(int, const CString& deviceId) {
  static const wchar_t kFn[] = L"DeviceListManager::DeviceRemoved";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection]", kFn);
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] Lock Acieved", kFn);
  const int at = IndexOf(deviceId);
  if (at < 0) return;
  std::unique_ptr<_devInfo> listed = std::move(_devices[size_t(at)]);
  _devices.erase(_devices.begin() + at);
  _Log(kPrivate, kFn, __LINE__, L"##### Removed Device : %s / %s", listed->deviceName.GetString(),
       listed->deviceId.GetString());
  NotifyRemoved(listed.get());
}

void DeviceListManager::DeviceCheck(int value) {
  static const wchar_t kFn[] = L"DeviceListManager::DeviceCheck";
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;
  _Log(1, kFn, __LINE__, L"##### Device Count : WLAN(%d) / ListManager(%d)", value, int(_devices.size()));
  _Log(1, kFn, __LINE__,
       size_t(value) == _devices.size() && value >= 0 ? L"##### DeviceList Count : Same"
                                                      : L"##### DeviceList Count : Not Same");
  for (const auto& device : _devices)
    _Log(kPrivate, kFn, __LINE__, L"[%s] Device : %s / %s", kFn, device->deviceName.GetString(),
         device->deviceId.GetString());
}

void DeviceListManager::DeviceDiscoveryTimeout() {
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;
  if (IDeviceListObserver* observer = _observer) observer->OnDeviceDiscoveryTimeout();
}

void DeviceListManager::CheckAllowedDeviceList(const CString& deviceId) {
  static const wchar_t kFn[] = L"DeviceListManager::CheckAllowedDeviceList";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection]", kFn);
  if (IDeviceListObserver* observer = _observer) observer->OnCheckAllowedDeviceList(deviceId);
}

void DeviceListManager::RemoveAllDevices() {
  static const wchar_t kFn[] = L"DeviceListManager::RemoveAllDevices";
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection]", kFn);
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] Lock Acieved", kFn);
  while (!_devices.empty()) {
    _Log(1, kFn, __LINE__, L"remove at %d", int(_devices.size() - 1));
    std::unique_ptr<_devInfo> listed = std::move(_devices.back());
    _devices.pop_back();
    NotifyRemoved(listed.get());
  }
}

void DeviceListManager::DeviceUpdate(const _devInfo& device) {
  static const wchar_t kFn[] = L"DeviceListManager::DeviceUpdate";
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] >> ID : %s", device.deviceId.GetString());
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  if (!hold) return;
  const int at = IndexOf(device.deviceId);
  if (at < 0) return;
  _devInfo& listed = *_devices[size_t(at)];
  listed.deviceName = device.deviceName;
  listed.ipAddress = device.ipAddress;
  listed.localIpAddress = device.localIpAddress;
}

void DeviceListManager::RegisterObserver(IDeviceListObserver* observer) { _observer = observer; }

void DeviceListManager::StartDiscovery() {
  _Log(1, L"DeviceListManager::StartDiscovery", __LINE__, L"[MorvaneKelda Connection]");
  _discoveryManager.StartDiscovery();
}

void DeviceListManager::StartRefreshTimer() {
  _Log(1, L"DeviceListManager::StartRefreshTimer", __LINE__, L"[MorvaneKelda Connection]");
  if (WLanAutoConOperater* op = _discoveryManager.GetOperator()) op->SetState(WLanAutoConOperater::WLAN_TIMER_START);
}

void DeviceListManager::StopRefreshTimer() {
  _Log(1, L"DeviceListManager::StopRefreshTimer", __LINE__, L"[MorvaneKelda Connection]");
  if (WLanAutoConOperater* op = _discoveryManager.GetOperator()) op->SetState(WLanAutoConOperater::WLAN_TIMER_STOP);
}

BOOL DeviceListManager::IsDevInfoValid(const _devInfo& device) {
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  return hold && IndexOf(device.deviceId) >= 0 ? TRUE : FALSE;
}

int DeviceListManager::ConnectToDevice(const _devInfo& device) {
  _Log(1, L"DeviceListManager::ConnectToDevice", __LINE__, L"[MorvaneKelda Connection]");
  if (device.kind != kNodeReadyForAccept) return WLanAutoConDiscoveryManager::CONNECT_FAIL;
  return _discoveryManager.ConnectToDevice(device);
}

size_t DeviceListManager::GetDeviceCount() {
  ListLock hold(_listMutex.handle, _timing.lockWaitMs);
  return hold ? _devices.size() : 0;
}
