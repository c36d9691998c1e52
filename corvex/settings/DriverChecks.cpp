// The install checks of the phone's USB access and of the connectivity service.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/registry/Registry.h"
#include "platform/service/Service.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

const wchar_t* const kDriverKey = L"SOFTWARE\\MORVANE\\USB_DRIVER\\{D0795B21-0CDA-4a92-AB9E-6E92D8111E44}";
const wchar_t* const kPackage = L"USB Driver/MORVANE_USB_Driver_for_Mobile_Phones.rules";
const wchar_t* const kServiceName = L"pontisvc";
// The line of the rule file that holds its version.
const char* const kVersionLine = "# Version:";
constexpr size_t kLongestRuleFile = 64 * 1024;

// The package beside the main program: the install path with the program's file name
// replaced. Only the last component is the file name, so a folder of the same name stays.
CString PackagePath() {
  const CString install = EnvironVar::GetInstallPath();
  const CString program = AfxGetStrRes(L"APP_EXECUTABLE_FILE_NAME");
  const int slash = install.ReverseFind(L'/');
  if (program.IsEmpty() || slash < 0 || install.Mid(slash + 1) != program) return install;
  return install.Left(slash + 1) + kPackage;
}

void LogWhatLinuxNeeds(const wchar_t* method) {
  _Log(1, method, __LINE__,
       L"[MorvaneKelda EnvironVar] the phone's USB interface needs the udev rule %s, installed as root into "
       L"/etc/udev/rules.d and loaded with \"udevadm control --reload-rules\"",
       PackagePath().GetString());
}

// Reads a text value of the driver key (64-bit view) into a zeroed buffer of size bytes.
LONG ReadDriverVersion(DWORD size, CString& text, bool& opened) {
  HKEY key = nullptr;
  LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, KEY_READ | KEY_WOW64_64KEY, &key);
  opened = rc == ERROR_SUCCESS;
  if (!opened) return rc;
  std::vector<BYTE> buffer(size, 0);
  DWORD read = size;
  rc = RegQueryValueExW(key, L"Version", nullptr, nullptr, buffer.data(), &read);
  RegCloseKey(key);
  if (rc == ERROR_SUCCESS) text = Utf16LeBytesToWide(buffer.data(), buffer.size(), true);
  return rc;
}

// A regular file that this process can open for reading.
bool ReadableFile(const CString& path) {
  const int fd = open(WideToUtf8(path.str()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  return regular;
}

enum class ServiceLookup { NotInstalled, NoPath, Found };

// The program that the service manager runs for the connectivity service.
ServiceLookup ServiceBinaryPath(CString& path) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!manager) return ServiceLookup::NotInstalled;
  ServiceLookup lookup = ServiceLookup::NotInstalled;
  if (SC_HANDLE service = OpenServiceW(manager, kServiceName, SERVICE_QUERY_CONFIG)) {
    DWORD needed = 0;
    QueryServiceConfigW(service, nullptr, 0, &needed);
    std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    lookup = ServiceLookup::NoPath;
    if (needed && QueryServiceConfigW(service, config, DWORD(buffer.size() * sizeof(uint64_t)), &needed)) {
      path = config->lpBinaryPathName;
      lookup = ServiceLookup::Found;
    }
    CloseServiceHandle(service);
  }
  CloseServiceHandle(manager);
  return lookup;
}

}  // namespace

int EnvironVar::IsUSBDriverInstalled() {
  const wchar_t* const method = L"EnvironVar::IsUSBDriverInstalled";
  CString version;
  bool opened = false;
  const LONG rc = ReadDriverVersion(260, version, opened);
  if (!opened) {
    _Log(1, method, __LINE__, L"Driver is NOT installed -> (USB_DRIVER Key not found)");
    LogWhatLinuxNeeds(method);
    return 0;
  }
  if (rc != ERROR_SUCCESS) {
    _Log(1, method, __LINE__, L"Driver is NOT installed -> (version value not found)");
    LogWhatLinuxNeeds(method);
    return 0;
  }
  if (!version.IsEmpty()) {
    _Log(1, method, __LINE__, L"Driver is installed %s", version.GetString());
    return 1;
  }
  _Log(1, method, __LINE__, L"Driver is NOT installed (%s)", version.GetString());
  LogWhatLinuxNeeds(method);
  return 0;
}

int EnvironVar::IsConnServiceInstalled() {
  const wchar_t* const method = L"EnvironVar::IsConnServiceInstalled";
  CString path;
  switch (ServiceBinaryPath(path)) {
    case ServiceLookup::NotInstalled:
      _Log(1, method, __LINE__, L"CONN Service is NOT installed (failed to get registry)");
      return 0;
    case ServiceLookup::NoPath:
      _Log(1, method, __LINE__, L"CONN Service is NOT installed(failed to get path from registry)");
      return 0;
    case ServiceLookup::Found:
      break;
  }
  if (path.IsEmpty()) {
    _Log(1, method, __LINE__, L"CONN Service is NOT installed(path's length is lower than 0)");
    return 0;
  }
  path.Remove(L'"');
  if (ReadableFile(path)) {
    _Log(1, method, __LINE__, L"CONN Service is installed");
    return 1;
  }
  _Log(1, method, __LINE__, L"CONN Service is NOT installed(file is not exist)");
  return 0;
}

int EnvironVar::IsLatestDriver() {
  const wchar_t* const method = L"EnvironVar::IsLatestDriver";
  // A version that cannot be read counts as 0.0.0.0: an unreadable installed driver needs
  // the package.
  int installed[4] = {};
  int package[4] = {};
  GetDriverInstalledVersion(installed);
  _Log(1, method, __LINE__, L"installed version : %d.%d.%d.%d\n", installed[0], installed[1], installed[2],
       installed[3]);
  GetDriverFileVersion(package);
  _Log(1, method, __LINE__, L"package's version : %d.%d.%d.%d\n", package[0], package[1], package[2],
       package[3]);
  if (CompareVersion(installed, package) >= 0) {
    _Log(1, method, __LINE__, L"need not update\n");
    return 1;
  }
  _Log(1, method, __LINE__, L"need update\n");
  LogWhatLinuxNeeds(method);
  return 0;
}

void EnvironVar::InstallUSBDriver() {
  // Installing a udev rule takes root, which the program does not have: the installer does
  // it, and here the user is told what it takes.
  LogWhatLinuxNeeds(L"EnvironVar::InstallUSBDriver");
}

int EnvironVar::Is64bitOS() {
  utsname names;
  if (uname(&names) != 0) return sizeof(void*) == 8 ? 1 : 0;
  return std::strstr(names.machine, "64") ? 1 : 0;
}

int EnvironVar::GetDriverInstalledVersion(int* parts) {
  const wchar_t* const method = L"EnvironVar::GetDriverInstalledVersion";
  CString version;
  bool opened = false;
  const LONG rc = ReadDriverVersion(1024, version, opened);
  if (!opened) {
    _Log(1, method, __LINE__, L"[MorvaneKelda EnvironVar] RegOpenKeyEx Failed(%d)", int(rc));
    return 0;
  }
  if (rc != ERROR_SUCCESS) {
    _Log(1, method, __LINE__, L"[MorvaneKelda EnvironVar] RegQueryValueEx Failed %d", int(rc));
    return 0;
  }
  ParseVersion(version.GetBuffer(), parts);
  return 1;
}

int EnvironVar::GetDriverFileVersion(int* parts) {
  std::ifstream rules(WideToUtf8(PackagePath().str()), std::ios::binary);
  if (!rules) return 0;
  std::string line;
  size_t read = 0;
  while (read < kLongestRuleFile && std::getline(rules, line)) {
    read += line.size() + 1;
    if (line.rfind(kVersionLine, 0) != 0) continue;
    std::wstring version = Utf8ToWide(line.substr(std::strlen(kVersionLine)));
    ParseVersion(version.data(), parts);
    return 1;
  }
  return 0;
}

int EnvironVar::ParseVersion(wchar_t* text, int* parts) {
  for (int i = 0; i < 4; ++i) parts[i] = 0;
  if (!text) return 1;
  int n = 0;
  for (const wchar_t* p = text; *p && n < 4;) {
    if (*p == L'.') {
      ++p;
      continue;
    }
    const wchar_t* end = p;
    while (*end && *end != L'.') ++end;
    const std::wstring piece(p, end);
    const long long number = std::wcstoll(piece.c_str(), nullptr, 10);
    parts[n++] = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : int(number);
    p = end;
  }
  return 1;
}

int EnvironVar::CompareVersion(int* a, int* b) {
  for (int i = 0; i < 4; ++i) {
    if (a[i] > b[i]) return 1;
    if (a[i] < b[i]) return -1;
  }
  return 0;
}
