// The windows' commands about the connection itself: start and stop, the Wi-Fi discovery and
// the phone's requests to connect, the pass-key answer, the phone-app start, the discovery
// channel and the disconnection. Each is a forwarder to the main logic, its device
// controller, the connected or connecting sub logic or the process's Wi-Fi device list; it
// keeps no state, and a missing sub logic, device or list makes an operation do nothing.
//
// Threads: the UI thread. The sub logic used is held by a share for the whole operation.
#pragma once

#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class SDeviceMainLogic;

class SConnectionController {
 public:
  explicit SConnectionController(SDeviceMainLogic& logic) : _logic(logic) {}
  SConnectionController(const SConnectionController&) = delete;
  SConnectionController& operator=(const SConnectionController&) = delete;

  // The USB side and the Wi-Fi discovery.
  void StartConnection();
  void StopConnection();
  // The connecting phone's app, started again over MTP.
  void StartApk();
  void StartWifiDiscovery();
  void ConnectToWifiDevice(CString deviceId, CString name, int report);
  // The phone's request to connect over Wi-Fi, answered.
  void AllowWifiConnection(CString deviceId);
  void DisallowWifiConnection(CString deviceId);
  // The user's answer to the pass key, for the device that asked for it.
  void SecureConfirmApproval(CString code, int result);
  // The auto-connection operator joins (state 3) or leaves the discovery channel.
  void WACLibJoinChannel();
  void WACLibLeaveChannel();
  // Asks SUtil::IsValidToConnect, tells the device-connection observers, stores and returns
  // the answer.
  BOOL CheckValidToConnect();

  void SetConnectionType(int mode);
  int GetConnectionType();
  BOOL IsDeviceConnectionActivated();
  void SetAutoConnectionStop(BOOL stop);
  void SetLastDisconnectTime();
  // useThread: FALSE when the main window closes or the system suspends (the procedure runs
  // on the caller's thread), TRUE for the window's other disconnects.
  void DisconnectDevice(BOOL useThread);
  // The connected sub logic's marks that the coming disconnection reads.
  void SetIsDisconnectByUserBtn(BOOL byUser);
  void SetIsFinishApp(BOOL finish);
  // The user's answer while the connecting phone waits because it is connected with another
  // PC: with finish the phone is told to finish its app there; the wait ends either way.
  void SetMainConnectedOtherDeviceWaitingFinish(BOOL finish);
  void OnFinishUpdateCheck();
  void DriverInstallComplete(BOOL success);

 private:
  SDeviceMainLogic& _logic;
};
