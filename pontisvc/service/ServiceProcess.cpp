#include "pontisvc/service/ServiceProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/base/Ascii.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/service/Service.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"
#include "pontisvc/common/ConnLog.h"
#include "pontisvc/common/ConnMessage.h"
#include "pontisvc/common/SignalEvent.h"
#include "pontisvc/service/Config.h"
#include "pontisvc/service/LibraryServer.h"
#include "pontisvc/usb/UsbTransport.h"

namespace {

constexpr uint32_t kCategory = CONNLOG_CATEGORY_PROCESS;
constexpr const wchar_t* kServiceName = L"pontisvc";
constexpr const wchar_t* kDisplayName = L"Morvane Mobile Connectivity Service V2";
// The program that starts and stops services by name, beside this one in the install folder.
constexpr const char* kNetProgram = "kelda-net";
constexpr DWORD kAcceptedControls =
    win::SERVICE_ACCEPT_STOP | win::SERVICE_ACCEPT_SHUTDOWN | win::SERVICE_ACCEPT_POWEREVENT;
constexpr size_t kConsoleLineChars = 128;

const wchar_t kUsage[] =
    L"CommandLine Mode Entering...\nUsage [Runmode [Runoption]]\n[Runmode]-------------------\n"
    L"   -console  : Run as a console program\n   -service  : Run as a service program\n"
    L"   -version  : Check service version\n   -help     : Show this help\n[Runoption]------------------\n"
    L"  Only effect when [Runmode] is -service\n   -install    : Install the service\n"
    L"   -uninstall  : Uninstall the service\n   -start      : Start the service\n"
    L"   -stop       : Stop the service\n";

std::atomic<ConnsvcRunMode> gRunMode{ConnsvcRunMode::Console};
SignalEvent gStopEvent;
// Set by the service main routine, read by the control handler on the dispatcher's thread.
std::atomic<win::SERVICE_STATUS_HANDLE> gStatusHandle{nullptr};
// A service whose start failed ends its process with a non-zero code.
std::atomic<int32_t> gServiceStartResult{0};

void Print(const std::wstring& text) {
  const std::string bytes = win::WideToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// Why an operation failed, for a person: on stderr, beside the codes that the system's own
// messages give on stdout.
void Complain(const std::string& text) { std::fprintf(stderr, "pontisvc: %s\n", text.c_str()); }

std::string Reason(DWORD error) {
  switch (error) {
    case win::ERROR_NOT_SUPPORTED:
      return "no systemd user manager runs here; run the service with \"pontisvc -console\"";
    case win::ERROR_SERVICE_EXISTS:
      return "it is installed already (\"pontisvc -service -uninstall\" removes it)";
    case win::ERROR_SERVICE_DISABLED:
      return "\"systemctl --user enable pontisvc.service\" failed";
    case win::ERROR_SERVICE_DOES_NOT_EXIST:
      return "it is not installed";
    case win::ERROR_ACCESS_DENIED:
      return "its unit file cannot be written or removed";
    default:
      return "error " + std::to_string(error);
  }
}

// Why the library server could not start.
std::string StartFailure(int32_t result) {
  const auto error = Connsvc_Service_StartError();
  if (result == conn::kBindFailed && error == boost::asio::error::address_in_use)
    return "port " + std::to_string(Connsvc_Config().serverPort) + " is in use";
  return "the service could not start: " + (error ? error.message() + " " : std::string()) + "(" +
         std::to_string(result) + ")";
}

bool SameNoCase(const std::wstring& a, const wchar_t* b) { return win::base::AsciiEqualNoCase(a, b); }

void ReportStatus(DWORD state, DWORD exitCode = 0, DWORD specificCode = 0) {
  win::SERVICE_STATUS status = {
      win::SERVICE_WIN32_OWN_PROCESS, state, kAcceptedControls, exitCode, specificCode, 0, 0};
  if (!win::SetServiceStatus(gStatusHandle, &status))
    CONN_TRACE(kCategory, 1, L"status %u not reported: %u", state, win::GetLastError());
}

DWORD ControlHandler(DWORD control, DWORD eventType, void* eventData, void*) {
  switch (control) {
    case win::SERVICE_CONTROL_STOP:
    case win::SERVICE_CONTROL_SHUTDOWN:
      CONN_LOG(kCategory, 2, L"SERVICE_CONTROL_STOP");
      gStopEvent.NotifyAll();
      ReportStatus(win::SERVICE_STOP_PENDING);
      break;
    case win::SERVICE_CONTROL_DEVICEEVENT:
      Connsvc_USB_DeviceNotificationEventHandler(eventType, eventData);
      ReportStatus(win::SERVICE_RUNNING);
      break;
    case win::SERVICE_CONTROL_POWEREVENT:
      CONN_TRACE(kCategory, 2, L"power event %u", eventType);
      ReportStatus(win::SERVICE_RUNNING);
      break;
    default:
      CONN_TRACE(kCategory, 2, L"control %u", control);
      ReportStatus(win::SERVICE_RUNNING);
      break;
  }
  return 0;
}

void ServiceMain(DWORD, wchar_t**) {
  gRunMode = ConnsvcRunMode::Service;
  CONN_LOG(kCategory, 2, L"ServiceMain Start");
  int32_t result = -1;
  gStatusHandle = win::RegisterServiceCtrlHandlerExW(kServiceName, ControlHandler, nullptr);
  if (!gStatusHandle) {
    CONN_TRACE(kCategory, 1, L"control handler not registered: %u", win::GetLastError());
  } else if ((result = Connsvc_Start()) < 0) {
    CONN_TRACE(kCategory, 1, L"start failed: %d", result);
    Complain(StartFailure(result));
  } else {
    win::SERVICE_STATUS running = {
        win::SERVICE_WIN32_OWN_PROCESS, win::SERVICE_RUNNING, kAcceptedControls, 0, 0, 0, 0};
    if (win::SetServiceStatus(gStatusHandle, &running)) {
      gStopEvent.Wait();
      Connsvc_Stop();
    } else {
      CONN_TRACE(kCategory, 1, L"running not reported: %u", win::GetLastError());
      Connsvc_Stop();
    }
  }
  gServiceStartResult = result < 0 ? result : 0;
  CONN_LOG(kCategory, 2, L"ServiceMain End");
  if (result < 0)
    ReportStatus(win::SERVICE_STOPPED, win::ERROR_SERVICE_SPECIFIC_ERROR, DWORD(-result));
  else
    ReportStatus(win::SERVICE_STOPPED);
}

int RunService() {
  const win::SERVICE_TABLE_ENTRYW table[] = {{kServiceName, ServiceMain}, {nullptr, nullptr}};
  // A service that systemd started also tells its journal what it writes to its files.
  ConnLog_SetJournal(std::getenv("INVOCATION_ID") != nullptr);
  if (!win::StartServiceCtrlDispatcherW(table)) {
    const DWORD error = win::GetLastError();
    CONN_TRACE(kCategory, 1, L"service dispatcher: %u", error);
    if (error == DWORD(win::ERROR_FAILED_SERVICE_CONTROLLER_CONNECT))
      Complain("not started by the service manager: run \"pontisvc -console\", or see \"pontisvc --help\"");
    else if (error == DWORD(win::ERROR_SERVICE_ALREADY_RUNNING))
      Complain("the service runs already");
    else
      Complain("the service could not start: error " + std::to_string(error));
    return int(error);
  }
  return gServiceStartResult < 0 ? 1 : 0;
}

// Stop signals become a stop like "exit": SIGINT as Ctrl-C at the terminal sends it, SIGTERM
// as a script or a session's end does. Blocked before the service's threads start, so that
// they inherit the mask and the console alone takes the signals.
win::base::UniqueFd TakeStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // A program started in the background by a shell script begins with SIGINT ignored, and an
  // ignored signal never reaches the descriptor.
  signal(SIGINT, SIG_DFL);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  return win::base::UniqueFd(signalfd(-1, &stop, SFD_CLOEXEC));
}

// Lines of the standard input, read whole; a stop signal ends the reading as a failed input.
class ConsoleInput {
 public:
  explicit ConsoleInput(int signals) : _signals(signals) {}
  // False at the end of the input, on a read error or on a stop signal.
  bool ReadLine(std::string& line) {
    for (;;) {
      const size_t end = _pending.find('\n');
      if (end != std::string::npos) {
        line = _pending.substr(0, end);
        _pending.erase(0, end + 1);
        return true;
      }
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {_signals, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (fds[1].revents & POLLIN) {
        signalfd_siginfo info;
        if (win::base::ReadSome(_signals, &info, sizeof info) == ssize_t(sizeof info)) {
          CONN_TRACE(kCategory, 2, L"signal %u: stopping", info.ssi_signo);
          _signalled = true;
          return false;
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[4096];
        const ssize_t n = win::base::ReadSome(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
          // The last line may lack its line end.
          if (_pending.empty()) return false;
          line.swap(_pending);
          _pending.clear();
          return true;
        }
        _pending.append(buffer, size_t(n));
      }
    }
  }
  bool Signalled() const { return _signalled; }

 private:
  int _signals;
  std::string _pending;
  bool _signalled = false;
};

int RunConsole() {
  gRunMode = ConnsvcRunMode::Console;
  const win::base::UniqueFd signals = TakeStopSignals();
  const int32_t result = Connsvc_Start();
  if (result < 0) {
    CONN_TRACE(kCategory, 1, L"start failed: %d", result);
    Complain(StartFailure(result));
    return 1;
  }
  Print(L"type \"exit\" for exit the program\n");
  ConsoleInput input(signals.get());
  std::string line;
  for (;;) {
    // A line that would not fit the 128-character buffer counts as a failed input.
    if (!input.ReadLine(line) || win::Utf8ToWide(line).size() >= kConsoleLineChars) {
      if (input.Signalled()) Print(L"Close client program \n");
      Connsvc_Stop();
      return 0;
    }
    if (line.find("exit") != std::string::npos) break;
  }
  Print(L"Close client program \n");
  Connsvc_Stop();
  return 0;
}

int Install() {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  if (!manager) return int(win::GetLastError());
  wchar_t path[520];
  win::GetModuleFileNameW(nullptr, path, 520);
  win::SC_HANDLE service = win::CreateServiceW(
      manager, kServiceName, kDisplayName, win::SERVICE_ALL_ACCESS, win::SERVICE_WIN32_OWN_PROCESS,
      win::SERVICE_AUTO_START, win::SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr, nullptr, nullptr);
  DWORD error = 0;
  if (service) {
    Print(L"CreateService Succeed\n");
    win::CloseServiceHandle(service);
  } else {
    error = win::GetLastError();
    Print(win::FormatW(L"CreateService Failed %08x\n", error));
    if (error == DWORD(win::ERROR_NOT_SUPPORTED))
      Print(
          L"No systemd service manager runs on this machine: run the service with \"pontisvc -console\".\n");
    Complain("cannot install the service: " + Reason(error));
  }
  win::CloseServiceHandle(manager);
  return int(error);
}

int Uninstall() {
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, nullptr, win::SC_MANAGER_ALL_ACCESS);
  if (!manager) {
    const DWORD error = win::GetLastError();
    Print(win::FormatW(L"OpenSCManager Failed %08x\n", error));
    return int(error);
  }
  DWORD error = 0;
  win::SC_HANDLE service = win::OpenServiceW(manager, kServiceName, win::SERVICE_ALL_ACCESS);
  if (!service) {
    error = win::GetLastError();
    Print(win::FormatW(L"OpenService Failed %08x\n", error));
    Complain("cannot uninstall the service: " + Reason(error));
  } else {
    if (win::DeleteService(service)) {
      Print(L"DeleteService Succeed\n");
    } else {
      error = win::GetLastError();
      Print(win::FormatW(L"DeleteService Failed %08x\n", error));
      Complain("cannot uninstall the service: " + Reason(error));
    }
    win::CloseServiceHandle(service);
  }
  win::CloseServiceHandle(manager);
  return int(error);
}

// "net start" / "net stop" with the service's name, as one argument each: no shell parses them.
// A start or stop that fails has said why on stderr; its exit code is this one's.
int RunNet(const char* verb) {
  DWORD exitCode = 0;
  const DWORD error = win::process::RunAndWait(win::fs::ModuleFolder() + "/" + kNetProgram,
                                               {verb, win::WideToUtf8(kServiceName)}, exitCode);
  if (error != win::ERROR_SUCCESS) {
    Print(win::FormatW(L"Start Failed %08x\n", error));
    Complain(std::string("cannot ") + verb + " the service: " + kNetProgram + " could not be run (error " +
             std::to_string(error) + ")");
    return int(error);
  }
  return int(exitCode);
}

int RunOption(const std::wstring& option) {
  if (SameNoCase(option, L"-install")) return Install();
  if (SameNoCase(option, L"-uninstall")) return Uninstall();
  if (SameNoCase(option, L"-start")) return RunNet("start");
  if (SameNoCase(option, L"-stop")) return RunNet("stop");
  return 0;
}

}  // namespace

ConnsvcRunMode Connsvc_RunMode() { return gRunMode; }

void* Connsvc_StatusHandle() { return gStatusHandle.load(); }

int32_t Connsvc_Start() {
  Connsvc_Config_SetDefaults();
  ConnLog_Init();
  auto& identity = Connsvc_HostIdentity();
  Connsvc_GetHostIdentity(identity.hostId, identity.computerName);
  {
    auto& devices = Connsvc_USB_Devices();
    std::lock_guard<std::mutex> lock(devices.lock);
    devices.devices.reserve(20);
  }
  CONN_TRACE(kCategory, 2, L"version %hs", CONNSVC_VERSION);
  int32_t result = Connsvc_USB_Startup();
  if (result < 0) return result;
  result = Connsvc_Service_Start();
  if (result < 0) {
    Connsvc_USB_Cleanup();
    return result;
  }
  return result;
}

void Connsvc_Stop() {
  Connsvc_USB_Cleanup();
  Connsvc_Service_Stop();
}

int Connsvc_Main(int argc, char** argv) {
  ConnLog_Init();
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) args.push_back(win::Utf8ToWide(argv[i]));
  if (args.size() < 2) return RunService();
  const std::wstring& mode = args[1];
  // The usual switches of a Linux program, beside the system's own.
  if (mode == L"--help") {
    Print(win::FormatW(L"%s", kUsage));
    return 0;
  }
  if (mode == L"--version") {
    Print(win::FormatW(L"pontisvc version : %hs\n", CONNSVC_VERSION));
    return 0;
  }
  if (SameNoCase(mode, L"-console")) return RunConsole();
  if (SameNoCase(mode, L"-service")) {
    if (args.size() < 3) {
      Print(win::FormatW(L"%s", kUsage));
      return 0;
    }
    return RunOption(args[2]);
  }
  if (mode == L"-version") {
    const std::wstring& self = args[0];
    const size_t slash = self.rfind(L'/');
    Print(win::FormatW(L"%s version : %hs\n",
                       (slash == std::wstring::npos ? self : self.substr(slash + 1)).c_str(),
                       CONNSVC_VERSION));
    return 0;
  }
  Print(win::FormatW(L"%s", kUsage));
  return 0;
}
