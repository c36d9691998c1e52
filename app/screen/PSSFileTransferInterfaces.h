// What the phone-screen file copy (SPSSFileTransferLogic) exchanges with the program around
// it: the progress record and the duplicate question it puts to the main window, the drop
// handler that keeps the download list and runs the drag out of the phone screen, and the
// screen-sharing side it sends to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/core/SDispatcher.h"

// The categories of the copy's records.
enum PSSFileTransferCategory : int {
  FILE_TRANSFER_CATEGORY = 1002,
  FILE_TRANSFER_START_DRAG_CATEGORY = 1003,
  FILE_TRANSFER_RENDER_FILE_DATA = 1004,
  FILE_TRANSFER_DUPLICATE_CATEGORY = 1011,
  FILE_TRANSFER_COMPLETE_NOTIFICATION = 1012,
};

// The status of a progress record.
enum TransferProgressStatus : int {
  TRANSFER_PREPARING = 0,
  TRANSFER_NONE = 1,  // what a record starts with
  TRANSFER_FILE_STARTED = 2,
  TRANSFER_PROGRESS = 3,
  TRANSFER_CLOSE = 4,
  TRANSFER_FILE_FAILED = 5,
  TRANSFER_FILE_COMPLETED = 6,
};

// One progress report for the main window's progress popup.
class TransferProgressInfo : public SInvokeArgument {
 public:
  TransferProgressInfo() : SInvokeArgument(FILE_TRANSFER_CATEGORY, 0) {}

  int status = TRANSFER_NONE;
  int fileIndex = -1;
  int fileCount = 0;
  int64_t fileSize = 0;
  int64_t bytesDone = 0;
  int64_t totalBytes = 0;  // of the whole list
  std::wstring title;
  std::wstring fileName;
  std::wstring filePath;
  std::wstring secondTitle;
  int direction = 0;  // 1: phone to PC
  uint64_t startTick = 0;
};

// The duplicate-name question of a download (see IFileTransferDuplicateDelegate).
class TransferDuplicateInfo : public SInvokeArgument {
 public:
  TransferDuplicateInfo() : SInvokeArgument(FILE_TRANSFER_DUPLICATE_CATEGORY, 0) {}
  int duplicateType = 0;  // 0 the only file exists, 1 one of several, 2 several exist
  std::wstring renameFileName;
  int remainCollisionCount = 0;
};

// The main window's progress popup; UI thread, with a copy of the record.
class ITransferProgressDelegate {
 public:
  virtual void TransferProgress_ProgressChanged(const TransferProgressInfo& record) = 0;

 protected:
  ~ITransferProgressDelegate() = default;
};

// The main window's duplicate question; modal on the UI thread. Answers 0 replace, 1 skip,
// 2 keep both, 3 to 5 the same for every further existing file, 6 cancel the copy.
class IFileTransferDuplicateDelegate {
 public:
  virtual int ShowPopup(int duplicateType, const std::wstring& renameFileName, int remainCollisionCount) = 0;

 protected:
  ~IFileTransferDuplicateDelegate() = default;
};

// One file of a download list.
struct CFileTransferInfo {
  std::wstring url;
  std::wstring name;
  std::wstring localPath;  // empty until the target is known
  int64_t size = 0;
};

// The marker of a folder copy's root entry in its address.
constexpr wchar_t kRootFolderMarker[] = L"!@#$%";
// The name of an entry that stands for an empty folder of a folder copy.
constexpr wchar_t kEmptyFolderMarker[] = L"duet|to";

// The commands the copy posts to the main window.
enum PSSFileTransferCommand : int {
  ID_CANCELED_TRANSFER_POPUP = 2043,             // some files were left out: their paths were too long
  ID_FILETRANSFER_FAIL_NOT_ENOUGH_SPACE = 2044,  // the target cannot hold the copy
  ID_FILETRANSFER_ALREADY_RUNNING = 2045,        // a drop while a copy runs
};

// What the drop handler asks of the copy once the drop has landed on a folder (UI thread).
class IRenderData {
 public:
  // The drop's folder (a full path). 0 when nothing could be started (no list, no folder): the
  // caller closes the progress and resets the copy; 1 when the download started or the user
  // was shown why it cannot.
  virtual int OnRenderData(const std::wstring& targetPath) = 0;

 protected:
  ~IRenderData() = default;
};

// The drop handler of the phone-to-PC drag: it keeps the download list, runs the drag out of
// the phone screen with its placeholder file, and renders the dropped data by starting the
// download into the drop's folder. UI thread, except the list, which the parsing threads fill.
class IPSSDropHandler {
 public:
  // Appends an entry; one with an empty name is not taken.
  virtual void AddFile(const std::wstring& url, const std::wstring& name, const std::wstring& localPath,
                       int64_t size) = 0;
  virtual void ClearData() = 0;
  // The entries whose address holds no kRootFolderMarker.
  virtual int GetUnmarkedFileCount() = 0;
  // Moves the first marked entry to the front; false when none is marked.
  virtual bool MoveMarkedFileToFront() = 0;
  virtual std::vector<CFileTransferInfo> GetFileInfos() = 0;
  // Replaces the list (the copy maps it onto local paths).
  virtual void SetFileInfos(std::vector<CFileTransferInfo> files) = 0;
  // Runs the drag; returns when it has ended: non-zero when it landed on a folder, 0 when it
  // went to another program or was cancelled.
  virtual int RunDragDrop() = 0;
  virtual void StopDragDrop() = 0;
  // The drop target asks for the data.
  virtual void RenderData() = 0;

 protected:
  ~IPSSDropHandler() = default;
};

// The rest of the screen-sharing side: the phone-screen interface with its device link and
// command channel, the keyboard-and-mouse manager's copy hook, the desktop's file-manager
// windows and the completion notice. Any thread.
class IPSSFileTransferHost {
 public:
  // Opens one more forwarded port of the phone on its device link.
  virtual void OpenDevicePort(int port) = 0;
  // Lets go of the phone's mouse (a left-button release at 0, 0).
  virtual void ReleasePSSMouse() = 0;
  // Sends one inter-device command over the interface's channel.
  virtual void SendIdcCommand(int mainCmd, int subCmd, int cmdType, const std::wstring& param) = 0;
  // Starts or stops the keyboard hook that runs during a phone-to-PC copy.
  virtual void RunCopyKeyboardHook() = 0;
  virtual void StopCopyKeyboardHook() = 0;
  // The location of the file-manager window in front ("file:///..."), or the desktop folder when
  // the desktop is in front; false when neither shows a folder.
  virtual bool GetForegroundFolder(std::wstring& location) = 0;
  // The notice that a file copy is complete (UI thread).
  virtual void ShowFileTransferCompletePopup(const std::wstring& targetFolder, int fileCount) = 0;
  // The common error popup with the texts of the two string keys, the main window marked as
  // showing a popup while it shows (UI thread).
  virtual void ShowCommonPopup(const std::wstring& bodyKey, const std::wstring& detailKey, int option) = 0;
  // Posts a PSSFileTransferCommand to the main window (any thread).
  virtual void PostMainWindowCommand(int command) = 0;
  // Clears the main window's mark that the user cancelled the transfer.
  virtual void ClearTransferCancelMark() = 0;
  // Whether the drag that just ended was cancelled: Escape seen by the copy keyboard hook, or
  // the main window's mark that the user was locked or switched. Clears both (UI thread).
  virtual bool TakeDragCancelMarks() = 0;

 protected:
  ~IPSSFileTransferHost() = default;
};
