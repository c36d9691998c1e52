// The USB device notifier: turns the connectivity library's notifications into connection
// attempts of the device controller. A phone that the library reports is not connected at
// once: the notifier has it start its app (the app-start indication), waits for the app's
// answer through the library, waits while another disconnection still runs or the desktop is
// locked, and only then hands the phone to the controller. The removal of the phone tears its
// connection down again. Only one phone is handled at a time: the first one reported is
// recorded as the current device until it is removed.
//
// The controller constructs it; one exists at a time, and the library's callbacks, which carry
// no context, reach it through a process-wide pointer to it.
//
// Threads: Run, FindConn2Device and SetDriverNotifier run on the device logic's thread (Run's
// connection attempt too); the callbacks on the library's notification thread; each accepted
// app answer starts a connection worker of the notifier's own. The device logic and the main
// window set the disconnecting and locked flags from theirs. The destructor ends every wait
// of the workers and joins them; it waits for a callback that is running.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "app/link/DeviceInterfaces.h"
#include "platform/text/CString.h"
#include "pontis/Connlib.h"

// How long the connection attempt waits, the product's values unless a test gives others.
struct VexaDeviceNotifierTiming {
  std::chrono::milliseconds pollInterval{200};     // another disconnection, the locked desktop
  int maxDisconnectingPolls = 50;                  // then the disconnection no longer holds it up
  std::chrono::milliseconds connectionHold{2000};  // the connection lock kept after the arrival
};

class VexaDeviceNotifier {
 public:
  // The tag of another program's app start, which this one leaves alone.
  static constexpr char kForeignAppStartTag[] = "kelda live device app start";

  explicit VexaDeviceNotifier(VexaDeviceNotifierTiming timing = {});
  ~VexaDeviceNotifier();
  VexaDeviceNotifier(const VexaDeviceNotifier&) = delete;
  VexaDeviceNotifier& operator=(const VexaDeviceNotifier&) = delete;

  // The USB side starts: delegate (not owned) is the controller from now on; a phone that is
  // attached already is looked for, then the notifications of the stack are registered.
  void Run(SDeviceNotifierDelegate* delegate, int32_t stack);
  // The last phone of the library's device list, when it is online and has a suid: it is
  // recorded, told to start its app, and connected on the calling thread.
  void FindConn2Device();
  // Registers (1) or removes (0) the device and application callbacks for the stack; the
  // application's only once the device's succeeded.
  void SetDriverNotifier(int32_t stack, int registerFlag);

  // The library's callbacks, through the process-wide instance.
  void ProcessDeviceNotification(uint32_t category, uint32_t type, const void* record);
  void ProcessAppNotification(uint32_t category, uint32_t type, const void* record);

  // Records the phone and starts the app-start indication, unless a phone is recorded already.
  void SendAppStartIndication(const CString& suid, const CString& deviceId, const CString& instancePath);
  // Hands the recorded phone to the controller once no other disconnection runs and the desktop
  // is unlocked, under the connection lock, which it keeps for the hold after the arrival.
  // Ends at once when the notifier stops meanwhile.
  void StartDeviceConnection(const CString& suid);
  // The recorded phone was removed: the indication stops, the record is cleared, the device
  // (may be null) is told, and the controller forgets the phone.
  void DisconnectDevice(VexaDevice* device, const CString& suid, const CString& instancePath);

  // The device logic's disconnect-all runs while set; a connection attempt waits for it.
  void SetDisconnecting(bool disconnecting) { _disconnecting = disconnecting; }
  bool IsDisconnecting() const { return _disconnecting; }
  // Set when the notifier removed the recorded phone, cleared when it looks for phones: the
  // device logic connects a phone again after a disconnection only while it is clear.
  bool IsDeviceRemoved() const { return _deviceRemoved; }
  // Non-zero while the desktop is locked; a connection attempt waits for the unlock.
  void SetPcLocked(int locked) { _pcLocked = locked; }
  int GetPcLocked() const { return _pcLocked; }
  int GetRegisterStatus() const { return _registerStatus; }
  bool IsAsiListening() const { return _asiListening; }
  // The recorded phone's suid; empty when none is recorded.
  CString GetCurrentSuid() const;
  bool HasCurrentDevice() const;

 private:
  static void DeviceCallback(uint32_t category, uint32_t type, const void* record);
  static void AppCallback(uint32_t category, uint32_t type, const void* record);

  // StartDeviceConnection on a worker of the notifier; finished workers are joined first.
  void StartConnectionWorker(const CString& suid);
  // Waits for duration; false when the notifier stops first.
  bool Pause(std::chrono::milliseconds duration);
  // Whether suid is the recorded phone's.
  bool IsCurrentSuid(const CString& suid) const;
  // The USB type of an entry of record version 3 and later: type 0 is not supported.
  void CheckUsbType(const ConnlibDeviceEntry& entry, VexaDevice* device);

  const VexaDeviceNotifierTiming _timing;
  std::atomic<SDeviceNotifierDelegate*> _delegate{nullptr};
  std::atomic<bool> _disconnecting{false};
  std::atomic<bool> _deviceRemoved{false};
  std::atomic<int> _pcLocked{0};
  std::atomic<int> _registerStatus{0};
  ConnlibNotificationParam _deviceParam{};
  ConnlibNotificationParam _appParam{};

  // The current device.
  mutable std::mutex _currentLock;
  CString _currentSuid;          // under _currentLock
  CString _currentDeviceId;      // under _currentLock
  CString _currentInstancePath;  // under _currentLock
  int _noCurrentDevice = 1;      // under _currentLock

  std::mutex _connectionMutex;  // taken with try_lock only
  std::atomic<bool> _asiListening{false};

  // The connection workers, and whether the notifier stops (no worker starts then).
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::mutex _stopLock;
  std::condition_variable _stopWake;
  bool _stopping = false;                       // under _stopLock
  std::list<std::unique_ptr<Worker>> _workers;  // under _stopLock
};
