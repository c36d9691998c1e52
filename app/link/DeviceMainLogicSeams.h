// What the device main logic needs of the objects around it that sit above the phone link
// (the device sub logic, the keyboard-and-mouse manager, the screen sharing, the main window):
// each is a small interface its owner gives when the program starts. Where one is not given,
// what the main logic would ask of it is skipped.
//
// Threads: every operation may be called on any thread of the phone link (device connect,
// socket and timer threads, the disconnect-all thread, the UI thread).
#pragma once

#include <memory>
#include <vector>

#include "app/link/DeviceInterfaces.h"
#include "platform/text/CString.h"

class VexaDevice;
class IKMSConnectionInterface;  // the keyboard-and-mouse manager's, handed on to each sub logic

// The favourite-app part of a sub logic (SFavoriteAppSubLogic), as the main logic feeds it
// the phone's lists.
class IFavoriteAppDownloads {
 public:
  virtual ~IFavoriteAppDownloads() = default;
  virtual void FAProcess(int command) = 0;
  virtual void AddFTaskItem(const std::vector<CString>& texts) = 0;
  virtual void AddFSingleItem(const std::vector<CString>& texts) = 0;
};

// The part of a sub logic that the GUI-facing controllers (SConnectedDeviceController,
// SConnectionController) drive for the windows. UI thread.
class ISubLogicControls {
 public:
  virtual ~ISubLogicControls() = default;
  // The screen sharing: start (showUi as StartPSS takes it), the delayed mirroring start, the
  // mirroring stop in the first phone-screen frame, and a failed connection reported.
  virtual void StartPSS(BYTE showUi) = 0;
  virtual void StartMirroringThread() = 0;
  virtual void StopMirroring() = 0;
  virtual void OnPssConnectionFailed(int reason) = 0;
  // The keyboard-and-mouse hooks, through the sub logic's keyboard-and-mouse connection.
  virtual void StartHook() = 0;
  virtual void StopHook() = 0;
  // The phone's IP address; empty when it has none.
  virtual CString GetDeviceIP() = 0;
  // The marks the coming disconnection reads.
  virtual void SetIsDisconnectByUserBtn(BOOL byUser) = 0;
  virtual void SetIsFinishApp(BOOL finish) = 0;
};

// One phone's sub logic, as the main logic drives it.
class IDeviceSubLogic {
 public:
  virtual ~IDeviceSubLogic() = default;
  // The sub logic's side of the device's reports.
  virtual IDeviceDelegate* GetDeviceDelegate() = 0;
  // The device it works for; null once it has been told that the device goes.
  virtual VexaDevice* GetDevice() = 0;
  // The device goes: the sub logic forgets it and stops its favourite-app part.
  virtual void OnDeviceGone() = 0;
  // The phone's main channel came up: the display orientation settles and the sub logic
  // starts what follows the connection.
  virtual void OnMainControlConnected() = 0;
  // The media-share part's phone address.
  virtual void SetMediaShareDeviceIP(const CString& address) = 0;
  // The main logic asked the phone for the keyboard-and-mouse link.
  virtual void SetRequestedStartKMS(int requested) = 0;
  // The disconnect-all's steps.
  virtual void StopKMS() = 0;
  virtual void StopPSS(int showUi) = 0;
  virtual void StopMainControl() = 0;
  // Null when the sub logic has none.
  virtual IFavoriteAppDownloads* GetFavoriteAppDownloads() = 0;
  // What the GUI-facing controllers drive; null when the sub logic offers none, and then the
  // controllers' operations on it do nothing.
  virtual ISubLogicControls* GetControls() { return nullptr; }
};

// Makes the sub logic of a device that the controller made.
class IDeviceSubLogicFactory {
 public:
  virtual ~IDeviceSubLogicFactory() = default;
  virtual std::unique_ptr<IDeviceSubLogic> CreateSubLogic(VexaDevice& device, ISubLogicNotifyInterface* notify,
                                                          IKMSConnectionInterface* kms) = 0;
};

// The keyboard-and-mouse manager (CKMSManager).
class IMainLogicKms {
 public:
  virtual ~IMainLogicKms() = default;
  virtual IKMSConnectionInterface* GetKMSConnectionInterface() = 0;
  virtual bool IsFileTransferRunning() = 0;
  virtual void CancelFileTransmission() = 0;
  virtual void SendOfficeNotification(const CString& text) = 0;
  virtual void SendOfficeShrRequest() = 0;
  virtual void SendOfficeShrStart() = 0;
  virtual void SendOfficeShrInfo(int page) = 0;
};

// The screen sharing (SPSSHost and its phone-to-PC file copy, SPSSFileTransferLogic).
class IMainLogicScreenSharing {
 public:
  virtual ~IMainLogicScreenSharing() = default;
  // Makes the screen-sharing host when it does not exist yet.
  virtual void EnsureHost() = 0;
  // The state value of the host's first interface (3 after a main channel went down).
  virtual void SetFirstInterfaceState(int state) = 0;
  virtual bool IsFileTransferRunning() = 0;
  // Marks the transfer cancelled by the disconnection and cancels its download.
  virtual void CancelFileTransferByDisconnection() = 0;
};

// The main window (VeskFrame) and the desktop around it.
class IMainLogicWindow {
 public:
  virtual ~IMainLogicWindow() = default;
  // Posts WM_COMMAND with the id to the main window.
  virtual void PostCommand(int commandId) = 0;
  // 0 window mode, 1 tray mode.
  virtual void SetViewMode(int mode) = 0;
  // The panel a Wi-Fi connection shows while it is made.
  virtual void ShowConnectingPanel() = 0;
  virtual bool IsQuitting() = 0;
  virtual bool IsSuspended() = 0;
  // An allowed phone asks to connect (ends in SDeviceMainLogic::ConnectToWifiDevice).
  virtual void ProceedToWifiConnection(const CString& deviceId) = 0;
  // Plays the system sound alias asynchronously; false when it could not be played.
  virtual bool PlaySystemSound(const wchar_t* alias) = 0;
};

// What the connected-device controller tells the screen sharing (SPSSHost, its first
// interface and the first phone-screen frame) before a screen-sharing start. UI thread.
class IControllerScreenSharing {
 public:
  virtual ~IControllerScreenSharing() = default;
  // The phone does not speak Wi-Fi Display: the first interface's and the first frame's marks.
  virtual void SetNotWFD(bool notWfd) = 0;
  // The phone's platform version (its decimal value) for the host.
  virtual void SetPlatformVersion(int version) = 0;
  // Makes the screen-sharing host when it does not exist yet.
  virtual void EnsureHost() = 0;
};

// The main logic's neighbours, none owned; each may be null.
struct DeviceMainLogicNeighbours {
  IDeviceSubLogicFactory* subLogicFactory = nullptr;
  IMainLogicKms* kms = nullptr;
  IMainLogicScreenSharing* screenSharing = nullptr;
  IMainLogicWindow* window = nullptr;
};
