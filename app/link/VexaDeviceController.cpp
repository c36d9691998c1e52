#include "app/link/VexaDeviceController.h"

#include "app/link/ConnlibFunctions.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "platform/process/Process.h"

namespace {

constexpr int kStartupRounds = 2;
// The program that starts and stops services by name, in the install folder or on PATH.
constexpr char kNetProgram[] = "kelda-net";
constexpr char kServiceName[] = "pontisvc";

HANDLE StartFromInstallFolder(const std::string& program, const std::vector<std::string>& args) {
  const std::string path = win::process::ResolveProgram(program);
  if (path.empty()) {
    win::SetLastError(win::ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  win::PROCESS_INFORMATION info{};
  const DWORD error = win::process::StartProgram(path, args, &info);
  if (error != win::ERROR_SUCCESS) {
    win::SetLastError(error);
    return nullptr;
  }
  win::CloseHandle(info.hThread);
  return info.hProcess;
}

}  // namespace

DriverStartupEnvironment DefaultDriverStartupEnvironment() {
  DriverStartupEnvironment environment;
  environment.isUsbDriverInstalled = EnvironVar::IsUSBDriverInstalled;
  environment.isLatestDriver = EnvironVar::IsLatestDriver;
  environment.isConnServiceInstalled = EnvironVar::IsConnServiceInstalled;
  environment.startProcess = StartFromInstallFolder;
  return environment;
}

VexaDeviceController::VexaDeviceController(DriverStartupEnvironment environment)
    : _environment(std::move(environment)) {
  _installEvent = win::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  _Log(1, L"VexaDeviceController::VexaDeviceController", __LINE__,
       L"============================ DeviceController will be Created");
}

VexaDeviceController::~VexaDeviceController() {
  static const wchar_t kFn[] = L"VexaDeviceController::~VexaDeviceController";
  _Log(1, kFn, __LINE__, L"============================ DeviceController will be Destroyed");
  _appEventDelegate = nullptr;
  if (const int32_t stack = _stackHandle.exchange(0)) Connlib().StackClose(stack);
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Connlib Stack Closed");
  Connlib().Cleanup();
  _isDriverInited = FALSE;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Connlib Cleaned up");
  _Log(1, kFn, __LINE__, L"============================ DeviceController Destroyed");
  win::CloseHandle(_installEvent);
}

BOOL VexaDeviceController::InitDriver() {
  static const wchar_t kFn[] = L"VexaDeviceController::InitDriver";
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] _isDriverInited: %d", int(_isDriverInited));
  if (_isDriverInited) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] hStack = %d", int(_stackHandle));
    const int32_t error = Connlib().StackClose(_stackHandle);
    _stackHandle = 0;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackClose finished, error code = %d \n",
         int(error));
    Connlib().Cleanup();
    _isDriverInited = FALSE;
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibCleanup finished \n");
  }
  if (!DriverStartup()) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DriverStartup failed");
    return FALSE;
  }
  if (!DriverStackOpen()) return FALSE;
  _isDriverInited = TRUE;
  return TRUE;
}

BOOL VexaDeviceController::DriverStackOpen() {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverStackOpen";
  if (_stackHandle != 0) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStack is already opened \n");
    return TRUE;
  }
  int32_t stack = 0;
  const int32_t result = Connlib().StackOpen(&stack);
  if (result != CONNLIB_OK) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackOpen Error(%d)\n", int(result));
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] DriverStackOpen failed");
    return FALSE;
  }
  _stackHandle = stack;
  _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStackOpen success \n");
  return TRUE;
}

BOOL VexaDeviceController::DriverStartup() {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverStartup";
  if (!_environment.isUsbDriverInstalled() || !_environment.isLatestDriver()) {
    if (!InstallDriver()) return FALSE;
  }
  for (int round = 0; round < kStartupRounds; ++round) {
    const int32_t result = Connlib().Startup();
    if (result >= 0) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStartup success \n");
      return TRUE;
    }
    if (result == CONNLIB_VERSION_MISMATCH) {
      _Log(1, kFn, __LINE__,
           L"[MorvaneKelda Connection] Please check Driver Service's Version and Device's Daemon Version\n");
      return FALSE;
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] ConnlibStartup Error = %d", int(result));
    if (_environment.isConnServiceInstalled()) {
      DriverServiceRestart();
    } else if (!InstallDriver()) {
      return FALSE;
    }
  }
  return FALSE;
}

bool VexaDeviceController::RunServiceCommand(const char* verb) {
  static const wchar_t kFn[] = L"VexaDeviceController::DriverServiceRestart";
  const bool stop = std::string(verb) == "stop";
  const HANDLE process = _environment.startProcess(kNetProgram, {verb, kServiceName});
  if (!process) return stop;  // a stop that cannot run leaves the start to try
  const DWORD waited = win::WaitForSingleObject(process, _environment.serviceCommandWaitMs);
  const DWORD error = win::GetLastError();
  win::CloseHandle(process);
  if (waited == win::WAIT_OBJECT_0) {
    _Log(1, kFn, __LINE__,
         stop ? L"[MorvaneKelda Connection] pontisvc was stopped "
              : L"[MorvaneKelda Connection] pontisvc was restarted ");
    return true;
  }
  if (waited == win::WAIT_TIMEOUT) {
    _Log(1, kFn, __LINE__,
         stop ? L"[MorvaneKelda Connection] pontisvc stop fail(timeout)"
              : L"[MorvaneKelda Connection] pontisvc start fail(timeout)");
  } else if (stop) {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] pontisvc stop fail(%d)", int(waited));
  } else {
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] pontisvc start fail(%d)", int(error));
  }
  return false;
}

void VexaDeviceController::DriverServiceRestart() {
  if (!RunServiceCommand("stop")) return;
  RunServiceCommand("start");
}

BOOL VexaDeviceController::InstallDriver() {
  static const wchar_t kFn[] = L"VexaDeviceController::InstallDriver";
  _installResult = FALSE;
  // An end reported for an earlier installation is no answer to this one.
  win::ResetEvent(_installEvent);
  InvokeAppEvent(AppEventDelegate::APP_EVENT_USB_DRIVER_NOT_INSTALLED);
  const DWORD waited = win::WaitForSingleObject(_installEvent, _environment.installWaitMs);
  if (waited == win::WAIT_OBJECT_0) {
    if (_installResult) {
      _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install success");
      return TRUE;
    }
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install fail");
    return FALSE;
  }
  if (waited == win::WAIT_TIMEOUT)
    _Log(1, kFn, __LINE__, L"[MorvaneKelda Connection] Driver install Timeout");
  return FALSE;
}

void VexaDeviceController::DriverInstallComplete(BOOL success) {
  _Log(1, L"VexaDeviceController::DriverInstallComplete", __LINE__,
       L"[MorvaneKelda Connection] Driver Install %s", success ? L"success" : L"fail");
  _installResult = success;
  win::SetEvent(_installEvent);
}

void VexaDeviceController::InvokeAppEvent(int appEvent) {
  if (AppEventDelegate* delegate = _appEventDelegate) {
    _Log(1, L"VexaDeviceController::InvokeAppEvent", __LINE__, L"App Event : %d", appEvent);
    delegate->OnAppEvent(appEvent);
  }
}
