#include "app/link/VexaDeviceNotifier.h"

#include <cstring>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app/link/ASIUtil.h"
#include "app/link/ConnlibFunctions.h"
#include "app/link/UsbDeviceInstanceId.h"
#include "app/link/VexaDevice.h"
#include "corvex/Log.h"
#include "platform/text/Convert.h"

namespace {

// The instance the library's callbacks reach. A callback holds the lock shared while it runs,
// so that the destructor, which clears the pointer, waits for it.
std::shared_mutex g_instanceLock;
VexaDeviceNotifier* g_instance = nullptr;  // under g_instanceLock

constexpr wchar_t kSeparator[] = L"/&%";

// A text field that has to end within itself, as a wide text. A field without its terminator
// is refused with a line that names it.
template <size_t N>
bool ReadText(const wchar_t* function, const wchar_t* name, const char (&field)[N], CString& out) {
  std::string text;
  if (!ConnlibTerminatedText(field, text)) {
    _Log(1, function, __LINE__,
         L"[MorvaneKelda Connection][ERROR] ========== %s is not terminated within its %d bytes", name,
         int(N));
    return false;
  }
  out = CString(win::Utf8ToWide(text));
  return true;
}

struct EntryTexts {
  CString suid, model, serial, path;
};

bool ReadEntry(const wchar_t* function, const ConnlibDeviceEntry& entry, EntryTexts& out) {
  return ReadText(function, L"suid", entry.suid, out.suid) &&
         ReadText(function, L"model name", entry.ModelName, out.model) &&
         ReadText(function, L"serial number", entry.iSerialNumber, out.serial) &&
         ReadText(function, L"device path", entry.DevicePath, out.path);
}

const wchar_t* DeviceTypeName(uint32_t type) {
  switch (type) {
    case CONN_NOTI_TYPE_DEVICEADD:
      return L"CONN_NOTI_TYPE_DEVICEADD";
    case CONN_NOTI_TYPE_DEVICEREMOVE:
      return L"CONN_NOTI_TYPE_DEVICEREMOVE";
    case CONN_NOTI_TYPE_DEVICEATTACH:
      return L"CONN_NOTI_TYPE_DEVICEATTACH";
    case CONN_NOTI_TYPE_DEVICEHANDLECLOSED:
      return L"CONN_NOTI_TYPE_DEVICEHANDLECLOSED";
    default:
      return nullptr;
  }
}

void LogUnknownType(const wchar_t* function, uint32_t type) {
  _Log(1, function, __LINE__, L"[MorvaneKelda Connection] CONN_NOTI_TYPE_UNKNOWN | Type: %d", int(type));
}

}  // namespace

VexaDeviceNotifier::VexaDeviceNotifier(VexaDeviceNotifierTiming timing) : _timing(timing) {
  std::unique_lock<std::shared_mutex> hold(g_instanceLock);
  g_instance = this;
}

VexaDeviceNotifier::~VexaDeviceNotifier() {
  _Log(1, L"VexaDeviceNotifier::~VexaDeviceNotifier", __LINE__, L"[%s](+)",
       L"VexaDeviceNotifier::~VexaDeviceNotifier");
  {
    std::lock_guard<std::mutex> hold(_stopLock);
    _stopping = true;
  }
  _stopWake.notify_all();
  {
    std::unique_lock<std::shared_mutex> hold(g_instanceLock);
    if (g_instance == this) g_instance = nullptr;
  }
  // No callback runs any more and no worker starts: the workers end their waits and go.
  std::list<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> hold(_stopLock);
    workers.swap(_workers);
  }
  for (auto& worker : workers) worker->thread.join();
  std::lock_guard<std::mutex> hold(_currentLock);
  _currentSuid.Empty();
  _currentDeviceId.Empty();
  _currentInstancePath.Empty();
  _noCurrentDevice = 1;
}

void VexaDeviceNotifier::Run(SDeviceNotifierDelegate* delegate, int32_t stack) {
  _delegate = delegate;
  FindConn2Device();
  SetDriverNotifier(stack, 1);
}

CString VexaDeviceNotifier::GetCurrentSuid() const {
  std::lock_guard<std::mutex> hold(_currentLock);
  return _currentSuid;
}

bool VexaDeviceNotifier::HasCurrentDevice() const {
  std::lock_guard<std::mutex> hold(_currentLock);
  return _noCurrentDevice == 0;
}

bool VexaDeviceNotifier::IsCurrentSuid(const CString& suid) const {
  std::lock_guard<std::mutex> hold(_currentLock);
  return suid == _currentSuid;
}

bool VexaDeviceNotifier::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> hold(_stopLock);
  return !_stopWake.wait_for(hold, duration, [this] { return _stopping; });
}

void VexaDeviceNotifier::FindConn2Device() {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::FindConn2Device";
  _deviceRemoved = false;
  ConnlibDeviceEntry* list = nullptr;
  int32_t count = 0;
  const int32_t result = Connlib().GetDeviceList(&list, &count);
  if (result < 0) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibGetDeviceList return error (error code = %d)",
         int(result));
    return;
  }
  if (result != CONNLIB_OK || !list || count <= 0) {
    if (list) Connlib().GetDeviceListFree(list);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Couldn't found device");
    return;
  }
  const int last = count - 1;
  const ConnlibDeviceEntry entry = list[last];
  Connlib().GetDeviceListFree(list);

  if (entry.deviceState == 0) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] device is offline (daemon is not ready)");
    return;
  }
  EntryTexts texts;
  if (!ReadEntry(kFn, entry, texts)) return;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [%d] Model: %s, Serial: %s", last,
       texts.model.GetString(), texts.serial.GetString());
  if (texts.suid.IsEmpty()) return;
  const CString deviceId = GetDeviceIdFromInstancePath(texts.path);
  SendAppStartIndication(texts.suid, deviceId, texts.path);
  StartDeviceConnection(texts.suid);
}

void VexaDeviceNotifier::SetDriverNotifier(int32_t stack, int registerFlag) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::SetDriverNotifier";
  if (stack == 0) {
    _Log(1, kFn, __LINE__, L"NotificationAppTest: hStack is NULL!!");
    return;
  }
  _Log(1, kFn, __LINE__, L"SetDriverNotifier is going to %s.", registerFlag ? L"register" : L"deregister");
  // The record as the library checks it: type 1, revision 1 and its own size.
  const auto fill = [&](ConnlibNotificationParam& param, uint32_t category,
                        ConnlibNotificationCallback callback) {
    param = {};
    param.Header = {1, 1, uint16_t(sizeof(ConnlibNotificationParam))};
    param.Register = uint32_t(registerFlag);
    param.Category = category;
    param.Callback = callback;
  };
  fill(_deviceParam, CONN_NOTI_CATEGORY_DEVICE, &VexaDeviceNotifier::DeviceCallback);
  int32_t status = Connlib().StackRegisterNotification(stack, &_deviceParam);
  _registerStatus = status;
  if (status != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"NotificationAppTest: ConnlibStackRegisterNotification fail status : %d",
         int(status));
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackRegisterNotification for Device success.");

  fill(_appParam, CONN_NOTI_CATEGORY_APP, &VexaDeviceNotifier::AppCallback);
  status = Connlib().StackRegisterNotification(stack, &_appParam);
  _registerStatus = status;
  if (status < 0) {
    _Log(1, kFn, __LINE__, L"NotificationAppTest: ConnlibStackRegisterNotification fail status : %d.",
         int(status));
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackRegisterNotification for App success.");
}

void VexaDeviceNotifier::DeviceCallback(uint32_t category, uint32_t type, const void* record) {
  std::shared_lock<std::shared_mutex> hold(g_instanceLock);
  if (g_instance) g_instance->ProcessDeviceNotification(category, type, record);
}

void VexaDeviceNotifier::AppCallback(uint32_t category, uint32_t type, const void* record) {
  std::shared_lock<std::shared_mutex> hold(g_instanceLock);
  if (g_instance) g_instance->ProcessAppNotification(category, type, record);
}

void VexaDeviceNotifier::ProcessDeviceNotification(uint32_t category, uint32_t type, const void* record) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::ProcessDeviceNotification";
  if (category != CONN_NOTI_CATEGORY_DEVICE) return;
  if (!record) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][ERROR] ========== no device entry");
    return;
  }
  ConnlibDeviceEntry entry;
  std::memcpy(&entry, record, sizeof entry);
  EntryTexts texts;
  if (!ReadEntry(kFn, entry, texts)) return;
  if (texts.path.IsEmpty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][ERROR] ========== no device instance path");
    return;
  }
  const CString deviceId = GetDeviceIdFromInstancePath(texts.path);
  if (deviceId.IsEmpty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][ERROR] ========== no device id");
    return;
  }
  if (texts.suid.IsEmpty()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][ERROR] ========== no suid");
    return;
  }
  const wchar_t* state = entry.deviceState ? L"Online" : L"Offline";
  SDeviceNotifierDelegate* delegate = _delegate;
  VexaDevice* device = delegate ? delegate->GetDeviceFromSuid(texts.suid) : nullptr;

  const wchar_t* typeName = DeviceTypeName(type);
  if (!typeName) {
    LogUnknownType(kFn, type);
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > %s", typeName);
  if (type == CONN_NOTI_TYPE_DEVICEADD)
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Gadget Device Added");
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Model: %s, Suid: %s", texts.model.GetString(),
       texts.suid.GetString());
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceId: %s, Path: %s, State: %s", deviceId.GetString(),
       texts.path.GetString(), state);
  switch (type) {
    case CONN_NOTI_TYPE_DEVICEADD:
      CheckUsbType(entry, device);
      SendAppStartIndication(texts.suid, deviceId, texts.path);
      break;
    case CONN_NOTI_TYPE_DEVICEATTACH:
      CheckUsbType(entry, device);
      break;
    default:  // removed, or its handle closed
      DisconnectDevice(device, texts.suid, texts.path);
      break;
  }
}

void VexaDeviceNotifier::CheckUsbType(const ConnlibDeviceEntry& entry, VexaDevice* device) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::CheckUsbType";
  if (entry.Header.Revision < 3) return;
  const int usbType = int(int32_t(entry.usbType));
  const int bulkIn = int(int32_t(entry.UsbBulkInMaxPacketSize));
  const int bulkOut = int(int32_t(entry.UsbBulkOutMaxPacketSize));
  if (usbType == 0) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] USB Type is not supported (usbType:%d, UsbBulkInMaxPacketSize:%d, "
         L"UsbBulkOutMaxPacketSize:%d)",
         usbType, bulkIn, bulkOut);
    if (device)
      device->InvokeDeviceEvent(DEVICE_EVENT_UNSUPPORTED_USB_TYPE);
    else
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] device is NULL");
  } else if (usbType <= 2) {
    _Log(
        1, kFn, __LINE__,
        L"[MorvaneKelda Connection] Unknwon usb type (UsbBulkInMaxPacketSize:%d, UsbBulkOutMaxPacketSize:%d)",
        bulkIn, bulkOut);
  }
}

void VexaDeviceNotifier::ProcessAppNotification(uint32_t category, uint32_t type, const void* record) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::ProcessAppNotification";
  if (category != CONN_NOTI_CATEGORY_APP) return;
  if (type != CONN_NOTI_TYPE_APPATTACH && type != CONN_NOTI_TYPE_SERVICEEND) {
    LogUnknownType(kFn, type);
    return;
  }
  if (!record) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection][ERROR] ========== no application record");
    return;
  }
  if (type == CONN_NOTI_TYPE_SERVICEEND) {
    ConnlibServiceEndRecord end;
    std::memcpy(&end, record, sizeof end);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ServicePortEndCode: %d", int(end.ServicePortEndCode));
    if (SDeviceNotifierDelegate* delegate = _delegate) delegate->OnConnServiceEnd(1);
    return;
  }

  ConnlibAppAttachRecord attach;
  std::memcpy(&attach, record, sizeof attach);
  CString tag, usbId;
  if (!ReadText(kFn, L"app tag", attach.Tag, tag) || !ReadText(kFn, L"usb id", attach.UsbId, usbId)) return;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] AppTag: %s, UsbId: %s", tag.GetString(),
       usbId.GetString());
  if (tag == CString(win::Utf8ToWide(kForeignAppStartTag))) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Ignoring the app start notification of %s",
         tag.GetString());
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] App start notification got");
  if (!IsCurrentSuid(usbId)) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Ignoring unwanted App Attached Notification from device");
    return;
  }
  ASIUtil::GetMutex().StopSending();
  StartConnectionWorker(usbId);
}

void VexaDeviceNotifier::StartConnectionWorker(const CString& suid) {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> hold(_stopLock);
    if (_stopping) return;
    for (auto it = _workers.begin(); it != _workers.end();) {
      const auto next = std::next(it);
      if ((*it)->done) finished.splice(finished.end(), _workers, it);
      it = next;
    }
    auto worker = std::make_unique<Worker>();
    Worker* own = worker.get();
    try {
      own->thread = std::thread([this, own, suid] {
        StartDeviceConnection(suid);
        own->done = true;
      });
      _workers.push_back(std::move(worker));
    } catch (const std::system_error& e) {
      _Log(1, L"VexaDeviceNotifier::StartConnectionWorker", __LINE__,
           L"[MorvaneKelda Connection] no connection thread: %s", win::Utf8ToWide(e.what()).c_str());
    }
  }
  for (auto& worker : finished) worker->thread.join();
}

void VexaDeviceNotifier::SendAppStartIndication(const CString& suid, const CString& deviceId,
                                                const CString& instancePath) {
  // Held while the sender starts, so that a removal that comes meanwhile stops what started.
  std::lock_guard<std::mutex> hold(_currentLock);
  if (_noCurrentDevice != 1) return;
  _Log(1, L"VexaDeviceNotifier::SendAppStartIndication", __LINE__,
       L"[MorvaneKelda Connection] Listening to App Start Indication response");
  ASIUtil::GetMutex().StartSending(&_asiListening);
  _currentSuid = suid;
  _currentDeviceId = deviceId;
  _currentInstancePath = instancePath;
  _noCurrentDevice = 0;
}

void VexaDeviceNotifier::StartDeviceConnection(const CString& suid) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::StartDeviceConnection";
  for (int polls = 0; _disconnecting && polls < _timing.maxDisconnectingPolls; ++polls) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Waiting for another disconnection to end before starting new connection "
         L"attempt.");
    if (!Pause(_timing.pollInterval)) return;
  }
  _disconnecting = false;

  CString deviceId;
  {
    std::lock_guard<std::mutex> hold(_currentLock);
    if (suid != _currentSuid) return;
    deviceId = _currentDeviceId;
  }
  _Log(1, kFn, __LINE__,
       L"[MorvaneKelda Connection] Starting connection to device with suid = %s, deviceId = %s",
       suid.GetString(), deviceId.GetString());
  _asiListening = false;

  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Waiting for PC to unlock");
  while (_pcLocked != 0) {
    bool removed;
    {
      // A phone recorded in the removed one's place is not the one this attempt is for.
      std::lock_guard<std::mutex> hold(_currentLock);
      removed = _noCurrentDevice == 1 || suid != _currentSuid;
    }
    if (removed) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] Device removed While waiting, need to abort connection");
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] Ignoring this connection, as device was removed before PC was "
           L"unlocked");
      return;
    }
    if (!Pause(_timing.pollInterval)) return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Wait over!! PC is unlocked!!");

  std::unique_lock<std::mutex> connection(_connectionMutex, std::try_to_lock);
  if (!connection.owns_lock()) {
    _Log(1, kFn, __LINE__,
         L"[MorvaneKelda Connection] Failed to achieve connection mutex lock, may be another connection is "
         L"going on");
    return;
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Successful to achieve connection mutex lock");
  CString instancePath;
  {
    std::lock_guard<std::mutex> hold(_currentLock);
    deviceId = _currentDeviceId;
    instancePath = _currentInstancePath;
  }
  if (SDeviceNotifierDelegate* delegate = _delegate)
    delegate->ArrivalMorvaneKeldaDriver(deviceId, instancePath, suid);
  Pause(_timing.connectionHold);
}

void VexaDeviceNotifier::DisconnectDevice(VexaDevice* device, const CString& suid,
                                          const CString& instancePath) {
  static const wchar_t kFn[] = L"VexaDeviceNotifier::DisconnectDevice";
  if (!IsCurrentSuid(suid)) return;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Removing device suid: %s", suid.GetString());
  ASIUtil::GetMutex().StopSending(&_asiListening);
  CString deviceId;
  {
    std::lock_guard<std::mutex> hold(_currentLock);
    if (suid != _currentSuid) return;  // another removal of it came first
    _deviceRemoved = true;
    deviceId = _currentDeviceId;
    _currentSuid.Empty();
    _currentDeviceId.Empty();
    _currentInstancePath.Empty();
    _noCurrentDevice = 1;
  }
  if (device) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] removing device is not null");
    if (IDeviceDelegate* deviceDelegate = device->GetDeviceDelegate())
      deviceDelegate->IDevice_OnAppStartIndication(0);
    device->OnRemove();
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Failed to find device to remove");
  }
  if (SDeviceNotifierDelegate* delegate = _delegate) {
    delegate->RemoveDeviceSuid(suid);
    delegate->RemoveMorvaneKeldaDriver(deviceId + kSeparator + instancePath);
  }
}
