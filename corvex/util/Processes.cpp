#include "corvex/Log.h"
#include "corvex/RegistryManager.h"
#include "corvex/SUtil.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace {

// A path that another program of the maker left in the current user's hive: at most 129
// characters (260 bytes with the terminator), trailing backslashes and then blanks removed.
CString RegisteredPath(const wchar_t* key, const wchar_t* value) {
  char16_t buffer[130] = {};
  RegistryManager::GetValue(key, value, buffer, sizeof(buffer), 0, 1, 0);
  CString path(win::Utf16LeBytesToWide(buffer, sizeof(buffer)));
  path.TrimRight(L'\\');
  path.Trim();
  return path;
}

}  // namespace

int SUtil::FileOpenWidthDefaultProgram(CString path, int offerOpenWith) {
  wchar_t program[MAX_PATH] = {};
  const intptr_t found = reinterpret_cast<intptr_t>(win::FindExecutableW(path, nullptr, program));
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.lpVerb = L"Open";
  info.nShow = win::SW_SHOWNORMAL;
  if (found == win::SE_ERR_NOASSOC) {
    if (offerOpenWith == 1) {
      CString parameters;
      parameters.Format(L"shell32.dll,OpenAs_RunDLL %s", path.GetString());
      info.lpFile = L"rundll32.exe";
      info.lpParameters = parameters;
      win::ShellExecuteExW(&info);
    }
    return 0;
  }
  if (found < 32) {
    _Log(3, L"SUtil::FileOpenWidthDefaultProgram", __LINE__,
         L"<qeddo> There is an error find video play program : %d", int(found));
    return 0;
  }
  info.lpFile = path;
  win::ShellExecuteExW(&info);
  return 1;
}

bool SUtil::IsInstall_Ferrylink(CString& path) {
  path = RegisteredPath(L"Software\\Morvane\\Ferrylink", L"CurrentFerrylinkFilePath");
  return !path.IsEmpty() && FileExist(path);
}

bool SUtil::Execute_Ferrylink() {
  CString path;
  if (!IsInstall_Ferrylink(path)) return false;
  win::ShellExecuteW(nullptr, L"open", path, nullptr, nullptr, win::SW_SHOWNORMAL);
  return true;
}

bool SUtil::IsInstall_Pellow2() {
  const CString folder = RegisteredPath(L"Software\\Morvane\\Pellow2.0", L"InstallPath");
  return !folder.IsEmpty() && FileExist(folder);
}

unsigned long SUtil::FindProcessWaitForInputIdle(CString exeName) {
  HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  if (snapshot == win::INVALID_HANDLE_VALUE) return 0;
  unsigned long id = 0;
  win::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = win::Process32FirstW(snapshot, &entry); more;
       more = win::Process32NextW(snapshot, &entry)) {
    if (exeName != entry.szExeFile) continue;
    HANDLE process = win::OpenProcess(win::PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
    if (!process) continue;
    win::WaitForInputIdle(process, 3000);
    win::CloseHandle(process);
    id = entry.th32ProcessID;
  }
  win::CloseHandle(snapshot);
  return id;
}
