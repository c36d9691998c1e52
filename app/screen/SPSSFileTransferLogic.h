// The copy of files from the phone to the PC while the phone's screen is shared. The phone
// announces the files as links into its own file share; the copy gathers them into the drop
// handler's download list, learns the target folder in one of three ways (the drop of a drag
// out of the phone screen, the folder in front when the user pastes, or the download folder),
// relays the download's progress to the main window's popup on the UI thread, asks it about
// existing files, tells the phone when the copy has finished and cancels on request.
//
// Threads: the copy-mode and list operations on the UI thread (the inter-device event
// handling) and on the keyboard-and-mouse channel's receive thread (ParsingUrlToDownloadList);
// DetectCurrentDirectoryThreadProc on a thread of the logic's own, which the destructor joins;
// OnRenderData and DropFileInOffice on the UI thread (the drop handler), which start
// DownloadDropThreadProc on the download thread, also joined by the destructor;
// DownloadingStatusCallBackFunc and InsertPictureIntoOffice on the download thread;
// Dispatcher_Invoked on the UI thread.
// The flags are atomic words, each written by one side at a time in the order of the copy; the
// texts are under one lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <vector>

#include "app/screen/NetworkModule.h"
#include "app/screen/PSSFileTransferInterfaces.h"

class CFileDragDropReceiveHandler;
class IInsertItemDelegate;

struct PSSFileTransferSettings {
  // How long a drag copy's list of 1 to 100 entries, parsed off the UI thread, waits for the
  // drag to start before it asks for the data anyway.
  std::chrono::milliseconds dragStartWait{30000};
  std::chrono::milliseconds dragStartCheck{500};
  // How often the download thread, waiting for the user's answer about an existing file,
  // looks whether the copy was cancelled meanwhile.
  std::chrono::milliseconds duplicateCheck{100};
  // Between the "started" and "completed" of a file that is skipped.
  std::chrono::milliseconds skipGap{100};
  // The longest path, address or both together that the copy takes.
  size_t pathLimit = 260;
};

class SPSSFileTransferLogic : public IDispatcherInvokeDelegate, public IRenderData {
 public:
  // The process's copy, made on first use (on the UI thread) with its drag handler
  // (CFileDragDropReceiveHandler) and destroyed at exit.
  static SPSSFileTransferLogic* GetInstance();
  static void DestroyInstance();

  // The module is the process's download module when none is given.
  explicit SPSSFileTransferLogic(PSSFileTransferSettings settings = {}, NetworkModule* network = nullptr);
  ~SPSSFileTransferLogic() override;

  // Not owned; set by their owners when they are made and cleared before they go.
  void SetDropHandler(IPSSDropHandler* handler) { _dropHandler = handler; }
  void SetHost(IPSSFileTransferHost* host) { _host = host; }
  void SetProgressDelegate(ITransferProgressDelegate* d) { _progressDelegate = d; }
  void SetDuplicateDelegate(IFileTransferDuplicateDelegate* d) { _duplicateDelegate = d; }
  // The picture inserter of office documents (the device sub logic's).
  void SetInsertItem(IInsertItemDelegate* insert) { _insertItem = insert; }

  // --- Copy modes and state --------------------------------------------------------------
  bool IsAbleToStartFileCopy();
  void SetDragFileCopyCount(int count);
  void SetClipboardFileCopyCount(int count);
  void SetDefaultFileCopyCount(int count);
  void SetIsDragFileCopy();
  void SetIsClipboardFileCopy();
  void SetIsDefaultFileCopy();
  void ResetTargetPath();
  // Empties the clipboard; nothing when it cannot be opened.
  void ClearClipboardData();
  void RunKeyboardHooking();
  void StopKeyboardHooking();
  void SetOfficeActive(bool active) { _isOfficeActive = active; }
  void ResetAllFileCopyFlag();

  // --- List and target -------------------------------------------------------------------
  // Opens the file-share port that the list names on the device link; false (the drag state
  // dropped) when it names none.
  bool OpenPort(const std::wstring& list);
  void ParsingUrlToDownloadList(const std::wstring& list);
  void StartDownloadFromURL(const std::wstring& list);
  // The folder's path with "/" or "\" separators and the escapes %20 %25 %26 %5B %5D %7B %7D.
  void SetTargetDirPath(const std::wstring& path);
  // The user pastes on the PC: the folder in front becomes the target (on the logic's thread).
  void ClipboardFileCopy_SetForegroundDirectoryPath();
  void DetectCurrentDirectoryThreadProc();

  // --- Progress and completion -----------------------------------------------------------
  void SetTransferProgress(std::unique_ptr<TransferProgressInfo> record);
  void OpenPreparingProgressPopup();
  void CloseProgressPanel();
  // The download module's status callback (NetworkModule's DownloadStatus).
  void DownloadingStatusCallBackFunc(int status, const std::wstring& path, int64_t transferred, int64_t total);
  // Posts the duplicate question of a download (the download thread then waits for the answer).
  void PostDuplicateQuestion(int duplicateType, const std::wstring& renameFileName, int remainCollisionCount);
  // The last file of a name, split at "\" or "/".
  static std::wstring GetName(const std::wstring& path);
  // With the progress record the popup shows.
  void CancelDownload(const TransferProgressInfo& record);
  // The download thread's place in the list.
  void SetTransferPosition(int count, int index) {
    _transferFileCount = count;
    _transferFileIndex = index;
  }
  int GetTransferFileCount() const { return _transferFileCount; }

  // --- The drop and the download --------------------------------------------------------
  // IRenderData: maps the drop list onto the folder (recreating a folder copy's tree) and
  // starts the download thread.
  int OnRenderData(const std::wstring& targetPath) override;
  // The drag ended over an application: its pictures go into the office document in front.
  void DropFileInOffice();
  // The download of the mapped list, one file after the other; 0, or -1 when the free space
  // of the target cannot be read.
  int DownloadDropThreadProc();
  // A picture has arrived: the first waiting one goes into the office document.
  void InsertPictureIntoOffice();
  // Waits until the download thread has ended; true when none runs (any thread but that one).
  bool WaitForDownload(std::chrono::milliseconds limit);

  // --- Triggers to the phone -------------------------------------------------------------
  void SendIDC_DragPullTrigger();
  void SendIDC_DragEnterTrigger();

  std::wstring GetTargetPath() const;
  HANDLE GetDuplicateEvent() const { return _duplicateEvent; }
  int GetDuplicateResult() const { return _duplicateResult; }

  // IDispatcherInvokeDelegate
  void Dispatcher_Invoked(SInvokeArgument* record) override;

  // The state of the copy, read by the display panel, the main window and the device logic.
  std::atomic<bool> _isListComplete{false};
  std::atomic<bool> _isOfficeActive{false};
  std::atomic<int> _isTaskHandover{0};
  std::atomic<int> _isDragDownload{0};
  std::atomic<int> _isCancelRequested{0};
  std::atomic<int> _isDownloadFailed{0};
  std::atomic<int> _isFileTransferring{0};
  std::atomic<int> _isScanningFiles{0};
  std::atomic<int> _isListReceived{0};
  std::atomic<int> _isDropMonitoringOn{0};
  std::atomic<int> _isDefaultFileCopy{0};
  std::atomic<int> _isDragFileCopy{0};
  std::atomic<int> _isClipboardFileCopy{0};
  std::atomic<int> _isTargetSet{0};
  std::atomic<int> _isDroppedToOtherApp{0};
  std::atomic<int> _isDragStarted{0};
  std::atomic<int> _fileCount{0};
  std::atomic<int> _popupOption{1};
  std::atomic<int> _officeKind{0};

 private:
  void SetFileCount(const wchar_t* fn, const wchar_t* format, int count);
  void Post(std::unique_ptr<SInvokeArgument> record);
  void PostCategory(int category);
  void PostProgress(int status);
  bool IsListInHand();
  void WaitForDragStart();
  void SendFileCopyFinished(int count);
  void StartDownloadThread();
  // The user's answer about an existing file; 6 (cancel) when the copy is cancelled meanwhile.
  int AskDuplicate(int duplicateType, const std::wstring& renameFileName, int remainCollisionCount);
  void ReportSkipped(const std::wstring& path, int64_t size);

  const PSSFileTransferSettings _settings;
  NetworkModule* const _network;
  std::atomic<IPSSDropHandler*> _dropHandler{nullptr};
  std::unique_ptr<CFileDragDropReceiveHandler> _ownDropHandler;  // the process's copy's
  std::atomic<IPSSFileTransferHost*> _host{nullptr};
  std::atomic<ITransferProgressDelegate*> _progressDelegate{nullptr};
  std::atomic<IFileTransferDuplicateDelegate*> _duplicateDelegate{nullptr};
  std::atomic<IInsertItemDelegate*> _insertItem{nullptr};
  mutable std::mutex _textLock;
  std::wstring _progressTitle;     // under _textLock
  std::wstring _targetPath;        // under _textLock
  std::wstring _progressSubtitle;  // under _textLock
  std::wstring _targetDrive;       // under _textLock: where the free space is read
  std::vector<std::wstring> _officePictureList;  // under _textLock
  std::atomic<int> _duplicateResult{5};
  HANDLE _duplicateEvent = nullptr;  // manual reset
  std::atomic<int> _transferFileCount{0};
  std::atomic<int> _transferFileIndex{0};
  std::atomic<int64_t> _progressStep{0};
  std::atomic<int64_t> _lastPostedBytes{0};
  std::atomic<uint64_t> _startTick{0};
  // The drag has started (or the copy is reset): the parsing thread's wait ends.
  std::mutex _dragLock;
  std::condition_variable _dragChanged;
  std::mutex _threadLock;
  std::thread _detectThread;  // under _threadLock
  std::thread _downloadThread;  // under _threadLock
  std::atomic<bool> _downloadRunning{false};
  std::atomic<bool> _closing{false};
};
