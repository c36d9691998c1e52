// The device controller: so far its start of the connectivity library, and the USB device
// notifier it holds. Before a phone can be found on USB the library is started and one stack
// of it opened; a library that does not start has the connectivity service restarted (the
// service layer's "kelda-net stop pontisvc" and "start pontisvc", at most 10 s each) and is
// tried once more, and a missing or outdated USB driver is installed first, through the main
// window, which reports the end of the installation.
//
// Threads: InitDriver and the start-up steps run on the device logic's thread;
// DriverInstallComplete comes from the main window's thread while InstallDriver waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/link/DeviceInterfaces.h"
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

class VexaDeviceController {
 public:
  explicit VexaDeviceController(DriverStartupEnvironment environment = DefaultDriverStartupEnvironment());
  ~VexaDeviceController();
  VexaDeviceController(const VexaDeviceController&) = delete;
  VexaDeviceController& operator=(const VexaDeviceController&) = delete;

  // The main logic's forwarder of app events; null detaches.
  void SetAppEventDelegate(AppEventDelegate* delegate) { _appEventDelegate = delegate; }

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

  int32_t GetStackHandle() const { return _stackHandle; }
  // The USB device notifier, made and destroyed with the controller.
  VexaDeviceNotifier& GetDeviceNotifier() { return _deviceNotifier; }
  BOOL IsDriverInited() const { return _isDriverInited; }

 private:
  // Runs "kelda-net <verb> pontisvc" and waits for it; false when the restart is to end here.
  bool RunServiceCommand(const char* verb);

  const DriverStartupEnvironment _environment;
  std::atomic<int32_t> _stackHandle{0};
  std::atomic<BOOL> _isDriverInited{FALSE};
  HANDLE _installEvent = nullptr;  // auto-reset
  std::atomic<BOOL> _installResult{TRUE};
  std::atomic<AppEventDelegate*> _appEventDelegate{nullptr};
  // Destroyed before the rest, after the library has been cleaned up: no callback comes any
  // more, and its connection workers are joined.
  VexaDeviceNotifier _deviceNotifier;
};
