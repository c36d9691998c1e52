#include "app/screen/SPSSFileTransferLogic.h"

#include <cstdlib>

#include "app/screen/CFileDragDropReceiveHandler.h"
#include "app/screen/CInterDevicesCommand.h"
#include "corvex/Log.h"
#include "platform/input/Clipboard.h"
#include "platform/sync/Clock.h"
#include "platform/sync/Sync.h"

namespace {

SPSSFileTransferLogic* g_instance = nullptr;

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::wstring::npos; at += to.size()) text.replace(at, from.size(), to);
}

// The escapes a folder location may carry, decoded in one pass (a decoded "%" never starts
// another escape).
std::wstring DecodeFolderEscapes(const std::wstring& text) {
  static const struct {
    const wchar_t* escape;
    wchar_t character;
  } kEscapes[] = {{L"%20", L' '}, {L"%25", L'%'}, {L"%26", L'&'}, {L"%5B", L'['},
                  {L"%5D", L']'}, {L"%7B", L'{'}, {L"%7D", L'}'}};
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    bool decoded = false;
    for (const auto& e : kEscapes)
      if (text.compare(i, 3, e.escape) == 0) {
        out += e.character;
        i += 3;
        decoded = true;
        break;
      }
    if (!decoded) out += text[i++];
  }
  return out;
}

bool OnUiThread() {
  SDispatcher* dispatcher = SDispatcher::GetInstance();
  return dispatcher && dispatcher->GetUIThreadId() == win::GetCurrentThreadId();
}

}  // namespace

// --- Instance -------------------------------------------------------------------------------

SPSSFileTransferLogic* SPSSFileTransferLogic::GetInstance() {
  if (!g_instance) {
    g_instance = new SPSSFileTransferLogic;
    g_instance->_ownDropHandler = std::make_unique<CFileDragDropReceiveHandler>(*g_instance);
    g_instance->SetDropHandler(g_instance->_ownDropHandler.get());
    std::atexit(&SPSSFileTransferLogic::DestroyInstance);
  }
  return g_instance;
}

void SPSSFileTransferLogic::DestroyInstance() {
  delete g_instance;
  g_instance = nullptr;
}

SPSSFileTransferLogic::SPSSFileTransferLogic(PSSFileTransferSettings settings, NetworkModule* network)
    : _settings(settings),
      _network(network ? network : NetworkModule::GetInstance()),
      _duplicateEvent(win::CreateEventW(nullptr, TRUE, FALSE, L"DuplicateEvent")) {}

SPSSFileTransferLogic::~SPSSFileTransferLogic() {
  // A download still running stops after its current chunk, or at its duplicate question.
  _closing = true;
  if (_downloadRunning) {
    _isCancelRequested = 1;
    _network->RequestCancel();
  }
  std::thread detect, download;
  {
    std::lock_guard<std::mutex> lock(_threadLock);
    detect = std::move(_detectThread);
    download = std::move(_downloadThread);
  }
  if (detect.joinable()) detect.join();
  if (download.joinable()) download.join();
  if (_duplicateEvent) win::CloseHandle(_duplicateEvent);
}

// --- Copy modes and state -------------------------------------------------------------------

bool SPSSFileTransferLogic::IsAbleToStartFileCopy() {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::IsAbleToStartFileCopy";
  if (_isFileTransferring) {
    _Log(1, kFn, __LINE__, L"[%s] IsFileTransferring", kFn);
    return false;
  }
  if (_isScanningFiles) {
    _Log(1, kFn, __LINE__, L"[%s] IsScanningFiles", kFn);
    return false;
  }
  if (_isDropMonitoringOn) {
    _Log(1, kFn, __LINE__, L"[%s] IsDropMonitoringOn", kFn);
    return false;
  }
  return true;
}

void SPSSFileTransferLogic::SetFileCount(const wchar_t* fn, const wchar_t* format, int count) {
  _Log(1, fn, __LINE__, format, fn, count);
  _fileCount = count;
  _isListReceived = 0;
  if (IPSSDropHandler* handler = _dropHandler) handler->ClearData();
}

void SPSSFileTransferLogic::SetDragFileCopyCount(int count) {
  SetFileCount(L"SPSSFileTransferLogic::SetDragFileCopyCount", L"[%s] Drag Copy FILE Count : %d", count);
}

void SPSSFileTransferLogic::SetClipboardFileCopyCount(int count) {
  SetFileCount(L"SPSSFileTransferLogic::SetClipboardFileCopyCount", L"[%s] Clipboard Copy FILE Count : %d", count);
}

void SPSSFileTransferLogic::SetDefaultFileCopyCount(int count) {
  SetFileCount(L"SPSSFileTransferLogic::SetDefaultFileCopyCount", L"[%s] Default Copy FILE Count : %d", count);
}

void SPSSFileTransferLogic::SetIsDragFileCopy() {
  _isDragFileCopy = 1;
  _isClipboardFileCopy = 0;
}

void SPSSFileTransferLogic::SetIsClipboardFileCopy() {
  _isClipboardFileCopy = 1;
  _isDragFileCopy = 0;
}

void SPSSFileTransferLogic::SetIsDefaultFileCopy() {
  _isDefaultFileCopy = 1;
  _isClipboardFileCopy = 0;
  _isDragFileCopy = 0;
}

void SPSSFileTransferLogic::ResetTargetPath() {
  _isTargetSet = 0;
  _isListComplete = false;
  std::lock_guard<std::mutex> lock(_textLock);
  _targetPath.clear();
}

std::wstring SPSSFileTransferLogic::GetTargetPath() const {
  std::lock_guard<std::mutex> lock(_textLock);
  return _targetPath;
}

void SPSSFileTransferLogic::ClearClipboardData() {
  if (!win::OpenClipboard(nullptr)) return;
  win::EmptyClipboard();
  win::CloseClipboard();
}

void SPSSFileTransferLogic::RunKeyboardHooking() {
  if (IPSSFileTransferHost* host = _host) host->RunCopyKeyboardHook();
}

void SPSSFileTransferLogic::StopKeyboardHooking() {
  if (IPSSFileTransferHost* host = _host) host->StopCopyKeyboardHook();
}

void SPSSFileTransferLogic::ResetAllFileCopyFlag() {
  if (_isDropMonitoringOn)
    if (IPSSDropHandler* handler = _dropHandler) handler->StopDragDrop();
  _isFileTransferring = 0;
  _isScanningFiles = 0;
  ResetTargetPath();
  _isDropMonitoringOn = 0;
  ClearClipboardData();
  _isCancelRequested = 0;
  if (_isClipboardFileCopy) StopKeyboardHooking();
  // A list that waits for the drag waits no more.
  std::lock_guard<std::mutex> lock(_dragLock);
  _dragChanged.notify_all();
}

// --- List and target ------------------------------------------------------------------------

bool SPSSFileTransferLogic::OpenPort(const std::wstring& list) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::OpenPort";
  const int port = CInterDevicesCommand::GetFileSharePort(list);
  if (port >= 1) {
    if (IPSSFileTransferHost* host = _host) host->OpenDevicePort(port);
    return true;
  }
  _Log(1, kFn, __LINE__, L"[%s]File Share Error (during register port)", kFn);
  _isDragDownload = 0;
  _isTaskHandover = 0;
  return false;
}

bool SPSSFileTransferLogic::IsListInHand() {
  IPSSDropHandler* handler = _dropHandler;
  return _fileCount > 0 && handler && handler->GetUnmarkedFileCount() >= _fileCount;
}

void SPSSFileTransferLogic::WaitForDragStart() {
  // The UI thread starts the drag itself: there the record simply follows the drag's own.
  if (!_isDragFileCopy || OnUiThread()) return;
  std::unique_lock<std::mutex> lock(_dragLock);
  const auto deadline = std::chrono::steady_clock::now() + _settings.dragStartWait;
  while (!_isDragStarted && !_isCancelRequested && std::chrono::steady_clock::now() < deadline)
    _dragChanged.wait_for(lock, _settings.dragStartCheck);
}

void SPSSFileTransferLogic::ParsingUrlToDownloadList(const std::wstring& text) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::ParsingUrlToDownloadList";
  IPSSDropHandler* handler = _dropHandler;
  if (!handler) return;
  std::wstring list = text;
  ReplaceAll(list, L"/&%/&%", L"<");
  if (IsListInHand()) {
    _isListComplete = true;
    _Log(1, kFn, __LINE__, L"[%s] Already recevied all files", kFn);
    return;
  }
  _isScanningFiles = 1;
  for (size_t begin = 0; begin <= list.size();) {
    if (_isCancelRequested) {
      _isListComplete = true;
      return;
    }
    const size_t end = list.find(L'<', begin);
    const std::wstring link = list.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin);
    if (!link.empty()) {
      std::wstring url, name;
      int64_t size = 0;
      CInterDevicesCommand::ParseFileShareUrl(link, url, name, size);
      // A colon cannot stand in a file name on the PC.
      ReplaceAll(name, L":", L"");
      handler->AddFile(url, name, L"", size);
    }
    if (end == std::wstring::npos) break;
    begin = end + 1;
  }
  const int count = _fileCount;
  const int unmarked = handler->GetUnmarkedFileCount();
  if (count > 100) {
    _Log(1, kFn, __LINE__, L"[%s] OVER 100", kFn);
    if (unmarked >= count) {
      _Log(1, kFn, __LINE__, L"[%s] All FileList Received : %d", kFn, unmarked);
      _isListReceived = 1;
      handler->MoveMarkedFileToFront();
      PostCategory(FILE_TRANSFER_RENDER_FILE_DATA);
      _isListComplete = true;
    } else {
      _Log(1, kFn, __LINE__, L"[%s] List Count : %d / Total Count : %d", kFn, unmarked, count);
    }
  } else if (count >= 1) {
    _Log(1, kFn, __LINE__, L"[%s] Less than 100 files: %d", kFn, count);
    _isListReceived = 1;
    _fileCount = unmarked;
    WaitForDragStart();
    PostCategory(FILE_TRANSFER_RENDER_FILE_DATA);
    _isListComplete = true;
  } else if (count == 0) {
    _Log(1, kFn, __LINE__, L"[%s] Empty Folder", kFn);
    _isListReceived = 1;
    _fileCount = unmarked;
    PostCategory(FILE_TRANSFER_RENDER_FILE_DATA);
    _isListComplete = true;
  }
}

void SPSSFileTransferLogic::StartDownloadFromURL(const std::wstring&) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::StartDownloadFromURL";
  _Log(1, kFn, __LINE__, L"[%s]", kFn);
  if (!_isTaskHandover)
    if (IPSSFileTransferHost* host = _host) host->ReleasePSSMouse();
  // The document hand-over download is never selected: nothing sets _isTaskHandover.
  if (_isDragDownload) {
    _Log(1, kFn, __LINE__, L"[%s] StartDownload_DragNDrop", kFn);
    PostCategory(FILE_TRANSFER_START_DRAG_CATEGORY);
  }
}

void SPSSFileTransferLogic::SetTargetDirPath(const std::wstring& location) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::SetTargetDirPath";
  SetOfficeActive(false);
  std::wstring path = location;
  // A file URL without a host ("file:///home/u") keeps its path's leading "/".
  if (path.compare(0, 7, L"file://") == 0) path.erase(0, 7);
  ReplaceAll(path, L"\\", L"/");
  path = DecodeFolderEscapes(path);
  if (path.empty() || path.back() != L'/') path += L'/';
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _targetPath = path;
  }
  if (path.find(L'%') != std::wstring::npos) {
    _Log(1, kFn, __LINE__, L"[%s][ERROR] Target path parsing failed", kFn);
    ResetAllFileCopyFlag();
    return;
  }
  _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] > %s", kFn, path.c_str());
  IPSSDropHandler* handler = _dropHandler;
  if (_isClipboardFileCopy && !_isTargetSet && _fileCount > 0 && handler &&
      handler->GetUnmarkedFileCount() == _fileCount)
    PostCategory(FILE_TRANSFER_RENDER_FILE_DATA);
}

void SPSSFileTransferLogic::ClipboardFileCopy_SetForegroundDirectoryPath() {
  _isClipboardFileCopy = 1;
  {
    std::lock_guard<std::mutex> lock(_textLock);
    _targetPath.clear();
  }
  std::lock_guard<std::mutex> lock(_threadLock);
  if (_detectThread.joinable()) _detectThread.join();
  _detectThread = std::thread([this] { DetectCurrentDirectoryThreadProc(); });
}

void SPSSFileTransferLogic::DetectCurrentDirectoryThreadProc() {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::DetectCurrentDirectoryThreadProc";
  IPSSFileTransferHost* host = _host;
  std::wstring location;
  if (host && host->GetForegroundFolder(location)) {
    _Log(1 | LOG_PRIVATE, kFn, __LINE__, L"[%s] Target Path : %s", kFn, location.c_str());
    SetTargetDirPath(location);
    return;
  }
  _Log(1, kFn, __LINE__, L"[%s] no folder in front", kFn);
  ResetAllFileCopyFlag();
}

// --- Progress and completion ----------------------------------------------------------------

void SPSSFileTransferLogic::Post(std::unique_ptr<SInvokeArgument> record) {
  SDispatcher* dispatcher = SDispatcher::GetInstance();
  if (!dispatcher) {
    _Log(1, L"SPSSFileTransferLogic::Post", __LINE__, L"[%s] no user-interface loop: category %d dropped",
         L"SPSSFileTransferLogic::Post", record->category);
    return;
  }
  dispatcher->PostInvoke(std::move(record), this);
}

void SPSSFileTransferLogic::PostCategory(int category) { Post(std::make_unique<SInvokeArgument>(category, 0)); }

void SPSSFileTransferLogic::SetTransferProgress(std::unique_ptr<TransferProgressInfo> record) {
  _Log(1, L"SPSSFileTransferLogic::SetTransferProgress", __LINE__, L"[%s] Status : %d",
       L"SPSSFileTransferLogic::SetTransferProgress", record->status);
  record->category = FILE_TRANSFER_CATEGORY;
  record->direction = 1;
  Post(std::move(record));
}

void SPSSFileTransferLogic::PostProgress(int status) {
  auto record = std::make_unique<TransferProgressInfo>();
  record->status = status;
  std::lock_guard<std::mutex> lock(_textLock);
  record->title = _progressTitle;
  SetTransferProgress(std::move(record));
}

void SPSSFileTransferLogic::OpenPreparingProgressPopup() { PostProgress(TRANSFER_PREPARING); }

void SPSSFileTransferLogic::CloseProgressPanel() { PostProgress(TRANSFER_CLOSE); }

std::wstring SPSSFileTransferLogic::GetName(const std::wstring& path) {
  size_t end = path.size();
  while (end > 0 && (path[end - 1] == L'\\' || path[end - 1] == L'/')) --end;
  const size_t slash = path.find_last_of(L"\\/", end == 0 ? 0 : end - 1);
  const size_t begin = slash == std::wstring::npos ? 0 : slash + 1;
  return end > begin ? path.substr(begin, end - begin) : std::wstring();
}

void SPSSFileTransferLogic::DownloadingStatusCallBackFunc(int status, const std::wstring& path, int64_t transferred,
                                                          int64_t total) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::DownloadingStatusCallBackFunc";
  _Log(1, kFn, __LINE__, L"[%s] (+) ", kFn);
  auto record = std::make_unique<TransferProgressInfo>();
  record->startTick = win::GetTickCount64();
  switch (status) {
    case 0:
      record->status = TRANSFER_PREPARING;
      {
        std::lock_guard<std::mutex> lock(_textLock);
        record->title = _progressTitle;
      }
      break;
    case DOWNLOAD_STATUS_STARTED: {
      record->status = TRANSFER_FILE_STARTED;
      {
        std::lock_guard<std::mutex> lock(_textLock);
        record->title = _progressTitle;
        record->secondTitle = _progressSubtitle;
      }
      record->fileName = GetName(path);
      record->filePath = path;
      record->fileSize = total;
      record->bytesDone = transferred;
      record->fileIndex = _transferFileIndex;
      record->fileCount = _transferFileCount;
      int64_t sum = 0;
      if (IPSSDropHandler* handler = _dropHandler)
        for (const CFileTransferInfo& entry : handler->GetFileInfos()) sum += entry.size;
      record->totalBytes = sum;
      _progressStep = total / 100;
      _lastPostedBytes = transferred;
      break;
    }
    case DOWNLOAD_STATUS_PROGRESS:
      // About one record per percent of a file.
      if (transferred - _lastPostedBytes < _progressStep) {
        _Log(1, kFn, __LINE__, L"[%s] (-) ", kFn);
        return;
      }
      record->status = TRANSFER_PROGRESS;
      record->fileSize = total;
      record->bytesDone = transferred;
      record->fileIndex = _transferFileIndex;
      record->fileCount = _transferFileCount;
      _lastPostedBytes = transferred;
      break;
    case DOWNLOAD_STATUS_COMPLETED:
      record->status = TRANSFER_FILE_COMPLETED;
      record->fileSize = total;
      record->bytesDone = total;
      record->fileIndex = _transferFileIndex;
      record->fileCount = _transferFileCount;
      if (_isOfficeActive) InsertPictureIntoOffice();
      break;
    case DOWNLOAD_STATUS_CANCELLED:
      record->status = TRANSFER_CLOSE;
      break;
    case DOWNLOAD_STATUS_FAILED:
      _isDownloadFailed = 1;
      record->status = TRANSFER_FILE_FAILED;
      break;
    default:
      _Log(1, kFn, __LINE__, L"[%s] (-) ", kFn);
      return;
  }
  SetTransferProgress(std::move(record));
  _Log(1, kFn, __LINE__, L"[%s] (-) ", kFn);
}

void SPSSFileTransferLogic::PostDuplicateQuestion(int duplicateType, const std::wstring& renameFileName,
                                                  int remainCollisionCount) {
  auto record = std::make_unique<TransferDuplicateInfo>();
  record->duplicateType = duplicateType;
  record->renameFileName = renameFileName;
  record->remainCollisionCount = remainCollisionCount;
  Post(std::move(record));
}

void SPSSFileTransferLogic::SendFileCopyFinished(int count) {
  if (IPSSFileTransferHost* host = _host)
    host->SendIdcCommand(CMD_MAIN_FILE_SHR, CMD_SUB_FILE_SHR_FINISH, CMD_TYPE_EVENT, std::to_wstring(count));
}

void SPSSFileTransferLogic::CancelDownload(const TransferProgressInfo& record) {
  _isCancelRequested = 1;
  _isScanningFiles = 0;
  {
    std::lock_guard<std::mutex> lock(_dragLock);
    _dragChanged.notify_all();
  }
  const int last = _network->GetLastDownloadStatus();
  if (last != DOWNLOAD_STATUS_COMPLETED && last != DOWNLOAD_STATUS_FAILED && last != DOWNLOAD_STATUS_FILE_DONE)
    _network->CancelCurrentFileDownloading();
  // Nothing had started: the phone is told that nothing was copied.
  if (record.status == TRANSFER_PREPARING || record.status == TRANSFER_NONE) SendFileCopyFinished(0);
}

// --- Triggers to the phone ------------------------------------------------------------------

void SPSSFileTransferLogic::SendIDC_DragPullTrigger() {
  if (IPSSFileTransferHost* host = _host)
    host->SendIdcCommand(CMD_MAIN_SKIN_ACT, CMD_SUB_DRAG_PULL, CMD_TYPE_EVENT, L"null");
}

void SPSSFileTransferLogic::SendIDC_DragEnterTrigger() {
  if (_isFileTransferring || _isScanningFiles || _isDropMonitoringOn) {
    _Log(1, L"SPSSFileTransferLogic::SendIDC_DragEnterTrigger", __LINE__, L"[%s] Can't send drag enter trigger.",
         L"SPSSFileTransferLogic::SendIDC_DragEnterTrigger");
    return;
  }
  if (IPSSFileTransferHost* host = _host)
    host->SendIdcCommand(CMD_MAIN_SKIN_ACT, CMD_SUB_DRAG_ENTER, CMD_TYPE_EVENT, L"null");
}

// --- The UI thread --------------------------------------------------------------------------

void SPSSFileTransferLogic::Dispatcher_Invoked(SInvokeArgument* record) {
  constexpr const wchar_t* kFn = L"SPSSFileTransferLogic::Dispatcher_Invoked";
  _Log(1, kFn, __LINE__, L"[%s] ---> arg: %d ", kFn, record->category);
  switch (record->category) {
    case FILE_TRANSFER_CATEGORY: {
      _Log(1, kFn, __LINE__, L"FILE_TRANSFER_CATEGORY");
      auto* progress = dynamic_cast<TransferProgressInfo*>(record);
      ITransferProgressDelegate* delegate = _progressDelegate;
      if (!progress || !delegate) break;
      delegate->TransferProgress_ProgressChanged(*progress);
      if (progress->status == TRANSFER_FILE_COMPLETED) {
        if (progress->fileIndex == progress->fileCount - 1 || progress->fileIndex == -1) {
          SendFileCopyFinished(_transferFileCount);
          PostCategory(FILE_TRANSFER_COMPLETE_NOTIFICATION);
        }
      } else if (progress->status == TRANSFER_FILE_FAILED || progress->status == TRANSFER_CLOSE) {
        SendFileCopyFinished(progress->fileIndex);
      }
      break;
    }
    case FILE_TRANSFER_COMPLETE_NOTIFICATION:
      _Log(1, kFn, __LINE__, L"FILE_TRANSFER_COMPLETE_NOTIFICATION");
      if (IPSSFileTransferHost* host = _host) host->ShowFileTransferCompletePopup(GetTargetPath(), _transferFileCount);
      break;
    case FILE_TRANSFER_DUPLICATE_CATEGORY: {
      _Log(1, kFn, __LINE__, L"FILE_TRANSFER_DUPLICATE_CATEGORY");
      auto* question = dynamic_cast<TransferDuplicateInfo*>(record);
      IFileTransferDuplicateDelegate* delegate = _duplicateDelegate;
      if (question && delegate)
        _duplicateResult = delegate->ShowPopup(question->duplicateType, question->renameFileName,
                                               question->remainCollisionCount);
      _Log(1, kFn, __LINE__, L"[%s] Duplicate popup result %d", kFn, _duplicateResult.load());
      // The download thread waits for this, answered or not.
      win::SetEvent(_duplicateEvent);
      break;
    }
    case FILE_TRANSFER_START_DRAG_CATEGORY: {
      _Log(1, kFn, __LINE__, L"FILE_TRANSFER_START_DRAG_CATEGORY");
      _Log(1, kFn, __LINE__, L"\n __CDS Start Drag & Drop\n");
      {
        std::lock_guard<std::mutex> lock(_dragLock);
        _isDragStarted = 1;
        _dragChanged.notify_all();
      }
      _isDroppedToOtherApp = 0;
      if (IPSSDropHandler* handler = _dropHandler)
        if (handler->RunDragDrop()) SetOfficeActive(false);
      if (!_isDroppedToOtherApp) OpenPreparingProgressPopup();
      _Log(1, kFn, __LINE__, L"\n __CDS Complete Drag & Drop\n");
      break;
    }
    case FILE_TRANSFER_RENDER_FILE_DATA:
      _Log(1, kFn, __LINE__, L"FILE_TRANSFER_RENDER_FILE_DATA");
      _isDragStarted = 0;
      if (IPSSDropHandler* handler = _dropHandler) handler->RenderData();
      break;
    default:
      break;
  }
  _Log(1, kFn, __LINE__, L"Dispatcher_Invoked <---");
}
