// The events of a phone's connection that the user interface follows: the main control
// channel, the screen-sharing, inter-device and keyboard-and-mouse channels coming and going,
// the Wi-Fi discovery, the pass-key confirmation, the phone's name and the end of the phone
// application. The device logic and the keyboard-and-mouse manager post them from their
// threads; on the UI thread the observer tells the main window and the device skin panel.
//
// Threads: the posting operations (Set...) and PostEvent on any thread; everything else on
// the UI thread.
#pragma once

#include <memory>

#include "app/link/Observer.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

// Implemented by the windows that follow the connection. The slots keep their order.
class IDeviceConnectionEventDelegate {
 public:
  virtual void OnMainChannelConnectedEvent() = 0;
  virtual void OnMainChannelDisconnectedEvent() = 0;
  virtual void OnDisconnectThreadStartedEvent() = 0;
  virtual void OnPssConnectedEvent() = 0;
  virtual void OnPssDisconnectedEvent() = 0;
  virtual void OnIdcConnectedEvent() = 0;
  virtual void OnPssConnectionFailedEvent(int failCode) = 0;
  virtual void OnPreKmsRunHookEvent() = 0;
  virtual void OnKmsChannelConnectedEvent() = 0;
  virtual void OnKmsDisconnectedEvent() = 0;
  virtual void OnPreChangeKmsToPssEvent() = 0;
  virtual void OnPreChangePssToKmsEvent() = 0;
  virtual void OnConnectableUsbDeviceDetectedEvent(CString deviceName, CString suid, CString deviceID,
                                                   CString deviceInstancePath) = 0;
  virtual void OnFailedStartWifiDiscoveryEvent(int count, BOOL isDiscoveryStarted) = 0;
  virtual void OnStopWifiDiscoveryEvent() = 0;
  virtual void OnValidToConnect(BOOL isValid) = 0;
  // sSecureNumber is the six-digit pass key the user is to confirm.
  virtual void OnSecureConfirmEvent(CString sSecureNumber, CString sDeviceName) = 0;
  virtual void OnDeviceNameReceived(CString sDeviceName, BOOL isUSBConnecting) = 0;
  virtual void OnAppFinishedByReason(CString reason) = 0;

 protected:
  ~IDeviceConnectionEventDelegate() = default;
};

// Category 100. Which index each field serves is given beside it.
class SDeviceConnectionEventInvokeArgument : public SEventInvokeArgument {
 public:
  using SEventInvokeArgument::SEventInvokeArgument;
  int count = 0;               // FAILED_START_WIFI_DISCOVERY
  BOOL discoveryStarted = 0;   // FAILED_START_WIFI_DISCOVERY
  CString deviceName;          // CONNECTABLE_USB_DEVICE_DETECTED, SECURE_CONFIRM, DEVICE_NAME_RECEIVED
  CString suid;                // CONNECTABLE_USB_DEVICE_DETECTED
  CString deviceId;            // CONNECTABLE_USB_DEVICE_DETECTED
  CString deviceInstancePath;  // CONNECTABLE_USB_DEVICE_DETECTED
  CString reason;              // APP_FINISHED_BY_REASON
  CString secureNumber;        // SECURE_CONFIRM: the pass key
  BOOL usbConnecting = 0;      // DEVICE_NAME_RECEIVED
  int failCode = 0;            // PSS_CONNECTION_FAILED
  BOOL valid = 0;              // VALID_TO_CONNECT
};

class SDeviceConnectionEventObserver : public IDeviceConnectionEventDelegate,
                                       public Observer<IDeviceConnectionEventDelegate>,
                                       public IDispatcherInvokeDelegate {
 public:
  static constexpr int kCategory = 100;
  // The event indices of a category-100 record. PRE_CHANGE_PSS_TO_KMS,
  // FAILED_START_WIFI_DISCOVERY and CONNECTABLE_USB_DEVICE_DETECTED are delivered when a
  // record carries them, but nothing posts them.
  enum Event : int {
    MAIN_CHANNEL_CONNECTED = 0,
    MAIN_CHANNEL_DISCONNECTED = 1,
    PSS_CONNECTED = 2,
    PSS_DISCONNECTED = 3,
    IDC_CONNECTED = 4,
    PSS_CONNECTION_FAILED = 5,
    PRE_KMS_RUN_HOOK = 6,
    KMS_CHANNEL_CONNECTED = 7,
    KMS_DISCONNECTED = 8,
    PRE_CHANGE_KMS_TO_PSS = 9,
    PRE_CHANGE_PSS_TO_KMS = 10,
    FAILED_START_WIFI_DISCOVERY = 101,
    STOP_WIFI_DISCOVERY = 102,
    CONNECTABLE_USB_DEVICE_DETECTED = 103,
    VALID_TO_CONNECT = 110,
    DISCONNECT_THREAD_STARTED = 111,
    SECURE_CONFIRM = 112,
    DEVICE_NAME_RECEIVED = 113,
    APP_FINISHED_BY_REASON = 114,
  };

  // Broadcasts: each calls the same slot on every registered delegate.
  void OnMainChannelConnectedEvent() override;
  void OnMainChannelDisconnectedEvent() override;
  void OnDisconnectThreadStartedEvent() override;
  void OnPssConnectedEvent() override;
  void OnPssDisconnectedEvent() override;
  void OnIdcConnectedEvent() override;
  void OnPssConnectionFailedEvent(int failCode) override;
  void OnPreKmsRunHookEvent() override;
  void OnKmsChannelConnectedEvent() override;
  void OnKmsDisconnectedEvent() override;
  void OnPreChangeKmsToPssEvent() override;
  void OnPreChangePssToKmsEvent() override;
  void OnConnectableUsbDeviceDetectedEvent(CString deviceName, CString suid, CString deviceID,
                                           CString deviceInstancePath) override;
  void OnFailedStartWifiDiscoveryEvent(int count, BOOL isDiscoveryStarted) override;
  void OnStopWifiDiscoveryEvent() override;
  void OnValidToConnect(BOOL isValid) override;
  void OnSecureConfirmEvent(CString sSecureNumber, CString sDeviceName) override;
  void OnDeviceNameReceived(CString sDeviceName, BOOL isUSBConnecting) override;
  void OnAppFinishedByReason(CString reason) override;

  // Posting: each builds its record and hands it to the UI thread; none waits.
  void SetMainChannelConnectedEvent();
  void SetMainChannelDisconnectedEvent();
  void SetPssConnectedEvent();
  void SetPssDisconnectedEvent();
  void SetIdcConnectedEvent();
  void SetPssConnectionFailedEvent(int failCode);
  void SetPreKmsRunHookEvent();
  void SetKmsChannelConnectedEvent();
  void SetKmsDisconnectedEvent();
  void SetPreChangeKmsToPss();
  void SetStopWifiDiscoveryEvent();
  void SetValidToConnect(BOOL isValid);
  void SetDisconnectThreadStartedEvent();
  void SetSecureConfirmEvent(const CString& sSecureNumber, const CString& sDeviceName);
  void SetDeviceNameReceivedEvent(const CString& sDeviceName, BOOL isUSBConnecting);
  void SetAppFinishedByReason(const CString& reason);
  // A record filled by its source; the category and the target are set here.
  void PostEvent(std::unique_ptr<SDeviceConnectionEventInvokeArgument> record);

  void Dispatcher_Invoked(SInvokeArgument* record) override;
};
