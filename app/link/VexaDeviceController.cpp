#include "app/link/VexaDeviceController.h"

#include "app/link/ConnlibFunctions.h"
#include "app/link/DeviceConstants.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/process/Process.h"

namespace {

constexpr int kStartupRounds = 2;
// The program that starts and stops services by name, in the install folder or on PATH.
constexpr char kNetProgram[] = "kelda-net";
constexpr char kServiceName[] = "pontisvc";

HANDLE StartFromInstallFolder(const std::string& program, const std::vector<std::string>& args) {
  const std::string path = win::process::ResolveProgram(program);
  if (path.empty()) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  win::PROCESS_INFORMATION info{};
  const DWORD error = win::process::StartProgram(path, args, &info);
  if (error != win::ERROR_SUCCESS) {
    win::SetLastError(error);
    return nullptr;
  }
  win::CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

DriverStartupEnvironment DefaultDriverStartupEnvironment() {
  DriverStartupEnvironment environment;
  environment.isUsbDriverInstalled = EnvironVar::IsUSBDriverInstalled;
  environment.isLatestDriver = EnvironVar::IsLatestDriver;
  environment.isConnServiceInstalled = EnvironVar::IsConnServiceInstalled;
  environment.startProcess = StartFromInstallFolder;
  return environment;
}

VexaDeviceController::VexaDeviceController(DriverStartupEnvironment environment,
                                           VexaDeviceParameters deviceParameters)
    : _environment(std::move(environment)), _deviceParameters(deviceParameters) {
  _installEvent = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  _Log(1, L"VexaDeviceController::VexaDeviceController", __LINE__,
       L"============================ DeviceController will be Created");
}

VexaDeviceController::~VexaDeviceController() {
  static const wchar_t kFn[] = L"VexaDeviceController::~VexaDeviceController";
  _Log(1, kFn, __LINE__, L"============================ DeviceController will be Destroyed");
  // A notifier callback that comes meanwhile makes no device any more.
  _closing = true;
  RemoveAllDevice();
  _eventDelegate = nullptr;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    _deviceInfos.clear();
    _suidMap.clear();
  }
  _appEventDelegate = nullptr;
  if (const int32_t stack = _stackHandle.exchange(0)) Connlib().StackClose(stack);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Connlib Stack Closed");
  Connlib().Cleanup();
  _isDriverInited = FALSE;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Connlib Cleaned up");
  _Log(1, kFn, __LINE__, L"============================ DeviceController Destroyed");
  win::CloseHandle(_installEvent);
}

BOOL VexaDeviceController::InitDriver() {
  static const wchar_t kFn[] = L"VexaDeviceController::InitDriver";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] _isDriverInited: %d", int(_isDriverInited));
  if (_isDriverInited) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] hStack = %d", int(_stackHandle));
    const int32_t error = Connlib().StackClose(_stackHandle);
    _stackHandle = 0;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackClose finished, error code = %d \n",
         int(error));
    Connlib().Cleanup();
    _isDriverInited = FALSE;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibCleanup finished \n");
  }
  if (!DriverStartup()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DriverStartup failed");
    return FALSE;
  }
  if (!DriverStackOpen()) return FALSE;
  _isDriverInited = TRUE;
  return TRUE;
}

BOOL VexaDeviceController::DriverStackOpen() {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverStackOpen";
  if (_stackHandle != 0) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStack is already opened \n");
    return TRUE;
  }
  int32_t stack = 0;
  const int32_t result = Connlib().StackOpen(&stack);
  if (result != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackOpen Error(%d)\n", int(result));
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DriverStackOpen failed");
    return FALSE;
  }
  _stackHandle = stack;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackOpen success \n");
  return TRUE;
}

BOOL VexaDeviceController::DriverStartup() {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverStartup";
  if (!_environment.isUsbDriverInstalled() || !_environment.isLatestDriver()) {
    if (!InstallDriver()) return FALSE;
  }
  for (int round = 0; round < kStartupRounds; ++round) {
    const int32_t result = Connlib().Startup();
    if (result >= 0) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStartup success \n");
      return TRUE;
    }
    if (result == CONNLIB_VERSION_MISMATCH) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] Please check Driver Service's Version and Device's Daemon Version\n");
      return FALSE;
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStartup Error = %d", int(result));
    if (_environment.isConnServiceInstalled()) {
      DriverServiceRestart();
    } else if (!InstallDriver()) {
      return FALSE;
    }
  }
  return FALSE;
}

bool VexaDeviceController::RunServiceCommand(const char* verb) {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverServiceRestart";
  const bool stop = std::string(verb) == "stop";
  const HANDLE process = _environment.startProcess(kNetProgram, {verb, kServiceName});
  if (!process) return stop;  // a stop that cannot run leaves the start to try
  const DWORD waited = win::WaitForSingleObject(process, _environment.serviceCommandWaitMs);
  const DWORD error = win::GetLastError();
  win::CloseHandle(process);
  if (waited == win::WAIT_OBJECT_0) {
    _Log(1, kFn, __LINE__,
         stop ? L"[MorvaneKelda Connection] pontisvc was stopped "
              : L"[MorvaneKelda Connection] pontisvc was restarted ");
    return true;
  }
  if (waited == win::WAIT_TIMEOUT) {
    _Log(1, kFn, __LINE__,
         stop ? L"[MorvaneKelda Connection] pontisvc stop fail(timeout)"
              : L"[MorvaneKelda Connection] pontisvc start fail(timeout)");
  } else if (stop) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] pontisvc stop fail(%d)", int(waited));
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] pontisvc start fail(%d)", int(error));
  }
  return false;
}

void VexaDeviceController::DriverServiceRestart() {
  if (!RunServiceCommand("stop")) return;
  RunServiceCommand("start");
}

BOOL VexaDeviceController::InstallDriver() {
  static const wchar_t kFn[] = L"VexaDeviceController::InstallDriver";
  _installResult = FALSE;
  // An end reported for an earlier installation is no answer to this one.
  win::ResetEvent(_installEvent);
  InvokeAppEvent(AppEventDelegate::APP_EVENT_USB_DRIVER_NOT_INSTALLED);
  const DWORD waited = win::WaitForSingleObject(_installEvent, _environment.installWaitMs);
  if (waited == win::WAIT_OBJECT_0) {
    if (_installResult) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install success");
      return TRUE;
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install fail");
    return FALSE;
  }
  if (waited == win::WAIT_TIMEOUT)
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install Timeout");
  return FALSE;
}

void VexaDeviceController::DriverInstallComplete(BOOL success) {
  _Log(1, L"VexaDeviceController::DriverInstallComplete", __LINE__,
       L"[MorvaneKelda Connection] Driver Install %s", success ? L"success" : L"fail");
  _installResult = success;
  win::SetEvent(_installEvent);
}

void VexaDeviceController::InvokeAppEvent(int appEvent) {
  if (AppEventDelegate* delegate = _appEventDelegate) {
    _Log(1, L"VexaDeviceController::InvokeAppEvent", __LINE__, L"App Event : %d", appEvent);
    delegate->OnAppEvent(appEvent);
  }
}

// --- Devices ------------------------------------------------------------------------------------

namespace {
constexpr wchar_t kPlus[] = L"[MorvaneKelda Connection](+)";
constexpr wchar_t kMinus[] = L"[MorvaneKelda Connection](-)";
constexpr int kPrivate = 1 | LOG_PRIVATE;  // paths

const wchar_t* TrueFalse(BOOL value) { return value ? L"TRUE" : L"FALSE"; }
}  // namespace

int64_t VexaDeviceController::NowSeconds() {
  int64_t seconds = 0, nanoseconds = 0;
  win::fs::UnixFromFileTime(win::DefaultClock().NowFileTime(), seconds, nanoseconds);
  return seconds;
}

void VexaDeviceController::Run() {
  static const wchar_t kFn[] = L"VexaDeviceController::Run";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _deviceNotifier.Run(this, _stackHandle);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void VexaDeviceController::StopThread() {
  static const wchar_t kFn[] = L"VexaDeviceController::StopThread";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Stop Thread(+)");
  _deviceNotifier.SetDriverNotifier(_stackHandle, 0);
  RemoveAllDevice();
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Stop Thread(-)");
}

void VexaDeviceController::SetConnected(BOOL connected) {
  _isConnected = connected;
  _Log(1, L"VexaDeviceController::SetConnected", __LINE__, L"[MorvaneKelda Connection] isConnected is %s",
       TrueFalse(connected));
}

void VexaDeviceController::SetConnecting(BOOL connecting) {
  _isConnecting = connecting;
  _Log(1, L"VexaDeviceController::SetConnecting", __LINE__, L"[MorvaneKelda Connection] isConnecting is %s",
       TrueFalse(connecting));
}

void VexaDeviceController::InvokeDeviceEvent(CString deviceId, int deviceEvent) {
  static const wchar_t kFn[] = L"VexaDeviceController::InvokeDeviceEvent";
  _Log(1, kFn, __LINE__, kPlus);
  DeviceEventDelegate* delegate = _eventDelegate;
  if (!delegate) {
    _Log(1, kFn, __LINE__, kMinus);
    return;
  }
  switch (deviceEvent) {
    case DEVICE_EVENT_NETWORK_SEARCHED:
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] connected in VexaDeviceController / DeviceEvent::NetworkSearched");
      SetConnected(TRUE);
      break;
    case DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceEvent::MainChannelDisconnected");
      SetConnected(FALSE);
      break;
    case DEVICE_EVENT_MAIN_CHANNEL_DESTROYED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceEvent::MainChannelDestroyed");
      SetConnected(FALSE);
      break;
    case DEVICE_EVENT_MISMATCHED_VERSION:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceEvent::MismatchedVersion");
      SetLastDisconnectTime();
      break;
    default:
      break;
  }
  if (deviceEvent == DEVICE_EVENT_CONNECTING || deviceEvent == DEVICE_EVENT_USB_CONNECTING) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] connecting in VexaDeviceController,  DeviceEvent = %d",
         deviceEvent);
    SetConnecting(TRUE);
  } else {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Not connecting in VexaDeviceController,  DeviceEvent = %d", deviceEvent);
    SetConnecting(FALSE);
  }
  if (deviceEvent == DEVICE_EVENT_DROPPED_WHILE_CONNECTED && _isConnected)
    _Log(1, kFn, __LINE__, L"Already connected with other device.");
  else
    delegate->OnDeviceEvent(deviceId, deviceEvent);
  _Log(1, kFn, __LINE__, kMinus);
}

bool VexaDeviceController::IsValidMtpConnectionForAppStart() {
  const int64_t now = NowSeconds();
  const int64_t last = _lastDisconnectTime;
  _Log(1, L"VexaDeviceController::IsValidMtpConnectionForAppStart", __LINE__,
       L"[MorvaneKelda Connection] currentTime = %I64d, lastTime = %I64d, sub = %I64d, thr = %I64d", now, last,
       now - last, kAppStartHoldSeconds);
  return now - last > kAppStartHoldSeconds;
}

void VexaDeviceController::SetLastDisconnectTime() {
  _lastDisconnectTime = NowSeconds();
  _Log(1, L"VexaDeviceController::SetLastDisconnectTime", __LINE__,
       L"[MorvaneKelda Connection]  SetLastDisconnectTime = %I64d", int64_t(_lastDisconnectTime));
}

void VexaDeviceController::OnPreDeviceDestroy(VexaDevice* device) {
  if (DeviceEventDelegate* delegate = _eventDelegate) delegate->OnPreDeviceDestroy(device);
}

void VexaDeviceController::StopFindingAllDevices() {
  static const wchar_t kFn[] = L"VexaDeviceController::StopFindingAllDevices";
  std::vector<std::shared_ptr<VexaDevice>> devices;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    for (const auto& [id, device] : _devices) devices.push_back(device);
  }
  int count = 0;
  for (const auto& device : devices) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Device Map's count = %d", ++count);
    if (!device) continue;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] StopFindingDevice (%d)", count);
    win::SetEvent(g_deviceListEvent);
    device->SetIsDeviceFindingActive(0);
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] StopFindingAllDevices finished");
}

std::shared_ptr<VexaDevice> VexaDeviceController::FindDevice(const CString& deviceId) {
  std::lock_guard<std::mutex> hold(_mapLock);
  const auto found = _devices.find(deviceId);
  return found == _devices.end() ? nullptr : found->second;
}

VexaDevice* VexaDeviceController::GetDevice(CString deviceId) {
  static const wchar_t kFn[] = L"VexaDeviceController::GetDevice";
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] find Device Id = %s", deviceId.GetString());
  VexaDevice* device = FindDevice(deviceId).get();
  _Log(1, kFn, __LINE__,
       device ? L"[MorvaneKelda Connection] found device" : L"[MorvaneKelda Connection] device is null");
  return device;
}

DeviceInfo* VexaDeviceController::GetDeviceInfo(CString deviceId) {
  std::lock_guard<std::mutex> hold(_mapLock);
  _pendingSuid.Empty();
  _pendingUsbText.Empty();
  std::unique_ptr<DeviceInfo>& info = _deviceInfos[deviceId];
  if (!info) info = std::make_unique<DeviceInfo>();
  return info.get();
}

VexaDevice* VexaDeviceController::CreateDevice(CString deviceId, CString usbText) {
  static const wchar_t kFn[] = L"VexaDeviceController::CreateDevice";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  DeviceEventDelegate* delegate = _eventDelegate;
  const std::shared_ptr<VexaDevice> existing = FindDevice(deviceId);
  if (existing || !delegate || _closing) {
    _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] Device already exist (%s)", deviceId.GetString());
    return delegate && !_closing ? existing.get() : nullptr;
  }
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] Device will be created. (%s)", deviceId.GetString());
  DeviceInfo* info = GetDeviceInfo(deviceId);
  auto device = std::make_shared<VexaDevice>(deviceId, info, _deviceParameters);
  device->SetController(this);
  if (!usbText.IsEmpty()) device->SetStackHandle(_stackHandle);
  delegate->SetNotifyInterface(device.get());
  std::lock_guard<std::mutex> hold(_mapLock);
  _devices[deviceId] = device;
  return device.get();
}

void VexaDeviceController::DestroyDevice(std::shared_ptr<VexaDevice> device, const wchar_t* function) {
  OnPreDeviceDestroy(device.get());
  _Log(1, function, __LINE__, L"[MorvaneKelda Connection] ###### VexaDevice Delete ######");
  device.reset();
  _Log(1, function, __LINE__, L"[MorvaneKelda Connection] ###### VexaDevice Deleted ######");
}

std::shared_ptr<VexaDevice> VexaDeviceController::TakeDeviceForRemoval(const CString& deviceId) {
  static const wchar_t kFn[] = L"VexaDeviceController::RemoveDevice";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  std::shared_ptr<VexaDevice> device;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    const auto found = _devices.find(deviceId);
    bool attached = false;
    for (const auto& [suid, id] : _suidMap) attached = attached || id == deviceId;
    if (found != _devices.end() && found->second && !attached) {
      device = std::move(found->second);
      _devices.erase(found);
    }
  }
  if (device)
    _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] Device is removed from Device Map. (%s)",
         deviceId.GetString());
  else
    _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] Device is already NULL. (%s)", deviceId.GetString());
  return device;
}

void VexaDeviceController::FinishRemoval(const CString& deviceId, std::shared_ptr<VexaDevice> device) {
  static const wchar_t kFn[] = L"VexaDeviceController::RemoveDevice";
  DestroyDevice(std::move(device), kFn);
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    _deviceInfos.erase(deviceId);
  }
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] Device is removed. (%s)", deviceId.GetString());
  InvokeDeviceEvent(deviceId, DEVICE_EVENT_DEVICE_REMOVED);
}

void VexaDeviceController::RemoveDevice(CString deviceId) {
  if (std::shared_ptr<VexaDevice> device = TakeDeviceForRemoval(deviceId)) FinishRemoval(deviceId, std::move(device));
}

void VexaDeviceController::Disconnect(CString deviceId) {
  _Log(1, L"VexaDeviceController::Disconnect", __LINE__, L"User disconnect");
  DisconnectThread(deviceId);
}

void VexaDeviceController::DisconnectThread(CString deviceId) {
  static const wchar_t kFn[] = L"VexaDeviceController::DisconnectThread";
  // One disconnect at a time in the process. The device goes after the lock is left: its
  // threads, which the destruction joins, may be asking for a disconnect themselves.
  static std::mutex disconnectLock;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  std::shared_ptr<VexaDevice> removed;
  {
    std::lock_guard<std::mutex> hold(disconnectLock);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] disconnected in VexaDeviceController");
    const std::shared_ptr<VexaDevice> device = FindDevice(deviceId);
    if (!device) return;
    device->Disconnect();
    removed = TakeDeviceForRemoval(deviceId);
  }
  if (removed) FinishRemoval(deviceId, std::move(removed));
}

void VexaDeviceController::RemoveAllDevice() {
  static const wchar_t kFn[] = L"VexaDeviceController::RemoveAllDevice";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Remove All Device");
  std::map<CString, std::shared_ptr<VexaDevice>> devices;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    devices.swap(_devices);
  }
  int count = 0;
  for (auto& [id, device] : devices) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Device Map's count = %d", ++count);
    if (!device) continue;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] item.second(device) is not null");
    device->Disconnect();
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] item.second(device) is disconnected");
    DestroyDevice(std::move(device), kFn);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] item.second(device) is deleted");
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] device map (item.first) is null");
  }
  SetConnected(FALSE);
  SetConnecting(FALSE);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] device map is cleared");
}

void VexaDeviceController::ConnectWifiDevice(CString deviceId, CString ipAddress, int report) {
  if (report) InvokeDeviceEvent(deviceId, DEVICE_EVENT_WIFI_DEVICE_CREATING);
  std::lock_guard<std::recursive_mutex> hold(_controllerLock);
  if (VexaDevice* device = CreateDevice(deviceId, CString())) device->ConnectWifi(ipAddress);
}

void VexaDeviceController::ConnectWifiDeviceIfIdle(CString ipAddress, CString deviceId) {
  if (!_isConnected && !_isConnecting) ConnectWifiDevice(deviceId, ipAddress, 1);
}

CString VexaDeviceController::GetPathForMTP(CString deviceId) {
  static const wchar_t kFn[] = L"VexaDeviceController::GetPathForMTP";
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda MTP] GetPathForMTP deviceId = %s", deviceId.GetString());
  DeviceInfo* info = GetDeviceInfo(deviceId);
  CString storageName, instancePath;
  {
    std::lock_guard<std::mutex> identity(info->_identityLock);
    storageName = info->_storageName[0];
    instancePath = info->_mtpDeviceInstancePath;
  }
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda MTP] pDeviceInfo = %s", storageName.GetString());
  CString path;
  // The computer folder, the phone in it, and on Windows 6 and later its storage folder.
  const wchar_t* format = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\%s";
  if (SUtil::GetWindowMajorVersion() >= 6)
    format = info->_deviceType == 1 ? L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\%s\\Tablet"
                                    : L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\%s\\Phone";
  path.Format(format, instancePath.GetString());
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda MTP] strDirPath = %s", path.GetString());
  return path;
}

// --- The notifier's slots -----------------------------------------------------------------------

void VexaDeviceController::ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText) {
  static const wchar_t kFn[] = L"VexaDeviceController::ArrivalMorvaneKeldaDriver";
  _Log(1, kFn, __LINE__, kPlus);
  if (_isConnected || _isConnecting) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Already another connection going on, isConnected: %d, isConnecting: %d",
         int(_isConnected), int(_isConnecting));
    return;
  }
  CString usb = usbText;
  if (usb.IsEmpty()) {
    std::lock_guard<std::mutex> hold(_mapLock);
    usb = _pendingUsbText;
  }
  InvokeDeviceEvent(deviceId, DEVICE_EVENT_USB_DEVICE_ARRIVED);
  {
    std::lock_guard<std::recursive_mutex> hold(_controllerLock);
    CString pendingSuid;
    {
      std::lock_guard<std::mutex> maps(_mapLock);
      pendingSuid = _pendingSuid;
    }
    if (!pendingSuid.IsEmpty()) InsertDeviceSuid(pendingSuid, deviceId);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ========== Try to Connect MainChannel ==========");
    if (VexaDevice* device = CreateDevice(deviceId, usb)) {
      if (!usbText.IsEmpty())
        if (IDeviceDelegate* deviceDelegate = device->GetDeviceDelegate())
          deviceDelegate->IDevice_OnAppStartIndication(1);
      device->Connect();
    }
    std::lock_guard<std::mutex> maps(_mapLock);
    _pendingSuid.Empty();
    _pendingUsbText.Empty();
  }
  _Log(1, kFn, __LINE__, kMinus);
}

void VexaDeviceController::ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText, CString suid) {
  static const wchar_t kFn[] = L"VexaDeviceController::ArrivalMorvaneKeldaDriver";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection](+) ========== ArrivalMorvaneKeldaDriver ==========");
  if (!_isConnected && !_isConnecting) {
    InsertDeviceSuid(suid, deviceId);
    {
      std::lock_guard<std::mutex> hold(_mapLock);
      _lastSuid = suid;
    }
    ArrivalMorvaneKeldaDriver(deviceId, usbText);
    _Log(1, kFn, __LINE__, kMinus);
    return;
  }
  _Log(1, kFn, __LINE__,
       L"[MorvaneKelda Connection] Already another connection going on, isConnected: %d, isConnecting: %d",
       int(_isConnected), int(_isConnecting));
  const std::shared_ptr<VexaDevice> device = FindDevice(deviceId);
  if (!device) {
    _Log(1, kFn, __LINE__, kMinus);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    _pendingUsbText = usbText;
    _pendingSuid = suid;
  }
  if (!device->GetConnectionInfo()._isMtpConnected) {
    IDeviceMtpService* mtp = _mtpService;
    if (!mtp || !mtp->WaitForMtpReady(*device, kMtpReadyWaitMs)) _Log(1, kFn, __LINE__, L"MTP is not connected");
  }
  const CString connectedSerial = EnvironVar::GetConnectedDeviceSerial(0);
  CString connectingSerial;
  if (DeviceInfo* info = device->GetDeviceInfo()) {
    std::lock_guard<std::mutex> identity(info->_identityLock);
    connectingSerial = info->_serialNumber;
  }
  _Log(kPrivate, kFn, __LINE__, L"connected serial : %s, connecting serial : %s", connectedSerial.GetString(),
       connectingSerial.GetString());
  const CString joined = deviceId + kSeparator + usbText;
  if (connectedSerial != connectingSerial) {
    InvokeDeviceEvent(joined, DEVICE_EVENT_OTHER_USB_DEVICE_ARRIVED);
  } else {
    const CString connectedType = EnvironVar::GetConnectedDeviceConnType();
    _Log(1, kFn, __LINE__, L"connected type : %s, connecting type : USB", connectedType.GetString());
    if (connectedType == L"USB") {
      _Log(1, kFn, __LINE__, L"Same Device, Same Connection. Ignore this connecting.");
      return;
    }
    _Log(1, kFn, __LINE__, L"Connected device is reconnected via USB");
    InvokeDeviceEvent(joined, DEVICE_EVENT_RECONNECTED_VIA_USB);
  }
  _Log(1, kFn, __LINE__, kMinus);
}

void VexaDeviceController::ArrivalMtpDriver(win::GUID, CString deviceId, CString path) {
  static const wchar_t kFn[] = L"VexaDeviceController::ArrivalMtpDriver";
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection]--->arrival %s / %s\n", deviceId.GetString(),
       path.GetString());
  if (_isConnected || _isConnecting) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Already another connection going on, isConnected: %d, isConnecting: %d",
         int(_isConnected), int(_isConnecting));
    if (FindDevice(deviceId)) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Input device is same with connected device");
      return;
    }
  }
  {
    std::lock_guard<std::recursive_mutex> hold(_controllerLock);
    VexaDevice* device = CreateDevice(deviceId, path);
    CString upper = path;
    upper.MakeUpper();
    if (upper.Find(kPortableDeviceClass) >= 0) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] StartService");
      IDeviceMtpService* mtp = _mtpService;
      if (device && mtp) mtp->StartService(*device, path, _isConnected);
    } else {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] Not MTP Driver");
    }
  }
  _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection]<---arrival %s / %s\n", deviceId.GetString(),
       path.GetString());
}

void VexaDeviceController::RemoveMtpDriver(CString deviceId) {
  std::shared_ptr<VexaDevice> device;
  {
    std::lock_guard<std::recursive_mutex> hold(_controllerLock);
    std::lock_guard<std::mutex> maps(_mapLock);
    const auto found = _devices.find(deviceId);
    if (found != _devices.end()) {
      device = std::move(found->second);
      _devices.erase(found);
    }
  }
  // The caller has stopped the device; should it not have, it goes before its record.
  if (device) DestroyDevice(std::move(device), L"VexaDeviceController::RemoveMtpDriver");
  std::lock_guard<std::mutex> maps(_mapLock);
  _deviceInfos.erase(deviceId);
}

void VexaDeviceController::RemoveMorvaneKeldaDriver(CString deviceId, CString text) {
  InvokeDeviceEvent(deviceId + kSeparator + text, DEVICE_EVENT_DRIVER_REMOVED);
  RemoveDevice(deviceId);
}

void VexaDeviceController::RemoveMorvaneKeldaDriver(CString text) {
  InvokeDeviceEvent(text, DEVICE_EVENT_DRIVER_REMOVED);
}

void VexaDeviceController::InsertDeviceSuid(CString suid, CString deviceId) {
  static const wchar_t kFn[] = L"VexaDeviceController::InsertDeviceSuid";
  _Log(1, kFn, __LINE__, kPlus);
  if (!suid.IsEmpty()) {
    bool inserted;
    {
      std::lock_guard<std::mutex> hold(_mapLock);
      inserted = _suidMap.emplace(suid, deviceId).second;
    }
    if (inserted)
      _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] suid is inserted (suid : %s, deviceId : %s) \n",
           suid.GetString(), deviceId.GetString());
    else
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] suid is already in device map\n");
  }
  _Log(1, kFn, __LINE__, kMinus);
}

void VexaDeviceController::OnConnServiceEnd(int restart) {
  _isConnServiceEnded = TRUE;
  if (restart)
    if (DeviceEventDelegate* delegate = _eventDelegate) delegate->OnDriverRestart();
}

CString VexaDeviceController::RemoveDeviceSuid(CString suid) {
  CString deviceId;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    const auto found = _suidMap.find(suid);
    if (found == _suidMap.end()) return CString();
    deviceId = found->second;
    if (!deviceId.IsEmpty()) _suidMap.erase(found);
  }
  if (!deviceId.IsEmpty())
    _Log(kPrivate, L"VexaDeviceController::RemoveDeviceSuid", __LINE__,
         L"[MorvaneKelda Connection] Device is removed from Suid Map. SUID = %s, Device ID = %s", suid.GetString(),
         deviceId.GetString());
  return deviceId;
}

CString VexaDeviceController::GetDeviceIdFromSuid(CString suid) {
  std::lock_guard<std::mutex> hold(_mapLock);
  const auto found = _suidMap.find(suid);
  return found == _suidMap.end() ? CString() : found->second;
}

BOOL VexaDeviceController::IsDeviceIdInSuidMap(CString deviceId) {
  bool found = false;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    for (const auto& [suid, id] : _suidMap) found = found || id == deviceId;
  }
  _Log(kPrivate, L"VexaDeviceController::IsDeviceIdInSuidMap", __LINE__,
       found ? L"[MorvaneKelda Connection] device(%s) is already in suid map\n"
             : L"[MorvaneKelda Connection] device(%s) is not in suid map\n",
       deviceId.GetString());
  return found ? TRUE : FALSE;
}

VexaDevice* VexaDeviceController::GetDeviceFromSuid(CString suid) {
  static const wchar_t kFn[] = L"VexaDeviceController::GetDeviceFromSuid";
  const CString deviceId = GetDeviceIdFromSuid(suid);
  if (!deviceId.IsEmpty()) {
    if (VexaDevice* device = FindDevice(deviceId).get()) return device;
    _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] failed to find device (device id = %s)\n",
         deviceId.GetString());
  }
  std::map<CString, CString> suids;
  {
    std::lock_guard<std::mutex> hold(_mapLock);
    suids = _suidMap;
  }
  for (const auto& [knownSuid, id] : suids)
    _Log(kPrivate, kFn, __LINE__, L"[MorvaneKelda Connection] deviceSuidMap suid : %s, deviceId : %s \n",
         knownSuid.GetString(), id.GetString());
  return nullptr;
}

CString VexaDeviceController::GetLastSuid() {
  std::lock_guard<std::mutex> hold(_mapLock);
  return _lastSuid;
}
