#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "corvex/Log.h"
#include "corvex/SDownloadControl.h"
#include "corvex/SUtil.h"
#include "corvex/SafeNames.h"
#include "platform/fs/Fs.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/http/Http.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace corvex {
extern const CString kProductName;
}  // namespace corvex

namespace {

// The address must fit the request's address buffer of this many characters.
constexpr int kAddressCapacity = 1024;
constexpr DWORD kBlock = 2048;
constexpr int kCloseAttempts = 10;
constexpr DWORD kAlbumArtRetryMs = 500;
// A file name of this system holds at most this many bytes.
constexpr size_t kMaxNameBytes = 255;

constexpr wchar_t kInvalidCallForwarding[] =
    L"[MorvaneKelda CallForwarding] Image url is invalid (value : %s) ";
constexpr wchar_t kInvalidMusic[] = L"[MorvaneKelda MusicStreaming] Image url is invalid (value : %s) ";
constexpr wchar_t kStartCallForwarding[] = L"[MorvaneKelda CallForwarding] request : %s";
constexpr wchar_t kStartHttpDownload[] = L"[MorvaneKelda Http Download] request : %s";

// How one of the download routines differs from the others.
struct Variant {
  const wchar_t* function;
  const wchar_t* invalidLine;  // logged for an empty address; null: no such check
  bool deleteFirst;            // an existing file of the path is deleted before the download
  bool emptyFails;             // an empty body is a failure
  int openAttempts;
  const wchar_t* startLine;  // logged with the path once the file is open; null: none
  bool logAddress;           // "url : %s" before the request
  bool logFilePath;          // "[%s] FilePath : %s" before the old file is deleted
  bool logCompleted;
};

// A piece of a file name with no separator, no character that the file systems the user may
// copy it to refuse, and no control character.
CString CleanNamePart(const CString& part) {
  const CString valid = SUtil::GetVaildFileName(part);
  CString clean;
  for (wchar_t c : valid.str())
    if (c >= 0x20 && c != 0x7F) clean += c;
  return clean;
}

// A base name made safe for the folder, ending included (a caller's suffix may come from the
// phone), and not longer than a name may be.
CString SafeBaseName(const CString& name, const CString& ending) {
  CString clean = CleanNamePart(name);
  const CString end = CleanNamePart(ending);
  while (!clean.IsEmpty() && win::WideToUtf8((clean + end).str()).size() > kMaxNameBytes)
    clean = clean.Left(clean.GetLength() - 1);
  return clean + end;
}

// The name of the file an address gives: its last segment without its extension, then
// suffix and extension.
CString NameFromAddress(const CString& url, const CString& suffixAndExtension) {
  const int slash = std::max(url.ReverseFind(L'/'), url.ReverseFind(L'\\'));
  CString name = slash < 0 ? url : url.Mid(slash + 1);
  const int dot = name.ReverseFind(L'.');
  if (dot >= 0) name = name.Left(dot);
  return SafeBaseName(name, suffixAndExtension);
}

// name joined onto folder; empty (and logged) when the name would leave the folder.
CString JoinGivenName(const wchar_t* function, const CString& folder, const CString& name) {
  CString path;
  if (folder.IsEmpty() || !corvex::JoinUnderFolder(folder, name, path)) {
    _Log(1, function, __LINE__, L"refused file name %s", name.GetString());
    return CString();
  }
  return path;
}

CString JpgName(CString name) {
  const int dot = name.ReverseFind(L'.');
  const int slash = std::max(name.ReverseFind(L'/'), name.ReverseFind(L'\\'));
  if (dot > slash) name = name.Left(dot);
  return name + L".jpg";
}

// The phone's address with ":6007", from just after "http://" to that port; empty when the
// address holds no ":6007".
CString ProxyOf(const CString& url) {
  const int at = url.Find(L":6007");
  if (at < 0 || at + 5 <= 7) return CString();
  return url.Mid(7, at + 5 - 7);
}

CString Download(const Variant& v, CString url, const CString& folder, const CString& nameOrEmpty,
                 const CString& ending, SDownloadControl* control = nullptr) {
  if (v.invalidLine && url.IsEmpty()) {
    _Log(1, v.function, __LINE__, v.invalidLine, url.GetString());
    return CString();
  }
  if (const int query = url.Find(L'?'); query >= 0) {
    _Log(1, v.function, __LINE__, L"There is a parameter in url address.");
    url = url.Left(query);
  }
  if (folder.IsEmpty()) return CString();
  const CString path = nameOrEmpty.IsEmpty() ? folder + L"/" + NameFromAddress(url, ending)
                                             : JoinGivenName(v.function, folder, nameOrEmpty);
  if (path.IsEmpty()) return CString();
  if (v.deleteFirst) {
    if (v.logFilePath) _Log(1, v.function, __LINE__, L"[%s] FilePath : %s", v.function, path.GetString());
    win::DeleteFileW(path.GetString());
  }
  if (url.GetLength() >= kAddressCapacity) {
    _Log(1, v.function, __LINE__, L"url is too long (%d characters)", url.GetLength());
    return CString();
  }
  if (v.logAddress) _Log(1, v.function, __LINE__, L"url : %s", url.GetString());

  HINTERNET session = win::InternetOpenW(corvex::kProductName.GetString(), win::INTERNET_OPEN_TYPE_PROXY,
                                         ProxyOf(url).GetString(), nullptr, 0);
  if (!session) {
    _Log(1, v.function, __LINE__, L"InternetOpen Error: ErrorCode = %d", win::GetLastError());
    SUtil::CloseHttpResource(nullptr, nullptr, nullptr);
    return CString();
  }
  if (control) {
    // Silence counts both ways: a phone that stops reading the request stalls as surely as
    // one that stops sending the answer.
    DWORD connect = control->connectTimeoutMs, silence = control->silenceTimeoutMs;
    if (connect)
      win::InternetSetOptionW(session, win::INTERNET_OPTION_CONNECT_TIMEOUT, &connect, sizeof(connect));
    if (silence) {
      win::InternetSetOptionW(session, win::INTERNET_OPTION_SEND_TIMEOUT, &silence, sizeof(silence));
      win::InternetSetOptionW(session, win::INTERNET_OPTION_RECEIVE_TIMEOUT, &silence, sizeof(silence));
    }
    if (!control->Attach(session)) {
      _Log(1, v.function, __LINE__, L"InternetOpen Error: ErrorCode = %d",
           win::ERROR_INTERNET_OPERATION_CANCELLED);
      SUtil::CloseHttpResource(session, nullptr, nullptr);
      return CString();
    }
  }
  // Closing the session closes its request too; after a cancel both are already closed.
  const auto close = [&](HINTERNET request, void* file) {
    if (control && !control->Detach()) return;
    SUtil::CloseHttpResource(session, request, file);
  };
  HINTERNET request = nullptr;
  for (int attempt = 1; attempt <= v.openAttempts && !request; ++attempt) {
    request = win::InternetOpenUrlW(session, url.GetString(), nullptr, 0, win::INTERNET_FLAG_RELOAD, 0);
    if (!request && attempt < v.openAttempts) win::Sleep(kAlbumArtRetryMs);
  }
  if (!request) {
    _Log(1, v.function, __LINE__, L"InternetOpenUrl Error: ErrorCode = %d", win::GetLastError());
    close(nullptr, nullptr);
    return CString();
  }
  DWORD status = 0, size = sizeof(status);
  win::HttpQueryInfoW(request, win::HTTP_QUERY_STATUS_CODE | win::HTTP_QUERY_FLAG_NUMBER, &status, &size,
                      nullptr);
  if (status < 200 || status >= 300) {
    _Log(1, v.function, __LINE__, L"Status Code: %d", status);
    close(request, nullptr);
    return CString();
  }
  win::fs::ReplacingFile file(win::WideToUtf8(path.str()));
  if (!file.IsOpen()) {
    _Log(1, v.function, __LINE__, L"CreateFile %s  Error: ErrorCode=%d", path.GetString(), errno);
    close(request, win::INVALID_HANDLE_VALUE);
    return CString();
  }
  if (v.startLine) _Log(1, v.function, __LINE__, v.startLine, path.GetString());
  char buffer[kBlock];
  uint64_t received = 0;
  bool whole = true;
  for (;;) {
    DWORD n = 0;
    if (!win::InternetReadFile(request, buffer, kBlock, &n)) {
      _Log(1, v.function, __LINE__, L"InternetReadFile Error: ErrorCode = %d", win::GetLastError());
      whole = false;
      break;
    }
    if (n == 0) break;
    if (control && control->maxBytes && received + n > control->maxBytes) {
      _Log(1, v.function, __LINE__, L"The answer is longer than %llu bytes",
           (unsigned long long)control->maxBytes);
      whole = false;
      break;
    }
    if (std::fwrite(buffer, 1, n, file.Stream()) != n) {
      _Log(1, v.function, __LINE__, L"WriteFile %s  Error: ErrorCode=%d", path.GetString(), errno);
      whole = false;
      break;
    }
    received += n;
  }
  close(request, nullptr);
  if (!whole || (v.emptyFails && received == 0)) {
    file.Discard();
    return CString();
  }
  if (!file.Commit()) {
    _Log(1, v.function, __LINE__, L"CreateFile %s  Error: ErrorCode=%d", path.GetString(), errno);
    return CString();
  }
  if (v.logCompleted)
    _Log(1, v.function, __LINE__, L"[MorvaneKelda Http Download] Completed : %s", path.GetString());
  return path;
}

}  // namespace

CString SUtil::GetImagePathFromUrl(CString url) {
  static const Variant v{L"SUtil::GetImagePathFromUrl",
                         kInvalidCallForwarding,
                         false,
                         false,
                         1,
                         kStartCallForwarding,
                         true,
                         false,
                         false};
  return Download(v, url, GetUserTempFolder(L"Avatar"), CString(), L".jpg");
}

CString SUtil::GetImagePathFromUrl(CString url, CString subFolder) {
  static const Variant v{L"SUtil::GetImagePathFromUrl",
                         kInvalidCallForwarding,
                         false,
                         true,
                         1,
                         kStartHttpDownload,
                         true,
                         false,
                         true};
  return Download(v, url, GetUserTempFolder(subFolder), CString(), L".jpg");
}

CString SUtil::GetImagePathFromUrl(CString url, CString subFolder, CString fileName) {
  return GetImagePathFromUrl(url, subFolder, fileName, nullptr);
}

CString SUtil::GetImagePathFromUrl(CString url, CString subFolder, CString fileName,
                                   SDownloadControl* control) {
  static const Variant v{L"SUtil::GetImagePathFromUrl",
                         kInvalidCallForwarding,
                         true,
                         true,
                         1,
                         kStartHttpDownload,
                         true,
                         false,
                         true};
  if (fileName.IsEmpty()) {
    _Log(1, v.function, __LINE__, L"refused file name %s", fileName.GetString());
    return CString();
  }
  return Download(v, url, GetUserTempFolder(subFolder.IsEmpty() ? CString(L"Avatar") : subFolder), fileName,
                  CString(), control);
}

CString SUtil::GetDataFilePathFromUrl(CString url, CString subFolder) {
  return GetDataFilePathFromUrl(url, subFolder, nullptr);
}

CString SUtil::GetDataFilePathFromUrl(CString url, CString subFolder, SDownloadControl* control) {
  static const Variant v{
      L"SUtil::GetDataFilePathFromUrl", nullptr, true, false, 1, nullptr, false, true, false};
  _Log(1, v.function, __LINE__, L"[%s]", v.function);
  return Download(v, url, GetUserTempFolder(subFolder), CString(), L".data", control);
}

CString SUtil::GetImagePathFromAlbumArtUrl(CString url, CString suffix) {
  static const Variant v{L"SUtil::GetImagePathFromAlbumArtUrl",
                         kInvalidMusic,
                         false,
                         false,
                         3,
                         kStartCallForwarding,
                         true,
                         false,
                         false};
  return Download(v, url, GetUserTempFolder(L"AlbumArt"), CString(), suffix + L".jpg");
}

CString SUtil::GetImagePathFromUrlSimpleVersion(CString url, CString subFolder) {
  constexpr const wchar_t* kFunction = L"SUtil::GetImagePathFromUrlSimpleVersion";
  if (url.IsEmpty()) {
    _Log(1, kFunction, __LINE__, kInvalidCallForwarding, url.GetString());
    return CString();
  }
  const CString folder = GetUserTempFolder(subFolder);
  if (folder.IsEmpty()) return CString();
  const CString path = folder + L"/" + NameFromAddress(url, L".jpg");
  if (win::URLDownloadToFileW(nullptr, url.GetString(), path.GetString(), 0, nullptr) != win::S_OK) {
    _Log(1, kFunction, __LINE__, L"URLDownloadToFile failed : %s", url.GetString());
    return CString();
  }
  return path;
}

CString SUtil::GetImagePathFromImageStream(const char* data, int length, CString name) {
  constexpr const wchar_t* kFunction = L"SUtil::GetImagePathFromImageStream";
  if (length < 1 || !data) {
    _Log(1, kFunction, __LINE__, L"[MorvaneKelda Util] ImageStream is invalid");
    return CString();
  }
  const CString path = JoinGivenName(kFunction, GetUserTempFolder(L"Avatar"), JpgName(name));
  if (path.IsEmpty()) return CString();
  win::fs::ReplacingFile file(win::WideToUtf8(path.str()));
  if (!file.IsOpen()) {
    _Log(1, kFunction, __LINE__, L"CreateFile %s  Error: ErrorCode=%d", path.GetString(), errno);
    return CString();
  }
  _Log(1, kFunction, __LINE__, L"[MorvaneKelda Util] request : %s", path.GetString());
  if (std::fwrite(data, 1, size_t(length), file.Stream()) != size_t(length) || !file.Commit()) {
    _Log(1, kFunction, __LINE__, L"FileCloseHandle Error: ErrorCode=%d (retry:%d)", errno, 1);
    return CString();
  }
  return path;
}

void SUtil::CloseHttpResource(void* session, void* request, void* file) {
  constexpr const wchar_t* kFunction = L"SUtil::CloseHttpResource";
  _Log(1, kFunction, __LINE__, L"[%s]", kFunction);
  if (file && file != win::INVALID_HANDLE_VALUE) {
    for (int attempt = 1;; ++attempt) {
      if (win::CloseHandle(file)) {
        _Log(1, kFunction, __LINE__, L"FileCloseHandle Success");
        break;
      }
      _Log(1, kFunction, __LINE__, L"FileCloseHandle Error: ErrorCode=%d (retry:%d)", win::GetLastError(),
           attempt);
      if (attempt == kCloseAttempts) {
        _Log(1, kFunction, __LINE__, L"CloseHandle failed");
        break;
      }
    }
  }
  const struct {
    void* handle;
    const wchar_t* success;
  } internet[] = {{request, L"InternetCloseHandle httpRequest Success"},
                  {session, L"InternetCloseHandle httpOpen Success"}};
  for (const auto& h : internet) {
    if (!h.handle) continue;
    for (int attempt = 1;; ++attempt) {
      if (win::InternetCloseHandle(h.handle)) {
        _Log(1, kFunction, __LINE__, h.success);
        break;
      }
      _Log(1, kFunction, __LINE__, L"InternetCloseHandle Error: ErrorCode = %d (retry:%d)",
           win::GetLastError(), attempt);
      if (attempt == kCloseAttempts) {
        _Log(1, kFunction, __LINE__, L"CloseHandle failed");
        break;
      }
    }
  }
}

void SUtil::ClearTempFolder(CString subFolder) {
  const CString folder = GetUserTempFolder(subFolder);
  if (folder.IsEmpty()) return;
  const CString base = folder[folder.GetLength() - 1] == L'/' ? folder.Left(folder.GetLength() - 1) : folder;
  win::WIN32_FIND_DATAW data;
  HANDLE find = win::FindFirstFileW((base + L"/*").GetString(), &data);
  if (find == win::INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L".." || (data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY)) continue;
    win::DeleteFileW((base + L"/" + name.c_str()).GetString());
  } while (win::FindNextFileW(find, &data));
  win::FindClose(find);
}

void SUtil::ClearAvatarFolder() { ClearTempFolder(L"Avatar"); }

void SDownloadControl::Cancel() {
  std::lock_guard<std::mutex> hold(_lock);
  _cancelled = true;
  if (_session) win::InternetCloseHandle(_session);
  _session = nullptr;
}

void SDownloadControl::Reset() {
  std::lock_guard<std::mutex> hold(_lock);
  _cancelled = false;
}

bool SDownloadControl::IsCancelled() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _cancelled;
}

bool SDownloadControl::Attach(void* session) {
  std::lock_guard<std::mutex> hold(_lock);
  if (_cancelled) return false;
  _session = session;
  return true;
}

bool SDownloadControl::Detach() {
  std::lock_guard<std::mutex> hold(_lock);
  const bool mine = _session != nullptr;
  _session = nullptr;
  return mine;
}
