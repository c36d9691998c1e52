// The one process-wide object that orchestrates phone connections. It owns the device
// controller, the usage log and the notification logic, gives every device the controller
// makes its sub logic, hears every device event and keeps the process's connection flags, and
// tells the registered windows (IDeviceMainLogicEventDelegate) what they must know. On the
// Wi-Fi side it starts and stops the discovery, answers the Wi-Fi device list and the phone's
// accept request (the allow list, or the user through the main window) and connects the phone
// the user accepted; when the link breaks it takes the whole connection down in one
// procedure, disconnect-all, and may connect the same phone again afterwards.
//
// Threads: OnDeviceEvent, the Wi-Fi notices and the device-list callbacks come on device,
// controller, Wi-Fi and discovery threads; they change the flags (atomic words) directly and
// hand what the windows see to the UI thread as dispatcher records (categories 1001, 1006 to
// 1009), which Dispatcher_Invoked delivers there. Each broadcast holds the delegate lock for
// its whole loop; a delegate must not register delegates from inside one. The sub logics call
// ISubLogicNotifyInterface on their own threads. The threads the main logic starts (the
// discovery start and stop, disconnect-all, the USB re-initialisation) are joined by its
// destructor; construct and destroy the object on the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/features/SNuskLogManager.h"
#include "app/link/DeviceInterfaces.h"
#include "app/link/DeviceMainLogicSeams.h"
#include "app/link/MorvaneKeldaSocket.h"
#include "app/link/VexaDeviceController.h"
#include "platform/sync/Clock.h"
#include "platform/text/CString.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SWaitableTimer.h"

class SDeviceMainLogic;
class SNotificationLogic;

// Implemented by the main window. Every call is a broadcast under the delegate lock; the
// thread of each slot is the one the main logic names for it (most on the UI thread,
// DeviceMainLogicEvent_OnDeviceEvent for NetworkSearched and the sub logic's reports on the
// caller's thread).
class IDeviceMainLogicEventDelegate {
 public:
  virtual ~IDeviceMainLogicEventDelegate() = default;
  virtual void DeviceMainLogicEvent_Reserved0(int, int) {}
  virtual void DeviceMainLogicEvent_KmsStarted(SDeviceMainLogic* logic) = 0;
  virtual void DeviceMainLogicEvent_RecentWifiDeviceAdded(CString name, CString deviceId, int isTablet) = 0;
  virtual void DeviceMainLogicEvent_WifiDeviceAdded(CString name, CString deviceId, int isTablet) = 0;
  virtual void DeviceMainLogicEvent_WifiDeviceRemoved(SDeviceMainLogic* logic, CString deviceId) = 0;
  virtual void DeviceMainLogicEvent_WifiInitFail(SDeviceMainLogic* logic, CString text) = 0;
  virtual void DeviceMainLogicEvent_OnDeviceEvent(SDeviceMainLogic* logic, CString deviceId, int deviceEvent) = 0;
  virtual void DeviceMainLogicEvent_WifiConnectStatusChanged(SDeviceMainLogic* logic, CString deviceId,
                                                             int status) = 0;
  virtual void DeviceMainLogicEvent_DeviceConnectionActivated(SDeviceMainLogic* logic, int activated) = 0;
  virtual void DeviceMainLogicEvent_DisplayChanged(SDeviceMainLogic* logic, int isVertical) = 0;
  virtual void DeviceMainLogicEvent_WlanConnected(SDeviceMainLogic* logic) = 0;
  virtual void DeviceMainLogicEvent_DisconnectAllStarted(SDeviceMainLogic* logic) = 0;
  virtual void DeviceMainLogicEvent_OnCallStateChanged(SDeviceMainLogic* logic, int callState) = 0;
  virtual void DeviceMainLogicEvent_ShowDeviceAllowPopup(CString name, CString deviceId) = 0;
  virtual void DeviceMainLogicEvent_OnCallForwardFailed(SDeviceMainLogic* logic, int errorCode) = 0;
  virtual void DeviceMainLogicEvent_WifiUnstable() = 0;
};

// The waits and the controller of a main logic; the product's unless a test gives others.
struct DeviceMainLogicParameters {
  DWORD autoConnectionDueMs = 5000;
  DWORD disconnectAllPollMs = 200;     // the discovery start and the USB re-initialisation
  DWORD serviceRunningPollMs = 1000;   // the USB re-initialisation's wait for "pontisvc"
  DWORD scanCompleteWaitMs = 10000;    // a scan report while no phone is connected
  DWORD interruptAuthenticationPauseMs = 500;
  std::shared_ptr<win::Clock> clock;   // the auto-connection timer's; null: the platform's
  DriverStartupEnvironment driverEnvironment = DefaultDriverStartupEnvironment();
  VexaDeviceParameters deviceParameters;
  // Whether the connectivity service runs (SUtil::IsServiceRunning when empty).
  std::function<bool(const CString& service)> isServiceRunning;
};

class SDeviceMainLogic : public DeviceEventDelegate,
                         public IMorvaneKeldaSocketEventListener,
                         public IDeviceListObserver,
                         public IDispatcherInvokeDelegate,
                         public ISubLogicNotifyInterface,
                         public AppEventDelegate,
                         public IWaitableTimerDelegate {
 public:
  // Dispatcher records the main logic posts to itself.
  enum Category : int {
    CATEGORY_DEVICE_EVENT = 1001,
    CATEGORY_WIFI = 1006,
    CATEGORY_WLAN_NOTIFIER = 1007,
    CATEGORY_CONNECTION_ACTIVATED = 1008,
    CATEGORY_APP_EVENT = 1009,
  };
  // The kinds of the 1006 records.
  enum WifiKind : int {
    WIFI_CONNECT_STATUS = 0,
    WIFI_DEVICE_ADDED = 1,
    WIFI_DEVICE_REMOVED = 2,
    WIFI_INIT_FAIL = 3,
    WIFI_SHOW_ALLOW_POPUP = 4,
    WIFI_UNSTABLE = 7,
  };
  // The kinds of the 1007 records.
  enum WlanKind : int { WLAN_CONNECTED = 0, WLAN_DISCONNECTED = 1, WLAN_CONNECTION_ATTEMPT_FAILED = 2 };
  // The 1006 and 1007 records.
  struct WifiRecord : SInvokeArgument {
    WifiRecord(int category, int kind_, CString id, CString name_, int status_)
        : SInvokeArgument(category), kind(kind_), deviceId(std::move(id)), name(std::move(name_)), status(status_) {}
    int kind;
    CString deviceId;
    CString name;
    int status;
  };
  // The main window's commands the main logic posts.
  static constexpr int kCommandDisconnect = 706;
  // The device events the main logic treats that neither the device nor the controller names.
  static constexpr int kEventQrClientDetected = 37;
  static constexpr int kUsageRecordMismatch = 1004;
  static constexpr int kMaxAutoConnectionRetries = 10;

  // The process's main logic, made on the first call with the program's neighbours (given
  // before with SetNeighbours).
  static SDeviceMainLogic& GetInstance();
  // The neighbours GetInstance makes the process's main logic with. Before the first call.
  static void SetNeighbours(DeviceMainLogicNeighbours neighbours);

  explicit SDeviceMainLogic(DeviceMainLogicNeighbours neighbours = {}, DeviceMainLogicParameters parameters = {});
  ~SDeviceMainLogic() override;
  SDeviceMainLogic(const SDeviceMainLogic&) = delete;
  SDeviceMainLogic& operator=(const SDeviceMainLogic&) = delete;

  // --- GUI delegates (any thread) --------------------------------------------------------
  void AddDeviceMainLogicEventDelegate(IDeviceMainLogicEventDelegate* delegate);
  void SetAppEventDelegate(AppEventDelegate* delegate);
  // The main window gets OnAppEvent(3) on the UI thread once the dispatcher runs.
  void OnPostInitInstance();

  // --- USB side --------------------------------------------------------------------------
  // Starts the USB side once (until StopDevice); initDriver: the connectivity library is
  // started anew first. Answers 0.
  int StartDevice(BOOL initDriver);
  void StopDevice();
  void StartConnection();  // StartDevice(TRUE), then StartWifiDiscovery
  void StopConnection();   // StopDevice
  // The connecting phone's app is started again over MTP (VexaDevice::SendApkAutoStart).
  void SendAllApkStart();

  // --- Flags (any thread) ----------------------------------------------------------------
  void SetIsConnected(BOOL connected);
  BOOL IsConnected();
  void SetDeviceConnectionActivated(BOOL activated);
  BOOL IsDeviceConnectionActivated() const { return _deviceConnectionActivated; }
  BOOL IsAppFinished() const { return _isAppFinished; }
  BOOL IsStartDevice() const { return _isStartDevice; }
  BOOL IsValidToConnect() const { return _isValidToConnect; }
  void SetValidToConnect(BOOL valid) { _isValidToConnect = valid; }
  BOOL IsQrClientDetected() const { return _isQrClientDetected; }
  void SetAllDevicesDisconnect();
  DeviceInfo* GetDeviceInfo(CString deviceId);
  void OnCableDisconnected(CString deviceId);
  void OnCallForwardFailed(int errorCode);
  void PlayNotificationSound();
  // The text on the clipboard as Unicode text, every line ending carriage return and line feed.
  void SetClipboardText(CString text);
  // The secure-confirm answer for the device that asked for it.
  void SecureConfirmApproval(CString code, int result);

  // --- Wi-Fi side ------------------------------------------------------------------------
  void StartWifiDiscovery();
  void StopWifiDiscovery();
  void ConnectToWifiDevice(CString deviceId, CString name, int report);
  CString GetWifiDeviceFriendlyName(CString deviceId);
  CString GetConnectedDeviceMacAddress();
  bool IsDeviceAlreadyAllowed(CString deviceId);
  void SendAllowDevice(CString deviceId);
  void SendDisallowDevice(CString deviceId);
  void InvokeWifiDeviceConnectStatusEvent(CString deviceId, int status);
  void UnstableWifiDetected();
  void SetConnectionType(int mode);
  int GetConnectionType() const { return _connectionMode; }
  void SetAutoConnectionStop(BOOL stop);
  BOOL IsAutoConnectionStop() const { return _isAutoConnectionStop; }
  BOOL IsAllowedDevice() const { return _isAllowedDevice; }
  // The auto-connection list (a copy).
  std::vector<CString> GetAddedDeviceList();

  // --- Disconnect-all and recovery --------------------------------------------------------
  void DisconnectAllThreadStart(BOOL useThread);
  void DisconnectAllThreadMain();
  void WaitForDisconnectionThread();
  void ReinitializeUSBConnection();
  bool IsDisconnectAllRunning() const { return _isDisconnectAllRunning; }
  BOOL IsReconnectionScheduled() const { return _isReconnectionScheduled; }
  // Waits until no thread the main logic started runs any more; false when the wait ran out.
  bool WaitForWorkers(DWORD milliseconds);

  // --- The sub logics -----------------------------------------------------------------------
  // Whoever uses a sub logic holds a share of it, so that a device going on its thread meanwhile
  // cannot delete it under the user.
  std::shared_ptr<IDeviceSubLogic> GetConnectedSubLogic();
  std::shared_ptr<IDeviceSubLogic> GetConnectingSubLogic();
  VexaDeviceController& GetDeviceController() { return _deviceController; }
  SNuskLogManager* GetNuskLogManager() { return _nuskLogManager.get(); }
  SNotificationLogic* GetNotificationLogic() { return _notificationLogic.get(); }
  // The usage log's connection kind (1 Wi-Fi, 0 USB), as the last DeviceNameReceived set it.
  int GetNuskConnectionKind() const { return _nuskConnectionKind; }
  // Set once the phone sent its favourite-app lists.
  BOOL IsFavoriteAppDownload() const { return _isFavoriteAppDownload; }

  // DeviceEventDelegate.
  void SetNotifyInterface(VexaDevice* device) override;
  void OnPreDeviceDestroy(VexaDevice* device) override;
  void OnDeviceEvent(CString deviceId, int deviceEvent) override;
  void OnDriverRestart() override;
  void OnInitWLanLibFail() override;
  void WlanNotifier_Connected(int) override;
  void WlanNotifier_Disconnected(int) override;
  void WlanNotifier_ConnectionAttemptFailed(CString text) override;
  void WlanNotifier_NotifyScanComplete(int) override;

  // IDeviceListObserver.
  void OnDeviceAdded(_devInfo* device) override;
  void OnDeviceRemoved(_devInfo* device) override;
  void OnDeviceDiscoveryTimeout() override;
  void OnCheckAllowedDeviceList(CString deviceId) override;

  // IDispatcherInvokeDelegate (UI thread).
  void Dispatcher_Invoked(SInvokeArgument* record) override;
  void Call_DeviceEvent(CString deviceId, int deviceEvent);
  void Call_WlanConnected();
  void Call_WifiDeviceAdded(CString deviceId);
  void Call_WifiDeviceRemoved(CString deviceId);

  // ISubLogicNotifyInterface.
  void Call_DisconnectAllByReason(CString deviceId, int reconnect) override;
  void Call_DisplayChanged(int isVertical) override;
  void Call_KmsStarted() override;
  void Call_OnCallStateChanged(int callState) override;
  void Call_SendOfficeNotification(CString text) override;
  void Call_SendOfficeShrRequest() override;
  void Call_SendOfficeShrStart() override;
  void Call_SendOfficeShrInfo(CString page) override;
  void Call_DisconnectDevice(CString deviceId) override;
  void Call_FavoriteAppDownload(std::vector<std::vector<CString>> records) override;
  void Call_Reserved10(int) override {}
  void Call_Reserved11(CString, int, int) override {}

  // AppEventDelegate: 0 to 3 go to the application delegate, anything else is dropped.
  void OnAppEvent(int appEvent) override;

  // IWaitableTimerDelegate: the auto-connection timer.
  void WaitableTimer_OnTimer(SWaitableTimer* timer) override;
  SWaitableTimer* GetAutoConnectionTimer() { return _pAutoConnectionTimer.get(); }

 private:
  // The usage log's records go to the connected phone.
  class NuskLink : public features::INuskLogDeviceLink {
   public:
    explicit NuskLink(SDeviceMainLogic& logic) : _logic(logic) {}
    bool IsConnected() override;
    void SendMainControlMessage_NuskLog(MorvaneKeldaMain::MainMsgNuskLog& record) override;

   private:
    SDeviceMainLogic& _logic;
  };

  // Calls fn on every registered delegate under the delegate lock.
  void Broadcast(const std::function<void(IDeviceMainLogicEventDelegate&)>& fn);
  void Post(std::unique_ptr<SInvokeArgument> record);
  void PostWifi(int kind, CString deviceId, CString name = CString(), int status = 0);
  // Runs body on a thread the destructor joins; finished ones are joined first.
  void StartWorker(std::function<void()> body);
  void ReapWorkers();
  // Pauses up to milliseconds; false when the main logic is being destroyed.
  bool Pause(DWORD milliseconds);

  void OnNetworkSearched(const CString& deviceId, VexaDevice& device);
  void RequestStartKMS(const CString& deviceId);
  void StartWifiDiscoveryThread();
  void FinishWifiAnswer(CString deviceId, bool allow);
  void ReconnectWithoutDriverRestart(const CString& deviceId);
  // The share of the device's sub logic, or null.
  std::shared_ptr<IDeviceSubLogic> SubLogicOf(VexaDevice* device);

  const DeviceMainLogicNeighbours _neighbours;
  const DeviceMainLogicParameters _parameters;

  std::atomic<bool> _isDisconnectAllRunning{false};
  std::atomic<BOOL> _isCableRemoved{FALSE};
  std::vector<IDeviceMainLogicEventDelegate*> _vectorDeviceLogicEventDelegate;  // under _delegateLock
  std::recursive_mutex _delegateLock;
  std::atomic<AppEventDelegate*> _appEventDelegate{nullptr};
  std::atomic<BOOL> _isConnected{FALSE};
  std::atomic<BOOL> _isAppFinished{FALSE};
  std::atomic<BOOL> _deviceConnectionActivated{FALSE};
  std::atomic<BOOL> _isAutoConnectionStop{FALSE};
  std::atomic<BOOL> _isStartDevice{FALSE};
  std::atomic<BOOL> _isValidToConnect{FALSE};
  std::atomic<BOOL> _isReconnectionScheduled{FALSE};
  std::atomic<BOOL> _isQrClientDetected{FALSE};
  std::atomic<int> _nuskConnectionKind{0};
  std::atomic<int> _connectionMode{0};
  std::atomic<BOOL> _isAllowedDevice{FALSE};
  std::atomic<BOOL> _isFavoriteAppDownload{FALSE};

  std::mutex _textLock;
  CString _reconnectionDeviceId;   // under _textLock
  CString _secureConfirmDeviceId;  // under _textLock

  VexaDeviceController _deviceController;
  NuskLink _nuskLink{*this};
  std::unique_ptr<SNuskLogManager> _nuskLogManager;
  std::unique_ptr<SNotificationLogic> _notificationLogic;

  // The sub logics by device, the connected and the connecting one.
  std::mutex _subLogicLock;
  std::map<VexaDevice*, std::shared_ptr<IDeviceSubLogic>> _subLogics;  // under _subLogicLock
  std::shared_ptr<IDeviceSubLogic> _connectedSubLogic;                  // under _subLogicLock
  std::shared_ptr<IDeviceSubLogic> _connectingSubLogic;                 // under _subLogicLock

  std::recursive_mutex _addedListLock;  // also the Wi-Fi connect step
  std::vector<CString> _addedDeviceList;  // under _addedListLock
  int _autoConnectionRetries = 0;         // under _addedListLock
  std::unique_ptr<SWaitableTimer> _pAutoConnectionTimer;

  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex _workerLock;
  std::condition_variable _workerChanged;
  bool _closing = false;                        // under _workerLock
  std::list<std::unique_ptr<Worker>> _workers;  // under _workerLock
};
