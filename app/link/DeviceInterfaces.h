// How the objects of the phone link call each other, so that each can be built before the
// objects that implement the others: the device reports to its controller and to its sub
// logic, the controller to the main logic and the application, the sub logic and the Wi-Fi
// device list to the main logic. The slots keep their order; lists of texts go to the callee,
// which owns them from then on.
#pragma once

#include <vector>

#include "app/link/WLanTypes.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class VexaDevice;
class DeviceInfo;

// Implemented by the device's sub logic. Called on the device thread that noticed the event:
// a connect thread, the main socket's receive thread or a timer's worker.
class IDeviceDelegate {
 public:
  virtual ~IDeviceDelegate() = default;

  virtual void IDevice_OnDisconnected() = 0;             // device event 6
  virtual void IDevice_OnMainControlDisconnected() = 0;  // device event 18
  virtual void IDevice_OnAppFinished() = 0;              // device event 15
  virtual void IDevice_OnAppStartIndication(int indication) = 0;
  virtual void IDevice_OnAppFinishedByReason(CString reason) = 0;
  virtual void IDevice_OnMainNotificationEvent(std::vector<CString> parameters) = 0;
  virtual void IDevice_OnMainNotificationParameterEvent(CString kind, std::vector<CString> parameters) = 0;
  virtual void IDevice_Reserved7(CString) = 0;
  // Content type, data, plain text, then the file entries.
  virtual void IDevice_OnMainClipboardData(std::vector<CString> clipboard) = 0;
  virtual void IDevice_OnMainFileTransferData(int value) = 0;
  virtual void IDevice_OnMainMouseCursorData(int icon, int nightMode) = 0;
  virtual void IDevice_OnMainFavorAppListEvent(std::vector<CString> list) = 0;
  virtual void IDevice_OnMediaOpenEvent(CString link) = 0;
  virtual void IDevice_OnMainControlEvent(int eventCode) = 0;
  virtual void IDevice_OnMusicStreamingEvent(std::vector<CString> music) = 0;
  virtual void IDevice_Reserved15(CString, CString, CString) = 0;
  virtual void IDevice_Reserved16() = 0;
  virtual void IDevice_Reserved17(int, int) = 0;
  virtual void IDevice_OnBatteryInfo(int level) = 0;
  // The keep-alive gave up: the device logic disconnects the phone.
  virtual void IDevice_OnDisconnectStart() = 0;
  // A keep-alive answer is missing on Wi-Fi; the user is warned.
  virtual void IDevice_OnMissingCheckConnect() = 0;
  // Usage-log codes: 1001 authentication failed, 1002 third keep-alive answer missing, 1005
  // socket error (value: its code).
  virtual void IDevice_OnSaveNuskErrorCode(int errorCode, int value) = 0;
  virtual void IDevice_OnWaitForDisconnectionThreadTermination() = 0;
  // 0 USB, 1 Wi-Fi.
  virtual void IDevice_OnSetConnectionType(int type) = 0;
};

// Implemented by the device controller; called by every device and by the device logic.
class IDeviceControllerInterface {
 public:
  virtual ~IDeviceControllerInterface() = default;

  virtual void OnPreDeviceDestroy(VexaDevice* device) = 0;
  virtual void StopFindingAllDevices() = 0;
  virtual void InvokeDeviceEvent(CString deviceId, int deviceEvent) = 0;
  virtual bool IsValidMtpConnectionForAppStart() = 0;
  virtual void InsertDeviceSuid(CString suid, CString deviceId) = 0;
};

// Implemented by the device controller: what the USB device notifier asks of it, in the
// controller's slot order ("/&%" joins two texts into one). Called on the connectivity
// library's notification thread and on the notifier's connection workers; the device logic
// calls the two-text arrival too, to connect a phone again.
class SDeviceNotifierDelegate {
 public:
  virtual ~SDeviceNotifierDelegate() = default;

  // A portable device arrived: its device is made and, for the portable-device interface
  // class in the path, its MTP service started.
  virtual void ArrivalMtpDriver(win::GUID interfaceClass, CString deviceId, CString path) = 0;
  // A phone on USB whose app has started: connect it unless another connection runs or the
  // same device is connected already.
  virtual void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText, CString suid) = 0;
  // Connects the phone; an empty usb text takes the one an earlier arrival left waiting.
  virtual void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText) = 0;
  virtual void RemoveMtpDriver(CString deviceId) = 0;
  // The phone is gone: the device logic is told (the id and text joined) and its device removed.
  virtual void RemoveMorvaneKeldaDriver(CString deviceId, CString text) = 0;
  // The USB device is gone; text is the device id, "/&%" and the instance path.
  virtual void RemoveMorvaneKeldaDriver(CString text) = 0;
  // Adds the pair unless the suid is empty or known.
  virtual void InsertDeviceSuid(CString suid, CString deviceId) = 0;
  // The connectivity service ended; a non-zero restart asks the device logic to start the
  // driver side again.
  virtual void OnConnServiceEnd(int restart) = 0;
  // Forgets the suid; the device id it had, empty when it was unknown.
  virtual CString RemoveDeviceSuid(CString suid) = 0;
  // Empty when the suid is unknown.
  virtual CString GetDeviceIdFromSuid(CString suid) = 0;
  virtual BOOL IsDeviceIdInSuidMap(CString deviceId) = 0;
  // The device registered under the suid, or null.
  virtual VexaDevice* GetDeviceFromSuid(CString suid) = 0;
  virtual CString GetLastSuid() = 0;
  // Connects the phone at the address over Wi-Fi unless a phone is connected or connecting.
  virtual void ConnectWifiDeviceIfIdle(CString ipAddress, CString deviceId) = 0;
};

// Implemented by the device main logic, the controller's event delegate.
class DeviceEventDelegate {
 public:
  virtual ~DeviceEventDelegate() = default;

  // The controller made a device, which needs its sub logic.
  virtual void SetNotifyInterface(VexaDevice* device) = 0;
  virtual void OnPreDeviceDestroy(VexaDevice* device) = 0;
  virtual void OnDeviceEvent(CString deviceId, int deviceEvent) = 0;
  // The connectivity service ended and is to be started again.
  virtual void OnDriverRestart() = 0;
  virtual void OnInitWLanLibFail() = 0;
  // The arguments of the Wi-Fi notices are not read.
  virtual void WlanNotifier_Connected(int) = 0;
  virtual void WlanNotifier_Disconnected(int) = 0;
  virtual void WlanNotifier_ConnectionAttemptFailed(CString text) = 0;
  virtual void WlanNotifier_NotifyScanComplete(int) = 0;
};

// The application's events: forwarded by the main logic to the main window.
class AppEventDelegate {
 public:
  enum AppEvent : int {
    APP_EVENT_USB_DRIVER_NOT_INSTALLED = 0,
    APP_EVENT_DRIVER_INSTALL_FAILED = 1,
    APP_EVENT_FIREWALL_ON = 2,
    APP_EVENT_DISPATCHER_READY = 3,
  };

  virtual ~AppEventDelegate() = default;
  virtual void OnAppEvent(int appEvent) = 0;
};

// Implemented by the device main logic; each sub logic calls it on its own threads.
class ISubLogicNotifyInterface {
 public:
  virtual ~ISubLogicNotifyInterface() = default;

  virtual void Call_DisconnectAllByReason(CString deviceId, int reconnect) = 0;
  virtual void Call_DisplayChanged(int isVertical) = 0;
  virtual void Call_KmsStarted() = 0;
  virtual void Call_OnCallStateChanged(int callState) = 0;
  virtual void Call_SendOfficeNotification(CString text) = 0;
  virtual void Call_SendOfficeShrRequest() = 0;
  virtual void Call_SendOfficeShrStart() = 0;
  // page: a decimal page number.
  virtual void Call_SendOfficeShrInfo(CString page) = 0;
  virtual void Call_DisconnectDevice(CString deviceId) = 0;
  // Each record is the texts of one favourite app.
  virtual void Call_FavoriteAppDownload(std::vector<std::vector<CString>> records) = 0;
  virtual void Call_Reserved10(int) = 0;
  virtual void Call_Reserved11(CString, int, int) = 0;
};

// Implemented by the device main logic; the Wi-Fi device list calls it on the discovery's
// threads.
class IDeviceListObserver {
 public:
  virtual ~IDeviceListObserver() = default;

  virtual void OnDeviceAdded(_devInfo* device) = 0;
  virtual void OnDeviceRemoved(_devInfo* device) = 0;
  virtual void OnDeviceDiscoveryTimeout() = 0;
  // A phone asks to connect: its id is checked against the allow list.
  virtual void OnCheckAllowedDeviceList(CString deviceId) = 0;
};
