#include "installer/setupix/plugin/InstallLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "installer/setupix/Setupix.h"
#include "installer/setupix/plugin/CSetupixApp.h"
#include "platform/base/Io.h"
#include "platform/base/UniqueFd.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"
#include "platform/text/Format.h"

namespace {

constexpr wchar_t kLogFolder[] = L"Morvane Kelda";
constexpr wchar_t kLogFile[] = L"MorvaneKelda_Install.LOG";

// The log's folder is used only when it is a real folder of this user that nobody else may
// write into: the temporary folder may be shared, and a planted folder or link there must
// not make the installer write where someone else chose.
bool IsOwnPrivateFolder(const std::string& folder) {
  struct stat st;
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

void WriteInstallLog(const std::wstring& text) {
  const std::wstring line = win::FormatW(L"[Morvane Kelda Installer] %s", text.c_str());
  Trace(line);

  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = win::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return;

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  const bool known = ::localtime_r(&now, &local) != nullptr;
  const std::wstring time = win::FormatW(L"%02d:%02d:%02d ", known ? local.tm_hour : -1, known ? local.tm_min : -1,
                                         known ? local.tm_sec : -1);

  const std::string folder = win::WideToUtf8(std::wstring(temp) + kLogFolder);
  if (!IsOwnPrivateFolder(folder)) return;
  const std::string path = folder + "/" + win::WideToUtf8(kLogFile);
  win::base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  std::string bytes = st.st_size == 0 ? std::string("\xFF\xFE") : std::string();
  bytes += win::WideToUtf16LeBytes(L"\r\n" + time + line, false);
  win::base::WriteAll(fd.get(), bytes.data(), bytes.size());
}

SETUPIX_API void LogW(const wchar_t* line) { WriteInstallLog(line ? std::wstring(line) : std::wstring()); }
