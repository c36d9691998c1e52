// Disconnect-all, the recovery around it (the USB re-initialisation after the connectivity
// service restarted, the reconnection of the same phone without one) and what the sub logics
// report to the main logic.
#include <cwchar>

#include "app/features/SNotificationLogic.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/SObserverPool.h"
#include "app/link/SPssEventObserver.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"

namespace {
const wchar_t* TrueFalse(BOOL value) { return value ? L"TRUE" : L"FALSE"; }
}  // namespace

// --- Disconnect-all ------------------------------------------------------------------------------

void SDeviceMainLogic::DisconnectAllThreadStart(BOOL useThread) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::DisconnectAllThreadStart";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // Two requests at the same moment start one procedure.
  if (_isDisconnectAllRunning.exchange(true)) return;
  VexaDeviceNotifier& notifier = _deviceController.GetDeviceNotifier();
  _isCableRemoved = notifier.IsDeviceRemoved() ? TRUE : FALSE;
  notifier.SetDisconnecting(true);
  if (SObserverPool* pool = SObserverPool::GetInstance())
    pool->GetDeviceConnectionEventObserver()->SetDisconnectThreadStartedEvent();
  if (useThread) {
    _Log(1, kFn, __LINE__, L"[%s] Use thread(std)", kFn);
    StartWorker([this] { DisconnectAllThreadMain(); });
  } else {
    _Log(1, kFn, __LINE__, L"[%s] Not use thread", kFn);
    DisconnectAllThreadMain();
  }
}

void SDeviceMainLogic::DisconnectAllThreadMain() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::DisconnectAllThreadMain";
  _Log(1, kFn, __LINE__, L"[%s](+) ########## Disconnect Thread Start ##########", kFn);
  if (_neighbours.screenSharing && _neighbours.screenSharing->IsFileTransferRunning()) {
    _neighbours.screenSharing->CancelFileTransferByDisconnection();
    _Log(1, kFn, __LINE__, L"[%s] Cancelling PSS File Transfer", kFn);
  } else if (_neighbours.kms && _neighbours.kms->IsFileTransferRunning()) {
    _neighbours.kms->CancelFileTransmission();
    _Log(1, kFn, __LINE__, L"[%s] Cancelling KMS File Transfer", kFn);
  }
  if (std::shared_ptr<IDeviceSubLogic> subLogic = GetConnectedSubLogic()) {
    subLogic->StopKMS();
    subLogic->StopPSS(0);
    subLogic->StopMainControl();
    if (VexaDevice* device = subLogic->GetDevice()) {
      const CString deviceId = device->GetDeviceId();
      _Log(1, kFn, __LINE__, L"[%s] Disconnecting Device: id = %s", kFn, deviceId.GetString());
      _deviceController.Disconnect(deviceId);
    }
  }
  _Log(1, kFn, __LINE__, L"[%s](-) ########## Disconnect Thread End ##########", kFn);
  _isDisconnectAllRunning = false;
  _deviceController.GetDeviceNotifier().SetDisconnecting(false);
  if (_neighbours.window) {
    _neighbours.window->SetViewMode(1);
    if (_neighbours.window->IsQuitting()) return;
  }
  StartWifiDiscovery();
  EnvironVar::SetConnectedDeviceConnType(L"USB");
  if (_isReconnectionScheduled && !_isCableRemoved) {
    _Log(1, kFn, __LINE__,
         L"[%s][MorvaneKelda Connection] Reconnecting to device without driver restart. _isCableRemoved = %s, "
         L"_isReconnectionScheduled = %s",
         kFn, TrueFalse(_isCableRemoved), TrueFalse(_isReconnectionScheduled));
    CString deviceId;
    {
      std::lock_guard<std::mutex> lock(_textLock);
      deviceId = _reconnectionDeviceId;
      _reconnectionDeviceId.Empty();
    }
    ReconnectWithoutDriverRestart(deviceId);
    _isReconnectionScheduled = FALSE;
  }
}

void SDeviceMainLogic::ReconnectWithoutDriverRestart(const CString& deviceId) {
  // As if the driver reported the phone anew: the controller makes and connects its device.
  _deviceController.ArrivalMorvaneKeldaDriver(deviceId, CString());
}

void SDeviceMainLogic::WaitForDisconnectionThread() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::WaitForDisconnectionThread";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // The sub logic asks on any thread, the disconnect-all thread among them, which cannot wait
  // for itself; the destructor is the one that joins it.
  if (!_isDisconnectAllRunning)
    _Log(1, kFn, __LINE__, L"[ALARM] Disconnection thread is not running.");
  else
    _Log(1, kFn, __LINE__, L"[ALARM] Disconnection thread still running, but failed to join");
}

// --- USB re-initialisation ------------------------------------------------------------------------

void SDeviceMainLogic::OnDriverRestart() {
  _Log(1, L"SDeviceMainLogic::OnDriverRestart", __LINE__, L"+");
  StartWorker([this] { ReinitializeUSBConnection(); });
}

void SDeviceMainLogic::ReinitializeUSBConnection() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::ReinitializeUSBConnection";
  while (_isDisconnectAllRunning) {
    if (!Pause(_parameters.disconnectAllPollMs)) return;
    _Log(1, kFn, __LINE__, L"Waiting for DisconnectAllThreadMain to finish!");
  }
  const CString service = L"pontisvc";
  auto running = [&] {
    return _parameters.isServiceRunning ? _parameters.isServiceRunning(service) : SUtil::IsServiceRunning(service);
  };
  // The service comes back by itself; the wait ends only with it (or with the main logic).
  while (!running())
    if (!Pause(_parameters.serviceRunningPollMs)) return;
  _Log(1, kFn, __LINE__, L"[%s][MorvaneKelda Connection] Going to re-initialize connection. shouldDriverReset = %s",
       kFn, L"TRUE");
  _deviceController.SetConnServiceEnded(FALSE);
  StopDevice();
  StartDevice(TRUE);
}

// --- What the sub logics report ----------------------------------------------------------------------

void SDeviceMainLogic::Call_DisconnectAllByReason(CString deviceId, int reconnect) {
  _isReconnectionScheduled = reconnect ? TRUE : FALSE;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _reconnectionDeviceId = deviceId;
  }
  DisconnectAllThreadStart(TRUE);
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_DisconnectAllStarted(this); });
}

void SDeviceMainLogic::Call_DisplayChanged(int isVertical) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::Call_DisplayChanged";
  _Log(1, kFn, __LINE__, L"[%s] isVertical = %s", kFn, TrueFalse(isVertical));
  if (SObserverPool* pool = SObserverPool::GetInstance())
    if (SPssEventObserver* observer = pool->GetPssEventObserver()) {
      // The windows hear it on the UI thread, like every event of the pool.
      auto record = std::make_unique<SPssEventInvokeArgument>(SPssEventObserver::DISPLAY_CHANGED);
      record->isVertical = isVertical;
      observer->PostEvent(std::move(record));
    }
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_DisplayChanged(this, isVertical); });
}

void SDeviceMainLogic::Call_KmsStarted() {
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_KmsStarted(this); });
}

void SDeviceMainLogic::Call_OnCallStateChanged(int callState) {
  _Log(1, L"SDeviceMainLogic::Call_OnCallStateChanged", __LINE__, L"Call_OnCallStateChanged");
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_OnCallStateChanged(this, callState); });
}

void SDeviceMainLogic::Call_SendOfficeNotification(CString text) {
  if (_neighbours.kms) _neighbours.kms->SendOfficeNotification(text);
}

void SDeviceMainLogic::Call_SendOfficeShrRequest() {
  if (_neighbours.kms) _neighbours.kms->SendOfficeShrRequest();
}

void SDeviceMainLogic::Call_SendOfficeShrStart() {
  if (_neighbours.kms) _neighbours.kms->SendOfficeShrStart();
}

void SDeviceMainLogic::Call_SendOfficeShrInfo(CString page) {
  if (_neighbours.kms) _neighbours.kms->SendOfficeShrInfo(int(std::wcstol(page.GetString(), nullptr, 10)));
}

void SDeviceMainLogic::Call_DisconnectDevice(CString deviceId) {
  _Log(1, L"SDeviceMainLogic::Call_DisconnectDevice", __LINE__, L"[%s]", L"SDeviceMainLogic::Call_DisconnectDevice");
  StopConnection();
  _deviceController.Disconnect(deviceId);
}

void SDeviceMainLogic::Call_FavoriteAppDownload(std::vector<std::vector<CString>> records) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::Call_FavoriteAppDownload";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _isFavoriteAppDownload = TRUE;
  std::shared_ptr<IDeviceSubLogic> subLogic = GetConnectedSubLogic();
  IFavoriteAppDownloads* favorites = subLogic ? subLogic->GetFavoriteAppDownloads() : nullptr;
  if (favorites) {
    // A pair is the addresses of the app list and its icons; five or more texts are one app
    // added or removed. Anything else is not a list the phone sends.
    std::vector<CString> texts;
    for (const auto& record : records)
      for (const CString& text : record) texts.push_back(text);
    if (records.size() == 2) {
      favorites->FAProcess(2);
      favorites->AddFTaskItem(texts);
    } else if (records.size() >= 5) {
      favorites->AddFSingleItem(texts);
    }
  }
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}
