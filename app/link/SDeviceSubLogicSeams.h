// What a device sub logic needs of the objects around it: the device main logic and its
// controller below the windows, and what sits above the phone link (the keyboard-and-mouse
// manager, the screen sharing, the main window, and the start and stop of the modes). Each is
// a small interface; where one is not given, what the sub logic would ask of it is skipped.
//
// Threads: every operation may be called on any thread of the phone link (device connect,
// socket and timer threads, the disconnect-all thread, the UI thread).
#pragma once

#include <vector>

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class DeviceInfo;
class SNotificationLogic;
class SNuskLogManager;

// The device main logic, as a sub logic asks it.
class ISubLogicHost {
 public:
  virtual ~ISubLogicHost() = default;
  // The controller's record of the device; null when there is none.
  virtual DeviceInfo* GetDeviceInfo(const CString& deviceId) = 0;
  virtual void DisconnectAllThreadStart(BOOL useThread) = 0;
  virtual void UnstableWifiDetected() = 0;
  virtual void SetConnectionType(int type) = 0;
  // Blocks until the disconnect-all thread has ended (not when called on that thread).
  virtual void WaitForDisconnectionThread() = 0;
  virtual SNotificationLogic* GetNotificationLogic() = 0;
  virtual SNuskLogManager* GetNuskLogManager() = 0;
  // 1 Wi-Fi, 0 USB, as the usage log has it.
  virtual int GetNuskConnectionKind() = 0;
  // VexaDeviceController::GetPathForMTP and Disconnect.
  virtual CString GetPathForMTP(const CString& deviceId) = 0;
  virtual void Disconnect(const CString& deviceId) = 0;
};

// The keyboard-and-mouse manager (CKMSManager) and its file-transfer logic.
class ISubLogicKms {
 public:
  virtual ~ISubLogicKms() = default;
  virtual void RunHooks() = 0;
  virtual void ReleaseHooks() = 0;
  // SKMSFileTransferLogic::CheckValidationClipboardFileData: the clipboard holds a file drop.
  virtual bool HasClipboardFileDrop() = 0;
  // STaskController::KMSFileTransfer_PSS_GetDataFromClipboard: the clipboard's files go to the
  // phone (mode 2, clipboard files, the clipboard worker; the clipboard emptied).
  virtual void StartClipboardFileTransfer() = 0;
  // SKMSFileTransferLogic::GetAllClipboardFiles: the names the items of a drop get on the
  // phone; answers the scan's error code (0, 720, 730 or 750).
  virtual int GetAllClipboardFiles(HDROP drop, UINT count, std::vector<CString>& names) = 0;
};

// The screen-sharing host (SPSSHost) and its first interface.
class ISubLogicScreenSharing {
 public:
  virtual ~ISubLogicScreenSharing() = default;
  // PSSKeyboardHandler: the file-transfer value and its pending flag.
  virtual void SetFileTransferData(int value) = 0;
  // The inter-device command 11 / 68 / type 2 with the text on the first interface's channel;
  // false when there is no first interface.
  virtual bool SendOfficeStateCommand(const CString& text) = 0;
  // SPSSInterface::SendIDCMessage_ClipboardData; false without a first interface.
  virtual bool SendIDCMessage_ClipboardData(const CString& text) = 0;
  // SPSSInterface::DeviceScreenOn on the first interface.
  virtual void DeviceScreenOn(int value) = 0;
  // CInterDevicesCommand::GetPortFromUrl: the phone port of a video address, 0 when none.
  virtual int GetPortFromUrl(const CString& url) = 0;
  // The first interface's sink state (3 work-sink, 9 symmetric work, ...); 0 without one.
  virtual int GetSinkState() = 0;
  // SPSSInterface::DeviceScreenOff: the phone screen goes off and sharing runs again.
  virtual void DeviceScreenOff() = 0;
  virtual void SendSymmetricOnMessage() = 0;
  // The first phone-screen frame: its window is visible; it is minimized.
  virtual bool IsFrameVisible() = 0;
  virtual bool IsFrameMinimized() = 0;
  // Clears the first frame's call word.
  virtual void ClearFrameCallWord() = 0;
};

// The main window (VeskFrame).
class ISubLogicWindow {
 public:
  virtual ~ISubLogicWindow() = default;
  virtual void SetAppStartIndication(int indication) = 0;
  // The enable-PSS-on flag (VeskFrame::SetEnablePSSOn).
  virtual bool IsEnablePSSOn() = 0;
};

// The start and stop of the phone's modes (inter-device channel, keyboard-and-mouse link,
// screen sharing) and the main-control events that switch them.
class ISubLogicModes {
 public:
  virtual ~ISubLogicModes() = default;
  virtual void OnMainControlEvent(int eventCode) = 0;
  // The screen sharing's start (showUi as the windows give it), the delayed mirroring start
  // and the mirroring stop, as the connected-device controller asks for them.
  virtual void StartPSS(BYTE showUi) = 0;
  virtual void StartMirroringThread() = 0;
  virtual void StopMirroring() = 0;
  virtual void StopKMS() = 0;
  virtual void StopPSS(int sendIdle) = 0;
  virtual void StopMainControl() = 0;
};

// A sub logic's neighbours, none owned; each may be null.
struct SubLogicNeighbours {
  ISubLogicKms* kms = nullptr;
  ISubLogicScreenSharing* screenSharing = nullptr;
  ISubLogicWindow* window = nullptr;
  ISubLogicModes* modes = nullptr;
};
