// kelda-net: starts and stops services by name, the role that "net start" and "net stop"
// play for the system's programs.
//
//   kelda-net start NAME     start the installed service
//   kelda-net stop NAME      stop the running service and wait until it has ended
//
// Exit code 0 on success, 2 on any failure, with the reason on stderr.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/service/Service.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

constexpr DWORD kStopTimeoutMs = 30000;

const char* Reason(DWORD error) {
  switch (error) {
    case ERROR_SERVICE_NOT_ACTIVE:
      return "the service is not running";
    case ERROR_SERVICE_ALREADY_RUNNING:
      return "the service is running already";
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return "no such service is installed or running";
    case ERROR_NOT_SUPPORTED:
      return "no systemd user manager runs here";
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "the service manager did not do it";
    default:
      return nullptr;
  }
}

int Fail(const std::string& name, const char* what, DWORD error) {
  const char* reason = Reason(error);
  std::fprintf(stderr, "kelda-net: %s %s failed: %s (error %u)\n", what, name.c_str(),
               reason ? reason : "the system refused it", unsigned(error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    std::fprintf(stderr, "usage: kelda-net start|stop NAME\n");
    return 2;
  }
  const bool start = std::strcmp(argv[1], "start") == 0;
  const std::string name = argv[2];
  const std::wstring wideName = Utf8ToWide(name);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE service = manager ? OpenServiceW(manager, wideName.c_str(), SERVICE_ALL_ACCESS) : nullptr;
  int result = 0;
  if (!service) {
    result = Fail(name, argv[1], GetLastError());
  } else if (start) {
    if (!StartServiceW(service, 0, nullptr))
      result = Fail(name, "start", GetLastError());
    else
      std::printf("The %s service was started.\n", name.c_str());
  } else {
    SERVICE_STATUS status;
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
      result = Fail(name, "stop", GetLastError());
    } else if (!svc::WaitForStopped(wideName, kStopTimeoutMs)) {
      result = Fail(name, "stop", ERROR_SERVICE_REQUEST_TIMEOUT);
    } else {
      std::printf("The %s service was stopped.\n", name.c_str());
    }
  }
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return result;
}
