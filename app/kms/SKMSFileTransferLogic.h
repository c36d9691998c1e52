// The files that the user hands to the phone, turned into the lists that the send side needs,
// and the PC folder into which files copied on the phone are pasted.
//
// Files come dropped onto the phone-screen window, pasted with Ctrl+V while the phone has the
// keyboard and mouse, or asked for by the phone from the PC clipboard. A worker thread walks
// them (shortcuts resolved, folders descended, names and sizes checked, at most 1000 entries)
// and queues one DropFileInfo, which is then handed to the manager. A link to a folder inside a
// dropped folder is not descended: a link is the one way a walk could come back into itself.
//
// Threads: the manager's threads and the UI thread call it; every scan, the resend of the
// scanned clipboard list and the paste-folder search run on worker threads of the logic, which
// its destructor stops and joins. The process-wide lists of the last scan are under one lock
// that serialises every scan and every reader; the queue is under a lock of its own.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/kms/IKMSFileTransferManager.h"
#include "platform/text/CString.h"
#include "platform/win/WinDef.h"

class FileSendHandler;

// One scanned drop.
struct DropFileInfo {
  std::vector<CString> files;    // the full local path of each item
  std::vector<CString> names;    // its name on the phone ("Photos/2019/a.jpg" below a dropped folder)
  std::vector<CString> bases;    // empty for a dropped item, else the dropped folder's parent with '/'
  std::vector<CString> folders;  // handed on; the scans leave it empty
  int sourceKind = 0;            // a DropSource
  int errorCode = 0;             // a ScanResult
};

// An Explorer-like window of the desktop: what its location shows.
struct ShellWindowInfo {
  CString locationName;
  CString locationUrl;
};
// The open file-manager windows of the desktop.
using ShellWindowLister = std::function<std::vector<ShellWindowInfo>()>;

class SKMSFileTransferLogic {
 public:
  enum DropSource : int { kSourceUnset = 0, kSourcePhoneScreen = 2, kSourcePaste = 3 };
  enum ScanResult : int {
    kScanOk = 0,
    kScanSomeEmpty = 720,  // at least one file of size 0 was left out
    kScanAllEmpty = 730,   // every file found has size 0: each list holds "AllFilesCorrupted"
    kScanTooMany = 750,    // more than kMaxEntries: each list keeps its first entry
  };
  static constexpr size_t kMaxEntries = 1000;
  static constexpr size_t kMaxNameBytes = 261;  // one name in the "ANSI" code page (UTF-8 here)
  static constexpr int kMaxDropPath = 260;      // one path read from a drop
  static constexpr const wchar_t* kAllCorrupted = L"AllFilesCorrupted";

  // dragPullTrigger tells the phone, over the inter-device channel, that nothing will be sent.
  SKMSFileTransferLogic(IKMSFileTransferManager* manager, FileSendHandler* sendHandler,
                        std::function<void()> dragPullTrigger);
  ~SKMSFileTransferLogic();
  SKMSFileTransferLogic(const SKMSFileTransferLogic&) = delete;
  SKMSFileTransferLogic& operator=(const SKMSFileTransferLogic&) = delete;

  // Files dropped onto the phone-screen window: scans a copy of the drop's paths on a worker.
  void SetDroppedFiles(HDROP drop);
  void SetDroppedFiles(std::vector<CString> paths);
  // Ctrl+V meant for the phone: scans a copy of the clipboard's files on a worker and empties
  // the clipboard, so that the paste is not also a paste on the PC.
  void SetClipboardFiles();
  // The phone asked for the clipboard's files, which the clipboard synchronisation scanned
  // already: sends the last scan's lists from a worker and empties the clipboard.
  void SendClipboardFilesToPhone();
  bool IsScanningDropFiles() const;
  // The clipboard can be opened and holds a non-empty file drop; it is closed again.
  static bool CheckValidationClipboardFileData();

  // One pass over count items of the paths (or of a drop): fills the lists, sets the flags
  // and the result code, and leaves the results in the process-wide lists.
  static void GetAllClipboardFiles(int count, const std::vector<CString>& drop, std::vector<CString>& files,
                                   std::vector<CString>& names, std::vector<CString>& bases, bool& tooLong,
                                   bool& folderTooLong, int& errorCode, std::vector<CString>& folders);
  static void GetAllClipboardFiles(int count, HDROP drop, std::vector<CString>& files,
                                   std::vector<CString>& names, std::vector<CString>& bases, bool& tooLong,
                                   bool& folderTooLong, int& errorCode, std::vector<CString>& folders);
  // The paths of a drop, each at most kMaxDropPath characters (a longer one is left out).
  static std::vector<CString> ReadDrop(HDROP drop);
  // The lock file of an open office document ("~$" and an office extension).
  static bool IsOfficeTempFile(const CString& name);

  // The process-wide results of the last scan.
  struct ScanState {
    std::vector<CString> files, names, bases;
    int foundCount = 0, zeroSizeCount = 0, longNameCount = 0, errorCode = 0;
  };
  static ScanState LastScan();
  static void ClearLongNameCount();

  void AddFileDropInfo(const DropFileInfo& info);
  size_t QueuedDrops() const;
  // Hands one queued drop to the manager.
  void RequestFileTransfer();

  // Ctrl+V while files copied on the phone wait: finds the folder on a worker thread.
  void ClipboardFileCopyDownload_StartDetectTargetPath();
  void SetShellWindowLister(ShellWindowLister lister);
  // A folder address (a file URL or a path) as the receive folder, then the receive starts;
  // false for an address that cannot be worked out.
  bool SetTargetDirPath(CString url);

  // The workers' bodies, run on the calling thread (the workers and tests call them).
  void ScanDropFileThreadProc(const std::vector<CString>& drop);
  void SendAlreadyScannedFileList();
  void DetectCurrentDirectoryThreadProc();

 private:
  void StartWorker(std::function<void()> body);

  IKMSFileTransferManager* _manager;
  FileSendHandler* _sendHandler;
  std::function<void()> _dragPullTrigger;
  std::atomic<bool> _isScanning{false};
  std::atomic<int> _sourceKind{kSourceUnset};
  mutable std::mutex _queueLock;
  std::deque<DropFileInfo> _dropQueue;
  std::mutex _listerLock;
  ShellWindowLister _lister;

  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex _workersLock;
  std::vector<Worker> _workers;
};
