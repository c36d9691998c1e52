// The Windows version is the layer's record (a current Windows 10); the machine's maker and
// chassis come from the firmware's description, processes from the process list, services
// from the layer's service manager.
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/ShellFolderPath.h"
#include "corvex/system/WmiConnection.h"
#include "platform/process/Process.h"
#include "platform/service/Service.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/win/Version.h"

namespace {

win::OSVERSIONINFOEXW VersionRecord() {
  win::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  win::GetVersionExW(&info);
  return info;
}

// Walks the process list from its first entry until one's executable name equals name
// without regard to case; found gets that entry's name. false also when the list cannot be
// taken.
bool FindProcess(const CString& name, CString& found) {
  HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  if (snapshot == win::INVALID_HANDLE_VALUE) return false;
  const std::wstring wanted = win::FoldCase(name.str());
  win::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  bool hit = false;
  for (BOOL more = win::Process32FirstW(snapshot, &entry); more && !hit;
       more = win::Process32NextW(snapshot, &entry)) {
    if (win::FoldCase(std::wstring_view(entry.szExeFile)) == wanted) {
      found = entry.szExeFile;
      hit = true;
    }
  }
  win::CloseHandle(snapshot);
  return hit;
}

}  // namespace

int SUtil::IsWindowsMajorVersionEqual(DWORD major) { return VersionRecord().dwMajorVersion == major ? 1 : 0; }

int SUtil::IsWindowsVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor) {
  // VerifyVersionInfo with VER_GREATER_EQUAL on all three compares them in this order.
  const win::OSVERSIONINFOEXW v = VersionRecord();
  if (v.dwMajorVersion != major) return v.dwMajorVersion > major ? 1 : 0;
  if (v.dwMinorVersion != minor) return v.dwMinorVersion > minor ? 1 : 0;
  return v.wServicePackMajor >= servicePackMajor ? 1 : 0;
}

int SUtil::IsWindows7OrLater() { return IsWindowsVersionOrGreater(6, 1, 0); }
int SUtil::IsWindows7() { return IsWindowsMajorVersionEqual(6); }
int SUtil::IsWindows10() { return IsWindowsMajorVersionEqual(10); }

int SUtil::IsDesktop() {
  corvex::WmiConnection wmi;
  if (!wmi.Connect()) return 1;
  const int kind = wmi.QueryChassisKind();
  if (kind == -1) {
    _Log(1, L"SUtil::IsDesktop", __LINE__, L"Failed to get valid ChassisTypes");
    return 1;
  }
  return kind == 0 ? 1 : 0;
}

int SUtil::IsMorvaneComputer() {
  corvex::WmiConnection wmi;
  if (!wmi.Connect()) return 0;
  CString maker = wmi.QueryManufacturer();
  maker.MakeUpper();
  return maker.Find(L"MORVANE") >= 0 ? 1 : 0;
}

int SUtil::IsDuetto2Installed() {
  if (!IsWindowsVersionOrGreater(6, 2, 0) || !IsMorvaneComputer()) return 0;
  CString resolved;
  return corvex::ResolveExistingPath(EnvironVar::GetInstallPath(), resolved) ? 1 : 0;
}

int SUtil::IsCKLInstalled() {
  constexpr const wchar_t* kWho = L"SUtil::IsCKLInstalled";
  _Log(1, kWho, __LINE__, L"[%s](+)", kWho);
  const CString wanted(L"UniKeyNT.exe");
  CString found;
  if (!FindProcess(wanted, found)) return 0;
  _Log(1, kWho, __LINE__, L"strProcessName[%s],szExeName[%s]", wanted.GetString(), found.GetString());
  return 1;
}

bool SUtil::IsProcessRunning(CString exeName) {
  constexpr const wchar_t* kWho = L"SUtil::IsProcessRunning";
  _Log(1, kWho, __LINE__, L"[%s](+)", kWho);
  CString found;
  if (!FindProcess(exeName, found)) return false;
  _Log(1, kWho, __LINE__, L"process [%s] is found as running...", exeName.GetString());
  return true;
}

bool SUtil::IsServiceRunning(CString serviceName) {
  constexpr const wchar_t* kWho = L"SUtil::IsServiceRunning";
  _Log(1, kWho, __LINE__, L"[%s](+)", kWho);
  win::SC_HANDLE manager = win::OpenSCManagerW(nullptr, L"ServicesActive", win::SC_MANAGER_CONNECT);
  if (!manager) {
    _Log(1, kWho, __LINE__, L"OpenSCManager failed (%d)\n", int(win::GetLastError()));
    return false;
  }
  win::SC_HANDLE service = win::OpenServiceW(manager, serviceName, win::GENERIC_READ);
  if (!service) {
    _Log(1, kWho, __LINE__, L"OpenService failed (%d)", int(win::GetLastError()));
    win::CloseServiceHandle(manager);
    return false;
  }
  win::SERVICE_STATUS status{};
  bool running = false;
  if (!win::QueryServiceStatus(service, &status)) {
    _Log(1, kWho, __LINE__, L"Failed to query service status");
  } else {
    running =
        status.dwCurrentState != win::SERVICE_STOPPED && status.dwCurrentState != win::SERVICE_STOP_PENDING;
    _Log(1, kWho, __LINE__, running ? L"Service %s is running" : L"Service %s is stopped",
         serviceName.GetString());
  }
  win::CloseServiceHandle(service);
  win::CloseServiceHandle(manager);
  return running;
}

int SUtil::GetQPF(int64_t* frequency) {
  win::LONGLONG value = 0;
  if (!frequency || !win::QueryPerformanceFrequency(&value)) return 0;
  *frequency = value;
  return 1;
}

int64_t SUtil::GetQPCTick() {
  win::LONGLONG value = 0;
  win::QueryPerformanceCounter(&value);
  return value;
}
