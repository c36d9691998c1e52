// The device controller: the phones the program knows, one device and one identity record per
// device id, and the suids of the phones attached over USB. It turns the USB device notifier's
// arrivals and removals into devices that connect and go, passes every device event on to the
// device logic, and keeps the connected and connecting state that keeps a second phone from
// connecting meanwhile. Before a phone can be found on USB it starts the connectivity library
// and opens one stack of it; a library that does not start has the connectivity service
// restarted (the service layer's "kelda-net stop pontisvc" and "start pontisvc", at most 10 s
// each) and is tried once more, and a missing or outdated USB driver is installed first,
// through the main window, which reports the end of the installation.
//
// Threads: InitDriver, Run and StopThread run on the device logic's thread;
// DriverInstallComplete comes from the main window's thread while InstallDriver waits for it.
// The notifier's slots come on the library's notification thread and the notifier's workers,
// the devices' calls on their connect, socket and timer threads, the rest from the device
// logic and the user interface. The maps have a lock of their own, never held while a device
// or a delegate is called; the controller lock serialises the making and connecting of devices.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/link/DeviceInfo.h"
#include "app/link/DeviceInterfaces.h"
#include "app/link/VexaDevice.h"
#include "app/link/VexaDeviceNotifier.h"
#include "platform/sync/Sync.h"

// What the start-up asks of the machine, the product's own unless a test gives others.
struct DriverStartupEnvironment {
  std::function<int()> isUsbDriverInstalled;
  std::function<int()> isLatestDriver;
  std::function<int()> isConnServiceInstalled;
  // Starts the program with its arguments; a handle that is signalled when it has ended (the
  // caller closes it), or null when it could not be started (the last error says why).
  std::function<HANDLE(const std::string& program, const std::vector<std::string>& args)> startProcess;
  DWORD serviceCommandWaitMs = 10000;  // each of "stop" and "start"
  // The main window reports every end of an installation; should it not, the start-up goes
  // on as after a failed one.
  DWORD installWaitMs = 300000;
};

// The installed checks of the settings and the program started from the install folder (then
// PATH).
DriverStartupEnvironment DefaultDriverStartupEnvironment();

// What the controller asks of a device's MTP service, which the MTP side provides.
class IDeviceMtpService {
 public:
  virtual ~IDeviceMtpService() = default;
  // Starts the service of the portable device at path; isConnected: a phone's main channel is
  // up already.
  virtual void StartService(VexaDevice& device, const CString& path, BOOL isConnected) = 0;
  // Waits up to milliseconds for the device's MTP service; true once it is up.
  virtual bool WaitForMtpReady(VexaDevice& device, DWORD milliseconds) = 0;
};

// The program's MTP side: the device's own MTP start thread and its MTP ready event.
class VexaDeviceMtpService final : public IDeviceMtpService {
 public:
  void StartService(VexaDevice& device, const CString& path, BOOL isConnected) override {
    device.StartService(path, isConnected);
  }
  bool WaitForMtpReady(VexaDevice& device, DWORD milliseconds) override {
    return device.WaitForMtpReady(milliseconds);
  }
};

class VexaDeviceController : public SDeviceNotifierDelegate, public IDeviceControllerInterface {
 public:
  // The device events the controller raises itself or treats specially (the rest are the
  // device's, VexaDevice.h).
  enum ControllerEvent : int {
    DEVICE_EVENT_DROPPED_WHILE_CONNECTED = 24,  // no name of its own
    DEVICE_EVENT_DEVICE_REMOVED = 21,
    DEVICE_EVENT_MISMATCHED_VERSION = 27,
    DEVICE_EVENT_OTHER_USB_DEVICE_ARRIVED = 28,  // id "/&%" usb text
    DEVICE_EVENT_RECONNECTED_VIA_USB = 30,       // id "/&%" usb text
    DEVICE_EVENT_USB_DEVICE_ARRIVED = 32,
    DEVICE_EVENT_WIFI_DEVICE_CREATING = 37,
    DEVICE_EVENT_DRIVER_REMOVED = 41,  // id "/&%" text
  };
  static constexpr wchar_t kSeparator[] = L"/&%";
  // The portable-device interface class, as it appears in a device path.
  static constexpr wchar_t kPortableDeviceClass[] = L"{6AC27878-A6FA-4155-BA85-F98F491D4F33}";
  static constexpr DWORD kMtpReadyWaitMs = 3000;
  // How long after a version mismatch no MTP connection may start the phone's app.
  static constexpr int64_t kAppStartHoldSeconds = 10;

  explicit VexaDeviceController(DriverStartupEnvironment environment = DefaultDriverStartupEnvironment(),
                                VexaDeviceParameters deviceParameters = {});
  ~VexaDeviceController() override;
  VexaDeviceController(const VexaDeviceController&) = delete;
  VexaDeviceController& operator=(const VexaDeviceController&) = delete;

  // The main logic, which hears every device event; null detaches. Set before Run.
  void SetEventDelegate(DeviceEventDelegate* delegate) { _eventDelegate = delegate; }
  // The main logic's forwarder of app events; null detaches.
  void SetAppEventDelegate(AppEventDelegate* delegate) { _appEventDelegate = delegate; }
  // The MTP side (not owned); null restores the program's own (VexaDeviceMtpService).
  void SetMtpService(IDeviceMtpService* service) { _mtpService = service ? service : &_defaultMtpService; }

  // TRUE when the library is started and a stack is open. Again while initialised, the stack
  // is closed and the library cleaned up first.
  BOOL InitDriver();
  // TRUE when a stack is open, now or before.
  BOOL DriverStackOpen();
  // TRUE when the library is started: two rounds, the service restarted (or the driver
  // installed) between them; a service of another protocol version ends it at once.
  BOOL DriverStartup();
  void DriverServiceRestart();
  // TRUE when the main window reports a successful installation in time.
  BOOL InstallDriver();
  // The main window: the installation has ended. Any thread.
  void DriverInstallComplete(BOOL success);
  void InvokeAppEvent(int appEvent);

  // The notifier looks for attached phones, then listens to the stack.
  void Run();
  // The notifier stops listening and every device goes.
  void StopThread();

  // SDeviceNotifierDelegate.
  void ArrivalMtpDriver(win::GUID interfaceClass, CString deviceId, CString path) override;
  void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText, CString suid) override;
  void ArrivalMorvaneKeldaDriver(CString deviceId, CString usbText) override;
  void RemoveMtpDriver(CString deviceId) override;
  void RemoveMorvaneKeldaDriver(CString deviceId, CString text) override;
  void RemoveMorvaneKeldaDriver(CString text) override;
  void InsertDeviceSuid(CString suid, CString deviceId) override;
  void OnConnServiceEnd(int restart) override;
  CString RemoveDeviceSuid(CString suid) override;
  CString GetDeviceIdFromSuid(CString suid) override;
  BOOL IsDeviceIdInSuidMap(CString deviceId) override;
  VexaDevice* GetDeviceFromSuid(CString suid) override;
  CString GetLastSuid() override;
  void ConnectWifiDeviceIfIdle(CString ipAddress, CString deviceId) override;

  // IDeviceControllerInterface.
  void OnPreDeviceDestroy(VexaDevice* device) override;
  void StopFindingAllDevices() override;
  void InvokeDeviceEvent(CString deviceId, int deviceEvent) override;
  // TRUE when the last version mismatch is more than the hold ago (or there was none).
  bool IsValidMtpConnectionForAppStart() override;

  // The device of the id, or null. The device lives until it is removed.
  VexaDevice* GetDevice(CString deviceId);
  // The id's record, made empty for an unknown id; the waiting arrival texts are forgotten.
  DeviceInfo* GetDeviceInfo(CString deviceId);
  // The id's device, made when there is none yet and the event delegate is set (null without).
  VexaDevice* CreateDevice(CString deviceId, CString usbText);
  // The device goes unless its phone is still attached on USB (its id in the suid map); then
  // its record, and device event 21.
  void RemoveDevice(CString deviceId);
  // The user disconnects the phone: DisconnectThread on the calling thread.
  void Disconnect(CString deviceId);
  void DisconnectThread(CString deviceId);
  // Every device disconnected and gone, the flags cleared; the records stay.
  void RemoveAllDevice();
  // report: device event 37 first.
  void ConnectWifiDevice(CString deviceId, CString ipAddress, int report);
  // The shell path of the phone's storage folder.
  CString GetPathForMTP(CString deviceId);
  void SetLastDisconnectTime();

  void SetConnected(BOOL connected);
  void SetConnecting(BOOL connecting);
  BOOL IsConnected() const { return _isConnected; }
  BOOL IsConnecting() const { return _isConnecting; }
  // Set when the connectivity service reported its end; the USB re-initialisation clears it.
  BOOL IsConnServiceEnded() const { return _isConnServiceEnded; }
  void SetConnServiceEnded(BOOL ended) { _isConnServiceEnded = ended; }
  int64_t GetLastDisconnectTime() const { return _lastDisconnectTime; }

  int32_t GetStackHandle() const { return _stackHandle; }
  // The USB device notifier, made and destroyed with the controller.
  VexaDeviceNotifier& GetDeviceNotifier() { return _deviceNotifier; }
  BOOL IsDriverInited() const { return _isDriverInited; }

 private:
  // Runs "kelda-net <verb> pontisvc" and waits for it; false when the restart is to end here.
  bool RunServiceCommand(const char* verb);
  // The id's device with a share of it, or null.
  std::shared_ptr<VexaDevice> FindDevice(const CString& deviceId);
  // RemoveDevice's two halves: the device out of the map (null when it is not there or still
  // attached on USB), then its end, its record's and device event 21.
  std::shared_ptr<VexaDevice> TakeDeviceForRemoval(const CString& deviceId);
  void FinishRemoval(const CString& deviceId, std::shared_ptr<VexaDevice> device);
  // OnPreDeviceDestroy, then the map's share let go (the device goes with the last share).
  void DestroyDevice(std::shared_ptr<VexaDevice> device, const wchar_t* function);
  // Seconds since 1970 on the system clock.
  static int64_t NowSeconds();

  const DriverStartupEnvironment _environment;
  const VexaDeviceParameters _deviceParameters;
  std::atomic<BOOL> _isConnected{FALSE};
  std::atomic<BOOL> _isConnecting{FALSE};
  std::atomic<BOOL> _closing{false};
  std::recursive_mutex _controllerLock;  // the making and connecting of devices
  std::atomic<DeviceEventDelegate*> _eventDelegate{nullptr};
  VexaDeviceMtpService _defaultMtpService;
  std::atomic<IDeviceMtpService*> _mtpService{&_defaultMtpService};

  mutable std::mutex _mapLock;
  std::map<CString, std::shared_ptr<VexaDevice>> _devices;  // under _mapLock
  std::map<CString, CString> _suidMap;                      // under _mapLock: suid to device id
  // Under _mapLock; a record outlives its device until RemoveDevice or RemoveMtpDriver.
  std::map<CString, std::unique_ptr<DeviceInfo>> _deviceInfos;
  CString _lastSuid;        // under _mapLock
  CString _pendingSuid;     // under _mapLock
  CString _pendingUsbText;  // under _mapLock

  std::atomic<int32_t> _stackHandle{0};
  std::atomic<BOOL> _isDriverInited{FALSE};
  HANDLE _installEvent = nullptr;  // auto-reset
  std::atomic<BOOL> _installResult{TRUE};
  std::atomic<BOOL> _isConnServiceEnded{FALSE};
  std::atomic<int64_t> _lastDisconnectTime{-1};
  std::atomic<AppEventDelegate*> _appEventDelegate{nullptr};
  // Destroyed before the rest, after the library has been cleaned up: no callback comes any
  // more, and its connection workers are joined.
  VexaDeviceNotifier _deviceNotifier;
};
