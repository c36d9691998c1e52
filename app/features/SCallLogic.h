// The call logic: the data of the phone's current call, whether its audio may be forwarded to
// the PC, and the forwarding commands to the phone (start with the codec and both addresses,
// stop, accept and reject from the PC). It handles no audio itself: starting the "audio
// engine" tells the phone to forward the call to the PC and marks forwarding as running.
//
// Phones of call-forward version 40 and later take every command as a main-channel
// CallForward message; older phones take accept and reject as inter-device commands and
// never forward.
//
// Threads: the UI thread only, the seams' setters included; the object has no lock.
#pragma once

#include <vector>

#include "app/features/ICallEvents.h"
#include "app/features/SCallInfo.h"
#include "platform/text/CString.h"

class SNuskLogManager;

// Where the audio of the current call goes.
enum CallForwardingTarget : int { CFT_NONE = 0, CFT_PC = 1, CFT_DEVICE = 2 };

namespace features {

// What the call logic needs of the connected phone; the device sub logic gives it while a
// phone is connected (null otherwise).
class ICallDeviceLink {
 public:
  virtual ~ICallDeviceLink() = default;
  // The IP text of the phone's entry in the device list.
  virtual CString GetPhoneAddress() = 0;
  // The device's connection record says Wi-Fi (type 1) and connected.
  virtual bool IsWifiConnected() = 0;
  // The device's phone-screen status (0 while the phone-screen mode is off).
  virtual int GetPssStatus() = 0;
  // The device's CallForward senders (VexaDevice::SendMainControlMessage_CallForward...).
  virtual void SendCallForwardStart(const CString& sendPort, const CString& recvPort, const CString& sinkIp,
                                    const CString& srcIp, const CString& srtpKey, const CString& codec) = 0;
  virtual void SendCallForwardStop() = 0;
  virtual void SendCallForwardAccept() = 0;
  virtual void SendCallForwardReject() = 0;
};

// The inter-device command channel of the first phone-screen interface.
class ICallCommandChannel {
 public:
  virtual ~ICallCommandChannel() = default;
  // The screen-sharing sink state of the phone-screen interface (SPSSInterface::GetSinkState).
  virtual int GetSinkState() = 0;
  // The command EVENT_SHR / DEVICE_CALL_EVENT / EVENT with these parameters.
  virtual void SendCallEvent(const std::vector<CString>& parameters) = 0;
  // The usage event of an accepted call (SPSSInterface::SendInfo_ReceivedCallForwardingbyPopup).
  virtual void SendInfo_ReceivedCallForwardingbyPopup() = 0;
};

}  // namespace features

// The forwarding state and the call state before the last change.
class SCallForwardingManager {
 public:
  enum ForwardingState : int { FORWARDING_IDLE = 0, FORWARDING_WORKING = 2 };
  int _forwardingState = FORWARDING_IDLE;
  int _previousCallState = SCallInfo::CALL_STATE_IDLE;
};

class SCallLogic {
 public:
  // The first call-forward version that forwards calls and takes main-channel commands.
  static constexpr int kCallForwardVersion = 40;
  // Screen-sharing sink states the forwarding rules look at.
  static constexpr int kSinkStateWorkSource = 5;
  static constexpr int kSinkStateSymmetricWork = 9;
  static constexpr const wchar_t* kCodec = L"SILK";
  static constexpr const wchar_t* kUsbPcAddress = L"127.0.0.1";

  // The process's call logic, made on first use.
  static SCallLogic* GetInstance();

  SCallLogic() = default;
  ~SCallLogic();
  SCallLogic(const SCallLogic&) = delete;
  SCallLogic& operator=(const SCallLogic&) = delete;

  // --- Seams, none owned ----------------------------------------------------------------------
  void SetDeviceLink(features::ICallDeviceLink* link) { _deviceLink = link; }
  void SetCommandChannel(features::ICallCommandChannel* channel) { _commandChannel = channel; }
  void SetUsageLog(SNuskLogManager* usageLog) { _usageLog = usageLog; }
  void SetCallEvents(features::ICallEvents* events) { _events = events; }

  // --- The phone's reports --------------------------------------------------------------------
  // The phone's CallState (state 0 idle, 1 ringing, 2 off hook) with its texts.
  void OnCallStateChanged(int state, const CString& number, const CString& name, const CString& codec,
                          const CString& type);
  // The phone reported the caller's picture: downloads it and, when it came, keeps it as the
  // incoming caller's photo and raises the caller-image event. Answers the picture's path.
  CString OnCallerImageUrl(const CString& url);
  // The phone's CallForwardVersion, copied in when the main channel connects.
  void SetCallForwardVersion(const CString& version) { _callInfo._callForwardVersion = version; }

  // --- The user's buttons ---------------------------------------------------------------------
  void AcceptCallByPC();
  void RejectCallByPC();

  // --- Forwarding -----------------------------------------------------------------------------
  int IsCallForwardingAvailable();
  void SetAudioEngineState();
  // true when it started forwarding, false when forwarding was already on.
  bool StartAudioEngine(const CString& phoneAddress, const CString& pcAddress);
  void StopAudioEngine();
  void SetCallForwardingTo(int target);

  // --- What the windows read ------------------------------------------------------------------
  CString GetCallerName() const { return _callInfo._callerName; }
  CString GetCallerNumber() const { return _callInfo._callerNumber; }
  int IsCalling();
  int IsOutgoingCall() const { return _symmetricInterrupted; }
  void SetSymmetricInterrupted(int interrupted) { _symmetricInterrupted = interrupted; }
  CString GetIncomingCallerPhotoPath() const { return _callInfo._callerImagePath; }
  void DeleteCallerPhoto();
  int GetCallForwardingTarget() const { return _callForwardingTo; }
  int GetAudioEngineChannel() const { return _channel; }
  int IsAcceptedByPC() const { return _acceptedByPC; }
  SCallInfo& GetCallInfo() { return _callInfo; }
  const SCallForwardingManager& GetForwardingManager() const { return _forwardingManager; }

 private:
  // The phone's call-forward version as a decimal number (0 when it is none).
  int CallForwardVersion() const;
  // The PC's address as the phone reaches it: the PC's own over Wi-Fi, else the loopback.
  CString PcAddress();
  void SendCallForwardStart(const CString& phoneAddress, const CString& pcAddress);
  void SendCallEvent(const wchar_t* action);
  void UsageRecord(const wchar_t* code, const wchar_t* extra);

  SCallInfo _callInfo;
  int _channel = -1;  // -1 stopped, 0 started
  int _callForwardingTo = CFT_NONE;
  int _acceptedByPC = 0;
  int _outgoingForwarding = 0;
  int _symmetricInterrupted = 0;
  SCallForwardingManager _forwardingManager;
  // The SRTP key of the call's forwarding: none in this system.
  CString _srtpKey;

  features::ICallDeviceLink* _deviceLink = nullptr;
  features::ICallCommandChannel* _commandChannel = nullptr;
  SNuskLogManager* _usageLog = nullptr;
  features::ICallEvents* _events = nullptr;
};
