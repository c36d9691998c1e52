#include "app/kms/SKMSFileTransferLogic.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/kms/FileSendHandler.h"
#include "app/kms/PathText.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"

namespace {

namespace stdfs = std::filesystem;

// The process-wide results of the last scan, and the lock that serialises scans and readers.
std::mutex& ScanLock() {
  static std::mutex lock;
  return lock;
}
SKMSFileTransferLogic::ScanState& Scan() {
  static SKMSFileTransferLogic::ScanState state;
  return state;
}

// Set while a logic is being destroyed: its walks stop at the next entry.
thread_local const std::atomic<bool>* tStop = nullptr;
bool Stopping() { return tStop && tStop->load(); }

size_t NameBytes(const CString& name) { return win::WideToUtf8(name.str()).size(); }

CString Slashed(CString text) {
  text.Replace(L'\\', L'/');
  while (text.Replace(L"//", L"/") > 0) {
  }
  return text;
}

stdfs::path PathOf(const CString& path) { return stdfs::path(win::WideToUtf8(path.str())); }
CString TextOf(const stdfs::path& path) { return CString(win::Utf8ToWide(path.string()).c_str()); }

struct Lists {
  std::vector<CString>& files;
  std::vector<CString>& names;
  std::vector<CString>& bases;
  bool& tooLong;
  bool& folderTooLong;
  int& errorCode;
};

bool OverLimit(const Lists& lists) { return lists.files.size() > SKMSFileTransferLogic::kMaxEntries; }

void CutBack(Lists& lists) {
  lists.files.resize(1);
  lists.names.resize(1);
  lists.bases.resize(1);
  lists.errorCode = SKMSFileTransferLogic::kScanTooMany;
}

void ScanAllFiles(const CString& root, const CString& current, Lists& lists) {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::ScanAllFiles";
  if (OverLimit(lists)) {
    CutBack(lists);
    return;
  }
  const CString own = kms_path::LastPart(current);
  if (NameBytes(own) > SKMSFileTransferLogic::kMaxNameBytes) {
    _Log(1, kMethod, __LINE__, L"[%s] Folder with too long FolderPath detected, length : %d", kMethod,
         int(NameBytes(own)));
    ++Scan().longNameCount;
    lists.folderTooLong = true;
    return;
  }
  const CString rootName = kms_path::LastPart(root);
  CString relative = rootName + L"/" + current.Mid(root.GetLength());
  const int slash = root.ReverseFind(L'/');
  const CString base = slash < 0 ? CString() : root.Left(slash + 1);

  std::error_code error;
  std::vector<stdfs::directory_entry> entries;
  for (stdfs::directory_iterator it(PathOf(current), error), end; !error && it != end; it.increment(error))
    entries.push_back(*it);
  // In name order, as the user sees the folder.
  std::sort(
      entries.begin(), entries.end(),
      [](const stdfs::directory_entry& a, const stdfs::directory_entry& b) { return a.path() < b.path(); });
  bool found = false;
  for (const stdfs::directory_entry& entry : entries) {
    if (Stopping()) return;
    found = true;
    const CString path = TextOf(entry.path());
    const CString name = TextOf(entry.path().filename());
    std::error_code e;
    if (entry.is_symlink(e) && entry.is_directory(e)) {
      _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Folder link not followed : %s", kMethod,
           path.GetString());
    } else if (entry.is_directory(e)) {
      ScanAllFiles(root, path, lists);
      if (lists.errorCode == SKMSFileTransferLogic::kScanTooMany) return;
    } else if (SKMSFileTransferLogic::IsOfficeTempFile(name)) {
      // the lock file of an open office document
    } else if (NameBytes(name) > SKMSFileTransferLogic::kMaxNameBytes) {
      _Log(1, kMethod, __LINE__, L"[%s] File with too long FileName detected, length : %d", kMethod,
           int(NameBytes(name)));
      ++Scan().longNameCount;
      lists.tooLong = true;
    } else {
      ++Scan().foundCount;
      if (SUtil::GetFileSizeFromPath(path) == 0) {
        ++Scan().zeroSizeCount;
      } else {
        lists.files.push_back(path);
        lists.names.push_back(Slashed(relative + L"/" + name));
        lists.bases.push_back(Slashed(base));
      }
    }
    if (OverLimit(lists)) {
      CutBack(lists);
      return;
    }
  }
  if (!found) {
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"Empty folder found -> %s", current.GetString());
    lists.files.push_back(current);
    lists.names.push_back(Slashed(relative));
    lists.bases.push_back(Slashed(base));
    ++Scan().foundCount;
  }
}

}  // namespace

SKMSFileTransferLogic::SKMSFileTransferLogic(IKMSFileTransferManager* manager, FileSendHandler* sendHandler,
                                             std::function<void()> dragPullTrigger)
    : _manager(manager), _sendHandler(sendHandler), _dragPullTrigger(std::move(dragPullTrigger)) {}

SKMSFileTransferLogic::~SKMSFileTransferLogic() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> hold(_workersLock);
    workers.swap(_workers);
  }
  for (Worker& worker : workers) {
    worker.done->store(true);
    worker.thread.join();
  }
}

void SKMSFileTransferLogic::StartWorker(std::function<void()> body) {
  // One mark per worker: the worker sets it when it is done, the destructor to end it early.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard<std::mutex> hold(_workersLock);
  for (auto it = _workers.begin(); it != _workers.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = _workers.erase(it);
    } else {
      ++it;
    }
  }
  Worker worker;
  worker.done = done;
  worker.thread = std::thread([body = std::move(body), done]() {
    tStop = done.get();
    body();
    tStop = nullptr;
    done->store(true);
  });
  _workers.push_back(std::move(worker));
}

// --- Reading drops and the clipboard ------------------------------------------------------------

std::vector<CString> SKMSFileTransferLogic::ReadDrop(HDROP drop) {
  std::vector<CString> paths;
  const UINT count = win::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // A longer path is left out whole: cut short it could name another file.
    if (win::DragQueryFileW(drop, i, nullptr, 0) > UINT(kMaxDropPath)) {
      _Log(1, L"SKMSFileTransferLogic::ReadDrop", __LINE__, L"[%s] Path too long, item %d left out",
           L"SKMSFileTransferLogic::ReadDrop", int(i));
      paths.emplace_back();
      continue;
    }
    wchar_t path[kMaxDropPath + 1] = {};
    win::DragQueryFileW(drop, i, path, kMaxDropPath + 1);
    paths.emplace_back(path);
  }
  return paths;
}

namespace {

// The paths of the clipboard's file drop; the clipboard is open.
std::vector<CString> ClipboardPaths() {
  std::vector<CString> paths;
  const HANDLE data = win::GetClipboardData(win::CF_HDROP);
  if (!data) return paths;
  for (const CString& path : SKMSFileTransferLogic::ReadDrop(static_cast<HDROP>(data))) paths.push_back(path);
  return paths;
}

}  // namespace

bool SKMSFileTransferLogic::CheckValidationClipboardFileData() {
  if (!win::OpenClipboard(nullptr)) return false;
  const HANDLE data = win::GetClipboardData(win::CF_HDROP);
  const bool valid = data && win::DragQueryFileW(static_cast<HDROP>(data), 0xFFFFFFFF, nullptr, 0) > 0;
  win::CloseClipboard();
  return valid;
}

bool SKMSFileTransferLogic::IsOfficeTempFile(const CString& name) {
  if (name.Find(L"~$") < 0) return false;
  for (const wchar_t* extension : {L".pptx", L".ppt", L".xlsx", L".xls", L".docx", L".doc"})
    if (name.Find(extension) >= 0) return true;
  return false;
}

// --- The scan -----------------------------------------------------------------------------------

void SKMSFileTransferLogic::GetAllClipboardFiles(int count, HDROP drop, std::vector<CString>& files,
                                                 std::vector<CString>& names, std::vector<CString>& bases,
                                                 bool& tooLong, bool& folderTooLong, int& errorCode,
                                                 std::vector<CString>& folders) {
  GetAllClipboardFiles(count, ReadDrop(drop), files, names, bases, tooLong, folderTooLong, errorCode,
                       folders);
}

void SKMSFileTransferLogic::GetAllClipboardFiles(int count, const std::vector<CString>& drop,
                                                 std::vector<CString>& files, std::vector<CString>& names,
                                                 std::vector<CString>& bases, bool& tooLong,
                                                 bool& folderTooLong, int& errorCode,
                                                 std::vector<CString>& folders) {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::GetAllClipboardFiles";
  (void)folders;
  std::lock_guard<std::mutex> hold(ScanLock());
  ScanState& scan = Scan();
  scan.files.clear();
  scan.names.clear();
  scan.bases.clear();
  scan.foundCount = 0;
  scan.zeroSizeCount = 0;
  errorCode = kScanOk;
  Lists lists{files, names, bases, tooLong, folderTooLong, errorCode};
  for (int i = 0; i < count && size_t(i) < drop.size() && !Stopping(); ++i) {
    CString path = drop[size_t(i)];
    if (path.IsEmpty()) {
      tooLong = true;
      continue;
    }
    if (SUtil::GetFileExtension(path).CompareNoCase(L".lnk") == 0) {
      wchar_t target[MAX_PATH] = {};
      if (!SUtil::GetShortcutPathAlt(path, target)) continue;
      path = target;
    }
    const std::string utf8 = win::WideToUtf8(path.str());
    if (win::GetFileAttributesW(path) == win::INVALID_FILE_ATTRIBUTES) continue;
    if (win::fs::IsDirectory(utf8)) {
      // A folder the user dropped is walked even when it is a link; links inside it are not.
      const CString folder = kms_path::WithoutSeparator(path);
      ScanAllFiles(folder, folder, lists);
      if (OverLimit(lists)) CutBack(lists);
      if (errorCode == kScanTooMany) break;
      continue;
    }
    ++scan.foundCount;
    const CString name = kms_path::LastPart(path);
    if (NameBytes(name) > kMaxNameBytes) {
      _Log(1, kMethod, __LINE__, L"[%s] File with too long FileName detected, length : %d", kMethod,
           int(NameBytes(name)));
      ++scan.longNameCount;
      tooLong = true;
      continue;
    }
    if (SUtil::GetFileSizeFromPath(path) == 0) {
      _Log(1, kMethod, __LINE__, L"[%s] FileSize is Zero", kMethod);
      ++scan.zeroSizeCount;
      continue;
    }
    files.push_back(path);
    names.push_back(name);
    bases.emplace_back();
  }
  if (scan.foundCount > 0 && errorCode != kScanTooMany) {
    if (scan.foundCount == scan.zeroSizeCount) {
      files.assign(1, kAllCorrupted);
      names.assign(1, kAllCorrupted);
      bases.assign(1, kAllCorrupted);
      errorCode = kScanAllEmpty;
    } else {
      errorCode = scan.zeroSizeCount >= 1 ? kScanSomeEmpty : kScanOk;
    }
  }
  _Log(1, kMethod, __LINE__, L"[%s] > Total File Count = %d", kMethod, scan.foundCount);
  _Log(1, kMethod, __LINE__, L"[%s] > File Count to transfer = %d", kMethod, int(files.size()));
  _Log(1, kMethod, __LINE__, L"[%s] > Corrupted file Count = %d", kMethod, scan.zeroSizeCount);
  scan.files = files;
  scan.names = names;
  scan.bases = bases;
  scan.errorCode = errorCode;
}

SKMSFileTransferLogic::ScanState SKMSFileTransferLogic::LastScan() {
  std::lock_guard<std::mutex> hold(ScanLock());
  return Scan();
}

void SKMSFileTransferLogic::ClearLongNameCount() {
  std::lock_guard<std::mutex> hold(ScanLock());
  Scan().longNameCount = 0;
}

bool SKMSFileTransferLogic::IsScanningDropFiles() const {
  const bool scanning = _isScanning;
  _Log(1, L"SKMSFileTransferLogic::IsScanningDropFiles", __LINE__, L"[%s] > %s",
       L"SKMSFileTransferLogic::IsScanningDropFiles", scanning ? L"TRUE" : L"FALSE");
  return scanning;
}

// --- Starting scans -----------------------------------------------------------------------------

void SKMSFileTransferLogic::SetDroppedFiles(HDROP drop) { SetDroppedFiles(ReadDrop(drop)); }

void SKMSFileTransferLogic::SetDroppedFiles(std::vector<CString> paths) {
  _sourceKind = kSourcePhoneScreen;
  StartWorker([this, paths = std::move(paths)] { ScanDropFileThreadProc(paths); });
}

void SKMSFileTransferLogic::SetClipboardFiles() {
  _sourceKind = kSourcePaste;
  if (!win::OpenClipboard(nullptr)) return;
  if (win::GetClipboardData(win::CF_HDROP)) {
    std::vector<CString> paths = ClipboardPaths();
    StartWorker([this, paths = std::move(paths)] { ScanDropFileThreadProc(paths); });
    win::EmptyClipboard();
  }
  win::CloseClipboard();
}

void SKMSFileTransferLogic::SendClipboardFilesToPhone() {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::SendClipboardFilesToPhone";
  if (!CheckValidationClipboardFileData()) return;
  _sourceKind = kSourcePhoneScreen;
  if (!win::OpenClipboard(nullptr)) return;
  _Log(1, kMethod, __LINE__, L"[%s] Using already traversed file list for Copy-Paste", kMethod);
  StartWorker([this] { SendAlreadyScannedFileList(); });
  win::EmptyClipboard();
  win::CloseClipboard();
}

void SKMSFileTransferLogic::ScanDropFileThreadProc(const std::vector<CString>& drop) {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::ScanDropFileThreadProc";
  _Log(1, kMethod, __LINE__, L"[%s](+)", kMethod);
  _isScanning = true;
  _Log(1, kMethod, __LINE__, L"[%s] > Count = %d", kMethod, int(drop.size()));
  ClearLongNameCount();
  DropFileInfo info;
  bool tooLong = false, folderTooLong = false;
  GetAllClipboardFiles(int(drop.size()), drop, info.files, info.names, info.bases, tooLong, folderTooLong,
                       info.errorCode, info.folders);
  _Log(1, kMethod, __LINE__, L"[%s] > File Transfer Error Code = %d", kMethod, info.errorCode);
  if (tooLong || folderTooLong)
    _Log(1, kMethod, __LINE__, L"[%s] Name of files(folder) is too long.", kMethod);
  const int longNames = LastScan().longNameCount;
  if (!info.files.empty()) {
    info.sourceKind = _sourceKind;
    AddFileDropInfo(info);
    RequestFileTransfer();
    if (_manager) _manager->SetHaveLongFileNameCount(longNames);
    _isScanning = false;
    return;
  }
  _Log(1, kMethod, __LINE__, L"[%s] FileList is empty, Cancel transfer.", kMethod);
  if (longNames > 0 && _manager) _manager->OnLongFileName();
  if (_sendHandler) _sendHandler->SetRunning(false);
  if (_manager) _manager->CancelFileTransmission();
  if (_dragPullTrigger) _dragPullTrigger();
  _isScanning = false;
  _Log(1, kMethod, __LINE__, L"[%s] FileList is empty, Skipping sending InitFileTransfer.", kMethod);
}

void SKMSFileTransferLogic::SendAlreadyScannedFileList() {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::SendAlreadyScannedFileList";
  _Log(1, kMethod, __LINE__, L"[%s](+)", kMethod);
  ClearLongNameCount();
  const ScanState scan = LastScan();
  _Log(1, kMethod, __LINE__, L"[%s] > File Transfer Error Code = %d", kMethod, scan.errorCode);
  if (scan.files.empty()) _Log(1, kMethod, __LINE__, L"[%s] FileList is empty, Cancel transfer.", kMethod);
  DropFileInfo info;
  info.files = scan.files;
  info.names = scan.names;
  info.bases = scan.bases;
  info.sourceKind = _sourceKind;
  info.errorCode = scan.errorCode;
  AddFileDropInfo(info);
  RequestFileTransfer();
  if (_manager) _manager->SetHaveLongFileNameCount(0);
}

// --- The queue ----------------------------------------------------------------------------------

void SKMSFileTransferLogic::AddFileDropInfo(const DropFileInfo& info) {
  if (info.files.empty())
    _Log(1, L"SKMSFileTransferLogic::AddFileDropInfo", __LINE__, L"[%s] DropFileInfo is Empty",
         L"SKMSFileTransferLogic::AddFileDropInfo");
  std::lock_guard<std::mutex> hold(_queueLock);
  _dropQueue.push_back(info);
}

size_t SKMSFileTransferLogic::QueuedDrops() const {
  std::lock_guard<std::mutex> hold(_queueLock);
  return _dropQueue.size();
}

void SKMSFileTransferLogic::RequestFileTransfer() {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::RequestFileTransfer";
  if (!_manager) {
    _Log(1, kMethod, __LINE__, L"[%s] KMSManager NULL", kMethod);
    return;
  }
  if (!_manager->IsConnected()) {
    _Log(1, kMethod, __LINE__, L"[%s] KMS Disconnected", kMethod);
    return;
  }
  DropFileInfo info;
  bool queued = false;
  {
    std::lock_guard<std::mutex> hold(_queueLock);
    if (!_dropQueue.empty()) {
      info = std::move(_dropQueue.front());
      _dropQueue.pop_front();
      queued = true;
    }
  }
  if (!queued) {
    _Log(1, kMethod, __LINE__, L"[%s] DropFiles Queue is Empty", kMethod);
    _manager->onSendFileTransmissionCanceled(CString(), -1);
    return;
  }
  if (_manager->IsFileTransferRunning() || info.sourceKind == kSourceUnset) return;
  const size_t n = info.files.size();
  std::vector<CString> names(info.names.begin(),
                             info.names.begin() + std::ptrdiff_t(std::min(n, info.names.size())));
  std::vector<CString> bases(info.bases.begin(),
                             info.bases.begin() + std::ptrdiff_t(std::min(n, info.bases.size())));
  names.resize(n);
  bases.resize(n);
  _manager->OnDropFilesInPhone(std::move(info.files), std::move(names), std::move(bases),
                               std::move(info.folders), info.errorCode);
}

// --- The folder of a paste ----------------------------------------------------------------------

void SKMSFileTransferLogic::ClipboardFileCopyDownload_StartDetectTargetPath() {
  StartWorker([this] { DetectCurrentDirectoryThreadProc(); });
}

void SKMSFileTransferLogic::SetShellWindowLister(ShellWindowLister lister) {
  std::lock_guard<std::mutex> hold(_listerLock);
  _lister = std::move(lister);
}

void SKMSFileTransferLogic::DetectCurrentDirectoryThreadProc() {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::DetectCurrentDirectoryThreadProc";
  wchar_t title[MAX_PATH + 1] = {};
  win::GetWindowTextW(win::GetForegroundWindow(), title, MAX_PATH);
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Target Window Title : %s", kMethod, title);
  if (CString(title) == L"Program Manager") {
    const CString desktop(win::fs::FolderPathW(win::fs::Folder::Desktop).c_str());
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Target Path : %s", kMethod, desktop.GetString());
    SetTargetDirPath(desktop);
    return;
  }
  ShellWindowLister lister;
  {
    std::lock_guard<std::mutex> hold(_listerLock);
    lister = _lister;
  }
  for (const ShellWindowInfo& window : lister ? lister() : std::vector<ShellWindowInfo>()) {
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Name : %s", kMethod, window.locationName.GetString());
    if (window.locationName != title || window.locationUrl.Find(L"file:///") < 0) continue;
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Title : %s", kMethod, title);
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Target Path : %s", kMethod,
         window.locationUrl.GetString());
    SetTargetDirPath(window.locationUrl);
    return;
  }
  _Log(1, kMethod, __LINE__, L"[%s] Target Path : FAIL", kMethod);
}

bool SKMSFileTransferLogic::SetTargetDirPath(CString url) {
  static const wchar_t kMethod[] = L"SKMSFileTransferLogic::SetTargetDirPath";
  // A file URL without a host ("file:///home/u") or a path: its own path keeps the leading '/'.
  if (url.Left(7) == L"file://") url = url.Mid(7);
  url.Replace(L'\\', L'/');
  // Only these escapes are understood; any other '%' leaves the folder unknown.
  static const struct {
    const wchar_t* escape;
    const wchar_t* text;
  } kEscapes[] = {{L"%20", L" "}, {L"%26", L"&"}, {L"%5B", L"["}, {L"%5D", L"]"},
                  {L"%7B", L"{"}, {L"%7D", L"}"}, {L"%25", L"%"}};
  CString path;
  for (int i = 0; i < url.GetLength();) {
    bool decoded = false;
    for (const auto& e : kEscapes)
      if (url.Mid(i, 3) == e.escape) {
        path += e.text;
        i += 3;
        decoded = true;
        break;
      }
    if (!decoded) path += url[i++];
  }
  if (!path.IsEmpty() && path[path.GetLength() - 1] != L'/') path += L'/';
  if (path.Find(L'%') >= 0 || path.IsEmpty() || path[0] != L'/') {
    _Log(1, kMethod, __LINE__, L"[%s][ERROR] Target path parsing failed", kMethod);
    return false;
  }
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] > %s", kMethod, path.GetString());
  if (_manager) _manager->ClipboardFileCopyDownloadStart(path);
  return true;
}
