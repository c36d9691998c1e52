// The windows' commands and questions about the connected phone: the screen sharing on and
// off, the keyboard-and-mouse hooks, the phone's properties and the requests on its main
// channel. It keeps no state: each operation starts from the main logic's connected (or
// connecting) sub logic, its device and the device's DeviceInfo, and a missing one makes the
// operation do nothing and answer its default (texts empty, sizes 0, IsSrcSupportWFD and
// IsSrcSupportZEP 1, the other flags 0).
//
// Threads: the UI thread (the main window, its panels and the phone-screen frames). The sub
// logic used is held by a share for the whole operation, so that a device going on its own
// thread meanwhile cannot delete it.
#pragma once

#include <memory>

#include "app/link/DeviceMainLogicSeams.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class DeviceInfo;
class SDeviceMainLogic;
class VexaDevice;

class SConnectedDeviceController {
 public:
  // The main window's commands the controller posts (WM_COMMAND).
  static constexpr int kCommandHotspotOn = 2019;
  static constexpr int kCommandHotspotOff = 2020;
  static constexpr int kCommandRunTimePermission = 2037;
  // The phone's screen-sharing states (VexaDevice::GetPssStatus).
  static constexpr int kPssDisconnected = 0;
  static constexpr int kPssConnected = 2;

  // window and screenSharing may be null: what would be asked of them is skipped. None owned.
  SConnectedDeviceController(SDeviceMainLogic& logic, IMainLogicWindow* window, IControllerScreenSharing* screenSharing);
  virtual ~SConnectedDeviceController() = default;
  SConnectedDeviceController(const SConnectedDeviceController&) = delete;
  SConnectedDeviceController& operator=(const SConnectedDeviceController&) = delete;

  // Screen sharing and the keyboard-and-mouse hooks.
  void PssOn();
  void PssStartMirroring();
  void PssStopMirroring();
  void KmsOn();
  void KmsOff();
  virtual void HotspotOn();
  virtual void HotspotOff();
  // The phone screen could not be shown: below 300 the screen sharing is stopped.
  void PssConnectionError(int code);

  // The phone's properties.
  CString GetDeviceIP();
  int GetDeviceWidth();
  int GetDeviceHeight();
  CString GetUserFriendlyDisplayName();
  CString GetConnectingDeviceUserFriendlyName();
  CString GetDevicePlatformVersion();
  // The connected phone's screen-sharing state (kPssConnected while the phone screen runs);
  // kPssDisconnected without one.
  int GetPssStatus();
  // The friendly name of the listed Wi-Fi phone with the id.
  CString GetWifiDeviceName(CString deviceId);
  int IsUnsupportRotationDevice();
  int IsSrcSupportWFD();
  int IsSrcSupportZEP();
  int IsSrcSupportExClipboard();

  // Requests on the connected phone's main channel.
  void SendMainRequest_AlarmOff(CString key);
  void SendMainRequest_TimerOff(CString key);
  void SendMainRequest_AlarmSnooze(CString key);
  // The next three only to a phone that supports Wi-Fi Display or the ZEP mode.
  void SendMainRequest_MissedCall(CString key);
  void SendMainRequest_SmsMessage(CString first, CString second);
  void SendMainRequest_General(CString first, CString second, CString third);
  void SendMainRequest_SendReplyNotification(CString first, CString second, CString third);
  // Queued for the device's delayed-message timer rather than sent at once.
  void SendMainRequest_RequestRemoveNoti(CString extra, CString key);
  // The dashboard request; the phone does not get the URL.
  void SendMainRequest_VideoUrlShare(CString url);
  void SendMainRequest_LaunchFavorApp(CString first, CString second);
  // The user's finish button, only while a phone is connected.
  void SendMainRequest_NotifyFinishApp();

 private:
  // A sub logic with its device and the device's record; empty members when missing.
  struct Connected {
    std::shared_ptr<IDeviceSubLogic> subLogic;
    VexaDevice* device = nullptr;
    DeviceInfo* info = nullptr;
  };
  Connected GetConnected();
  static Connected Of(std::shared_ptr<IDeviceSubLogic> subLogic);
  // The controls of the connected sub logic, with the share that keeps them alive.
  ISubLogicControls* ConnectedControls(std::shared_ptr<IDeviceSubLogic>& hold);
  // Whether the phone supports Wi-Fi Display or the ZEP mode.
  static bool SupportsWfdOrZep(const DeviceInfo& info);
  void SendLaunchApp(const wchar_t* fn, int actionCode, const CString& key);
  void PostCommand(int commandId);

  SDeviceMainLogic& _logic;
  IMainLogicWindow* const _window;
  IControllerScreenSharing* const _screenSharing;
};
