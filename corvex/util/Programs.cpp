#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/fs/ShellLink.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

int SUtil::ExecuteProcess(CString commandLine, int timeoutMs) {
  constexpr const wchar_t* kWho = L"SUtil::ExecuteProcess";
  _Log(1, kWho, __LINE__, L"[MorvaneKelda] Create Process %s, timeout %d", commandLine.GetString(),
       timeoutMs);
  win::STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  win::PROCESS_INFORMATION info{};
  std::wstring line = commandLine.str();
  if (!win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, win::NORMAL_PRIORITY_CLASS, nullptr,
                           nullptr, &startup, &info)) {
    _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] creating process is failed");
    return 0;
  }
  _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] process will be created");
  int result = 0;
  const DWORD waited = win::WaitForInputIdle(info.hProcess, DWORD(timeoutMs));
  if (waited == 0) {
    _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] process is executed");
    result = 1;
  } else if (waited == win::WAIT_TIMEOUT) {
    _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] process was timed out.");
    win::TerminateProcess(info.hProcess, 0);
  } else {
    _Log(1, kWho, __LINE__, L"[MorvaneKelda Connection] executing process failed.");
  }
  win::CloseHandle(info.hProcess);
  win::CloseHandle(info.hThread);
  return result;
}

int SUtil::GetShortcutPath(CString linkPath, wchar_t* target) {
  win::ShellLinkW link;
  if (link.Load(linkPath, 0) != win::S_OK) return 0;
  if (target) link.GetPath(target, MAX_PATH, nullptr, 0);
  return 1;
}

int SUtil::GetShortcutPathAlt(CString linkPath, wchar_t* target) {
  int stage = 0;
  const int fd = ::open(win::WideToUtf8(linkPath.str()).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  void* view = MAP_FAILED;
  wchar_t path[MAX_PATH] = {};
  if (fd < 0) {
    stage = 1;
  } else if (::fstat(fd, &st) != 0 || st.st_size <= 0) {
    stage = 2;
  } else if ((view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED) {
    stage = 3;  // creating and mapping the view are one step here
  } else {
    const auto* bytes = static_cast<const BYTE*>(view);
    const size_t size = size_t(st.st_size);
    auto u32 = [&](size_t at) {
      return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
             (uint32_t(bytes[at + 3]) << 24);
    };
    // The header is read only where the file has it whole.
    if (size < win::SHELL_LINK_HEADER_SIZE || u32(0) != win::SHELL_LINK_HEADER_SIZE) {
      stage = 5;
    } else if (std::memcmp(bytes + 4, win::CLSID_ShellLink, 16) != 0) {
      stage = 6;
    } else if (!(u32(20) & win::SLDF_HAS_ID_LIST)) {
      stage = 7;
    } else if (size < win::SHELL_LINK_HEADER_SIZE + 2 ||
               !win::SHGetPathFromIDListW(
                   bytes + 78, std::min<size_t>(size_t(bytes[76] | (bytes[77] << 8)), size - 78), path)) {
      stage = 8;
    }
  }
  if (view != MAP_FAILED) ::munmap(view, size_t(st.st_size));
  if (fd >= 0) ::close(fd);
  if (stage != 0) {
    _Log(1, L"SUtil::GetShortcutPathAlt", __LINE__, L"Failed to get actual path of shortcut at stage: %d",
         stage);
    return 0;
  }
  if (target) std::wmemcpy(target, path, MAX_PATH);
  return 1;
}

long SUtil::EnableNetworkInterfaceCard() {
  constexpr const wchar_t* kWho = L"SUtil::EnableNetworkInterfaceCard";
  _Log(1, kWho, __LINE__, L"[%s]", kWho);
  const CString parameters;
  // The tool sits beside the calling program; the quotes keep blanks in that folder's path
  // inside one name.
  CString program;
  program.Format(L"\"%s/radiowake.exe\"", win::Utf8ToWide(win::fs::ModuleFolder()).c_str());
  _Log(1, kWho, __LINE__, L"sParam : %s, sExePath : %s", parameters.GetString(), program.GetString());
  win::ShellExecuteW(nullptr, nullptr, program, nullptr, nullptr, win::SW_HIDE);
  return 0;
}
