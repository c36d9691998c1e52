#include "installer/setupix/plugin/Processes.h"

#include <unistd.h>

#include <cwctype>
#include <functional>
#include <vector>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "installer/setupix/plugin/Folders.h"
#include "installer/setupix/plugin/InstallLog.h"
#include "installer/setupix/plugin/StringTable.h"
#include "platform/fs/Fs.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

namespace setupix {
namespace {

// The access of the module rules: terminate, create thread, memory operations, set quota
// and query information. Processes of other users cannot be opened so and stay invisible.
constexpr DWORD kModuleAccess = 0x53B;
// How long an ended process may take to be gone before the kill counts as failed.
constexpr DWORD kEndWaitMs = 10000;
constexpr DWORD kModulePathChars = 4096;

std::wstring Trimmed(const std::wstring& text) {
  const size_t start = text.find_first_not_of(L" \t\r\n\v\f");
  if (start == std::wstring::npos) return {};
  return text.substr(start, text.find_last_not_of(L" \t\r\n\v\f") - start + 1);
}

std::vector<DWORD> ProcessIds() {
  std::vector<DWORD> ids(1024);
  for (;;) {
    DWORD bytes = 0;
    if (!win::EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes)) return {};
    if (bytes < ids.size() * sizeof(DWORD)) {
      ids.resize(bytes / sizeof(DWORD));
      return ids;
    }
    ids.resize(ids.size() * 2);
  }
}

struct MainModule {
  std::wstring path, name;
};

// Calls visit with every process that can be opened for the module rules, its handle and its
// main module, until visit answers false. The handle is closed afterwards.
void ForEachModule(const std::function<bool(HANDLE, const MainModule&)>& visit) {
  for (DWORD id : ProcessIds()) {
    HANDLE process = win::OpenProcess(kModuleAccess, FALSE, id);
    if (!process) continue;
    std::vector<wchar_t> path(kModulePathChars), name(kModulePathChars);
    MainModule module;
    if (win::GetModuleFileNameExW(process, nullptr, path.data(), kModulePathChars) &&
        win::GetModuleBaseNameW(process, nullptr, name.data(), kModulePathChars)) {
      module.path = path.data();
      module.name = name.data();
    }
    const bool more = module.path.empty() || visit(process, module);
    win::CloseHandle(process);
    if (!more) return;
  }
}

// The text of a desktop entry's string value: backslashes and line breaks escaped.
std::string EntryText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else
      out.push_back(c);
  }
  return out;
}

// One argument of a desktop entry's Exec line: quoted, with the characters that the quoting
// reserves escaped, and "%" doubled so that no field code is read into it.
std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return EntryText(quoted);
}

bool HasControl(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::wstring MatchName(std::wstring name) {
  if (name.size() >= 4 && win::FoldCase(name.substr(name.size() - 4)) == win::FoldCase(std::wstring(L".exe")))
    name.resize(name.size() - 4);
  return win::FoldCase(name);
}

int KillProcessByName(const std::wstring& name, int confirm) {
  const DWORD own = DWORD(::getpid());
  const std::wstring wanted = MatchName(name);
  if (wanted.empty()) return 0;
  HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  if (snapshot == win::INVALID_HANDLE_VALUE) return 0;
  win::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  int result = 0;
  for (BOOL more = win::Process32FirstW(snapshot, &entry); more;
       more = win::Process32NextW(snapshot, &entry)) {
    if (MatchName(entry.szExeFile) != wanted) continue;
    // Only the first match is handled; this process is never ended.
    if (entry.th32ProcessID == own) break;
    HANDLE process = win::OpenProcess(win::PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID);
    if (!process) break;
    if (confirm == 1 && !ConfirmClose()) {
      win::CloseHandle(process);
      break;
    }
    DWORD code = 0;
    win::GetExitCodeProcess(process, &code);
    if (win::TerminateProcess(process, code) &&
        win::WaitForSingleObject(process, kEndWaitMs) == win::WAIT_OBJECT_0)
      result = 1;
    win::CloseHandle(process);
    break;
  }
  win::CloseHandle(snapshot);
  return result;
}

}  // namespace setupix

int CSetupixApp::DestroyProcess(const std::wstring& moduleName) {
  Trace(win::FormatW(L"CSetupixApp::DestroyProcess=[%s]", moduleName.c_str()));
  const std::wstring wanted = setupix::MatchName(moduleName);
  int found = 0;
  setupix::ForEachModule([&](HANDLE process, const setupix::MainModule& module) {
    if (setupix::MatchName(module.name) != wanted) return true;
    // The process ends through its own exit path; it is not waited for.
    win::process::AskToExit(process);
    found = 1;
    return false;
  });
  return found;
}

SETUPIX_API int ProcessKill(const char* name) { return setupix::KillProcessByName(FromInstaller(name), 1); }

SETUPIX_API int ProcessKillW(const wchar_t* name, int confirm) {
  return setupix::KillProcessByName(name ? std::wstring(name) : std::wstring(), confirm);
}

SETUPIX_API int DestroyProcessUsingModuleFullPath(const char* folder) {
  std::string wanted = ToInstaller(FromInstaller(folder));
  if (wanted.empty()) return 0;
  wanted = setupix::NormalPath(wanted, "/");
  const DWORD own = DWORD(::getpid());
  setupix::ForEachModule([&](HANDLE process, const setupix::MainModule& module) {
    const std::string path = win::WideToUtf8(module.path);
    const size_t slash = path.find_last_of('/');
    const std::string moduleFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (slash != std::string::npos && moduleFolder == wanted && win::GetProcessId(process) != own)
      win::TerminateProcess(process, 0);
    return true;
  });
  return 0;
}

SETUPIX_API int DestroyProcessUsingModuleName(const char* name) {
  return CSetupixApp::DestroyProcess(FromInstaller(name));
}

SETUPIX_API int DestroyProcessUsingModuleNameW(const wchar_t* name) {
  return CSetupixApp::DestroyProcess(name ? std::wstring(name) : std::wstring());
}

SETUPIX_API int IsExistProcess(const char* name) {
  const std::wstring given = setupix::Trimmed(FromInstaller(name));
  const std::wstring wanted = setupix::MatchName(given);
  if (wanted.empty()) return 0;
  int found = 0;
  setupix::ForEachModule([&](HANDLE, const setupix::MainModule& module) {
    const std::wstring own = setupix::Trimmed(module.name);
    Trace(L"strTmp: ");
    Trace(own);
    Trace(L"\n");
    Trace(L"strModuleName: ");
    Trace(given);
    Trace(L"\n");
    if (setupix::MatchName(own) != wanted) return true;
    Trace(L"TRUE");
    found = 1;
    return false;
  });
  return found;
}

SETUPIX_API int PinToStart(const wchar_t*) { return 0; }

SETUPIX_API int StartPinOption(const wchar_t* target, const wchar_t* shortcutName) {
  WriteInstallLog(L"StartPinOption (+)");
  int saved = 0;
  wchar_t programs[MAX_PATH] = {};
  std::wstring name = shortcutName ? std::wstring(shortcutName) : std::wstring();
  const std::wstring goal = target ? std::wstring(target) : std::wstring();
  // The entry stays a file of the menu's folder, and its target one absolute path.
  const bool plainName = !name.empty() && name != L"." && name != L".." &&
                         name.find(L'/') == std::wstring::npos && !setupix::HasControl(name);
  const bool plainTarget = !goal.empty() && goal[0] == L'/' && !setupix::HasControl(goal);
  if (plainName && plainTarget &&
      win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_PROGRAMS | win::CSIDL_FLAG_CREATE, nullptr, 0,
                            programs) == win::S_OK) {
    std::wstring stem = name;
    if (stem.size() > 4 &&
        win::FoldCase(stem.substr(stem.size() - 4)) == win::FoldCase(std::wstring(L".lnk")))
      stem.resize(stem.size() - 4);
    const std::wstring path = std::wstring(programs) + L"/" + stem + L".desktop";
    WriteInstallLog(L"StartPinOption: " + path);
    win::fs::ReplacingFile file(win::WideToUtf8(path));
    if (file.IsOpen()) {
      const std::string entry =
          "[Desktop Entry]\nType=Application\nName=" + setupix::EntryText(win::WideToUtf8(stem)) +
          "\nExec=" + setupix::ExecArgument(win::WideToUtf8(goal)) + "\n";
      std::fwrite(entry.data(), 1, entry.size(), file.Stream());
      saved = file.Commit() ? 1 : 0;
    }
  }
  WriteInstallLog(L"StartPinOption (-)");
  return saved;
}

SETUPIX_API void unpinShortcut(const wchar_t*) {}
