// The service control manager, on Linux.
//
// A running service is a process with a pid file "<name>.pid" (held locked while it runs) and
// a control socket "<name>.sock" in the run folder; controls (stop, interrogate) reach its
// control handler through that socket, and only from processes of the same user. A service is
// installed as a systemd user unit "<name>.service"; where systemd does not run, installing
// fails with ERROR_NOT_SUPPORTED, and such a service is run by hand instead. A service that
// systemd started has no pid file or control socket: systemctl starts, stops and asks it, and
// it reports its readiness and its stop to systemd. A failed enable of an automatically
// started service fails the install with ERROR_SERVICE_DISABLED and leaves no unit.
//
// A process runs as a service when its service manager starts it with KELDA_SERVICE_NAME set
// to the service's name (the unit sets it); StartServiceCtrlDispatcher fails with
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT otherwise, as it does outside the manager on Windows.
// The manager stopping the service (SIGTERM) and Ctrl-C (SIGINT) arrive as SERVICE_CONTROL_STOP.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD GENERIC_READ = 0x80000000;

constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x1;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x4;
constexpr DWORD SERVICE_ACCEPT_POWEREVENT = 0x40;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_DEVICEEVENT = 0xB;
constexpr DWORD SERVICE_CONTROL_POWEREVENT = 0xD;

constexpr LONG ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr LONG ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr LONG ERROR_SERVICE_DISABLED = 1058;
constexpr LONG ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr LONG ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr LONG ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr LONG ERROR_SERVICE_SPECIFIC_ERROR = 1066;
constexpr LONG ERROR_SERVICE_EXISTS = 1073;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};

struct QUERY_SERVICE_CONFIGW {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  wchar_t* lpBinaryPathName;
  wchar_t* lpLoadOrderGroup;
  DWORD dwTagId;
  wchar_t* lpDependencies;
  wchar_t* lpServiceStartName;
  wchar_t* lpDisplayName;
};

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argc, wchar_t** argv);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, void* eventData, void* context);

struct SERVICE_TABLE_ENTRYW {
  const wchar_t* lpServiceName;
  LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};

// --- The manager's side ------------------------------------------------------------------------
// Machine and database names are not used: there is one manager, the user's.
SC_HANDLE OpenSCManagerW(const wchar_t* machineName, const wchar_t* databaseName, DWORD access);
// Writes the unit (display name as its description, the binary path as what it runs) and, for
// SERVICE_AUTO_START, enables it. The account and password have no meaning for a user unit,
// which runs as the user who installed it.
SC_HANDLE CreateServiceW(SC_HANDLE manager, const wchar_t* serviceName, const wchar_t* displayName,
                         DWORD access, DWORD serviceType, DWORD startType, DWORD errorControl,
                         const wchar_t* binaryPathName, const wchar_t* loadOrderGroup, DWORD* tagId,
                         const wchar_t* dependencies, const wchar_t* serviceStartName,
                         const wchar_t* password);
// A service exists while its unit is installed or while it runs.
SC_HANDLE OpenServiceW(SC_HANDLE manager, const wchar_t* serviceName, DWORD access);
BOOL DeleteService(SC_HANDLE service);
BOOL StartServiceW(SC_HANDLE service, DWORD argc, const wchar_t** argv);
// Sends a control to the running service's handler and answers with the status it reports
// afterwards; ERROR_SERVICE_NOT_ACTIVE when it does not run.
BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status);
// The last status the service reported; SERVICE_STOPPED when it does not run.
BOOL QueryServiceStatus(SC_HANDLE service, SERVICE_STATUS* status);
// The binary path is the command of the unit's ExecStart= line with systemd's quoting undone
// (the path given to CreateServiceW; a word holding a blank comes in double quotes when more
// words follow; empty when the unit has none), or, for a service that runs without a unit, the
// program of its process. The
// display name is the unit's description; the other fields are 0 or empty. The texts follow
// the record in the caller's buffer: ERROR_INSUFFICIENT_BUFFER and the size needed in
// bytesNeeded when it is too small.
BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD bufferSize,
                         DWORD* bytesNeeded);
BOOL CloseServiceHandle(SC_HANDLE handle);

// --- The service's side ------------------------------------------------------------------------
// Runs the first entry's main routine on a thread of its own and delivers controls to its
// handler on the calling thread; returns when the main routine has returned.
BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* table);
SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(const wchar_t* serviceName, LPHANDLER_FUNCTION_EX handler,
                                                    void* context);
BOOL SetServiceStatus(SERVICE_STATUS_HANDLE handle, SERVICE_STATUS* status);

namespace svc {
// Queues a device event for the running service's control handler, which gets it on the
// dispatcher's thread as SERVICE_CONTROL_DEVICEEVENT with the event type and the data (kept
// until the handler returns). For the device notifications; any thread.
BOOL QueueDeviceEvent(SERVICE_STATUS_HANDLE handle, DWORD eventType, std::vector<uint8_t> data);
// The user unit that CreateServiceW writes: systemd starts the program and waits for its
// readiness (SetServiceStatus with SERVICE_RUNNING sends READY=1), restarts it when it fails,
// and grants it no new privileges; its output goes to the journal.
std::string UnitText(const std::string& name, const std::string& displayName, const std::string& binaryPath);
// True where a systemd manager runs, so that units can be installed.
bool SystemdRuns();
// Waits at most timeoutMs for the service to stop running; true when it has stopped.
bool WaitForStopped(const std::wstring& serviceName, DWORD timeoutMs);
}  // namespace svc

}  // namespace win

PLATFORM_API_END
