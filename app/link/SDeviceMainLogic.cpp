#include "app/link/SDeviceMainLogic.h"

#include <chrono>
#include <cwchar>

#include "app/features/SCallLogic.h"
#include "app/features/SNotificationLogic.h"
#include "app/link/DeviceListManager.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SObserverPool.h"
#include "app/link/SPssEventObserver.h"
#include "app/link/WLanAutoConDiscoveryManager.h"
#include "app/link/WLanController.h"
#include "app/messages/MainState.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"

namespace {

const wchar_t* TrueFalse(BOOL value) { return value ? L"TRUE" : L"FALSE"; }

// The records the main logic posts to itself.
struct DeviceEventRecord : SInvokeArgument {
  DeviceEventRecord(CString id, int event)
      : SInvokeArgument(SDeviceMainLogic::CATEGORY_DEVICE_EVENT), deviceId(std::move(id)), deviceEvent(event) {}
  CString deviceId;
  int deviceEvent;
};

struct ValueRecord : SInvokeArgument {
  ValueRecord(int category, int value_) : SInvokeArgument(category, value_) {}
};

}  // namespace


namespace {
DeviceMainLogicNeighbours& ProcessNeighbours() {
  static DeviceMainLogicNeighbours neighbours;
  return neighbours;
}
}  // namespace

SDeviceMainLogic& SDeviceMainLogic::GetInstance() {
  static SDeviceMainLogic instance(ProcessNeighbours());
  return instance;
}

void SDeviceMainLogic::SetNeighbours(DeviceMainLogicNeighbours neighbours) { ProcessNeighbours() = neighbours; }

SDeviceMainLogic::SDeviceMainLogic(DeviceMainLogicNeighbours neighbours, DeviceMainLogicParameters parameters)
    : _neighbours(neighbours),
      _parameters(std::move(parameters)),
      _deviceController(_parameters.driverEnvironment, _parameters.deviceParameters) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::SDeviceMainLogic";
  _Log(1, kFn, __LINE__, L"*************************SDeviceMainLogic Created*************************");
  _deviceController.SetEventDelegate(this);
  _nuskLogManager = std::make_unique<SNuskLogManager>(_nuskLink);
  _Log(1, kFn, __LINE__, L"[%s]", L"SNuskLogManager::SNuskLogManager");
  _notificationLogic = std::make_unique<SNotificationLogic>();
  _pAutoConnectionTimer =
      std::make_unique<SWaitableTimer>(this, _parameters.autoConnectionDueMs, _parameters.clock);
}

SDeviceMainLogic::~SDeviceMainLogic() {
  // Nothing the main logic started may run on into a half-destroyed object: the timer goes
  // first, then the workers are joined, then the devices go (their sub logics with them).
  _pAutoConnectionTimer.reset();
  {
    std::unique_lock<std::mutex> lock(_workerLock);
    _closing = true;
    _workerChanged.notify_all();
  }
  std::list<std::unique_ptr<Worker>> workers;
  {
    std::lock_guard<std::mutex> lock(_workerLock);
    workers.swap(_workers);
  }
  for (auto& worker : workers)
    if (worker->thread.joinable()) worker->thread.join();
  // The Wi-Fi device list ends with the main logic; a user still holding a share of it no
  // longer reports here.
  if (auto list = DeviceListManager::GetInstance()) list->RegisterObserver(nullptr);
  DeviceListManager::Finalize();
  // The devices go while their sub logics can still be told; afterwards the controller (which
  // outlives this body) has nobody to tell.
  _deviceController.SetAppEventDelegate(nullptr);
  _deviceController.RemoveAllDevice();
  _deviceController.SetEventDelegate(nullptr);
  {
    std::lock_guard<std::mutex> lock(_subLogicLock);
    _connectedSubLogic.reset();
    _connectingSubLogic.reset();
    _subLogics.clear();
  }
  // The process's Wi-Fi discovery controller, which the Wi-Fi answers and the handshake clears
  // make on first use even when no discovery ever ran, ends here with the last of its users
  // (the list above, the devices' Wi-Fi connects). Left to the statics at exit it would stop
  // its threads and log after the clock it reads had gone.
  WLanController::Finalize();
}

// --- Workers ---------------------------------------------------------------------------------

void SDeviceMainLogic::ReapWorkers() {
  std::list<std::unique_ptr<Worker>> finished;
  {
    std::lock_guard<std::mutex> lock(_workerLock);
    for (auto it = _workers.begin(); it != _workers.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = _workers.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& worker : finished)
    if (worker->thread.joinable()) worker->thread.join();
}

void SDeviceMainLogic::StartWorker(std::function<void()> body) {
  ReapWorkers();
  std::lock_guard<std::mutex> lock(_workerLock);
  if (_closing) return;
  auto worker = std::make_unique<Worker>();
  Worker* raw = worker.get();
  raw->thread = std::thread([this, raw, body = std::move(body)] {
    body();
    std::lock_guard<std::mutex> hold(_workerLock);
    raw->done = true;
    _workerChanged.notify_all();
  });
  _workers.push_back(std::move(worker));
}

bool SDeviceMainLogic::WaitForWorkers(DWORD milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(_workerLock);
  return _workerChanged.wait_until(lock, deadline, [&] {
    for (auto& worker : _workers)
      if (!worker->done) return false;
    return true;
  });
}

bool SDeviceMainLogic::Pause(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(_workerLock);
  return !_workerChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return _closing; });
}

// --- Delegates and the dispatcher --------------------------------------------------------------

void SDeviceMainLogic::Broadcast(const std::function<void(IDeviceMainLogicEventDelegate&)>& fn) {
  std::lock_guard<std::recursive_mutex> lock(_delegateLock);
  for (IDeviceMainLogicEventDelegate* delegate : _vectorDeviceLogicEventDelegate) fn(*delegate);
}

void SDeviceMainLogic::AddDeviceMainLogicEventDelegate(IDeviceMainLogicEventDelegate* delegate) {
  if (!delegate) return;
  std::lock_guard<std::recursive_mutex> lock(_delegateLock);
  for (IDeviceMainLogicEventDelegate* known : _vectorDeviceLogicEventDelegate)
    if (known == delegate) return;
  _vectorDeviceLogicEventDelegate.push_back(delegate);
}

void SDeviceMainLogic::SetAppEventDelegate(AppEventDelegate* delegate) {
  _Log(1, L"SDeviceMainLogic::SetAppEventDelegate", __LINE__, L"SetAppEventDelegate (%d)", delegate ? 1 : 0);
  _appEventDelegate = delegate;
}

void SDeviceMainLogic::Post(std::unique_ptr<SInvokeArgument> record) {
  if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->PostInvoke(std::move(record), this);
}

void SDeviceMainLogic::OnPostInitInstance() {
  Post(std::make_unique<ValueRecord>(CATEGORY_APP_EVENT, APP_EVENT_DISPATCHER_READY));
}

void SDeviceMainLogic::OnAppEvent(int appEvent) {
  if (appEvent < APP_EVENT_USB_DRIVER_NOT_INSTALLED || appEvent > APP_EVENT_DISPATCHER_READY) return;
  if (AppEventDelegate* delegate = _appEventDelegate) delegate->OnAppEvent(appEvent);
}

void SDeviceMainLogic::Dispatcher_Invoked(SInvokeArgument* record) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::Dispatcher_Invoked";
  _Log(1, kFn, __LINE__, L"[%s] ---> arg: %d", kFn, record->category);
  switch (record->category) {
    case CATEGORY_DEVICE_EVENT: {
      auto* event = static_cast<DeviceEventRecord*>(record);
      Call_DeviceEvent(event->deviceId, event->deviceEvent);
      break;
    }
    case CATEGORY_WIFI: {
      auto* wifi = static_cast<WifiRecord*>(record);
      switch (wifi->kind) {
        case WIFI_CONNECT_STATUS:
          Broadcast([&](IDeviceMainLogicEventDelegate& d) {
            d.DeviceMainLogicEvent_WifiConnectStatusChanged(this, wifi->deviceId, wifi->status);
          });
          break;
        case WIFI_DEVICE_ADDED:
          Call_WifiDeviceAdded(wifi->deviceId);
          break;
        case WIFI_DEVICE_REMOVED:
          Call_WifiDeviceRemoved(wifi->deviceId);
          break;
        case WIFI_INIT_FAIL:
          StopWifiDiscovery();
          Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_WifiInitFail(this, wifi->name); });
          break;
        case WIFI_SHOW_ALLOW_POPUP:
          Broadcast([&](IDeviceMainLogicEventDelegate& d) {
            d.DeviceMainLogicEvent_ShowDeviceAllowPopup(wifi->name, wifi->deviceId);
          });
          break;
        case WIFI_UNSTABLE:
          Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_WifiUnstable(); });
          break;
        default:
          break;
      }
      break;
    }
    case CATEGORY_WLAN_NOTIFIER: {
      auto* wlan = static_cast<WifiRecord*>(record);
      if (wlan->kind == WLAN_CONNECTED)
        Call_WlanConnected();
      else
        _Log(1, kFn, __LINE__, L"[%s] WLAN notice %d %s", kFn, wlan->kind, wlan->name.GetString());
      break;
    }
    case CATEGORY_CONNECTION_ACTIVATED:
      Broadcast([&](IDeviceMainLogicEventDelegate& d) {
        d.DeviceMainLogicEvent_DeviceConnectionActivated(this, record->value);
      });
      break;
    case CATEGORY_APP_EVENT:
      OnAppEvent(record->value);
      break;
    default:
      break;
  }
  _Log(1, kFn, __LINE__, L"Dispatcher_Invoked <---");
}

void SDeviceMainLogic::Call_DeviceEvent(CString deviceId, int deviceEvent) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::Call_DeviceEvent";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] into CriticalSection");
  {
    std::lock_guard<std::recursive_mutex> lock(_delegateLock);
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] _vectorDeviceLogicEventDelegate size = %d",
         int(_vectorDeviceLogicEventDelegate.size()));
    for (size_t i = 0; i < _vectorDeviceLogicEventDelegate.size(); ++i) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] _vectorDeviceLogicEventDelegate count = %d", int(i));
      _vectorDeviceLogicEventDelegate[i]->DeviceMainLogicEvent_OnDeviceEvent(this, deviceId, deviceEvent);
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] _vectorDeviceLogicEventDelegate[%d]->DeviceMainLogicEvent processed", int(i));
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] go out CriticalSection");
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] out CriticalSection");
}

// --- USB side ---------------------------------------------------------------------------------

int SDeviceMainLogic::StartDevice(BOOL initDriver) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StartDevice";
  _Log(1, kFn, __LINE__, L"[%s](+) _isStartDevice: %d", kFn, int(_isStartDevice));
  if (_isStartDevice.exchange(TRUE)) {
    _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
    return 0;
  }
  if (initDriver) {
    _Log(1, kFn, __LINE__, L"InitDriver + >>>");
    _deviceController.SetAppEventDelegate(this);
    // InitDriver closes and cleans up a library that was started before, then starts it
    // and opens its stack.
    if (!_deviceController.InitDriver()) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] InitDriver failed");
      OnAppEvent(APP_EVENT_DRIVER_INSTALL_FAILED);
      return 0;
    }
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] InitDriver is ignored");
  }
  _Log(1, kFn, __LINE__, L"_deviceController.Run + >>>");
  _deviceController.Run();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  return 0;
}

void SDeviceMainLogic::StopDevice() {
  _isStartDevice = FALSE;
  _deviceController.StopThread();
}

void SDeviceMainLogic::StartConnection() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StartConnection";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  StartDevice(TRUE);
  StartWifiDiscovery();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceMainLogic::StopConnection() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StopConnection";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  StopDevice();
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceMainLogic::SendAllApkStart() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::SendAllApkStart";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> subLogic = GetConnectingSubLogic();
  if (VexaDevice* device = subLogic ? subLogic->GetDevice() : nullptr) device->SendApkAutoStart();
}

// --- Flags ------------------------------------------------------------------------------------

void SDeviceMainLogic::SetIsConnected(BOOL connected) {
  _Log(1, L"SDeviceMainLogic::SetIsConnected", __LINE__, L"[%s] > %d", L"SDeviceMainLogic::SetIsConnected",
       int(connected));
  _isConnected = connected;
}

BOOL SDeviceMainLogic::IsConnected() {
  _Log(1, L"SDeviceMainLogic::IsConnected", __LINE__, L"[%s] > %d", L"SDeviceMainLogic::IsConnected",
       int(_isConnected));
  return _isConnected;
}

void SDeviceMainLogic::SetDeviceConnectionActivated(BOOL activated) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::SetDeviceConnectionActivated";
  activated = activated ? TRUE : FALSE;
  if (_deviceConnectionActivated.exchange(activated) == activated) {
    _Log(1, kFn, __LINE__, L"SetDeviceConnectionActivated. _deviceConnectionActivated == actived(%s)",
         TrueFalse(activated));
    return;
  }
  _Log(1, kFn, __LINE__, L"SetDeviceConnectionActivated. _deviceConnectionActivated = %s", TrueFalse(activated));
  Post(std::make_unique<ValueRecord>(CATEGORY_CONNECTION_ACTIVATED, activated));
}

void SDeviceMainLogic::SetAllDevicesDisconnect() {
  _deviceController.SetLastDisconnectTime();
  _isConnected = FALSE;
  if (auto subLogic = GetConnectedSubLogic())
    if (VexaDevice* device = subLogic->GetDevice()) device->SetPssStoppedFlag(1);
}

DeviceInfo* SDeviceMainLogic::GetDeviceInfo(CString deviceId) { return _deviceController.GetDeviceInfo(deviceId); }

void SDeviceMainLogic::OnCableDisconnected(CString deviceId) {
  if (_isAppFinished) return;
  _Log(1, L"SDeviceMainLogic::OnCableDisconnected", __LINE__,
       L"[MorvaneKelda Connection] cable disconnected while KMS");
  _deviceController.Disconnect(deviceId);
}

void SDeviceMainLogic::OnCallForwardFailed(int errorCode) {
  _Log(1, L"SDeviceMainLogic::OnCallForwardFailed", __LINE__, L"OnCallForwardError");
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_OnCallForwardFailed(this, errorCode); });
}

void SDeviceMainLogic::PlayNotificationSound() {
  if (!_neighbours.window || !_neighbours.window->PlaySystemSound(L"Notification.Default"))
    _Log(1, L"SDeviceMainLogic::PlayNotificationSound", __LINE__,
         L"[MorvaneKelda CallForwarding] Sound Notification failed");
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SPssEventObserver* observer = pool->GetPssEventObserver())
      observer->PostEvent(std::make_unique<SPssEventInvokeArgument>(SPssEventObserver::PLAY_NOTIFICATION_SOUND));
}

void SDeviceMainLogic::SetClipboardText(CString text) {
  if (!win::OpenClipboard(nullptr)) return;
  text.Remove(L'\r');
  text.Replace(L"\n", L"\r\n");
  win::EmptyClipboard();
  const size_t bytes = (size_t(text.GetLength()) + 1) * sizeof(wchar_t);
  if (HGLOBAL block = win::GlobalAlloc(win::GMEM_MOVEABLE, bytes)) {
    if (void* memory = win::GlobalLock(block)) {
      std::wmemcpy(static_cast<wchar_t*>(memory), text.GetString(), size_t(text.GetLength()) + 1);
      win::GlobalUnlock(block);
      if (!win::SetClipboardData(win::CF_UNICODETEXT, block)) win::GlobalFree(block);
    } else {
      win::GlobalFree(block);
    }
  }
  win::CloseClipboard();
}

void SDeviceMainLogic::SecureConfirmApproval(CString code, int result) {
  CString deviceId;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    deviceId = _secureConfirmDeviceId;
  }
  VexaDevice* device = _deviceController.GetDevice(deviceId);
  if (!device) {
    _Log(3, L"SDeviceMainLogic::SecureConfirmApproval", __LINE__, L"ERROR pDevice is NULL");
    return;
  }
  device->SecureConfirm(code, result);
}

// --- Sub logics ---------------------------------------------------------------------------------

std::shared_ptr<IDeviceSubLogic> SDeviceMainLogic::GetConnectedSubLogic() {
  std::lock_guard<std::mutex> lock(_subLogicLock);
  return _connectedSubLogic;
}

std::shared_ptr<IDeviceSubLogic> SDeviceMainLogic::GetConnectingSubLogic() {
  std::lock_guard<std::mutex> lock(_subLogicLock);
  return _connectingSubLogic;
}

std::shared_ptr<IDeviceSubLogic> SDeviceMainLogic::SubLogicOf(VexaDevice* device) {
  std::lock_guard<std::mutex> lock(_subLogicLock);
  auto it = _subLogics.find(device);
  return it == _subLogics.end() ? nullptr : it->second;
}

void SDeviceMainLogic::SetNotifyInterface(VexaDevice* device) {
  if (!device || !_neighbours.subLogicFactory) return;
  IKMSConnectionInterface* kms = _neighbours.kms ? _neighbours.kms->GetKMSConnectionInterface() : nullptr;
  std::shared_ptr<IDeviceSubLogic> subLogic = _neighbours.subLogicFactory->CreateSubLogic(*device, this, kms);
  if (!subLogic) return;
  device->SetDeviceDelegate(subLogic->GetDeviceDelegate());
  std::lock_guard<std::mutex> lock(_subLogicLock);
  _subLogics[device] = subLogic;
  _connectingSubLogic = subLogic;
}

void SDeviceMainLogic::OnPreDeviceDestroy(VexaDevice* device) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::OnPreDeviceDestroy";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (_neighbours.screenSharing) _neighbours.screenSharing->EnsureHost();
  std::shared_ptr<IDeviceSubLogic> subLogic;
  {
    std::lock_guard<std::mutex> lock(_subLogicLock);
    auto it = _subLogics.find(device);
    if (it != _subLogics.end()) {
      subLogic = std::move(it->second);
      _subLogics.erase(it);
    }
    if (subLogic && _connectedSubLogic == subLogic) {
      subLogic->OnDeviceGone();
      _connectedSubLogic.reset();
    }
    if (subLogic && _connectingSubLogic == subLogic) _connectingSubLogic.reset();
  }
  if (device) device->SetDeviceDelegate(nullptr);
  _nuskLogManager->SetEnabled(false);
  _notificationLogic->ClearAllNotiItems(0);
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] ###### SDeviceSubLogic Delete ######", kFn);
  // A controller still using the sub logic keeps its share; the sub logic goes with the last.
  subLogic.reset();
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] ###### SDeviceSubLogic Deleted ######", kFn);
}

// --- Device events --------------------------------------------------------------------------------

void SDeviceMainLogic::OnDeviceEvent(CString deviceId, int deviceEvent) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::OnDeviceEvent";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] OnDeviceEvent is called, devId = %s, event = %d",
       deviceId.GetString(), deviceEvent);
  bool post = true;
  auto notFound = [&]() {
    _Log(3, kFn, __LINE__, L"ERROR pDevice is NULL");
  };
  auto clearCallData = []() { SCallLogic::GetInstance()->GetCallInfo().Clear(); };
  switch (deviceEvent) {
    case DEVICE_EVENT_SECURE_CONFIRM: {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::SecureConfirm");
      VexaDevice* device = _deviceController.GetDevice(deviceId);
      if (!device) return notFound();
      {
        std::lock_guard<std::mutex> lock(_textLock);
        _secureConfirmDeviceId = deviceId;
      }
      if (SObserverPool* pool = SObserverPool::GetInstance())
        pool->GetDeviceConnectionEventObserver()->SetSecureConfirmEvent(device->GetPassKey(), device->GetDeviceName());
      break;
    }
    case DEVICE_EVENT_DEVICE_NAME_RECEIVED: {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::DeviceNameReceived");
      VexaDevice* device = _deviceController.GetDevice(deviceId);
      if (!device) return notFound();
      {
        std::lock_guard<std::mutex> lock(_textLock);
        _secureConfirmDeviceId = deviceId;
      }
      const BOOL isUsb = device->GetConnectionInfo()._connectionType == ConnectionInfo::TYPE_USB;
      if (SObserverPool* pool = SObserverPool::GetInstance())
        pool->GetDeviceConnectionEventObserver()->SetDeviceNameReceivedEvent(device->GetDeviceName(), isUsb);
      _nuskLogManager->SetEnabled(true);
      _nuskConnectionKind = isUsb ? 0 : 1;
      break;
    }
    case DEVICE_EVENT_SECURE_FAILED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::SecureFailed");
      if (_neighbours.window) _neighbours.window->PostCommand(kCommandDisconnect);
      break;
    case DEVICE_EVENT_NETWORK_SEARCHED: {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::NetworkSearched");
      VexaDevice* device = _deviceController.GetDevice(deviceId);
      if (!device) return notFound();
      OnNetworkSearched(deviceId, *device);
      if (!SubLogicOf(device)) return;
      // The windows hear this one on the device's thread, before anything else follows.
      Broadcast([&](IDeviceMainLogicEventDelegate& d) {
        d.DeviceMainLogicEvent_OnDeviceEvent(this, deviceId, deviceEvent);
      });
      post = false;
      break;
    }
    case DEVICE_EVENT_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::Disconnected");
      _isAppFinished = FALSE;
      clearCallData();
      SetDeviceConnectionActivated(FALSE);
      break;
    case DEVICE_EVENT_MAIN_CHANNEL_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::MainChannelDisconnected");
      _isConnected = FALSE;
      SCallLogic::GetInstance()->StopAudioEngine();
      clearCallData();
      if (_neighbours.screenSharing) _neighbours.screenSharing->SetFirstInterfaceState(3);
      SetDeviceConnectionActivated(FALSE);
      _notificationLogic->ClearAllNotiItems(0);
      _nuskLogManager->SetEnabled(false);
      break;
    case DEVICE_EVENT_DEVICE_APP_FINISHED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::DeviceAppFinished");
      _isAppFinished = TRUE;
      clearCallData();
      _deviceController.SetLastDisconnectTime();
      SetDeviceConnectionActivated(FALSE);
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Is App Finished = TRUE");
      break;
    case 17:  // TooManyDevices
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::TooManyDevices");
      SetDeviceConnectionActivated(FALSE);
      break;
    case DEVICE_EVENT_CONNECTING:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::Connecting");
      _isConnected = FALSE;
      break;
    case DEVICE_EVENT_USB_CONNECTING:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::UsbConnecting");
      _isConnected = FALSE;
      SetDeviceConnectionActivated(TRUE);
      break;
    case DEVICE_EVENT_GET_DEVICE_INFO:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::GetDeviceInfo");
      break;
    case VexaDeviceController::DEVICE_EVENT_DEVICE_REMOVED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceEvent::DeviceRemoved  && GetTrayMenuStatus()");
      break;
    case DEVICE_EVENT_CABLE_DISCONNECTED:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] > DeviceEvent::CableDisconnected");
      _isReconnectionScheduled = FALSE;
      {
        std::lock_guard<std::mutex> lock(_textLock);
        _reconnectionDeviceId.Empty();
      }
      if (_isConnected) DisconnectAllThreadStart(TRUE);
      SetDeviceConnectionActivated(FALSE);
      break;
    case DEVICE_EVENT_WIFI_CONNECTING:
    case VexaDeviceController::DEVICE_EVENT_OTHER_USB_DEVICE_ARRIVED:
    case VexaDeviceController::DEVICE_EVENT_RECONNECTED_VIA_USB:
      break;
    case DEVICE_EVENT_ERROR_WIFI_REFUSED:
    case DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED:
    case 9:
    case DEVICE_EVENT_USB_CONNECTION_FAILED:
    case DEVICE_EVENT_ERROR_WIFI:
      SetDeviceConnectionActivated(FALSE);
      break;
    case DEVICE_EVENT_MAIN_CHANNEL_DESTROYED:
      if (_deviceConnectionActivated) {
        _Log(1, kFn, __LINE__, L"MainChannelDestoyed called without MainChannelDisconnected");
        SetDeviceConnectionActivated(FALSE);
        _isConnected = FALSE;
        SCallLogic::GetInstance()->StopAudioEngine();
        clearCallData();
      }
      break;
    case kEventQrClientDetected:
      _Log(1, kFn, __LINE__, L"[QRDiscovery]Client Detected.");
      if (!_deviceConnectionActivated) SetDeviceConnectionActivated(TRUE);
      _isQrClientDetected = TRUE;
      break;
    case VexaDeviceController::DEVICE_EVENT_MISMATCHED_VERSION: {
      CString record;
      record.Format(_nuskConnectionKind == 1 ? L"32%d" : L"31%d", kUsageRecordMismatch);
      _nuskLogManager->StoreNuskData(record, 0);
      break;
    }
    default:
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Unprocessed event (devEvent = %d)", deviceEvent);
      clearCallData();
      break;
  }
  if (post) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] push to dispatcher (%d)", deviceEvent);
    Post(std::make_unique<DeviceEventRecord>(deviceId, deviceEvent));
  }
  if (DeviceListManager::HasDeviceWithID(deviceId) || _isQrClientDetected) {
    int status = -1;
    switch (deviceEvent) {
      case DEVICE_EVENT_CONNECTING: status = 2; break;
      case DEVICE_EVENT_NETWORK_SEARCHED: status = 3; break;
      case 9:
      case DEVICE_EVENT_USB_CONNECTION_FAILED:
      case DEVICE_EVENT_ERROR_WIFI: status = 4; break;
      case DEVICE_EVENT_WIFI_CONNECTING: status = 0; break;
      case DEVICE_EVENT_ERROR_WIFI_REFUSED: status = 1; break;
      case DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED: status = 5; break;
      default: break;
    }
    if (status >= 0) InvokeWifiDeviceConnectStatusEvent(deviceId, status);
    if (deviceEvent == DEVICE_EVENT_ERROR_WIFI_REFUSED || deviceEvent == DEVICE_EVENT_ERROR_WIFI_NODE_REFUSED)
      WLanAutoConDiscoveryManager::ClearHandshakeDevice();
  }
  if (deviceEvent == DEVICE_EVENT_NETWORK_SEARCHED) RequestStartKMS(deviceId);
}

void SDeviceMainLogic::OnNetworkSearched(const CString& deviceId, VexaDevice& device) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::OnDeviceEvent";
  _isStartDevice = TRUE;
  _isQrClientDetected = FALSE;
  _isConnected = TRUE;
  _isAppFinished = FALSE;
  CString serial, macAddress, displayName, phoneAddress;
  if (DeviceInfo* info = device.GetDeviceInfo()) {
    std::lock_guard<std::mutex> lock(info->_identityLock);
    serial = info->_serialNumber;
    macAddress = info->_wifiMacAddress;
    displayName = info->_userFriendlyDisplayName;
    phoneAddress = CString(info->_ipAddress);
  }
  macAddress.MakeLower();
  EnvironVar::AddConnectedDeviceList(serial);
  EnvironVar::SetConnectedDeviceSerial(serial, 1);
  EnvironVar::AddConnectedDeviceList(macAddress);
  EnvironVar::SetConnectedDeviceMacAddress(macAddress, 1);
  EnvironVar::SetAutoConnectDeviceMacAddress(macAddress, 1);
  EnvironVar::SetAutoConnectDeviceName(displayName);
  _Log(0x80000001, kFn, __LINE__, L"Added Encrypted SerialNumber (%s)", serial.GetString());
  _Log(0x80000001, kFn, __LINE__, L"Added Encrypted MacAddress (%s)", macAddress.GetString());
  _Log(1, kFn, __LINE__, L"Added Encrypted USB id (%s)", deviceId.GetString());
  // The discovery stops on a thread of its own, and its stop clears the activation; once it
  // has, a phone still connected activates the connection again, so that the flag ends up
  // saying that a connection is held whichever of the two ran first.
  StartWorker([this] {
    StopWifiDiscovery();
    if (_isConnected) SetDeviceConnectionActivated(TRUE);
  });
  SetDeviceConnectionActivated(TRUE);
  std::shared_ptr<IDeviceSubLogic> subLogic = SubLogicOf(&device);
  if (!subLogic) {
    _Log(3, kFn, __LINE__, L"ERROR subLogic is NULL");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_subLogicLock);
    _connectedSubLogic = subLogic;
    if (_connectingSubLogic == subLogic) _connectingSubLogic.reset();
  }
  subLogic->OnMainControlConnected();
  _notificationLogic->SetDeviceKey(macAddress);
  _notificationLogic->SetActive(1);
  _notificationLogic->initBlockedList();
  subLogic->SetMediaShareDeviceIP(phoneAddress);
}

void SDeviceMainLogic::RequestStartKMS(const CString& deviceId) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::RequestStartKMS";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]StartSharing will be called");
  VexaDevice* device = _deviceController.GetDevice(deviceId);
  std::shared_ptr<IDeviceSubLogic> subLogic = device ? SubLogicOf(device) : nullptr;
  if (!subLogic) return;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] RequestStartKMS(+)");
  subLogic->SetRequestedStartKMS(1);
  if (VexaDevice* own = subLogic->GetDevice()) {
    own->StopCheckConnect();
    MorvaneKeldaMain::MainMsgChangeKmsState request(KIND_REQ);
    request.kmsState = MorvaneKeldaMain::MainMsgChangeKmsState::KMS_STATE_ON;
    own->MainControlChannelSendRequest(&request);
  }
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] RequestStartKMS(-)");
}

// --- The usage log's link ---------------------------------------------------------------------------

bool SDeviceMainLogic::NuskLink::IsConnected() { return _logic._isConnected && _logic.GetConnectedSubLogic(); }

void SDeviceMainLogic::NuskLink::SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog& record) {
  if (auto subLogic = _logic.GetConnectedSubLogic())
    if (VexaDevice* device = subLogic->GetDevice()) device->MainControlChannelSendRequest(&record);
}
