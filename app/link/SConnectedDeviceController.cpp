#include "app/link/SConnectedDeviceController.h"

#include <cwchar>
#include <mutex>

#include "app/link/DeviceInfo.h"
#include "app/link/SDeviceMainLogic.h"
#include "app/link/VexaDevice.h"
#include "app/messages/MainApps.h"
#include "app/messages/MainMsgVideoShare.h"
#include "app/messages/MainState.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/sync/Clock.h"

using MorvaneKeldaMain::MainMsgFinishApp;
using MorvaneKeldaMain::MainMsgLaunchApp;
using MorvaneKeldaMain::MainMsgVideoShare;

namespace {

// "[hh:mm:ss.mmm]" and the text, the form of the screen-sharing start's lines.
void LogWithTime(const wchar_t* fn, int line, const CString& text) {
  win::SYSTEMTIME t{};
  win::GetLocalTime(&t);
  _Log(1, fn, line, L"[%02d:%02d:%02d.%03d]%s", int(t.wHour), int(t.wMinute), int(t.wSecond),
       int(t.wMilliseconds), text.GetString());
}

CString Bracketed(const wchar_t* fn, const wchar_t* suffix) {
  CString text;
  text.Format(L"[%s]%s", fn, suffix);
  return text;
}

// The decimal value the platform version text starts with ("7.1.1" is 7); 0 when none.
int DecimalValue(const CString& text) { return int(std::wcstol(text.GetString(), nullptr, 10)); }

CString IdentityText(const DeviceInfo& info, const CString DeviceInfo::*field) {
  std::lock_guard<std::mutex> hold(info._identityLock);
  return info.*field;
}

}  // namespace

SConnectedDeviceController::SConnectedDeviceController(SDeviceMainLogic& logic, IMainLogicWindow* window,
                                                       IControllerScreenSharing* screenSharing)
    : _logic(logic), _window(window), _screenSharing(screenSharing) {}

SConnectedDeviceController::Connected SConnectedDeviceController::Of(std::shared_ptr<IDeviceSubLogic> subLogic) {
  Connected c;
  c.subLogic = std::move(subLogic);
  if (c.subLogic) c.device = c.subLogic->GetDevice();
  if (c.device) c.info = c.device->GetDeviceInfo();
  return c;
}

SConnectedDeviceController::Connected SConnectedDeviceController::GetConnected() {
  return Of(_logic.GetConnectedSubLogic());
}

ISubLogicControls* SConnectedDeviceController::ConnectedControls(std::shared_ptr<IDeviceSubLogic>& hold) {
  hold = _logic.GetConnectedSubLogic();
  return hold ? hold->GetControls() : nullptr;
}

bool SConnectedDeviceController::SupportsWfdOrZep(const DeviceInfo& info) {
  return info._wfdSupport != 0 || info._zepSupport != 0;
}

void SConnectedDeviceController::PostCommand(int commandId) {
  if (_window) _window->PostCommand(commandId);
}

// --- Screen sharing and the keyboard-and-mouse hooks -----------------------------------------

void SConnectedDeviceController::PssOn() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::PssOn";
  LogWithTime(kFn, __LINE__, Bracketed(kFn, L"(+)"));
  Connected c = GetConnected();
  int platformVersion = 0;
  if (c.subLogic && c.info) {
    if (_screenSharing) _screenSharing->SetNotWFD(c.info->_wfdSupport == 0);
    const CString version = IdentityText(*c.info, &DeviceInfo::_platformVersion);
    platformVersion = DecimalValue(version);
    if (!version.IsEmpty() && _screenSharing) _screenSharing->SetPlatformVersion(platformVersion);
  }
  // The phones from version 6 on ask for their run-time permissions once; the main window
  // shows the hint the first time only.
  if (EnvironVar::GetRunTimePermissionVlaue() == 0 && platformVersion > 5) {
    PostCommand(kCommandRunTimePermission);
    EnvironVar::SetRunTimePermissionVlaue(1);
  }
  if (c.subLogic) {
    KmsOff();
    ISubLogicControls* controls = c.subLogic->GetControls();
    const int state = c.device ? c.device->GetPssStatus() : kPssDisconnected;
    if (state == kPssConnected) {
      _Log(1, kFn, __LINE__, L"[%s] PSS_CONNECTED, calling PssStartMirroring()", kFn);
      PssStartMirroring();
    } else if (state != kPssDisconnected) {
      _Log(1, kFn, __LINE__, L"[%s] PSS State is %d! T_T", kFn, state);
      if (controls) controls->OnPssConnectionFailed(1);
    } else {
      _Log(1, kFn, __LINE__, L"[%s] PSS_DISCONNECTED, calling StartPSS()", kFn);
      if (controls) controls->StartPSS(1);
    }
  }
  LogWithTime(kFn, __LINE__, Bracketed(kFn, L"(-)"));
}

void SConnectedDeviceController::PssStartMirroring() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::PssStartMirroring";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> hold;
  if (ISubLogicControls* controls = ConnectedControls(hold)) controls->StartMirroringThread();
  if (hold && _screenSharing) _screenSharing->EnsureHost();
}

void SConnectedDeviceController::PssStopMirroring() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::PssStopMirroring";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> hold;
  if (ISubLogicControls* controls = ConnectedControls(hold)) controls->StopMirroring();
}

void SConnectedDeviceController::KmsOn() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::KmsOn";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> hold;
  if (ISubLogicControls* controls = ConnectedControls(hold)) controls->StartHook();
}

void SConnectedDeviceController::KmsOff() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::KmsOff";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> hold;
  if (ISubLogicControls* controls = ConnectedControls(hold)) controls->StopHook();
}

void SConnectedDeviceController::HotspotOn() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::HotspotOn";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  PostCommand(kCommandHotspotOn);
}

void SConnectedDeviceController::HotspotOff() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::HotspotOff";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  PostCommand(kCommandHotspotOff);
}

void SConnectedDeviceController::PssConnectionError(int code) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::PssConnectionError";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  // Codes from 300 on leave the screen sharing to its own recovery.
  if (code >= 300) return;
  if (std::shared_ptr<IDeviceSubLogic> subLogic = _logic.GetConnectedSubLogic()) subLogic->StopPSS(1);
}

// --- The phone's properties ------------------------------------------------------------------

int SConnectedDeviceController::GetPssStatus() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetPssStatus";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.device ? c.device->GetPssStatus() : kPssDisconnected;
}

CString SConnectedDeviceController::GetWifiDeviceName(CString deviceId) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetWifiDeviceName";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  return _logic.GetWifiDeviceFriendlyName(deviceId);
}

CString SConnectedDeviceController::GetDeviceIP() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetDeviceIP";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::shared_ptr<IDeviceSubLogic> hold;
  ISubLogicControls* controls = ConnectedControls(hold);
  return controls ? controls->GetDeviceIP() : CString();
}

int SConnectedDeviceController::GetDeviceWidth() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetDeviceWidth";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.info ? c.info->_width : 0;
}

int SConnectedDeviceController::GetDeviceHeight() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetDeviceHeight";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.info ? c.info->_height : 0;
}

CString SConnectedDeviceController::GetUserFriendlyDisplayName() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetUserFriendlyDisplayName";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.info ? IdentityText(*c.info, &DeviceInfo::_userFriendlyDisplayName) : CString();
}

CString SConnectedDeviceController::GetConnectingDeviceUserFriendlyName() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetConnectingDeviceUserFriendlyName";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = Of(_logic.GetConnectingSubLogic());
  return c.info ? IdentityText(*c.info, &DeviceInfo::_userFriendlyDisplayName) : CString();
}

CString SConnectedDeviceController::GetDevicePlatformVersion() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::GetDevicePlatformVersion";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.info ? IdentityText(*c.info, &DeviceInfo::_platformVersion) : CString();
}

int SConnectedDeviceController::IsUnsupportRotationDevice() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::IsUnsupportRotationDevice";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  return c.info ? c.info->_unsupportedRotation : 0;
}

int SConnectedDeviceController::IsSrcSupportWFD() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::IsSrcSupportWFD";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (EnvironVar::IsNotSupportDeviceTest()) return 0;
  const Connected c = GetConnected();
  return c.info ? c.info->_wfdSupport : 1;
}

int SConnectedDeviceController::IsSrcSupportZEP() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::IsSrcSupportZEP";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (EnvironVar::IsNotSupportDeviceTest()) return 0;
  const Connected c = GetConnected();
  return c.info ? c.info->_zepSupport : 1;
}

int SConnectedDeviceController::IsSrcSupportExClipboard() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::IsSrcSupportExClipboard";
  const Connected c = GetConnected();
  const bool supported = c.info && c.info->_extendedClipboard != 0;
  _Log(1, kFn, __LINE__, supported ? L"[%s] > TRUE" : L"[%s] > FALSE", kFn);
  return supported ? 1 : 0;
}

// --- Main-channel requests -------------------------------------------------------------------

void SConnectedDeviceController::SendLaunchApp(const wchar_t* fn, int actionCode, const CString& key) {
  _Log(1, fn, __LINE__, L"[%s]", fn);
  const Connected c = GetConnected();
  if (!c.device) return;
  MainMsgLaunchApp message;
  message.actionCode = actionCode;
  message.SetParam1(key);
  c.device->MainControlChannelSendRequest(&message);
}

void SConnectedDeviceController::SendMainRequest_AlarmOff(CString key) {
  SendLaunchApp(L"SConnectedDeviceController::SendMainRequest_AlarmOff", MainMsgLaunchApp::ACTION_ALARM_OFF, key);
}

void SConnectedDeviceController::SendMainRequest_TimerOff(CString key) {
  SendLaunchApp(L"SConnectedDeviceController::SendMainRequest_TimerOff", MainMsgLaunchApp::ACTION_TIMER_OFF, key);
}

void SConnectedDeviceController::SendMainRequest_AlarmSnooze(CString key) {
  SendLaunchApp(L"SConnectedDeviceController::SendMainRequest_AlarmSnooze", MainMsgLaunchApp::ACTION_ALARM_SNOOZE,
                key);
}

void SConnectedDeviceController::SendMainRequest_MissedCall(CString key) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_MissedCall";
  const Connected c = GetConnected();
  if (!c.info || !SupportsWfdOrZep(*c.info)) {
    _Log(1, kFn, __LINE__, L"[%s] not sent", kFn);
    return;
  }
  SendLaunchApp(kFn, MainMsgLaunchApp::ACTION_MISSED_CALL, key);
}

void SConnectedDeviceController::SendMainRequest_SmsMessage(CString first, CString second) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_SmsMessage";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  if (c.device && c.info && SupportsWfdOrZep(*c.info)) c.device->SendMainControlMessage_SmsMessage(first, second);
}

void SConnectedDeviceController::SendMainRequest_General(CString first, CString second, CString third) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_General";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  if (c.device && c.info && SupportsWfdOrZep(*c.info))
    c.device->SendMainControlMessage_General(first, second, third);
}

void SConnectedDeviceController::SendMainRequest_SendReplyNotification(CString first, CString second,
                                                                       CString third) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_SendReplyNotification";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  if (c.device) c.device->SendMainControlMessage_SendReplyNotification(first, second, third);
}

void SConnectedDeviceController::SendMainRequest_RequestRemoveNoti(CString extra, CString key) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_RequestRemoveNoti";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  if (!c.device) return;
  auto message = std::make_unique<MainMsgLaunchApp>();
  message->actionCode = MainMsgLaunchApp::ACTION_REMOVE_NOTIFICATION;
  message->SetExtraParam(extra);
  message->SetParam1(key);
  c.device->AddDelayedMessage(std::move(message));
}

void SConnectedDeviceController::SendMainRequest_VideoUrlShare(CString) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_VideoUrlShare";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  const Connected c = GetConnected();
  if (!c.device) return;
  MainMsgVideoShare message;
  message.subtype = MainMsgVideoShare::SUBTYPE_DASHBOARD_REQUEST;
  c.device->MainControlChannelSendRequest(&message);
}

void SConnectedDeviceController::SendMainRequest_LaunchFavorApp(CString, CString) {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_LaunchFavorApp";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
}

void SConnectedDeviceController::SendMainRequest_NotifyFinishApp() {
  static const wchar_t kFn[] = L"SConnectedDeviceController::SendMainRequest_NotifyFinishApp";
  if (!_logic.IsConnected()) return;
  const Connected c = GetConnected();
  if (!c.device) return;
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  MainMsgFinishApp message(KIND_NOTI);
  message.finishReason = MainMsgFinishApp::kByUserFinishButton;
  c.device->MainControlChannelSendRequest(&message);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
}
