// The second half of the phone-screen file copy: once the drop has landed, the download list
// is mapped onto local paths under the drop's folder (or onto picture folders for an office
// document), checked for length, space and existing files, and downloaded one file after the
// other on the download thread.
#include <set>

#include "app/kms/IInsertItemDelegate.h"
#include "app/screen/CInterDevicesCommand.h"
#include "app/screen/SPSSFileTransferLogic.h"
#include "app/shell/AppUtil.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Sync.h"

namespace {

// The answers of the duplicate question (IFileTransferDuplicateDelegate).
enum DuplicateAnswer : int {
  DUPLICATE_REPLACE = 0,
  DUPLICATE_SKIP = 1,
  DUPLICATE_KEEP_BOTH = 2,
  DUPLICATE_REPLACE_ALL = 3,
  DUPLICATE_SKIP_ALL = 4,
  DUPLICATE_KEEP_BOTH_ALL = 5,
  DUPLICATE_CANCEL = 6,
};

bool Exists(const std::wstring& path) { return win::GetFileAttributesW(path.c_str()) != win::INVALID_FILE_ATTRIBUTES; }

// A name the phone gave stays one file inside the folder it is put in.
bool IsPlainName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\") == std::wstring::npos &&
         name.find(L'\0') == std::wstring::npos;
}

std::wstring MakeUnique(const std::wstring& path) {
  CString unique(path);
  FilePathMakeUnique(unique);
  return unique.str();
}

std::wstring WithSeparator(std::wstring path) {
  if (!path.empty() && path.back() != L'/') path += L'/';
  return path;
}

}  // namespace

int SPSSFileTransferLogic::OnRenderData(const std::wstring& dropPath) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::OnRenderData";
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] TargetPath : [%s]", kFn, dropPath.c_str());
  IPSSDropHandler* handler = _dropHandler;
  if (!handler || dropPath.empty()) return 0;
  std::vector<CFileTransferInfo> files = handler->GetFileInfos();
  if (files.empty()) return 0;
  if (_downloadRunning) {
    _Log(1, kFn, __LINE__, L"[%s] a copy is still running", kFn);
    if (IPSSFileTransferHost* host = _host) host->PostMainWindowCommand(ID_FILETRANSFER_ALREADY_RUNNING);
    return 1;
  }
  const std::wstring target = WithSeparator(dropPath);
  {
    // The folder's own name is what the completion notice shows.
    const size_t last = target.find_last_of(L'/', target.size() - 2);
    std::lock_guard<std::mutex> lock(_textLock);
    _targetDrive = target;
    _targetPath = last == std::wstring::npos ? target.substr(0, target.size() - 1)
                                             : target.substr(last + 1, target.size() - last - 2);
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Target Folder-Name : %s", kFn, _targetPath.c_str());
  }
  _isTargetSet = 1;
  _isDragDownload = 0;

  const size_t limit = _settings.pathLimit;
  const wchar_t* tooLong = nullptr;
  if (files.front().url.size() > limit)
    tooLong = L"Receiver End file path is too long";
  else if (target.size() > limit)
    tooLong = L"PC End file path is too long";
  else if (files.front().url.size() + target.size() > limit)
    tooLong = L"PC and Device End file path is too long";
  if (tooLong) {
    if (IPSSFileTransferHost* host = _host)
      host->ShowCommonPopup(L"PC_KELDA_BODY_COULDNOT_TRANSFER_SOME_ITEM", tooLong, _popupOption);
    // Nothing is copied: the copy ends here, so that the next one may start.
    CloseProgressPanel();
    ResetAllFileCopyFlag();
    return 1;
  }

  std::vector<CFileTransferInfo> mapped;
  if (files.front().url.find(kRootFolderMarker) == std::wstring::npos) {
    for (CFileTransferInfo& f : files) {
      if (!IsPlainName(f.name)) {
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] refused name %s", kFn, f.name.c_str());
        continue;
      }
      f.localPath = target + f.name;
      mapped.push_back(std::move(f));
    }
  } else {
    // A folder copy: the entries below the root recreate their folders under the drop's.
    const std::wstring rootMarker = L"/" + files.front().name + L"/";
    std::vector<std::wstring> folders;
    for (size_t i = 1; i < files.size(); ++i) {
      CFileTransferInfo& f = files[i];
      if (!IsPlainName(f.name) && f.name != kEmptyFolderMarker) {
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] refused name %s", kFn, f.name.c_str());
        continue;
      }
      const std::wstring decoded = CInterDevicesCommand::UrlDecode(f.url);
      const size_t at = decoded.find(rootMarker);
      if (at == std::wstring::npos) {
        if (f.name == kEmptyFolderMarker) continue;
        f.localPath = MakeUnique(target + f.name);
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"Add file to transfer in tranfer folder func:[%s]", f.localPath.c_str());
        mapped.push_back(std::move(f));
        continue;
      }
      const std::wstring relative = decoded.substr(at + rootMarker.size());
      const std::wstring folderPart = SUtil::GetFolderPath(relative).str();
      if (folderPart.empty()) {
        f.localPath = target + f.name;
      } else {
        // A folder part that would leave the drop's folder is refused there.
        const std::wstring folder = SUtil::GetNewPathName(target, folderPart).str();
        if (folder.empty()) continue;
        folders.push_back(folder);
        f.localPath = WithSeparator(folder) + f.name;
      }
      mapped.push_back(std::move(f));
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) SUtil::CreateDirectoryRecursive(it->c_str());
  }
  handler->SetFileInfos(std::move(mapped));
  StartDownloadThread();
  return 1;
}

void SPSSFileTransferLogic::DropFileInOffice() {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::DropFileInOffice";
  _Log(1, kFn, __LINE__, L"[%s] (+) ", kFn);
  IPSSFileTransferHost* host = _host;
  IPSSDropHandler* handler = _dropHandler;
  IInsertItemDelegate* insert = _insertItem;
  auto giveUp = [&](bool always) {
    CloseProgressPanel();
    if (always || _isDragFileCopy) ResetAllFileCopyFlag();
  };
  int kind = 3;
  if (host && host->TakeDragCancelMarks()) {
    giveUp(false);
  } else if (_downloadRunning) {
    // The copy before is still downloading: this one is not queued.
    _Log(1, kFn, __LINE__, L"[%s] a copy is still running", kFn);
    if (host) host->PostMainWindowCommand(ID_FILETRANSFER_ALREADY_RUNNING);
  } else if (!handler || !insert || !insert->FindOfficeWindow(kind, true)) {
    _Log(1, kFn, __LINE__, L"[%s] Can't find activated office program!", kFn);
    giveUp(false);
  } else {
    _officeKind = kind;
    _Log(1, kFn, __LINE__, L"[%s] Drag & Drop file into Office document!", kFn);
    SetOfficeActive(true);
    std::vector<CFileTransferInfo> files = handler->GetFileInfos();
    std::vector<CFileTransferInfo> pictures;
    std::vector<std::wstring> paths;
    _Log(1, kFn, __LINE__, L"[%s] File Count > %d", kFn, int(files.size()));
    for (size_t j = 0; j < files.size(); ++j) {
      CFileTransferInfo& f = files[j];
      // An entry of a folder copy, or what is no picture, stays on the phone.
      if (!IsPlainName(f.name) || CInterDevicesCommand::UrlDecode(f.url).find(L"/" + f.name) != std::wstring::npos ||
          !insert->IsPictureFile(CString(f.name))) {
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Remove file %s from list transfer!", kFn, f.name.c_str());
        continue;
      }
      const std::wstring folder = WithSeparator(SUtil::GetUserTempFolderPictureInsert(1, int(j)).str());
      if (!SUtil::CreateDirectoryRecursive(folder.c_str())) {
        _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Create directory: %s FAILED! Last error: %08x", kFn,
             folder.c_str(), unsigned(win::GetLastError()));
        continue;
      }
      f.localPath = folder + f.name;
      paths.push_back(f.localPath);
      _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] File preparing to add into office document: %s", kFn,
           f.localPath.c_str());
      {
        std::lock_guard<std::mutex> lock(_textLock);
        _targetDrive = folder;
      }
      pictures.push_back(std::move(f));
    }
    {
      std::lock_guard<std::mutex> lock(_textLock);
      _officePictureList = paths;
    }
    if (!pictures.empty()) {
      handler->SetFileInfos(std::move(pictures));
      StartDownloadThread();
    } else {
      _Log(1, kFn, __LINE__, L"[%s] File List is empty!", kFn);
      giveUp(true);
    }
  }
  _Log(1, kFn, __LINE__, L"[%s] (-) ", kFn);
}

void SPSSFileTransferLogic::InsertPictureIntoOffice() {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::InsertPictureIntoOffice";
  _Log(1, kFn, __LINE__, L"[%s] (+) ", kFn);
  std::wstring first;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    if (!_officePictureList.empty()) {
      first = _officePictureList.front();
      _officePictureList.erase(_officePictureList.begin());
    }
  }
  if (!first.empty()) {
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Download succeed: %s! Preparing to add into document office!", kFn,
         first.c_str());
    if (IInsertItemDelegate* insert = _insertItem) insert->InsertPictureByType(CString(first), _officeKind);
  }
  _Log(1, kFn, __LINE__, L"[%s] (-) ", kFn);
}

void SPSSFileTransferLogic::StartDownloadThread() {
  std::lock_guard<std::mutex> lock(_threadLock);
  // The thread before has ended: _downloadRunning was clear.
  if (_downloadThread.joinable()) _downloadThread.join();
  _downloadRunning = true;
  _downloadThread = std::thread([this] {
    DownloadDropThreadProc();
    _downloadRunning = false;
  });
}

bool SPSSFileTransferLogic::WaitForDownload(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (_downloadRunning) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

int SPSSFileTransferLogic::AskDuplicate(int duplicateType, const std::wstring& renameFileName,
                                        int remainCollisionCount) {
  win::ResetEvent(_duplicateEvent);
  PostDuplicateQuestion(duplicateType, renameFileName, remainCollisionCount);
  const DWORD slice = DWORD(_settings.duplicateCheck.count());
  // The user may take as long as needed; a cancel, or the logic going away, ends the wait.
  while (win::WaitForSingleObject(_duplicateEvent, slice) != win::WAIT_OBJECT_0)
    if (_isCancelRequested || _closing || _network->IsDisconnectAbort()) return DUPLICATE_CANCEL;
  return _duplicateResult;
}

void SPSSFileTransferLogic::ReportSkipped(const std::wstring& path, int64_t size) {
  DownloadingStatusCallBackFunc(DOWNLOAD_STATUS_STARTED, path, 0, size);
  std::this_thread::sleep_for(_settings.skipGap);
  DownloadingStatusCallBackFunc(DOWNLOAD_STATUS_COMPLETED, path, size, size);
}

int SPSSFileTransferLogic::DownloadDropThreadProc() {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::DownloadDropThreadProc";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _isDownloadFailed = 0;
  _isScanningFiles = 0;
  _isFileTransferring = 1;
  IPSSDropHandler* handler = _dropHandler;
  std::vector<CFileTransferInfo> files = handler ? handler->GetFileInfos() : std::vector<CFileTransferInfo>();
  int n = int(files.size());

  bool sized = false;
  for (CFileTransferInfo& f : files) {
    if (_isCancelRequested || _closing) {
      n = 0;
      break;
    }
    if (f.size != 0) continue;
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s]Filesize detected as 0, need to fetch again, file name = %s", kFn,
         f.name.c_str());
    f.size = NetworkModule::GetContentLength(f.url);
    sized = true;
  }
  if (sized && handler) handler->SetFileInfos(files);

  win::ULONGLONG required = 0;
  for (const CFileTransferInfo& f : files) required += f.size > 0 ? win::ULONGLONG(f.size) : 0;
  std::wstring drive;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    drive = _targetDrive;
  }
  win::ULONGLONG available = 0;
  if (!win::GetDiskFreeSpaceExW(drive.c_str(), &available, nullptr, nullptr)) {
    ResetAllFileCopyFlag();
    _Log(1, kFn, __LINE__, L"GetDiskFreeSpaceExA Failed");
    return -1;
  }
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Current Path > %s , Available Space > %I64u bytes, required space > %I64u bytes",
       kFn, drive.c_str(), available, required);
  if (n > 0 && required >= available) {
    n = 0;
    DownloadingStatusCallBackFunc(DOWNLOAD_STATUS_FAILED, L"", 0, 0);
    if (IPSSFileTransferHost* host = _host) host->PostMainWindowCommand(ID_FILETRANSFER_FAIL_NOT_ENOUGH_SPACE);
    _Log(1, kFn, __LINE__, L"[%s] Not enough space in target Drive, aborting file transfer.", kFn);
  }

  int existing = 0;
  for (int i = 0; i < n; ++i)
    if (Exists(files[size_t(i)].localPath)) ++existing;
  int remembered = DUPLICATE_SKIP;  // below DUPLICATE_REPLACE_ALL: ask
  _isCancelRequested = 0;
  if (IPSSFileTransferHost* host = _host) host->ClearTransferCancelMark();

  _network->SetSpeedMonitorRun(true);
  std::thread monitor([net = _network] { net->SpeedMonitorThread(); });

  int tooLongCount = 0;
  for (int i = 0; i < n; ++i) {
    if (i % 25 == 0) std::this_thread::yield();
    SetTransferPosition(n, i);
    CFileTransferInfo& f = files[size_t(i)];
    const std::wstring uniquePath = MakeUnique(f.localPath);
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] strRenameFilePath > %s", kFn, uniquePath.c_str());
    const std::wstring uniqueName = GetName(uniquePath);
    if (f.name == kEmptyFolderMarker) {
      _Log(1, kFn, __LINE__, L"[%s] Empty Folder Skip!!", kFn);
      ReportSkipped(f.localPath, 0);
      continue;
    }
    if (uniquePath.size() > _settings.pathLimit) {
      ++tooLongCount;
      _Log(1, kFn, __LINE__, L"[%s] File Path Too Long [%d]", kFn, tooLongCount);
      continue;
    }
    if (Exists(f.localPath)) {
      const int kind = existing == 1 ? (n == 1 ? 0 : 1) : 2;
      if (remembered < DUPLICATE_REPLACE_ALL) remembered = AskDuplicate(kind, uniqueName, existing - 1);
      --existing;
      if (remembered == DUPLICATE_SKIP || remembered == DUPLICATE_SKIP_ALL) {
        ReportSkipped(f.localPath, f.size);
        continue;
      }
      if (remembered == DUPLICATE_KEEP_BOTH || remembered == DUPLICATE_KEEP_BOTH_ALL) f.localPath = uniquePath;
      if (remembered == DUPLICATE_CANCEL) {
        DownloadingStatusCallBackFunc(DOWNLOAD_STATUS_CANCELLED, f.localPath, 0, f.size);
        break;
      }
    }
    _network->DownloadOneFile(f.url, f.localPath, [this](int status, const std::wstring& path, int64_t done,
                                                         int64_t total) {
      DownloadingStatusCallBackFunc(status, path, done, total);
    });
    if (_isCancelRequested || _network->IsDisconnectAbort() || _closing) {
      if (_network->GetLastDownloadStatus() != DOWNLOAD_STATUS_CANCELLED) PostProgress(TRANSFER_CLOSE);
      win::DeleteFileW(f.localPath.c_str());
      _isCancelRequested = 0;
      _Log(1, kFn, __LINE__, L"[%s] File Transfer Cancelled by user", kFn);
      break;
    }
    if (_isDownloadFailed) {
      win::DeleteFileW(f.localPath.c_str());
      _isDownloadFailed = 0;
      _Log(1, kFn, __LINE__, L"[%s] File Transfer Failed for some reason", kFn);
      break;
    }
  }

  _network->SetSpeedMonitorRun(false);
  monitor.join();
  if (n == 0) {
    _Log(1, kFn, __LINE__, L"[%s] File Count > %d / Cancel download", kFn, n);
    CloseProgressPanel();
    ResetAllFileCopyFlag();
  }
  _isFileTransferring = 0;
  if (tooLongCount > 0)
    if (IPSSFileTransferHost* host = _host) host->PostMainWindowCommand(ID_CANCELED_TRANSFER_POPUP);
  _Log(1, kFn, __LINE__, L"[%s](-)", kFn);
  return 0;
}
