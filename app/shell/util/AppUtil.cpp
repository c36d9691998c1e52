#include "app/shell/AppUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <mutex>
#include <sstream>
#include <string>

#include "corvex/SUtil.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/fs/RemoveTree.h"
#include "platform/registry/Registry.h"
#include "platform/sysinfo/SysInfo.h"
#include "platform/text/Convert.h"
#include "platform/text/Locale.h"

namespace {

using win::base::UniqueFd;

std::string Utf8(const CString& text) { return win::WideToUtf8(text.str()); }

}  // namespace

bool FileExist(CString path) { return SUtil::FileExist(path) != 0; }

bool RegistryValueWrite(const CString& subKey, const CString& valueName, const CString& value) {
  if (subKey.IsEmpty()) return false;
  HKEY key = nullptr;
  if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, subKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                           win::KEY_WRITE, nullptr, &key, nullptr) != win::ERROR_SUCCESS)
    return false;
  const std::string bytes = win::WideToUtf16LeBytes(value.str(), true);
  const LONG rc = win::RegSetValueExW(key, valueName, 0, win::REG_SZ,
                                      reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size()));
  win::RegCloseKey(key);
  return rc == win::ERROR_SUCCESS;
}

bool RegistryValueDelete(const CString& subKey, const CString& valueName) {
  if (subKey.IsEmpty()) return false;
  HKEY key = nullptr;
  if (win::RegCreateKeyExW(win::HKEY_CURRENT_USER, subKey, 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                           win::KEY_SET_VALUE, nullptr, &key, nullptr) != win::ERROR_SUCCESS)
    return false;
  const LONG rc = win::RegDeleteValueW(key, valueName);
  win::RegCloseKey(key);
  return rc == win::ERROR_SUCCESS;
}

CString ModuleFilePathGet() { return CString(win::Utf8ToWide(win::fs::ModulePath())); }

void DirectoryDelete(const CString& path) {
  if (path.IsEmpty()) return;
  std::string target = Utf8(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode)) {
    ::unlink(target.c_str());
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  if (UniqueFd folder = win::fs::OpenFolderToEmpty(AT_FDCWD, target)) win::fs::EmptyFolderAt(folder.get());
  ::rmdir(target.c_str());
}

void FilePathMakeUnique(CString& path) {
  if (!FileExist(path)) return;
  const int nameStart = path.ReverseFind(L'/') + 1;
  const int dot = path.ReverseFind(L'.');
  const int extensionStart = dot >= nameStart ? dot : path.GetLength();
  const CString stem = path.Left(extensionStart);
  const CString extension = path.Mid(extensionStart);
  for (int n = 1; n < INT_MAX; ++n) {
    CString candidate;
    candidate.Format(L"%s(%d)%s", stem.GetString(), n, extension.GetString());
    if (!FileExist(candidate)) {
      path = candidate;
      return;
    }
  }
}

int OsVersionCode(const win::OSVERSIONINFOEXW& version, win::WORD processorArchitecture) {
  const DWORD major = version.dwMajorVersion, minor = version.dwMinorVersion;
  if (version.dwPlatformId == win::VER_PLATFORM_WIN32_WINDOWS)
    return major == 4 && (minor == 10 || minor == 90) ? 1 : 0;
  if (version.dwPlatformId != win::VER_PLATFORM_WIN32_NT) return 0;
  static constexpr struct {
    DWORD major, minor;
    int code;
  } kCodes[] = {{5, 0, 2}, {5, 1, 3}, {5, 2, 5}, {6, 0, 6}, {6, 1, 7}, {6, 2, 8}};
  for (const auto& c : kCodes)
    if (c.major == major && c.minor == minor) {
      if (c.code == 5 && version.wProductType == win::VER_NT_WORKSTATION &&
          processorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64)
        return 4;
      return c.code;
    }
  return 0;
}

namespace {

std::mutex gSystemInfoLock;
OsDescription gSystemInfo;

// PRETTY_NAME of os-release, its quotes and escapes undone; "Linux" when it has none, as the
// file's format says.
std::string PrettyName() {
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string text;
    if (!win::fs::ReadWholeFile(file, text)) continue;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
      std::string value = line.substr(12), out;
      const char quote = !value.empty() && (value[0] == '"' || value[0] == '\'') ? value[0] : '\0';
      for (size_t i = quote ? 1 : 0; i < value.size(); ++i) {
        if (quote && value[i] == quote) break;
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        out += value[i];
      }
      return out;
    }
    return "Linux";
  }
  return "Linux";
}

}  // namespace

void SystemInfoPrint() {
  OsDescription description;
  win::OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  win::GetVersionExW(&version);
  win::SYSTEM_INFO system{};
  win::GetSystemInfo(&system);
  description.osVersionCode = OsVersionCode(version, system.wProcessorArchitecture);
  const bool from52 =
      version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion >= 2);
  description.is64BitOs = from52 && (system.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64 ||
                                     system.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_IA64);
  // The version record describes no real Windows: the name tells the system that runs.
  utsname names{};
  const std::string release = ::uname(&names) == 0 ? names.release : "";
  description.osName = CString(win::Utf8ToWide(PrettyName() + " build " + release)) +
                       (description.is64BitOs ? L" 64-bit" : L" 32-bit");
  wchar_t language[128] = {};
  if (win::GetLocaleInfoW(win::LOCALE_SYSTEM_DEFAULT, win::LOCALE_SENGLANGUAGE, language, 128) > 0)
    description.osLanguage = language;
  std::lock_guard<std::mutex> lock(gSystemInfoLock);
  gSystemInfo = description;
}

OsDescription SystemInfo() {
  std::lock_guard<std::mutex> lock(gSystemInfoLock);
  return gSystemInfo;
}
