// The receive side of file transfer over the keyboard-and-mouse link: the files that the phone
// announced, the answer to its InitFileTransfer once the user picked a folder (with the
// free-space and access checks), empty folders made and clashing top-level folders renamed, one
// SendMeNextFile after the other, the duplicate-file question, and, for a drop onto an office
// document, pictures received one by one into folders of their own.
//
// Names from the phone are made safe as they arrive: a name that would leave the target folder
// is not taken, and every folder the handler makes is a new one (never an existing name or link).
//
// Threads: the manager fills the list on the link's notify thread and drives the handler from
// its GUI dispatch (UI thread) and from the link's callbacks; it runs one transfer at a time.
// The lists and texts are under the base's lock, the flags and counters atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "app/kms/AbstractFileTransferHandler.h"
#include "app/kms/IInsertItemDelegate.h"
#include "app/kms/KmsFileLink.h"

// The manager's part that the receive handler reports to.
class IKMSDelegate {
 public:
  virtual ~IKMSDelegate() = default;
  // The next file exists: ask the user (count files in all, number of them at the top level,
  // the file's name).
  virtual void onShowPopupDuplicateFile(int count, int number, CString name) = 0;
  virtual void onCancelFile(bool flag) = 0;
};

// The folder picker that SelectTargetPath shows ("Phone to PC"): true with the chosen folder.
// Runs on the UI thread and returns once the user has answered.
using TargetFolderPicker = std::function<bool(const CString& title, CString& folder)>;

class FileReceiveHandler : public AbstractFileTransferHandler {
 public:
  // The mark at the end of a first text that makes the entry an empty folder.
  static constexpr const wchar_t* kEmptyFolderMark = L":@@:";
  // The answers to the phone's InitFileTransfer.
  enum InitResultCode : int {
    kInitAccepted = 0,
    kInitRefused = 400,       // "User Cancel" (no folder picked) or "Bad Request" (folder unusable)
    kInitUnauthorized = 401,  // the folder may not be read and written
    kInitConflict = 409,      // another transfer runs
    kInitTooLarge = 413,      // not more free space than the files need
  };
  enum OfficeType : int { kOfficeWord = 0, kOfficeSheet = 1, kOfficeShow = 2, kOfficeNone = 3 };

  // The process-wide handler over the process-wide link facade, made on first use under the
  // named mutex "WYQ_FileReceiveHandler::GetInstance"; null when that could not be taken in
  // 3000 ms before the handler existed.
  static FileReceiveHandler* GetInstance();

  explicit FileReceiveHandler(IKmsFileLink& link);

  // A new receive: the drag list not ready, then the base's ClearData.
  void ClearData() override;
  using AbstractFileTransferHandler::AddFile;
  // One announced file. With the link's file transfer the name is split into its file and its
  // folder; without it the name must be a single part. 0 when taken, -1 for a name that would
  // leave the target folder.
  virtual int AddFile(const CString& name, uint64_t size);

  // The folder picker; false when none is set or the user picked nothing.
  bool SelectTargetPath(CString& path);
  // Answers the phone's InitFileTransfer (request id) after the picker; the length sent, or -1.
  int InitFileTransferResponse(int requestId, bool transferRunning);
  // Renames clashing top-level folders of the list: each gets a new folder of its own in the
  // target ("Photos", or "Photos(0)", "Photos(1)", ... when taken).
  void SetTagetFolderPath();
  // Starts a receive whose list and target folder are set.
  void StartTransferFile();
  bool ReceiveAllFiles();
  bool ReceiveNextFile();
  bool CancelNextFile();
  void StartTransferNextFile();
  bool IsNextFileDuplicate() const;
  void ShowPopupDuplicateFile();
  // The user's "go on" to the duplicate question.
  bool GetStateTransfer();
  void TransferDragFileIntoOffice();
  int CancelAll() override;

  // Set by the manager while a phone is connected: whether it asks the duplicate question
  // (its app is 3.2.1.1 or later).
  void SetAsksDuplicates(bool asks) { _phoneAsksDuplicates = asks; }
  void SetKMSDelegate(IKMSDelegate* delegate) { _kmsDelegate = delegate; }
  void SetInsertItemDelegate(IInsertItemDelegate* delegate) { _insertDelegate = delegate; }
  IInsertItemDelegate* GetInsertItemDelegate() const { return _insertDelegate; }
  IKMSDelegate* GetKMSDelegate() const { return _kmsDelegate; }
  void SetFolderPicker(TargetFolderPicker picker);

  bool GetReceiveOption() const { return _receiveOption; }
  void SetReceiveOption(bool option) { _receiveOption = option; }
  bool GetAskDuplicates() const { return _askDuplicates; }
  void SetOfficeDrop(bool drop) { _isOfficeDrop = drop; }
  bool IsOfficeDrop() const { return _isOfficeDrop; }
  void SetOfficeType(int type) { _officeType = type; }
  int GetOfficeType() const { return _officeType; }
  void SetDragListReady(bool ready) { _isDragListReady = ready; }
  bool IsDragListReady() const { return _isDragListReady; }
  void SetDragCancelled(bool cancelled) { _isDragCancelled = cancelled; }
  bool IsDragCancelled() const { return _isDragCancelled; }
  void SetTransferId(int id) { _transferId = id; }
  int GetTransferId() const { return _transferId; }
  int GetCurrentIndex() const { return _currentIndex; }
  int GetNextIndex() const { return _nextIndex; }
  CString GetCurrentPath() const;
  // The main window's count of downloads prepared while it was hidden.
  std::atomic<int> _hiddenDownloadCount{0};

 private:
  // The folder that the next file goes into (with its trailing separator).
  CString ReceiveFolderOf(const SendTransferInfo& entry) const;
  bool EntryAt(int index, SendTransferInfo& entry) const;
  void MakeEmptyFolders();

  IKmsFileLink& _link;
  TargetFolderPicker _picker;  // under _lock
  CString _currentPath;        // under _lock
  std::atomic<IKMSDelegate*> _kmsDelegate{nullptr};
  std::atomic<IInsertItemDelegate*> _insertDelegate{nullptr};
  std::atomic<int> _officeType{kOfficeNone};
  std::atomic<bool> _isOfficeDrop{false};
  std::atomic<bool> _receiveOption{true};
  std::atomic<bool> _askDuplicates{true};
  std::atomic<bool> _phoneAsksDuplicates{false};
  std::atomic<bool> _isDragListReady{false};
  std::atomic<bool> _isDragCancelled{false};
  std::atomic<int> _currentIndex{0};
  std::atomic<int> _transferId{0};
  std::atomic<int> _nextIndex{0};
};
