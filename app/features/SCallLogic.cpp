#include "app/features/SCallLogic.h"

#include <cwchar>

#include "app/features/SNuskLogManager.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/fs/Fs.h"

namespace {

constexpr const wchar_t* kNoSubLogic = L"DeviceSubLogic is NULL : return";

}  // namespace

SCallLogic* SCallLogic::GetInstance() {
  static SCallLogic instance;
  return &instance;
}

SCallLogic::~SCallLogic() {
  _Log(1, L"SCallLogic::~SCallLogic", __LINE__, L"CallLogic is destroyed");
  // At exit the phone's objects are gone already: nothing more is sent or posted.
  _deviceLink = nullptr;
  _commandChannel = nullptr;
  _usageLog = nullptr;
  _events = nullptr;
  StopAudioEngine();
}

int SCallLogic::CallForwardVersion() const {
  const CString& text = _callInfo._callForwardVersion;
  wchar_t* end = nullptr;
  const long value = std::wcstol(text.GetString(), &end, 10);
  return (end == text.GetString() || value < 0 || value > 1000000) ? 0 : int(value);
}

CString SCallLogic::PcAddress() {
  if (_deviceLink && _deviceLink->IsWifiConnected()) return EnvironVar::GetMyIP();
  return kUsbPcAddress;
}

void SCallLogic::SetCallForwardingTo(int target) {
  _Log(1, L"SCallLogic::SetCallForwardingTo", __LINE__, L"CallForwarding to %d (before %d)", target,
       _callForwardingTo);
  _callForwardingTo = target;
}

int SCallLogic::IsCalling() {
  const int state = _callInfo._callState;
  if (state == SCallInfo::CALL_STATE_RINGING || state == SCallInfo::CALL_STATE_OFFHOOK) {
    _Log(1, L"SCallLogic::IsCalling", __LINE__, L"[MorvaneKelda CallForwarding] Call is busy.");
    return 1;
  }
  _Log(1, L"SCallLogic::IsCalling", __LINE__, L"[MorvaneKelda CallForwarding] Call is not busy.");
  return 0;
}

void SCallLogic::OnCallStateChanged(int state, const CString& number, const CString& name,
                                    const CString& codec, const CString& type) {
  _Log(1, L"SCallLogic::OnCallStateChanged", __LINE__, L"OnCallStateChanged");
  _forwardingManager._previousCallState = _callInfo._callState;
  _callInfo._callState = state;
  _callInfo._callerNumber = number;
  _callInfo._callerName = name;
  _callInfo._codecName = codec;
  _callInfo.UpdateCodecType();
  _callInfo._callTypeName = type;
  _callInfo.UpdateCallType();
  if (state == SCallInfo::CALL_STATE_IDLE) {
    DeleteCallerPhoto();
    _acceptedByPC = 0;
    _outgoingForwarding = 0;
  } else if (state == SCallInfo::CALL_STATE_RINGING) {
    _Log(1, L"SCallLogic::OnCallStateChanged", __LINE__, L"_callForwardingTo CFT_DEVICE");
    SetCallForwardingTo(CFT_DEVICE);
  }
  if (IsCallForwardingAvailable()) SetAudioEngineState();
}

CString SCallLogic::OnCallerImageUrl(const CString& url) {
  _callInfo._callerImageUrl = url;
  _callInfo._callerImagePath = _callInfo.SetCallImagePath(url);
  if (!_callInfo._callerImagePath.IsEmpty()) {
    _callInfo._incomingCallerPhotoPath = _callInfo._callerImagePath;
    if (_events) _events->SetSetCallerImageEvent();
  }
  return _callInfo._callerImagePath;
}

int SCallLogic::IsCallForwardingAvailable() {
  if (!EnvironVar::GetUseCallForwarding()) return 0;
  const int type = _callInfo._callTypeNumber;
  if (type == SCallInfo::CALL_TYPE_VT || type == SCallInfo::CALL_TYPE_WIFI) return 0;
  return CallForwardVersion() >= kCallForwardVersion ? 1 : 0;
}

void SCallLogic::SetAudioEngineState() {
  constexpr const wchar_t* kFunction = L"SCallLogic::SetAudioEngineState";
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] in SetAudioEngineState");
  if (!_deviceLink) {
    _Log(1, kFunction, __LINE__, kNoSubLogic);
    return;
  }
  const CString pcAddress = PcAddress();
  const CString phoneAddress = _deviceLink->GetPhoneAddress();
  const int forwardingState = _forwardingManager._forwardingState;
  switch (_callInfo._callState) {
    case SCallInfo::CALL_STATE_OFFHOOK:
      if (_forwardingManager._previousCallState == SCallInfo::CALL_STATE_IDLE) {
        // Off hook without ringing: a call placed from the phone. It is forwarded when it was
        // already, or when the user works in the phone-screen window.
        const int sinkState = _commandChannel ? _commandChannel->GetSinkState() : 0;
        const bool start =
            _outgoingForwarding || (_deviceLink->GetPssStatus() != 0 && sinkState != kSinkStateWorkSource);
        if (!start) {
          _outgoingForwarding = 0;
          _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] CallForwarding state is not busy(%d)",
               forwardingState);
        } else if (sinkState == kSinkStateSymmetricWork) {
          _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Outgoing call with Symmetric mode.");
        } else {
          _outgoingForwarding = 1;
          _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] call state is connected (From PC)");
          StartAudioEngine(phoneAddress, pcAddress);
          _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] StartAudioEngine success (%d)",
               _channel);
          UsageRecord(L"Vexa06", L"Popup");
        }
      } else if (_callForwardingTo == CFT_DEVICE) {
        // Answered on the phone: the call stays there.
        _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] CallForwarding state is not busy(%d)",
             forwardingState);
      } else {
        _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] call state is connected (From PC)");
        StartAudioEngine(phoneAddress, pcAddress);
        _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] StartAudioEngine success (%d)",
             _channel);
      }
      break;
    case SCallInfo::CALL_STATE_RINGING:
      _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Bypass (%d, %d)", _callInfo._callState,
           forwardingState);
      break;
    default:
      if (forwardingState == SCallForwardingManager::FORWARDING_WORKING) {
        // The forwarded call ended: the next call starts its own forwarding.
        _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] AudioEngine will be stopped");
        StopAudioEngine();
      } else {
        _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] AudioEngine is not working");
        SetCallForwardingTo(CFT_NONE);
      }
      break;
  }
}

void SCallLogic::SendCallForwardStart(const CString& phoneAddress, const CString& pcAddress) {
  // The ports and the SRTP key are empty here; the key is never logged.
  _deviceLink->SendCallForwardStart(CString(), CString(), pcAddress, phoneAddress, _srtpKey, kCodec);
}

bool SCallLogic::StartAudioEngine(const CString& phoneAddress, const CString& pcAddress) {
  constexpr const wchar_t* kFunction = L"SCallLogic::StartAudioEngine";
  if (_callInfo._callForwardFeature) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] CallForwardFeature is already on");
    return false;
  }
  _callInfo._callForwardFeature = 1;
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] StartAudioEngine success (channel = %d)", 0);
  if (_callForwardingTo == CFT_NONE) {
    if (_deviceLink) SendCallForwardStart(phoneAddress, pcAddress);
    SetCallForwardingTo(CFT_PC);
  }
  _channel = 0;
  _forwardingManager._forwardingState = SCallForwardingManager::FORWARDING_WORKING;
  return true;
}

void SCallLogic::StopAudioEngine() {
  constexpr const wchar_t* kFunction = L"SCallLogic::StopAudioEngine";
  if (!_callInfo._callForwardFeature && _callInfo._callState != SCallInfo::CALL_STATE_OFFHOOK) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] CallForwardFeature is already off");
    return;
  }
  if (_channel < 0) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Voice Engine is already stopped.(%d)",
         _channel);
    return;
  }
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] CallForwardFeature will be off");
  _channel = -1;
  _callInfo._callForwardFeature = 0;
  _forwardingManager._forwardingState = SCallForwardingManager::FORWARDING_IDLE;
  DeleteCallerPhoto();
  if (_deviceLink) _deviceLink->SendCallForwardStop();
  SetCallForwardingTo(CFT_NONE);
}

void SCallLogic::SendCallEvent(const wchar_t* action) {
  if (_commandChannel) _commandChannel->SendCallEvent({CString(L"ACTION"), CString(action)});
}

void SCallLogic::UsageRecord(const wchar_t* code, const wchar_t* extra) {
  if (_usageLog) _usageLog->SetSingleLogData(code, extra, -1);
}

void SCallLogic::AcceptCallByPC() {
  constexpr const wchar_t* kFunction = L"SCallLogic::AcceptCallByPC";
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] AcceptFromPC");
  DeleteCallerPhoto();
  if (CallForwardVersion() < kCallForwardVersion) {
    SendCallEvent(L"ACCEPT");
    if (_commandChannel) _commandChannel->SendInfo_ReceivedCallForwardingbyPopup();
  } else {
    if (!_deviceLink) {
      _Log(1, kFunction, __LINE__, kNoSubLogic);
      return;
    }
    const CString pcAddress = PcAddress();
    const CString phoneAddress = _deviceLink->GetPhoneAddress();
    _deviceLink->SendCallForwardAccept();
    SendCallForwardStart(phoneAddress, pcAddress);
  }
  SetCallForwardingTo(CFT_PC);
  _acceptedByPC = 1;
}

void SCallLogic::RejectCallByPC() {
  constexpr const wchar_t* kFunction = L"SCallLogic::RejectCallByPC";
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] RejectFromPC");
  DeleteCallerPhoto();
  if (CallForwardVersion() < kCallForwardVersion) {
    SendCallEvent(L"REJECT");
  } else if (_deviceLink) {
    _deviceLink->SendCallForwardReject();
  } else {
    _Log(1, kFunction, __LINE__, kNoSubLogic);
  }
  UsageRecord(L"Vexa55", L"PC");
}

void SCallLogic::DeleteCallerPhoto() {
  constexpr const wchar_t* kFunction = L"SCallLogic::DeleteCallerPhoto";
  CString& path = _callInfo._callerImagePath;
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] GetIncomingCallerPhotoPath(%s)",
       path.GetString());
  _Log(1 | LOG_PRIVATE, kFunction, __LINE__, L"[MorvaneKelda CallForwarding] Delete Caller Photo : %s ",
       path.GetString());
  if (path.IsEmpty()) return;
  win::DeleteFileW(path);
  path.Empty();
}
