// The Wi-Fi side of the device main logic: the discovery, the device list's reports, the allow
// list and the answer to the phone's accept request, the connect step, the auto-connection list
// and its timer.
#include <chrono>
#include <thread>

#include "app/link/DeviceListManager.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/SObserverPool.h"
#include "app/link/WLanAutoConDiscoveryManager.h"
#include "app/link/WLanController.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/sync/Sync.h"


namespace {

const wchar_t* TrueFalse(BOOL value) { return value ? L"TRUE" : L"FALSE"; }

CString LocalTimeText() {
  win::SYSTEMTIME now{};
  win::GetLocalTime(&now);
  CString text;
  text.Format(L"%02d:%02d:%02d.%03d", int(now.wHour), int(now.wMinute), int(now.wSecond), int(now.wMilliseconds));
  return text;
}

}  // namespace

void SDeviceMainLogic::PostWifi(int kind, CString deviceId, CString name, int status) {
  Post(std::make_unique<WifiRecord>(CATEGORY_WIFI, kind, std::move(deviceId), std::move(name), status));
}

// --- Discovery ------------------------------------------------------------------------------

void SDeviceMainLogic::StartWifiDiscovery() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StartWifiDiscovery";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  if (_neighbours.window && (_neighbours.window->IsQuitting() || _neighbours.window->IsSuspended())) return;
  CString none = L"None";
  SUtil::PrintWifiConnectionInfo(nullptr, none);
  StartWorker([this] { StartWifiDiscoveryThread(); });
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceMainLogic::StartWifiDiscoveryThread() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StartWifiDiscoveryThread";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  while (_isDisconnectAllRunning) {
    if (!Pause(_parameters.disconnectAllPollMs)) return;
    _Log(1, kFn, __LINE__, L"[%s] Waiting for DisconnectAllThreadMain to finish!", kFn);
  }
  if (auto list = DeviceListManager::GetInstance()) {
    _Log(1, kFn, __LINE__, L"StartDiscovery");
    list->RegisterObserver(this);
    list->StartDiscovery();
  } else {
    _Log(1, kFn, __LINE__, L"IsDeviceConnectionActivated() : %s", TrueFalse(_deviceConnectionActivated));
  }
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceMainLogic::StopWifiDiscovery() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::StopWifiDiscovery";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] [SDeviceMainLogic::StopWifiDiscovery] (+)");
  SetDeviceConnectionActivated(FALSE);
  if (SObserverPool* pool = SObserverPool::GetInstance())
    pool->GetDeviceConnectionEventObserver()->SetStopWifiDiscoveryEvent();
  if (auto list = DeviceListManager::GetInstance()) {
    if (list->IsInDiscoveryProcess()) {
      _Log(1, kFn, __LINE__, L"Stop Searching via Wifi");
      list->GetDiscoveryManager().WACLibLeaveChannel();
    }
  }
}

// --- The device list's reports ---------------------------------------------------------------

void SDeviceMainLogic::OnDeviceAdded(_devInfo* device) {
  if (!device) return;
  _Log(1, L"SDeviceMainLogic::OnDeviceAdded", __LINE__, L"[MorvaneKelda Connection] push to dispatcher");
  PostWifi(WIFI_DEVICE_ADDED, device->deviceId);
}

void SDeviceMainLogic::OnDeviceRemoved(_devInfo* device) {
  if (!device) return;
  PostWifi(WIFI_DEVICE_REMOVED, device->deviceId);
}

void SDeviceMainLogic::OnDeviceDiscoveryTimeout() {
  static const wchar_t kFn[] = L"SDeviceMainLogic::OnDeviceDiscoveryTimeout";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  SetDeviceConnectionActivated(FALSE);
}

bool SDeviceMainLogic::IsDeviceAlreadyAllowed(CString deviceId) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::IsDeviceAlreadyAllowed";
  _Log(1, kFn, __LINE__, L"[%s][Device Suggestion] Device ID (%s)", kFn, deviceId.GetString());
  CStringArray allowed;
  EnvironVar::GetAllowedDeviceList(&allowed);
  _Log(1, kFn, __LINE__, L"[%s] WIFI ID : %s", kFn, deviceId.GetString());
  _Log(1, kFn, __LINE__, L"[Device Suggestion][%s]Device ID Comparison. count : %d", kFn, allowed.GetSize());
  for (int i = 0; i < allowed.GetSize(); ++i) {
    const CString& saved = allowed[i];
    _Log(1, kFn, __LINE__, L"[Device Suggestion][%s]Device ID Comparison. %s", kFn, saved.GetString());
    if (saved == deviceId) {
      _Log(1, kFn, __LINE__, L"[Device Suggestion]Success(Raw). Incomming id is %s(%d), saved id is %s(%d)",
           deviceId.GetString(), deviceId.GetLength(), saved.GetString(), saved.GetLength());
      return true;
    }
    _Log(1, kFn, __LINE__, L"[Device Suggestion]Incomming id is %s(%d), saved id is %s(%d)", deviceId.GetString(),
         deviceId.GetLength(), saved.GetString(), saved.GetLength());
  }
  return false;
}

void SDeviceMainLogic::OnCheckAllowedDeviceList(CString deviceId) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::OnCheckAllowedDeviceList";
  _Log(1, kFn, __LINE__, L"[%s] ID : %s", kFn, deviceId.GetString());
  if (IsDeviceAlreadyAllowed(deviceId)) {
    _Log(1, kFn, __LINE__, L"[%s] User previously allowed for connection, ID : %s, Is Matched! Try to Connect", kFn,
         deviceId.GetString());
    _isAllowedDevice = TRUE;
    if (_neighbours.window) _neighbours.window->ProceedToWifiConnection(deviceId);
    return;
  }
  const CString name = GetWifiDeviceFriendlyName(deviceId);
  _Log(1, kFn, __LINE__, L"[Device Suggestion][%s]Notify Device.", kFn);
  _isAllowedDevice = FALSE;
  PostWifi(WIFI_SHOW_ALLOW_POPUP, deviceId, name);
}

CString SDeviceMainLogic::GetWifiDeviceFriendlyName(CString deviceId) {
  auto list = DeviceListManager::GetInstance();
  if (!list) return CString();
  std::unique_ptr<_devInfo> device = list->FindDeviceWithID(deviceId);
  if (!device) return CString();
  CString name = device->deviceName;
  // The name is shown in menus, where a single "&" would mark a shortcut.
  name.Replace(L"&", L"&&");
  return name;
}

CString SDeviceMainLogic::GetConnectedDeviceMacAddress() {
  auto list = DeviceListManager::GetInstance();
  if (!list) return CString();
  std::unique_ptr<_devInfo> node = list->GetDiscoveryManager().GetConnectedNode();
  return node ? node->deviceId : CString();
}

// --- The answer to the phone -------------------------------------------------------------------

void SDeviceMainLogic::SendAllowDevice(CString deviceId) { FinishWifiAnswer(std::move(deviceId), true); }

void SDeviceMainLogic::SendDisallowDevice(CString deviceId) { FinishWifiAnswer(std::move(deviceId), false); }

void SDeviceMainLogic::FinishWifiAnswer(CString deviceId, bool allow) {
  const wchar_t* kFn = allow ? L"SDeviceMainLogic::SendAllowDevice" : L"SDeviceMainLogic::SendDisallowDevice";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  auto list = DeviceListManager::GetInstance();
  if (!list) return;
  WLanController::GetInstance()->SetConnectionMode(_isAllowedDevice ? L"Auto" : L"Manual");
  // Whatever happens to the answer, the request is used up.
  std::unique_ptr<_devInfo> pending = list->GetDiscoveryManager().TakeDeviceUnderCheck();
  if (pending) {
    if (pending->deviceId != deviceId) {
      _Log(1, kFn, __LINE__, allow ? L"[%s] Failed to send user ALLOW response" : L"[%s] Failed to send user DENY response",
           kFn);
    } else {
      _Log(1, kFn, __LINE__, L"[%s][WLANAUTOCON]", kFn);
      WLanAutoConOperater* op = list->GetDiscoveryManager().GetOperator();
      if (allow)
        op ? op->SendRespOK(*pending) : WLanController::GetInstance()->SendRespOK(*pending);
      else
        op ? op->SendRespFail(*pending) : WLanController::GetInstance()->SendRespFail(*pending);
    }
  }
  if (!allow) WLanAutoConDiscoveryManager::ClearHandshakeDevice();
}

// --- Connect ----------------------------------------------------------------------------------------

void SDeviceMainLogic::ConnectToWifiDevice(CString deviceId, CString name, int report) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::ConnectToWifiDevice";
  _Log(1, kFn, __LINE__, L"[Device Connection][%s]Try to connect %s(%s).", kFn, deviceId.GetString(), name.GetString());
  std::lock_guard<std::recursive_mutex> lock(_addedListLock);
  if (std::shared_ptr<IDeviceSubLogic> connecting = GetConnectingSubLogic()) {
    VexaDevice* device = connecting->GetDevice();
    const int status = device ? device->GetMainSocketStatus() : RELAXIS_DISCONNECTED;
    _Log(1, kFn, __LINE__, L"SubLogic Exist, device main socket status = %d", status);
    if (status == RELAXIS_CONNECTING) {
      _Log(1, kFn, __LINE__, L"Interrupting Authentication");
      device->InterruptAuthentication();
      Pause(_parameters.interruptAuthenticationPauseMs);
    }
  }
  if (_deviceConnectionActivated) return;
  if (_neighbours.window) {
    _neighbours.window->SetViewMode(0);
    _neighbours.window->ShowConnectingPanel();
  }
  SetDeviceConnectionActivated(TRUE);
  SendAllowDevice(deviceId);
  // The controller takes the phone's address from the Wi-Fi device list.
  _deviceController.ConnectWifiDevice(deviceId, CString(), report);
}

void SDeviceMainLogic::InvokeWifiDeviceConnectStatusEvent(CString deviceId, int status) {
  _Log(1, L"SDeviceMainLogic::InvokeWifiDeviceConnectStatusEvent", __LINE__,
       L"[MorvaneKelda Connection] push to dispatcher");
  PostWifi(WIFI_CONNECT_STATUS, std::move(deviceId), CString(), status);
}

void SDeviceMainLogic::UnstableWifiDetected() {
  _Log(1, L"SDeviceMainLogic::UnstableWifiDetected", __LINE__, L"[%s] ", L"SDeviceMainLogic::UnstableWifiDetected");
  PostWifi(WIFI_UNSTABLE, CString());
}

void SDeviceMainLogic::SetConnectionType(int mode) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::SetConnectionType";
  _Log(1, kFn, __LINE__, L"[%s](+) %d", kFn, mode);
  _connectionMode = mode;
  _Log(1, kFn, __LINE__, L"[%s] StartConnection() had not been called yet. It just changes the connection mode flag.",
       kFn);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceMainLogic::SetAutoConnectionStop(BOOL stop) {
  _Log(1, L"SDeviceMainLogic::SetAutoConnectionStop", __LINE__, L"[%s] > %d", L"SDeviceMainLogic::SetAutoConnectionStop",
       int(stop));
  _isAutoConnectionStop = stop;
}

std::vector<CString> SDeviceMainLogic::GetAddedDeviceList() {
  std::lock_guard<std::recursive_mutex> lock(_addedListLock);
  return _addedDeviceList;
}

// --- UI thread -------------------------------------------------------------------------------------

void SDeviceMainLogic::Call_WifiDeviceAdded(CString deviceId) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::Call_WifiDeviceAdded";
  _Log(1, kFn, __LINE__, L"[%s](+) wifiId : %s", kFn, deviceId.GetString());
  const CString name = GetWifiDeviceFriendlyName(deviceId);
  _Log(1, kFn, __LINE__, L"[Check Wifi Weakness Test][%s] Device Name : %s", LocalTimeText().GetString(),
       name.GetString());
  const BOOL stopped = _isAutoConnectionStop;
  if (stopped) _Log(1, kFn, __LINE__, L"===== AutoConnection Stopped! =====");
  if (EnvironVar::GetIsAutoConnect() == 1 && !stopped) {
    std::lock_guard<std::recursive_mutex> lock(_addedListLock);
    if (_addedDeviceList.empty())
      _Log(1, kFn, __LINE__, L"[Auto Connection][%s]_pAutoConnectionTimer Start %s", kFn, deviceId.GetString());
    else
      _Log(1, kFn, __LINE__, L"[Auto Connection][%s]Just add _addedDeviceList. %s(size : %d)", kFn,
           deviceId.GetString(), int(_addedDeviceList.size()));
    _addedDeviceList.push_back(deviceId);
  }
  const CString lastConnected = EnvironVar::GetAutoConnectDeviceMacAddress(1);
  CString upper = deviceId;
  upper.MakeUpper();
  const CString digest = SUtil::HashSHA(upper);
  _Log(0x80000001, kFn, __LINE__, L"[%s](+) lastConnectedMacAddr : %s", kFn, lastConnected.GetString());
  _Log(0x80000001, kFn, __LINE__, L"[%s](+) wifiIdEnc : %s", kFn, digest.GetString());
  const int isTablet = DeviceListManager::IsTabletDeviceWithID(deviceId) ? 1 : 0;
  if (stopped && lastConnected == digest) {
    Broadcast([&](IDeviceMainLogicEventDelegate& d) {
      d.DeviceMainLogicEvent_RecentWifiDeviceAdded(name, deviceId, isTablet);
    });
  } else {
    Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_WifiDeviceAdded(name, deviceId, isTablet); });
    _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  }
}

void SDeviceMainLogic::Call_WifiDeviceRemoved(CString deviceId) {
  {
    std::lock_guard<std::recursive_mutex> lock(_addedListLock);
    for (auto it = _addedDeviceList.rbegin(); it != _addedDeviceList.rend(); ++it) {
      if (*it == deviceId) {
        _addedDeviceList.erase(std::next(it).base());
        break;
      }
    }
  }
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_WifiDeviceRemoved(this, deviceId); });
}

void SDeviceMainLogic::Call_WlanConnected() {
  Broadcast([&](IDeviceMainLogicEventDelegate& d) { d.DeviceMainLogicEvent_WlanConnected(this); });
  _Log(1, L"SDeviceMainLogic::Call_WlanConnected", __LINE__, L"(-)");
}

// --- The Wi-Fi notices -----------------------------------------------------------------------------

void SDeviceMainLogic::OnInitWLanLibFail() { PostWifi(WIFI_INIT_FAIL, CString()); }

void SDeviceMainLogic::WlanNotifier_Connected(int) {
  Post(std::make_unique<WifiRecord>(CATEGORY_WLAN_NOTIFIER, WLAN_CONNECTED, CString(), CString(), 0));
}

void SDeviceMainLogic::WlanNotifier_Disconnected(int) {
  Post(std::make_unique<WifiRecord>(CATEGORY_WLAN_NOTIFIER, WLAN_DISCONNECTED, CString(), CString(), 0));
}

void SDeviceMainLogic::WlanNotifier_ConnectionAttemptFailed(CString text) {
  Post(std::make_unique<WifiRecord>(CATEGORY_WLAN_NOTIFIER, WLAN_CONNECTION_ATTEMPT_FAILED, CString(),
                                    std::move(text), 0));
}

void SDeviceMainLogic::WlanNotifier_NotifyScanComplete(int) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::WlanNotifier_NotifyScanComplete";
  _Log(1, kFn, __LINE__, L"[%s]%s", LocalTimeText().GetString(), L"[Check Wifi Weakness Test](+)");
  if (!GetConnectedSubLogic()) Pause(_parameters.scanCompleteWaitMs);
  _Log(1, kFn, __LINE__, L"[%s]%s", LocalTimeText().GetString(), L"[Check Wifi Weakness Test](-)");
}

// --- The auto-connection timer ----------------------------------------------------------------------

void SDeviceMainLogic::WaitableTimer_OnTimer(SWaitableTimer* timer) {
  static const wchar_t kFn[] = L"SDeviceMainLogic::WaitableTimer_OnTimer";
  if (!timer || timer != _pAutoConnectionTimer.get()) return;
  _Log(1, kFn, __LINE__, L"Timer -> _pAutoConnectionTimer");
  timer->Cancel();
  std::lock_guard<std::recursive_mutex> lock(_addedListLock);
  if (_autoConnectionRetries > kMaxAutoConnectionRetries) {
    _Log(1, kFn, __LINE__, L"[Auto Connection]Stop Trying to connect. Other device already connected.");
    _autoConnectionRetries = 0;
    _addedDeviceList.clear();
  } else if (_deviceConnectionActivated) {
    _Log(1, kFn, __LINE__, L"[Auto Connection]Device already connected. Retry Cnt = %d", _autoConnectionRetries);
    ++_autoConnectionRetries;
  } else {
    const CString lastConnected = EnvironVar::GetAutoConnectDeviceMacAddress(1);
    _Log(0x80000001, kFn, __LINE__, L"[Auto Connection]Last connected MacAddress : %s", lastConnected.GetString());
    timer->Start();
    _Log(1, kFn, __LINE__, L"[Auto Connection]Cannot Find Any Deivces :(");
  }
}
