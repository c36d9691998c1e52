#include <cerrno>
#include <cstring>
#include <string>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/files/FileIo.h"
#include "corvex/settings/HelperSettings.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"

namespace {

// Mode changes closer together than this are refused.
constexpr DWORD kModeChangeGapMs = 5001;

constexpr wchar_t kStatusFile[] = L"/Connection.dat";

// The framework's file-exception causes that a failed write reports.
int FileExceptionCause(int error) {
  switch (error) {
    case ENOENT:
      return 2;  // fileNotFound
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;  // badPath
    case EMFILE:
    case ENFILE:
      return 4;  // tooManyOpenFiles
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;  // accessDenied
    case ENOSPC:
    case EDQUOT:
      return 13;  // diskFull
    default:
      return 1;  // genericException
  }
}

CString ErrorText(int error) { return CString(win::Utf8ToWide(std::strerror(error))); }

}  // namespace

void SUtil::SetLastChangeModeTime() {
  _lastChangeModeTime = win::GetTickCount();
  _Log(1, L"SUtil::SetLastChangeModeTime", __LINE__, L"[MorvaneKelda Util] SetLastChangeModeTime %d",
       int(_lastChangeModeTime));
}

int SUtil::IsValidChangeMode() {
  const DWORD now = win::GetTickCount();
  const DWORD last = _lastChangeModeTime;
  // Unsigned arithmetic keeps the difference right across the tick count's wrap.
  const bool tooSoon = DWORD(now - last) < kModeChangeGapMs;
  _Log(1, L"SUtil::IsValidChangeMode", __LINE__,
       L"[MorvaneKelda Util] IsValidChangeMode - current : %d, last : %d", int(now), int(last));
  return tooSoon || _isKMSDisconnecting ? 0 : 1;
}

int SUtil::IsSupportedApkVersion(ApkVersion have, ApkVersion need) {
  auto number = [](const ApkVersion& v) {
    return int64_t(v.major) * 1000000000 + int64_t(v.minor) * 1000000 + int64_t(v.third) * 1000 + v.fourth;
  };
  return number(have) >= number(need) ? 1 : 0;
}

int SUtil::GetPacketLength(const unsigned char* data, int n) {
  if (!data || n <= 0) return 0;
  uint32_t value = 0;
  for (int i = 0; i < n && i < 4; ++i) value = (value << 8) | data[i];
  return int(value);
}

CString SUtil::GetPublisherFilePath() {
  wchar_t local[MAX_PATH] = {};
  if (win::SHGetFolderPathW(nullptr, win::CSIDL_LOCAL_APPDATA | win::CSIDL_FLAG_CREATE, nullptr, 0, local) !=
      win::S_OK)
    return CString();
  return CString(local) + L"/Publishers/" + corvex::settings::PublisherId() + L"/CoreApps/Morvane Kelda";
}

void SUtil::RemoveStatusFileInPublisherFolder() {
  _Log(1, L"SUtil::RemoveStatusFileInPublisherFolder", __LINE__, L"Use Publisher Path");
  const CString folder = GetPublisherFilePath();
  if (folder.IsEmpty()) return;
  const CString path = folder + kStatusFile;
  if (FileExist(path) && !win::DeleteFileW(path))
    _Log(1, L"SUtil::RemoveStatusFileInPublisherFolder", __LINE__, L"File Exception : ErrorMessage = %s",
         ErrorText(errno).GetString());
}

void SUtil::StoreStatusInAppDataLocalPublisher(CString status) {
  _Log(1, L"SUtil::StoreStatusInAppDataLocalPublisher", __LINE__, L"Use Publisher Path");
  RemoveStatusFileInPublisherFolder();
  const CString folder = GetPublisherFilePath();
  if (folder.IsEmpty()) return;
  CreateDirectoryRecursive(folder);
  // Written as a text-mode file is on Windows: each line feed preceded by a carriage return.
  std::string bytes;
  for (char c : win::WideToUtf8(status.str())) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  errno = 0;
  if (!corvex::WriteWholeFile(win::WideToUtf8((folder + kStatusFile).str()), bytes.data(), bytes.size())) {
    const int error = errno ? errno : EIO;
    _Log(1, L"SUtil::StoreStatusInAppDataLocalPublisher", __LINE__,
         L"File Exception : m_cause = %d, ErrorMessage = %s", FileExceptionCause(error),
         ErrorText(error).GetString());
  }
}
