#include "app/link/SDeviceSubLogic.h"

#include <array>
#include <cwctype>

#include "app/features/FeatureHost.h"
#include "app/features/SCallLogic.h"
#include "app/features/SNotificationLogic.h"
#include "app/features/SNuskLogManager.h"
#include "app/features/STaskController.h"
#include "app/link/DeviceInfo.h"
#include "app/link/SCallEventObserver.h"
#include "app/link/SDeviceConnectionEventObserver.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/SObserverPool.h"
#include "app/link/VexaDevice.h"
#include "app/messages/Json.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/text/Convert.h"

namespace {

constexpr int kAndroidM = 6;  // from here on the phone plays videos itself
constexpr int kAndroidN = 7;  // from here on the phone keeps the PC's audio path
constexpr int kPssConnected = 2;  // the device's PSS status while the phone screen is shared

// Process-wide, as the phone's calls are: the state handled last ("OldState") and the sink
// state saved when a call rang during sharing ("Old Sink State").
std::atomic<int> g_lastCallState{0};
std::atomic<int> g_savedSinkState{0};

SDeviceConnectionEventObserver* ConnectionObserver() {
  SObserverPool* pool = SObserverPool::GetInstance();
  return pool ? pool->GetDeviceConnectionEventObserver() : nullptr;
}

std::string Utf8(const CString& text) { return win::WideToUtf8(text.GetString()); }

// The process's call logic, whose call events go to the observer pool's call observer.
SCallLogic* CallLogic() {
  SCallLogic* logic = SCallLogic::GetInstance();
  if (SObserverPool* pool = SObserverPool::GetInstance()) logic->SetCallEvents(pool->GetCallEventObserver());
  return logic;
}

}  // namespace

SDeviceSubLogic::SDeviceSubLogic(VexaDevice& device, ISubLogicHost& host, SubLogicNeighbours neighbours)
    : _host(host), _neighbours(neighbours), _device(&device), _deviceId(device.GetDeviceId()) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::SDeviceSubLogic";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // The favourite apps need the feature host's remote-item controller and events; without
  // them the phone's lists have nowhere to go.
  if (features::IFeatureHost* features = features::GetFeatureHost()) {
    SRemoteSharedItemController* controller = features->GetRemoteSharedItemController();
    features::IRemoteShareItemEvents* events = features->GetRemoteShareItemEventObserver();
    if (controller && events) {
      _favoriteAppSubLogic = std::make_unique<SFavoriteAppSubLogic>(
          this, static_cast<features::IFavoriteAppOwner&>(*this), *controller, *events);
      _favoriteAppDownloads = std::make_unique<FavoriteAppDownloads>(*_favoriteAppSubLogic);
    }
  }
  _mediaShareSubLogic = std::make_unique<SMediaShareSubLogic>(_mediaShareHost);
}

SDeviceSubLogic::~SDeviceSubLogic() {
  // The favourite-app worker's destructor ends its thread, which may still call back here.
  _favoriteAppDownloads.reset();
  _favoriteAppSubLogic.reset();
  _mediaShareSubLogic.reset();
  _device = nullptr;
}

void SDeviceSubLogic::SetNotifyInterface(ISubLogicNotifyInterface* notifyInterface, IKMSConnectionInterface* kms) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::SetNotifyInterface";
  const wchar_t* kLine = L"[MorvaneKelda Connection] _notifyInterface = %d, notifyInterface = %d";
  _Log(1, kFn, __LINE__, kLine, _notifyInterface.load() != nullptr, notifyInterface != nullptr);
  _notifyInterface = notifyInterface;
  _kmsConnection = kms;
  _Log(1, kFn, __LINE__, kLine, _notifyInterface.load() != nullptr, notifyInterface != nullptr);
}

DeviceInfo* SDeviceSubLogic::Info() { return _host.GetDeviceInfo(_deviceId); }

// --- Getters --------------------------------------------------------------------------------

CString SDeviceSubLogic::GetDeviceIP() {
  DeviceInfo* info = Info();
  if (!info) return CString();
  std::lock_guard<std::mutex> hold(info->_identityLock);
  const std::string address(info->_ipAddress, strnlen(info->_ipAddress, sizeof(info->_ipAddress)));
  return CString(win::AnsiToWide(address).c_str());
}

CString SDeviceSubLogic::GetPathForMTP() {
  if (_deviceId.IsEmpty()) {
    _Log(1, L"SDeviceSubLogic::GetPathForMTP", __LINE__, L"[MorvaneKelda MTP] usbId is empty");
    return CString();
  }
  return _host.GetPathForMTP(_deviceId);
}

CString SDeviceSubLogic::GetUserFriendlyDisplayName() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::GetUserFriendlyDisplayName";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  DeviceInfo* info = Info();
  if (!info) return CString();
  std::lock_guard<std::mutex> hold(info->_identityLock);
  return info->_userFriendlyDisplayName.IsEmpty() ? info->_modelName : info->_userFriendlyDisplayName;
}

int SDeviceSubLogic::GetDeviceType() {
  DeviceInfo* info = Info();
  return info ? info->_deviceType : 0;
}

int SDeviceSubLogic::HasHardWareMenuKey() {
  DeviceInfo* info = Info();
  return info ? info->_hardwareMenuKey : 1;
}

int SDeviceSubLogic::GetSimState() {
  DeviceInfo* info = Info();
  return info ? info->_simState : 0;
}

void SDeviceSubLogic::DisconnectDevice() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::DisconnectDevice";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _host.Disconnect(_deviceId);
}

void SDeviceSubLogic::StartHook() {
  _Log(1, L"SDeviceSubLogic::StartHook", __LINE__, L"[MorvaneKelda KMS]");
  if (_neighbours.kms) _neighbours.kms->RunHooks();
  _isHookRunning = 1;
}

void SDeviceSubLogic::StopHook() {
  _Log(1, L"SDeviceSubLogic::StopHook", __LINE__, L"[MorvaneKelda KMS]");
  if (_neighbours.kms) _neighbours.kms->ReleaseHooks();
  _isHookRunning = 0;
}

void SDeviceSubLogic::UpdateEnabledCount(bool up) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::UpdateEnabledCount";
  if (up) {
    const int count = ++_enabledCount;
    _Log(1, kFn, __LINE__, L"Enabled count increased, count = (%d)", count);
    return;
  }
  int count = _enabledCount.load();
  while (!_enabledCount.compare_exchange_weak(count, count > 0 ? count - 1 : 0)) {
  }
  _Log(1, kFn, __LINE__, L"Enabled count decreased, count = (%d)", count > 0 ? count - 1 : 0);
}

std::vector<CString> SDeviceSubLogic::GetLastFavorAppList() {
  std::lock_guard<std::mutex> hold(_textLock);
  return _lastFavorAppList;
}

// --- The main channel -----------------------------------------------------------------------

void SDeviceSubLogic::OnMainControlConnected() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::OnMainControlConnected";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  _isMainControlDisconnected = 0;
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetMainChannelConnectedEvent();
  DeviceInfo* info = Info();
  if (info) {
    CString version;
    {
      std::lock_guard<std::mutex> hold(info->_identityLock);
      version = info->_callForwardVersion;
    }
    CallLogic()->SetCallForwardVersion(version);
  }
  if (_favoriteAppSubLogic && _device) {
    _favoriteAppSubLogic->SetPhoneAddress(GetDeviceIP());
    if (info) {
      CString mac;
      {
        std::lock_guard<std::mutex> hold(info->_identityLock);
        mac = info->_wifiMacAddress;
      }
      _favoriteAppSubLogic->SetDeviceMacAddr(mac);
    }
  }
  if (SUtil::IsWindows10()) SUtil::StoreStatusInAppDataLocalPublisher(MakeJsonStatus());
  CheckAndroidVersion();
}

CString SDeviceSubLogic::MakeJsonStatus() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::MakeJsonStatus";
  CString name;
  CString mac;
  if (DeviceInfo* info = Info()) {
    std::lock_guard<std::mutex> hold(info->_identityLock);
    name = info->_userFriendlyDisplayName;
    mac = info->_wifiMacAddress;
  }
  VexaDevice* device = _device;
  const bool usb = device && device->GetConnectionInfo()._connectionType == ConnectionInfo::TYPE_USB;
  json::Object status;
  status.emplace_back("Project", json::Value("MorvaneKelda"));
  status.emplace_back("Version", json::Value(Utf8(EnvironVar::GetMorvaneKeldaVersion())));
  status.emplace_back("Status", json::Value("Connected"));
  status.emplace_back("DeviceName", json::Value(Utf8(name)));
  status.emplace_back("ConnectionType", json::Value(usb ? "USB" : "WiFi"));
  status.emplace_back("MacAddress", json::Value(Utf8(mac)));
  std::string text;
  json::Write(status, text);
  const CString result(win::Utf8ToWide(text).c_str());
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"Result : %s", result.GetString());
  return result;
}

void SDeviceSubLogic::CheckAndroidVersion() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::CheckAndroidVersion";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  CString platform;
  if (DeviceInfo* info = Info()) {
    std::lock_guard<std::mutex> hold(info->_identityLock);
    platform = info->_platformVersion;
  }
  if (platform.IsEmpty()) {
    EnvironVar::SetPlayVideoOnPCEnable(1);
    return;
  }
  _Log(1, kFn, __LINE__, L" Device platform version : %s", platform.GetString());
  // The major version is in the first two characters ("10", "6.0.1" gives "6.").
  int version = 0;
  const std::wstring head(platform.GetString(), std::min(platform.GetLength(), 2));
  for (wchar_t c : head) {
    if (!std::iswdigit(c)) break;
    version = version * 10 + (c - L'0');
  }
  _androidVersion = version;
  if (version < kAndroidM)
    EnvironVar::SetPlayVideoOnPCEnable(1);
  else
    _Log(1, kFn, __LINE__, L"[%s] Device platform version : M or upper M (%s)", kFn, platform.GetString());
  if (version < kAndroidN) EnvironVar::SetAudioPath(0);
}

// --- Screen-sharing connection reports --------------------------------------------------------

void SDeviceSubLogic::OnPssConnectedEvent() {
  _Log(1, L"SDeviceSubLogic::OnPssConnectedEvent", __LINE__, L"[MorvaneKelda Connection]");
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetPssConnectedEvent();
  // A ringing call keeps the phone's own screen on so that it can be answered there.
  if (SCallLogic::GetInstance()->GetCallInfo()._callState == SCallInfo::CALL_STATE_RINGING &&
      _neighbours.screenSharing)
    _neighbours.screenSharing->DeviceScreenOn(0);
}

void SDeviceSubLogic::OnPssDisconnectedEvent() {
  _Log(1, L"SDeviceSubLogic::OnPssDisconnectedEvent", __LINE__, L"[MorvaneKelda Connection]");
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetPssDisconnectedEvent();
}

void SDeviceSubLogic::OnPssConnectionFailed(int failCode) {
  _Log(1, L"SDeviceSubLogic::OnPssConnectionFailed", __LINE__, L"OnPssConnectionFailed (%d)", failCode);
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver())
    observer->SetPssConnectionFailedEvent(failCode);
}

// --- Calls ---------------------------------------------------------------------------------------

int SDeviceSubLogic::CallStateFromText(const CString& text) {
  if (text.CompareNoCase(L"Ringing") == 0) return CALL_RINGING;
  if (text.CompareNoCase(L"Offhook") == 0) return CALL_OFFHOOK;
  return CALL_IDLE;
}

int SDeviceSubLogic::GetLastCallState() { return g_lastCallState; }
int SDeviceSubLogic::GetSavedSinkState() { return g_savedSinkState; }

void SDeviceSubLogic::ResetCallStatesForTest() {
  g_lastCallState = CALL_IDLE;
  g_savedSinkState = 0;
}

void SDeviceSubLogic::OnCallStateChanged(int reset) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::OnCallStateChanged";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (reset == 1) {
    _Log(1, kFn, __LINE__, L"[%s] Reset State -> NOCALL", kFn);
    g_lastCallState = CALL_IDLE;
    return;
  }
  ISubLogicScreenSharing* screen = _neighbours.screenSharing;
  const int entry = screen ? screen->GetSinkState() : 0;
  VexaDevice* device = _device;
  if (!device) {
    _Log(1, kFn, __LINE__, L"device is null");
    return;
  }
  const std::array<CString, 6> call = device->GetCallTexts();
  const int state = CallStateFromText(call[0]);
  const int last = g_lastCallState;
  _Log(1 | LOG_PRIVATE, kFn, __LINE__,
       L"[CallForward 4.0] CallState : %d, OldState : %d, SinkState : %d ,Numher : %s, Name : %s", state, last,
       entry, call[1].GetString(), call[2].GetString());
  if (state == last) {
    _Log(1, kFn, __LINE__, L"Duplicated state message");
    return;
  }
  SCallLogic* callLogic = CallLogic();
  callLogic->OnCallStateChanged(state, call[1], call[2], call[3], call[4]);

  if (device->GetPssStatus() == kPssConnected && screen) {
    const int saved = g_savedSinkState;
    _Log(1, kFn, __LINE__, L"Old Sink State = %d", saved);
    const bool minimized = screen->IsFrameMinimized();
    const bool shown = screen->IsFrameVisible() || minimized;
    const bool hooks = _isHookRunning != 0;
    bool afterOffhook = false;  // the off-hook's last sub-step runs
    switch (state) {
      case CALL_OFFHOOK:
        _Log(1, kFn, __LINE__, L"Offhook");
        if (!callLogic->IsCallForwardingAvailable() && entry == kSinkStateWorkSink) {
          screen->DeviceScreenOn(0);
          afterOffhook = true;
        } else if (entry == kSinkStateSymmetricWork && last != CALL_RINGING) {
          // A call placed from the phone while both screens work: back to symmetric afterwards.
          _Log(1, kFn, __LINE__, L"Outgoing call while symmetric");
          callLogic->SetSymmetricInterrupted(1);
          screen->DeviceScreenOn(0);
        } else {
          afterOffhook = true;
        }
        if (afterOffhook && saved == kSinkStateWorkSink && !hooks && callLogic->IsAcceptedByPC() && !minimized) {
          _Log(1, kFn, __LINE__, L"Window is NOT minimized");
          screen->DeviceScreenOff();
        }
        break;
      case CALL_RINGING: {
        _Log(1, kFn, __LINE__, L"Ringing");
        const bool enabled = _neighbours.window && _neighbours.window->IsEnablePSSOn();
        if (!shown || !enabled) break;
        if (entry == kSinkStateSymmetricWork) callLogic->SetSymmetricInterrupted(1);
        g_savedSinkState = entry;
        screen->DeviceScreenOn(0);
        break;
      }
      default:
        if (last == CALL_RINGING) {
          // A ringing call ended without being taken: sharing comes back as it was.
          _Log(1, kFn, __LINE__, L"Ringing -> Idle");
          if (saved == kSinkStateWorkSink) {
            if (shown && !hooks)
              screen->DeviceScreenOff();
            else
              _Log(1, kFn, __LINE__, L"Window is not visible or KMS is on");
          } else if (saved == kSinkStateSymmetricWork && shown) {
            screen->DeviceScreenOff();
          }
        }
        _Log(1, kFn, __LINE__, L"Current Sink-State = %d", screen->GetSinkState());
        if (callLogic->IsOutgoingCall() && !hooks) {
          _Log(1, kFn, __LINE__, L"return to Symmetric mode");
          screen->DeviceScreenOff();
          screen->SendSymmetricOnMessage();
        }
        screen->ClearFrameCallWord();
        break;
    }
  }
  g_lastCallState = state;
  if (ISubLogicNotifyInterface* notify = _notifyInterface) notify->Call_OnCallStateChanged(state);
}

void SDeviceSubLogic::UpdateCallerImage() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::UpdateCallerImage";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  VexaDevice* device = _device;
  if (!device) return;
  // The call logic downloads the photo and, when it came, raises the caller-image event.
  CallLogic()->OnCallerImageUrl(device->GetCallPhotoAddress());
}

// --- Feature callbacks ------------------------------------------------------------------------

void SDeviceSubLogic::Call_SendOfficeStateNotification(CString text) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::Call_SendOfficeStateNotification";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  ISubLogicNotifyInterface* notify = _notifyInterface;
  if (_isKmsConnected && notify) {
    notify->Call_SendOfficeNotification(text);
    _Log(1, kFn, __LINE__, L"[%s] OFFICE notify [%s]", kFn, text.GetString());
    return;
  }
  if (_neighbours.screenSharing && _neighbours.screenSharing->SendOfficeStateCommand(text)) return;
  _Log(3, kFn, __LINE__, L"[%s] failed to send Office notification [%s]", kFn, text.GetString());
}

void SDeviceSubLogic::MusicStreamingLogic_SendControl(CString control) {
  if (VexaDevice* device = _device) device->SendMainControlMessage_MusicControl(control);
}

void SDeviceSubLogic::FavorAppDownloadRetry() {
  std::vector<CString> header = GetLastFavorAppList();
  if (_favoriteAppSubLogic && header.size() == 2) _favoriteAppSubLogic->AddFTaskItem(header);
}

// --- IDeviceDelegate ---------------------------------------------------------------------------

void SDeviceSubLogic::IDevice_OnDisconnected() {
  _Log(1, L"SDeviceSubLogic::IDevice_OnDisconnected", __LINE__, L"[%s]", L"SDeviceSubLogic::IDevice_OnDisconnected");
}

void SDeviceSubLogic::StopFavoriteApps() {
  if (!_favoriteAppSubLogic) return;
  _Log(1, L"SDeviceSubLogic::StopFavoriteApps", __LINE__, L"[%s]", L"SFavoriteAppSubLogic::Stop");
  _favoriteAppSubLogic->Stop();
  _favoriteAppSubLogic->ClearFTaskItems();
  _favoriteAppSubLogic->ClearFavorAppList();
}

void SDeviceSubLogic::IDevice_OnMainControlDisconnected() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainControlDisconnected";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _isMainControlDisconnected = 1;
  StopFavoriteApps();
  SUtil::RemoveStatusFileInPublisherFolder();
  OnCallStateChanged(1);
  _host.DisconnectAllThreadStart(TRUE);
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetMainChannelDisconnectedEvent();
}

void SDeviceSubLogic::IDevice_OnAppFinished() {
  _Log(1, L"SDeviceSubLogic::IDevice_OnAppFinished", __LINE__, L"[%s]", L"SDeviceSubLogic::IDevice_OnAppFinished");
}

void SDeviceSubLogic::IDevice_OnAppStartIndication(int indication) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnAppStartIndication";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (_neighbours.window) _neighbours.window->SetAppStartIndication(indication);
}

void SDeviceSubLogic::IDevice_OnAppFinishedByReason(CString reason) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnAppFinishedByReason";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (SDeviceConnectionEventObserver* observer = ConnectionObserver()) observer->SetAppFinishedByReason(reason);
}

SNotificationLogic* SDeviceSubLogic::NotificationLogicIfWanted() {
  if (_isMainControlDisconnected || EnvironVar::GetIsCheckReceiveNotice() == 0) return nullptr;
  return _host.GetNotificationLogic();
}

void SDeviceSubLogic::IDevice_OnMainNotificationEvent(std::vector<CString> parameters) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainNotificationEvent";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  SNotificationLogic* notifications = NotificationLogicIfWanted();
  if (!notifications) return;
  _Log(1, kFn, __LINE__, L"[%s](+)", L"SNotificationLogic::AddParameter");
  notifications->AddTaskItem(std::move(parameters));
  _Log(1, kFn, __LINE__, L"[%s](-)", L"SNotificationLogic::AddParameter");
}

void SDeviceSubLogic::IDevice_OnMainNotificationParameterEvent(CString kind, std::vector<CString> parameters) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainNotificationParameterEvent";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (SNotificationLogic* notifications = NotificationLogicIfWanted())
    notifications->AddParameter(std::move(kind), std::move(parameters));
}

void SDeviceSubLogic::IDevice_OnMainClipboardData(std::vector<CString> clipboard) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainClipboardData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (_mediaShareSubLogic && _mediaShareSubLogic->CopyToClipboard(std::move(clipboard)))
    _Log(1, kFn, __LINE__, L"[%s] Copy To Clipboard Success", kFn);
}

void SDeviceSubLogic::IDevice_OnMainFileTransferData(int value) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainFileTransferData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (_neighbours.screenSharing) _neighbours.screenSharing->SetFileTransferData(value);
  if (!_neighbours.kms || !_neighbours.kms->HasClipboardFileDrop()) return;
  _Log(1, kFn, __LINE__, L"==========> Check Clipboard Data -> HDROP");
  _Log(1, kFn, __LINE__, L"Initiating InitFileTransfer");
  _neighbours.kms->StartClipboardFileTransfer();
}

void SDeviceSubLogic::IDevice_OnMainMouseCursorData(int, int) {
  _Log(1, L"SDeviceSubLogic::IDevice_OnMainMouseCursorData", __LINE__, L"[%s]",
       L"SDeviceSubLogic::IDevice_OnMainMouseCursorData");
}

void SDeviceSubLogic::IDevice_OnMainFavorAppListEvent(std::vector<CString> list) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMainFavorAppListEvent";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (_isMainControlDisconnected) return;
  if (list.size() == 2) {
    {
      std::lock_guard<std::mutex> hold(_textLock);
      _lastFavorAppList = list;
    }
    if (!_favoriteAppSubLogic) return;
    const bool running = _favoriteAppSubLogic->IsRunningThread();
    _Log(1, kFn, __LINE__, L"[%s] > %s", kFn, running ? L"TRUE" : L"FALSE");
    if (!running) _favoriteAppSubLogic->FAProcess(SFavoriteAppSubLogic::START_THREAD);
    _favoriteAppSubLogic->AddFTaskItem(list);
  } else if (list.size() >= 5) {
    if (_favoriteAppSubLogic) _favoriteAppSubLogic->AddFSingleItem(list);
  }
}

void SDeviceSubLogic::IDevice_OnMediaOpenEvent(CString link) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMediaOpenEvent";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  STaskController::OpenVideo(link);
}

void SDeviceSubLogic::IDevice_OnMainControlEvent(int eventCode) {
  _Log(1, L"SDeviceSubLogic::IDevice_OnMainControlEvent", __LINE__, L"[%s] event = %d",
       L"SDeviceSubLogic::IDevice_OnMainControlEvent", eventCode);
  if (_neighbours.modes) _neighbours.modes->OnMainControlEvent(eventCode);
}

void SDeviceSubLogic::IDevice_OnBatteryInfo(int) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnBatteryInfo";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _Log(1, kFn, __LINE__, L"[%s]", L"SDeviceSubLogic::SetDeviceBatteryLevel");
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}

void SDeviceSubLogic::IDevice_OnDisconnectStart() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnDisconnectStart";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _host.DisconnectAllThreadStart(TRUE);
}

void SDeviceSubLogic::IDevice_OnMissingCheckConnect() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnMissingCheckConnect";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _host.UnstableWifiDetected();
}

void SDeviceSubLogic::IDevice_OnSaveNuskErrorCode(int errorCode, int value) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnSaveNuskErrorCode";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  SNuskLogManager* usageLog = _host.GetNuskLogManager();
  if (!usageLog) return;
  CString record;
  record.Format(L"%s%d", _host.GetNuskConnectionKind() == 1 ? kNuskPrefixWifi : kNuskPrefixUsb, errorCode);
  usageLog->StoreNuskData(record, value);
}

void SDeviceSubLogic::IDevice_OnWaitForDisconnectionThreadTermination() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnWaitForDisconnectionThreadTermination";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _host.WaitForDisconnectionThread();
}

void SDeviceSubLogic::IDevice_OnSetConnectionType(int type) {
  static const wchar_t kFn[] = L"SDeviceSubLogic::IDevice_OnSetConnectionType";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  _host.SetConnectionType(type);
}

// --- IDeviceSubLogic ---------------------------------------------------------------------------

void SDeviceSubLogic::OnDeviceGone() {
  static const wchar_t kFn[] = L"SDeviceSubLogic::OnPreDisconnected";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection]");
  _device = nullptr;
  StopFavoriteApps();
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] VexaDevice == NULL");
}

void SDeviceSubLogic::SetMediaShareDeviceIP(const CString& address) {
  std::lock_guard<std::mutex> hold(_textLock);
  _mediaShareAddress = address;
}

void SDeviceSubLogic::StopKMS() {
  if (_neighbours.modes) _neighbours.modes->StopKMS();
}

void SDeviceSubLogic::StopPSS(int sendIdle) {
  if (_neighbours.modes) _neighbours.modes->StopPSS(sendIdle);
}

void SDeviceSubLogic::StopMainControl() {
  if (_neighbours.modes) _neighbours.modes->StopMainControl();
}

void SDeviceSubLogic::StartPSS(BYTE showUi) {
  if (_neighbours.modes) _neighbours.modes->StartPSS(showUi);
}

void SDeviceSubLogic::StartMirroringThread() {
  if (_neighbours.modes) _neighbours.modes->StartMirroringThread();
}

void SDeviceSubLogic::StopMirroring() {
  if (_neighbours.modes) _neighbours.modes->StopMirroring();
}

IFavoriteAppDownloads* SDeviceSubLogic::GetFavoriteAppDownloads() { return _favoriteAppDownloads.get(); }

// --- The clipboard sharing's host --------------------------------------------------------------

CString SDeviceSubLogic::MediaShareHost::GetDeviceIP() {
  std::lock_guard<std::mutex> hold(_logic._textLock);
  return _logic._mediaShareAddress;
}

bool SDeviceSubLogic::MediaShareHost::IsSrcSupportExClipboard() {
  DeviceInfo* info = _logic.Info();
  return info && info->_extendedClipboard != 0;
}

bool SDeviceSubLogic::MediaShareHost::IsSrcSupportNewClipboard() { return _logic.Info() != nullptr; }

void SDeviceSubLogic::MediaShareHost::SendMainControlMessage_ClipboardData(int kind, const CString& text,
                                                                           const CString& secondText,
                                                                           const std::vector<CString>& files,
                                                                           int scanStatus) {
  if (VexaDevice* device = _logic._device) device->SendMainControlMessage_ClipboardData(kind, text, secondText, files, scanStatus);
}

bool SDeviceSubLogic::MediaShareHost::SendIDCMessage_ClipboardData(const CString& text) {
  return _logic._neighbours.screenSharing && _logic._neighbours.screenSharing->SendIDCMessage_ClipboardData(text);
}

int SDeviceSubLogic::MediaShareHost::GetAllClipboardFiles(HDROP drop, UINT count, std::vector<CString>& names) {
  return _logic._neighbours.kms ? _logic._neighbours.kms->GetAllClipboardFiles(drop, count, names) : 0;
}

void SDeviceSubLogic::MediaShareHost::OpenVideoPort(const CString& url) {
  if (!_logic._neighbours.screenSharing) return;
  const int port = _logic._neighbours.screenSharing->GetPortFromUrl(url);
  if (VexaDevice* device = _logic._device; device && port > 0) device->OpenPort(port);
}

// --- The factory ---------------------------------------------------------------------------------

namespace {

class MainLogicHost : public ISubLogicHost {
 public:
  explicit MainLogicHost(SDeviceMainLogic& logic) : _logic(logic) {}
  DeviceInfo* GetDeviceInfo(const CString& deviceId) override { return _logic.GetDeviceInfo(deviceId); }
  void DisconnectAllThreadStart(BOOL useThread) override { _logic.DisconnectAllThreadStart(useThread); }
  void UnstableWifiDetected() override { _logic.UnstableWifiDetected(); }
  void SetConnectionType(int type) override { _logic.SetConnectionType(type); }
  void WaitForDisconnectionThread() override { _logic.WaitForDisconnectionThread(); }
  SNotificationLogic* GetNotificationLogic() override { return _logic.GetNotificationLogic(); }
  SNuskLogManager* GetNuskLogManager() override { return _logic.GetNuskLogManager(); }
  int GetNuskConnectionKind() override { return _logic.GetNuskConnectionKind(); }
  CString GetPathForMTP(const CString& deviceId) override {
    return _logic.GetDeviceController().GetPathForMTP(deviceId);
  }
  void Disconnect(const CString& deviceId) override { _logic.GetDeviceController().Disconnect(deviceId); }

 private:
  SDeviceMainLogic& _logic;
};

}  // namespace

void SDeviceSubLogicFactory::SetMainLogic(SDeviceMainLogic& logic) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_host && !_ownHost) return;
  _ownHost = std::make_unique<MainLogicHost>(logic);
  _host = _ownHost.get();
}

SDeviceSubLogicFactory::SDeviceSubLogicFactory(ISubLogicHost* host, SubLogicNeighbours neighbours)
    : _host(host), _neighbours(neighbours) {}

SDeviceSubLogicFactory::~SDeviceSubLogicFactory() = default;

std::unique_ptr<IDeviceSubLogic> SDeviceSubLogicFactory::CreateSubLogic(VexaDevice& device,
                                                                        ISubLogicNotifyInterface* notify,
                                                                        IKMSConnectionInterface* kms) {
  ISubLogicHost* host;
  {
    std::lock_guard<std::mutex> hold(_lock);
    if (!_host) {
      // The process's main logic asks for its first sub logic only once it exists.
      _ownHost = std::make_unique<MainLogicHost>(SDeviceMainLogic::GetInstance());
      _host = _ownHost.get();
    }
    host = _host;
  }
  auto subLogic = std::make_unique<SDeviceSubLogic>(device, *host, _neighbours);
  subLogic->SetNotifyInterface(notify, kms);
  return subLogic;
}
