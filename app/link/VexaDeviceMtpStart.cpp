// The MTP start of VexaDevice: once the phone's portable-device interface has arrived, the MTP
// start thread opens the phone's MTP service, reads the phone's identity into its record,
// checks the phone's vendor extension, starts the phone's app, lists the phone's storages and
// signals the MTP ready event. The thread runs once per device and is joined by its end; a
// later arrival only starts the phone's app again.
#include <utility>

#include "app/link/VexaDevice.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"

namespace {

const wchar_t* TrueFalse(bool value) { return value ? L"TRUE" : L"FALSE"; }

// A later start of the phone's app on the open service; the caller holds the service's lock.
void StartDeviceAppOnService(const wchar_t* fn, MTPService& service) {
  if (service.StartDeviceApp() == MTP_RESPONSE_OK)
    _Log(1, fn, __LINE__, L"[MorvaneKelda MTP] StartDeviceApp success");
  else
    _Log(1, fn, __LINE__, L"[MorvaneKelda MTP] StartDeviceApp failed");
}

}  // namespace

void VexaDevice::StartService(CString path, int checkNewPhone) {
  static const wchar_t kFn[] = L"VexaDevice::StartService";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  {
    std::lock_guard<std::mutex> hold(_mtpThreadLock);
    if (_isClosing) return;
    if (!_mtpStartThread.joinable()) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] MTPService will be started");
      _mtpStartThread = boost::thread([this, path, checkNewPhone] { InitMTPService(path, checkNewPhone); });
      return;
    }
  }
  // The MTP start thread may still be using the service: this waits for it.
  std::unique_lock<std::mutex> hold(_mtpLock);
  MTPService* service = _mtpService.get();
  if (!service) return;
  hold.unlock();
  if (!_controller || !_controller->IsValidMtpConnectionForAppStart()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] Invalid mtp connection for app start");
    return;
  }
  hold.lock();
  StartDeviceAppOnService(kFn, *service);
}

void VexaDevice::SendApkAutoStart() {
  static const wchar_t kFn[] = L"VexaDevice::SendApkAutoStart";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  {
    std::lock_guard<std::mutex> hold(_mtpThreadLock);
    if (_isClosing || !_mtpStartThread.joinable()) return;
  }
  // The MTP start thread may still be using the service: this waits for it.
  std::lock_guard<std::mutex> hold(_mtpLock);
  if (_mtpService) StartDeviceAppOnService(kFn, *_mtpService);
}

bool VexaDevice::WaitForMtpReady(DWORD milliseconds) {
  if (_connectionInfo._isMtpConnected) return true;
  // The end of the device signals the event too; the flag tells the two apart.
  win::WaitForSingleObject(_mtpReadyEvent, milliseconds);
  return _connectionInfo._isMtpConnected != 0;
}

void VexaDevice::InitMTPService(CString path, int checkNewPhone) {
  static const wchar_t kFn[] = L"VexaDevice::InitMTPService";
  win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP]");
  DeviceInfo* const info = _deviceInfo;

  // The service is used under _mtpLock, which is let go while the controller is called: the
  // controller may be waiting in StartService for it.
  std::unique_lock<std::mutex> hold(_mtpLock);
  if (!_mtpService) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] create MTPService");
    // A busy phone is asked again after a pause that the device's end cuts short.
    auto service = std::make_unique<MTPService>([this](DWORD ms) { win::WaitForSingleObject(_teardownEvent, ms); });
    const win::HRESULT opened = service->OpenDevice(path);
    if (win::SUCCEEDED(opened))
      _mtpService = std::move(service);
    else
      _Log(3, kFn, __LINE__, L"[MorvaneKelda MTP] OpenDevice failed, hr = 0x%x", unsigned(opened));
  }
  MTPService* const service = _mtpService.get();

  CString serial;
  if (service && info) {
    _Log(3, kFn, __LINE__, L"[MorvaneKelda MTP] mtpService is valid");
    // What the phone does not give keeps the value that was there; the phone is asked without
    // the record's lock held.
    CString version, model, name;
    {
      std::lock_guard<std::mutex> identity(info->_identityLock);
      version = info->_version;
      serial = info->_serialNumber;
      model = info->_modelName;
      name = info->_userFriendlyDisplayName;
    }
    service->GetDeviceStringProperty(win::WPD_DEVICE_FIRMWARE_VERSION, version);
    service->GetDeviceStringProperty(win::WPD_DEVICE_SERIAL_NUMBER, serial);
    service->GetDeviceStringProperty(win::WPD_DEVICE_MODEL, model);
    service->GetDeviceStringProperty(win::WPD_DEVICE_FRIENDLY_NAME, name);
    std::lock_guard<std::mutex> identity(info->_identityLock);
    info->_version = version;
    info->_serialNumber = serial;
    info->_modelName = model;
    info->_userFriendlyDisplayName = name;
  }
  if (info) {
    CString name;
    {
      std::lock_guard<std::mutex> identity(info->_identityLock);
      info->_mtpDeviceInstancePath = path;
      serial = info->_serialNumber;
      name = info->_userFriendlyDisplayName;
    }
    // The path carries the phone's serial number: like the serial itself, a private line.
    _Log(LOG_PRIVATE, kFn, __LINE__, L"[MorvaneKelda MTP] _deviceInfo->mtpDeviceInstancePath is set to %s",
         path.GetString());
    _Log(LOG_PRIVATE, kFn, __LINE__, L"[MorvaneKelda MTP] _deviceInfo->serialNumber is set to %s",
         serial.GetString());
    _Log(LOG_PRIVATE, kFn, __LINE__, L"[MorvaneKelda MTP] _deviceInfo->_userFriendlyDisplayName is set to %s",
         name.GetString());
  }

  const bool supported = service && service->GetMTPVendorExtensionDescription();
  _isMtpSupported = supported ? 1 : 0;
  if (supported) {
    _Log(3, kFn, __LINE__, L"[MorvaneKelda MTP] This device is supported device. (from MTP)");
    // Another phone is connected and this one is not yet: the user confirms it first.
    const bool newPhone = checkNewPhone && !_connectionInfo._isConnected &&
                          serial != EnvironVar::GetConnectedDeviceSerial(1);
    hold.unlock();
    if (!newPhone) DeliverDeviceEvent(DEVICE_EVENT_MTP_DEVICE_READY);
    if (info) {
      std::lock_guard<std::mutex> identity(info->_identityLock);
      info->_appStartMode = L"RUNTIME";
    }
    const bool valid = _controller && _controller->IsValidMtpConnectionForAppStart();
    hold.lock();
    if (valid) {
      const uint32_t response = service->StartDeviceApp();
      if (response != MTP_RESPONSE_OK)
        _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] StartDeviceApp failed(%d)", int(response));
    } else {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] Invalid mtp connection for app start");
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] MTP Connection %s", TrueFalse(_connectionInfo._isMtpConnected));
  } else {
    _Log(3, kFn, __LINE__, L"[MorvaneKelda MTP] This device is not supported device. (from MTP)");
    ForceStopDeviceFindingThread();
  }

  if (!_mtpFileService) {
    // The file service borrows the open device; the device keeps a reference for it until the
    // file service has gone.
    _mtpFileDevice = service ? service->GetPortableDevice() : nullptr;
    _mtpFileService = std::make_unique<CMTPFileService>(this, _mtpFileDevice);
  }
  if (!_mtpFileService->Initialize()) _Log(3, kFn, __LINE__, L"[MorvaneKelda MTP] Failed to mtp Initialize!");
  // The first storage of each kind names it.
  CString storageNames[2];
  bool named[2] = {false, false};
  for (CStorageInfo* storage : _mtpFileService->GetStorageList()) {
    const int32_t kind = storage->_kind;
    if ((kind == STORAGE_KIND_PHONE || kind == STORAGE_KIND_CARD) && !named[kind]) {
      named[kind] = true;
      storageNames[kind] = storage->_name;
    }
  }
  hold.unlock();
  if (info) {
    std::lock_guard<std::mutex> identity(info->_identityLock);
    for (int kind : {STORAGE_KIND_PHONE, STORAGE_KIND_CARD})
      if (!storageNames[kind].IsEmpty()) info->_storageName[kind] = storageNames[kind];
  }

  _connectionInfo._isMtpConnected = 1;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MTP] MTP Connection -> %s", TrueFalse(_connectionInfo._isMtpConnected));
  win::SetEvent(_mtpReadyEvent);
  win::CoUninitialize();
}
