#include "installer/setupix/plugin/Versions.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "platform/fs/Fs.h"
#include "platform/fs/VersionInfo.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"
#include "platform/text/Locale.h"
#include "platform/win/Version.h"

namespace setupix {
namespace {

// The parts of a text of dot-separated decimal numbers; false for any other text.
bool NumericParts(const std::wstring& text, std::vector<unsigned long long>& parts) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find(L'.', start);
    const std::wstring part = text.substr(start, dot == std::wstring::npos ? std::wstring::npos : dot - start);
    // Eighteen digits keep every part inside 64 bits.
    if (part.empty() || part.size() > 18) return false;
    unsigned long long value = 0;
    for (wchar_t c : part) {
      if (c < L'0' || c > L'9') return false;
      value = value * 10 + unsigned(c - L'0');
    }
    parts.push_back(value);
    if (dot == std::wstring::npos) return true;
    start = dot + 1;
  }
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

VersionLookup ReadFileVersion(const std::string& path, FileVersion& version) {
  const std::wstring wide = win::Utf8ToWide(path);
  if (!win::PathFileExistsW(wide.c_str())) return VersionLookup::NoFile;
  DWORD handle = 0;
  const DWORD size = win::GetFileVersionInfoSizeW(wide.c_str(), &handle);
  if (size == 0) return VersionLookup::NoVersion;
  std::vector<unsigned char> block(size);
  if (!win::GetFileVersionInfoW(wide.c_str(), handle, size, block.data())) return VersionLookup::NoVersion;
  void* fixed = nullptr;
  UINT length = 0;
  version = FileVersion{};
  if (win::VerQueryValueW(block.data(), L"\\", &fixed, &length) && length >= sizeof(win::VS_FIXEDFILEINFO)) {
    const auto* info = static_cast<const win::VS_FIXEDFILEINFO*>(fixed);
    version.major = info->dwFileVersionMS >> 16;
    version.minor = info->dwFileVersionMS & 0xFFFF;
    version.build = info->dwFileVersionLS >> 16;
    version.revision = info->dwFileVersionLS & 0xFFFF;
  }
  return VersionLookup::Found;
}

int CompareVersionWithText(const FileVersion& version, const std::wstring& text) {
  const std::vector<unsigned long long> own = {version.major, version.minor, version.build, version.revision};
  std::vector<unsigned long long> given;
  if (!NumericParts(text, given)) {
    const std::wstring formatted =
        win::FormatW(L"%d.%d.%d.%d", version.major, version.minor, version.build, version.revision);
    return Sign(std::wcscmp(formatted.c_str(), text.c_str()));
  }
  for (size_t i = 0; i < std::max(own.size(), given.size()); ++i) {
    const unsigned long long a = i < own.size() ? own[i] : 0, b = i < given.size() ? given[i] : 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

std::string GetOsName() {
  win::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!win::GetVersionExW(&info)) {
    std::printf("GetVersionEx failed w/err 0x%08lx\n", static_cast<unsigned long>(win::GetLastError()));
    return std::string();
  }
  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  switch (info.dwPlatformId) {
    case 0:
      return "Microsoft Win32S";
    case 1:
      return major > 4 || (major == 4 && minor > 0) ? "Win 98" : "Win 95";
    case 2:
      if (major == 6 && minor == 3) return "Win 8.1";
      if (major == 6 && minor == 2) return "Win 8";
      if (major == 6 && minor == 1) return "Win 7";
      if (major == 6 && minor == 0) return "Win Vista";
      if (major == 5 && minor == 1) return "Win XP";
      return "Windows NT";
    case 3:
      return "Microsoft Windows CE";
    default:
      return std::string();
  }
}

}  // namespace setupix

SETUPIX_API int GetAppVersion(const char* path, unsigned int major, unsigned int minor) {
  setupix::FileVersion version;
  if (!path || setupix::ReadFileVersion(path, version) != setupix::VersionLookup::Found) return 0;
  // The pair decides: 2.0 is newer than 1.5.
  return version.major > major || (version.major == major && version.minor >= minor) ? 1 : 0;
}

SETUPIX_API int GetCompareAppVersionName(const char* path, const char* text) {
  const std::wstring target = FromInstaller(path), compare = FromInstaller(text);
  Trace(L"targetPath : ");
  Trace(target);
  Trace(L"szCompareFileName : ");
  Trace(compare);
  setupix::FileVersion version;
  if (path && setupix::ReadFileVersion(path, version) == setupix::VersionLookup::NoVersion) return -1;
  Trace(L"strFileVersion : ");
  Trace(win::FormatW(L"%d.%d.%d.%d", version.major, version.minor, version.build, version.revision));
  const int result = setupix::CompareVersionWithText(version, compare);
  Trace(win::FormatW(L"nCompare : %d", result));
  return result;
}

namespace {
int OsVersionPart(bool major) {
  win::OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!win::GetVersionExW(&info)) return 0;
  return int(major ? info.dwMajorVersion : info.dwMinorVersion);
}
}  // namespace

SETUPIX_API int GetOSMajorVersion(void) { return OsVersionPart(true); }
SETUPIX_API int GetOSMinorVersion(void) { return OsVersionPart(false); }
SETUPIX_API int GetPreferredDisplayLanguage(void) { return int(win::GetUserDefaultUILanguage()); }
SETUPIX_API unsigned char ExistDirect3D(void) { return 1; }
SETUPIX_API int IsNeedInstallVeltraCodec(void) { return 1; }
SETUPIX_API int RefreshScreen(void) { return 1; }
