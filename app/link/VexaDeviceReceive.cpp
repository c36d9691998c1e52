// What the phone says on the main control channel: VexaDevice's receive slot and the handlers
// of the messages of a connected channel. Everything here runs on the main socket's receive
// thread, one message at a time.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/link/VexaDevice.h"
#include "app/messages/MainApps.h"
#include "app/messages/MainAuth.h"
#include "app/messages/MainCall.h"
#include "app/messages/MainHotspot.h"
#include "app/messages/MainMessageHandler.h"
#include "app/messages/MainMsgClipboardData.h"
#include "app/messages/MainMsgRemoteSharedItem.h"
#include "app/messages/MainMsgReportError.h"
#include "app/messages/MainMsgTerminalInfo.h"
#include "app/messages/MainMsgVideoShare.h"
#include "app/messages/MainMusic.h"
#include "app/messages/MainPhoneScreenEvents.h"
#include "app/messages/MainState.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/text/Convert.h"

using namespace MorvaneKeldaMain;

namespace {

// Message ids of the factory.
enum MainMessageId : int {
  ID_TERMINAL_INFO = 2,
  ID_CHECK_CONNECT = 3,
  ID_CHANGE_PSS_STATE = 4,
  ID_CHANGE_KMS_STATE = 6,
  ID_FINISH_APP = 7,
  ID_CALL_STATE = 9,
  ID_CALL_FORWARD = 10,
  ID_NOTIFICATION = 11,
  ID_VIDEO_SHARE = 15,
  ID_CLIPBOARD = 17,
  ID_FAVORITE_APPS = 20,
  ID_MUSIC_FROM_SOURCE = 21,
  ID_HOTSPOT_ENABLE = 23,
  ID_HOTSPOT_DISABLE = 25,
  ID_HOTSPOT_STATUS = 26,
  ID_BATTERY_INFO = 27,
  ID_SEQ1 = 28,
  ID_SEQ2 = 29,
  ID_SEQ3 = 30,
  ID_FILE_TRANSFER = 32,
  ID_MOUSE_ICON = 33,
  ID_REPORT_ERROR = 35,
};

// The main-control event codes of the phone's answers and call messages.
enum MainControlEvent : int {
  MAIN_CONTROL_PSS_ACCEPTED = 0,
  MAIN_CONTROL_PSS_REFUSED = 1,
  MAIN_CONTROL_KMS_ACCEPTED = 3,
  MAIN_CONTROL_KMS_REFUSED = 4,
  MAIN_CONTROL_CALL_STATE = 8,
  MAIN_CONTROL_CALL_CODEC = 9,
  MAIN_CONTROL_CALL_PHOTO = 10,
};

CString Decimal(int value) {
  CString text;
  text.Format(L"%d", value);
  return text;
}

CString Wide(std::string_view text) { return win::Utf8ToWide(std::string(text)).c_str(); }

std::unique_ptr<MainServiceMessage> DecodeBytes(const char* data, int length) {
  return MainMessageHandler().Decode(data, &length);
}

}  // namespace

// --- The receive slot ------------------------------------------------------------------------

void VexaDevice::onReceiveRequest(int requestId, const char* payload, int length) {
  static const wchar_t kFn[] = L"VexaDevice::onReceiveRequest";
  if (!payload || length <= 0) {
    _Log(1, kFn, __LINE__, L"[%s] Empty payload : reqId = %d / length = %d", kFn, requestId, length);
    return;
  }
  const std::string_view bytes(payload, size_t(length));
  const std::string_view text = bytes.substr(0, std::min(bytes.size(), bytes.find('\0')));
  const bool looksClear = text.find("TYPE") != std::string_view::npos;
  if (looksClear)
    _Log(LOG_PRIVATE, kFn, __LINE__, L"MainSocket[%d] received response. Msg: %s", requestId, Wide(text).GetString());

  // The keep-alive's answer is the one message that comes in clear on a connected channel; in
  // clear it can only keep the channel alive.
  if (_mainSocketStatus == RELAXIS_CONNECTED && text.find("CheckConnect") != std::string_view::npos) {
    const std::unique_ptr<MainServiceMessage> message = DecodeBytes(payload, length);
    if (!message) {
      _Log(1, kFn, __LINE__, L"Decode failure : reqId = %d / length = %d", requestId, length);
    } else if (message->id == ID_CHECK_CONNECT) {
      ProceedMainEventCheckConnect(static_cast<const MainMsgCheckConnect&>(*message), true);
      return;
    }
  }

  std::unique_ptr<MainServiceMessage> message;
  int decodedLength = length;
  // A connected channel was authenticated, whatever the state says since.
  if (_authenticationState == AUTH_STATE_AUTHENTICATED || _mainSocketStatus == RELAXIS_CONNECTED) {
    std::string plain;
    {
      win::CriticalSectionLock hold(&_sendLock);
      if (_security) plain = _security->AESDec(reinterpret_cast<const unsigned char*>(payload), size_t(length));
    }
    if (plain.empty()) {
      // Once the channel is authenticated a clear text is nobody's word but CheckConnect's.
      _Log(1, kFn, __LINE__, L"[%s] Decrypt failure, dropped : reqId = %d / length = %d", kFn, requestId, length);
      return;
    }
    decodedLength = int(plain.size());
    message = DecodeBytes(plain.data(), decodedLength);
  } else {
    message = DecodeBytes(payload, length);
  }
  if (!message) {
    _Log(1, kFn, __LINE__, L"[%s] Decode failure : reqId = %d / length = %d", kFn, requestId, decodedLength);
    return;
  }
  _Log(1, kFn, __LINE__, L"MainSocketStatus: %d, MessageID: %d, AuthenticationStatus: %d", int(_mainSocketStatus),
       message->id, int(_authenticationState));
  switch (_mainSocketStatus) {
    case RELAXIS_CONNECTING:
      DispatchWhileConnecting(*message);
      break;
    case RELAXIS_CONNECTED:
      DispatchWhileConnected(*message);
      break;
    default:
      break;
  }
}

void VexaDevice::DispatchWhileConnecting(const MainServiceMessage& message) {
  switch (message.id) {
    case ID_SEQ1:
      ProceedMainEventAuthentication_01(static_cast<const MainMsgAuth_01&>(message));
      break;
    case ID_SEQ2:
      ProceedMainEventAuthentication_02(static_cast<const MainMsgAuth_02&>(message));
      break;
    case ID_SEQ3:
      ProceedMainEventAuthentication_03(static_cast<const MainMsgAuth_03&>(message));
      break;
    case ID_TERMINAL_INFO:
      // Only the authenticated phone's answer describes the phone; a text before that is
      // anybody's.
      if (_authenticationState == AUTH_STATE_AUTHENTICATED) {
        ProceedMainEventTerminalInfo(static_cast<const MainMsgTerminalInfo&>(message));
        break;
      }
      [[fallthrough]];
    default:
      _Log(1, L"VexaDevice::onReceiveRequest", __LINE__, L"Received unknown message while connecting main channel");
      break;
  }
}

void VexaDevice::DispatchWhileConnected(const MainServiceMessage& message) {
  switch (message.id) {
    case ID_CHECK_CONNECT:
      ProceedMainEventCheckConnect(static_cast<const MainMsgCheckConnect&>(message), false);
      break;
    case ID_CHANGE_PSS_STATE:
      ProceedMainEventChangePssState(static_cast<const MainMsgChangePssState&>(message));
      break;
    case ID_CHANGE_KMS_STATE:
      ProceedMainEventChangeKmsState(static_cast<const MainMsgChangeKmsState&>(message));
      break;
    case ID_FINISH_APP:
      ProceedMainEventFinishApp(static_cast<const MainMsgFinishApp&>(message));
      break;
    case ID_CALL_STATE:
      ProceedMainEventCallState(static_cast<const MainMsgCallState&>(message));
      break;
    case ID_CALL_FORWARD:
      ProceedMainEventCallForward(static_cast<const MainMsgCallForward&>(message));
      break;
    case ID_NOTIFICATION:
      ProceedMainEventSharedItems(static_cast<const MainMsgRemoteSharedItem&>(message));
      break;
    case ID_VIDEO_SHARE:
      ProceedMainEventVideoShare(static_cast<const MainMsgVideoShare&>(message));
      break;
    case ID_CLIPBOARD:
      ProceedMainEventClipboardData(static_cast<const MainMsgClipboardData&>(message));
      break;
    case ID_FAVORITE_APPS:
      ProceedMainEventFavorAppItems(static_cast<const MainMsgFavoriteApps&>(message));
      break;
    case ID_MUSIC_FROM_SOURCE:
      ProceedMainEventMusicStreaming(static_cast<const MainMsgMusicMsgFromSrc&>(message));
      break;
    case ID_HOTSPOT_ENABLE:
    case ID_HOTSPOT_DISABLE:
    case ID_HOTSPOT_STATUS:
      break;  // nobody on the PC asks for the hotspot any more
    case ID_BATTERY_INFO:
      PrceedMainEventBatteryInfo(static_cast<const MainMsgBatteryInfo&>(message));
      break;
    case ID_FILE_TRANSFER:
      ProceedMainEventFileTransferData(static_cast<const MainMsgFileTransferData&>(message));
      break;
    case ID_MOUSE_ICON:
      ProceedMainEventMouseIconData(static_cast<const MainMsgMouseIconData&>(message));
      break;
    case ID_REPORT_ERROR:
      ProceedMainEventReportErrorData(static_cast<const MainMsgReportError&>(message));
      break;
    default:
      _Log(1, L"VexaDevice::onReceiveRequest", __LINE__, L"Received unknown message while connected main channel");
      break;
  }
}

IDeviceDelegate* VexaDevice::ReportingDelegate(const wchar_t* function) {
  if (!_isConnecting) _Log(1, function, __LINE__, L"_isConnecting is FALSE");
  return _deviceDelegate;
}

// --- Handlers --------------------------------------------------------------------------------

void VexaDevice::ProceedMainEventChangePssState(const MainMsgChangePssState& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventChangePssState";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel]");
  if (message.result) {
    StartCheckConnect();
    if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
      d->IDevice_OnMainControlEvent(MAIN_CONTROL_PSS_ACCEPTED);
    return;
  }
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
    d->IDevice_OnMainControlEvent(MAIN_CONTROL_PSS_REFUSED);
  if (_pssStatus == PSS_CONNECTING) SetPssStatus(PSS_DISCONNECTED);
  // A refused screen share ends the main control of the phone.
  StopMainControlByThread();
}

void VexaDevice::SetPssStatus(int status) {
  static const wchar_t kFn[] = L"VexaDevice::SetPssStatus";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] PSS mode is set to %d", status);
  _pssStatus = status;
  if (status == PSS_DISCONNECTED) {
    _Log(1, kFn, __LINE__, L"[%s] > PSS_DISCONNECTED", kFn);
    _Log(1, kFn, __LINE__, L"[%s] > PSS_DISCONNECTED", kFn);
    _pssStoppedFlag = 0;
    win::SetEvent(_pssStoppedEvent);
  }
}

void VexaDevice::ProceedMainEventChangeKmsState(const MainMsgChangeKmsState& message) {
  if (message.result) {
    StartCheckConnect();
    if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
      d->IDevice_OnMainControlEvent(MAIN_CONTROL_KMS_ACCEPTED);
    return;
  }
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
    d->IDevice_OnMainControlEvent(MAIN_CONTROL_KMS_REFUSED);
  StopMainControlByThread();
}

void VexaDevice::ProceedMainEventFinishApp(const MainMsgFinishApp& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventFinishApp";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda MainChannel]");
  if (!message.finishReason.IsEmpty())
    if (IDeviceDelegate* d = _deviceDelegate) d->IDevice_OnAppFinishedByReason(message.finishReason);
  InvokeDeviceEvent(DEVICE_EVENT_DEVICE_APP_FINISHED);
  _isApplicationFinished = 1;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DeviceAppFinished is processed");
  StopMainControlByThread();
}

void VexaDevice::ProceedMainEventCallState(const MainMsgCallState& message) {
  {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _callTexts = {message.state, message.number, message.name, message.codec, message.type, message.slot};
  }
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
    d->IDevice_OnMainControlEvent(MAIN_CONTROL_CALL_STATE);
}

void VexaDevice::ProceedMainEventCallForward(const MainMsgCallForward& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventCallForward";
  {
    std::lock_guard<std::mutex> hold(_phoneTextsLock);
    _lastCallAction = message.action;
  }
  _Log(LOG_PRIVATE, kFn, __LINE__, L"ProceedMainEventCallForward (action : %s)", message.action.GetString());
  if (message.action == L"PHOTO") {
    CString uri = message.photoUri;
    const CString phoneAddress = _deviceInfo ? CString(win::AnsiToWide(_deviceInfo->_ipAddress).c_str()) : CString();
    uri.Replace(L"ipaddr", phoneAddress);
    {
      std::lock_guard<std::mutex> hold(_phoneTextsLock);
      _callPhotoAddress = uri;
    }
    _Log(LOG_PRIVATE, kFn, __LINE__, L"ProceedMainEventCallForward (uri : %s)", uri.GetString());
    if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
      d->IDevice_OnMainControlEvent(MAIN_CONTROL_CALL_PHOTO);
  } else if (message.action == L"CODEC") {
    {
      std::lock_guard<std::mutex> hold(_phoneTextsLock);
      _callTexts[3] = message.codec;
    }
    if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMainControlEvent"))
      d->IDevice_OnMainControlEvent(MAIN_CONTROL_CALL_CODEC);
  }
}

std::array<CString, 6> VexaDevice::GetCallTexts() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _callTexts;
}

CString VexaDevice::GetCallPhotoAddress() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _callPhotoAddress;
}

CString VexaDevice::GetLastCallAction() const {
  std::lock_guard<std::mutex> hold(_phoneTextsLock);
  return _lastCallAction;
}

void VexaDevice::ProceedMainEventSharedItems(const MainMsgRemoteSharedItem& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventSharedItems";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::vector<CString> list = {message.initial ? CString(L"INIT_NOTI") : CString(),
                               message.changed ? CString(L"CHANGE_NOTI") : CString(), message.ownAppMarker};
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceNotificationEvent"))
    d->IDevice_OnMainNotificationParameterEvent(message.notiInfo, std::move(list));
}

void VexaDevice::ProceedMainEventVideoShare(const MainMsgVideoShare& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventVideoShare";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  switch (message.subtype) {
    case MainMsgVideoShare::SUBTYPE_VIDEO_INFO: {
      // A shared video takes the places of a notification's entries.
      std::vector<CString> list = {Decimal(message.number0), message.text1,
                                   Decimal(message.number2), message.text3,
                                   message.text4,            message.text5,
                                   message.text6,            message.text7.IsEmpty() ? CString(L"none") : message.text7};
      list.resize(21, CString(L"none"));
      if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceNotificationEvent"))
        d->IDevice_OnMainNotificationEvent(std::move(list));
      break;
    }
    case MainMsgVideoShare::SUBTYPE_NOTI_REMOVE:
      if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceNotificationEvent"))
        d->IDevice_OnMainNotificationEvent({CString(L"99"), CString(L"android.duetto.noti.VIDEO")});
      break;
    case MainMsgVideoShare::SUBTYPE_DASHBOARD_SHARE:
      if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMediaOpenEvent"))
        d->IDevice_OnMediaOpenEvent(message.dashboardText);
      break;
    default:
      break;
  }
}

void VexaDevice::ProceedMainEventClipboardData(const MainMsgClipboardData& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventClipboardData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (message.contentType == MainMsgClipboardData::CONTENT_NONE) {
    if (_deviceInfo) _deviceInfo->_extendedClipboard = message.exSupported ? 1 : 0;
    _Log(1, kFn, __LINE__, message.exSupported ? L"[%s] Support TRUE" : L"[%s] Support FALSE", kFn);
    return;
  }
  std::vector<CString> list = {message.typeText, message.data, message.plainText};
  if (message.fileList.empty())
    list.emplace_back();
  else
    list.insert(list.end(), message.fileList.begin(), message.fileList.end());
  if (IDeviceDelegate* d = _deviceDelegate) d->IDevice_OnMainClipboardData(std::move(list));
}

void VexaDevice::ProceedMainEventFavorAppItems(const MainMsgFavoriteApps& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventFavorAppItems";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (!_deviceInfo || (!_deviceInfo->_wfdSupport && !_deviceInfo->_zepSupport)) return;
  std::vector<CString> list;
  if (!message.address.IsEmpty() && !message.secondAddress.IsEmpty()) {
    list = {message.address, message.secondAddress};
  } else if (!message.item2.IsEmpty() && !message.item0.IsEmpty()) {
    list = {message.item0, message.item1, message.item2, message.textB, message.item4, message.item3};
  } else {
    if (!message.textA.IsEmpty())
      list = {message.textA};
    else
      list = message.positions;
    if (list.empty()) return;
  }
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceFavorAppList"))
    d->IDevice_OnMainFavorAppListEvent(std::move(list));
}

void VexaDevice::ProceedMainEventMusicStreaming(const MainMsgMusicMsgFromSrc& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventMusicStreaming";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  std::vector<CString> list = {message.subMessage,
                               message.curUri,
                               message.prevUri,
                               message.nextUri,
                               Decimal(message.playbackStateWithUri),
                               message.curAlbumArtUri,
                               message.title,
                               message.artist,
                               Decimal(message.playbackState),
                               Decimal(message.positionInfo),
                               Decimal(message.sessionState),
                               Decimal(message.repeatState),
                               Decimal(message.shuffleState),
                               message.hasNextSong ? CString(L"true") : CString(L"false")};
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceMusicStreamingEvent"))
    d->IDevice_OnMusicStreamingEvent(std::move(list));
}

void VexaDevice::PrceedMainEventBatteryInfo(const MainMsgBatteryInfo& message) {
  static const wchar_t kFn[] = L"VexaDevice::PrceedMainEventBatteryInfo";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (IDeviceDelegate* d = ReportingDelegate(L"VexaDevice::InvokeDeviceBatteryInfo"))
    d->IDevice_OnBatteryInfo(message.level);
}

void VexaDevice::ProceedMainEventFileTransferData(const MainMsgFileTransferData& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventFileTransferData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (message.dragDropId < 0) return;
  _Log(1, kFn, __LINE__, L"[%s] Sending init file transfer", kFn);
  if (IDeviceDelegate* d = _deviceDelegate) d->IDevice_OnMainFileTransferData(message.dragDropId);
}

void VexaDevice::ProceedMainEventMouseIconData(const MainMsgMouseIconData& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventMouseIconData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (message.cursorId < 0) return;
  _Log(1, kFn, __LINE__, L"[%s] Updating Mouse Icon", kFn);
  if (IDeviceDelegate* d = _deviceDelegate) d->IDevice_OnMainMouseCursorData(message.cursorId, message.nightMode);
}

void VexaDevice::ProceedMainEventReportErrorData(const MainMsgReportError& message) {
  static const wchar_t kFn[] = L"VexaDevice::ProceedMainEventReportErrorData";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  EnvironVar::SetIsQuorvelSupported(DWORD(message.quorvelSupport));
}
