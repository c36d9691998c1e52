// The send side of file transfer over the keyboard-and-mouse link: the files and empty folders
// that the scanner found, offered to the phone with an InitFileTransfer request; the phone's
// answer as the final list; then one file after the other through the link's sendFile.
//
// Threads: the manager fills the list on the scanner's worker thread, takes the phone's answer
// on the link's notify thread, starts the first file on the UI thread and the next ones from
// the link's success callback; the manager runs one transfer at a time. The lists are under the
// base's lock, the counters atomic.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "app/kms/AbstractFileTransferHandler.h"
#include "app/kms/KmsFileLink.h"
#include "app/messages/FileInfo.h"

class FileSendHandler : public AbstractFileTransferHandler {
 public:
  // How often cancelSendFile is tried before the cancel is given up.
  static constexpr int kCancelTries = 11;
  // Every this many files the sending thread yields before the next send.
  static constexpr int kYieldEvery = 25;

  // The process-wide handler over the process-wide link facade, made on first use.
  static FileSendHandler* GetInstance();

  explicit FileSendHandler(IKmsFileLink& link);

  // A new transfer: the base's ClearData, the error code, the long-name count, the root folder,
  // the offered files and both lists emptied.
  void ClearData() override;
  // count empty entries (an allocation that fails is logged and leaves the list as it was).
  void SetListSize(int count);
  void SetEmptyFolderListSize(int count);
  using AbstractFileTransferHandler::AddFile;
  // One scanned item at index: its local path, the name it gets on the phone and its base.
  // 0 when stored; -1 when the path does not exist or index is outside the list.
  virtual int AddFile(int index, const CString& path, const CString& parentFolder,
                      const CString& completePath);
  void AddEmptyFolder(int index, const CString& folder);

  // The phone announced a clipboard file transfer (its drag-drop id): the next request is a
  // copy and paste that carries the id. Set by the device logic; taken by the next request.
  void SetClipboardTransfer(int dragDropId);

  // Offers the list to the phone as an InitFileTransfer request whose id is a new TransferID;
  // errorCode is the scan's result that goes with it. The encoded length, or -1 when the
  // message could not be encoded or the link refused it.
  int InitFileTransferRequest(int errorCode);
  bool IsRequestInProgress() const { return _isRequesting; }

  // The phone's answer: its list becomes the list to send. Only files that this transfer offered
  // are taken: the phone names the PC file to read, and it may name no other.
  void SetFileInfoArray(const std::vector<MorvaneKelda::FileInfo>& files);

  // Starts the first file; false for an empty list or when the link refused it (the running
  // flag is then cleared, the list kept).
  bool SendFirstFile();
  // Starts the next file; false past the end, or when the link refused it (the transfer is then
  // cancelled and its list cleared).
  bool SendNextFile();
  // cancelSendFile until it succeeds, at most kCancelTries times; 0, or the last error.
  int CancelAll() override;

  void SetLongNameFileCount(int count);
  int GetLongFileNameCount() const;
  // The phone's error code from its answer (730: every file was corrupted).
  void SetErrorCode(int code) { _errorCode = code; }
  int GetErrorCode() const { return _errorCode; }
  // Whether the phone stores a file under its relative name (the entry's second text) or under
  // the path (its first text).
  void SetRelativePathSupport(bool supported) { _useRelativePath = supported; }
  bool GetRelativePathSupport() const { return _useRelativePath; }
  int GetCurrentIndex() const { return _currentIndex; }
  CString GetRootFolder() const;

 private:
  int SendAt(int index, int& error);

  IKmsFileLink& _link;
  CString _rootFolder;              // under _lock
  std::set<std::wstring> _offered;  // under _lock: the local paths of this transfer, '/' only
  std::atomic<int> _currentIndex{-1};
  std::atomic<int> _errorCode{0};
  std::atomic<int> _longNameCount{0};
  std::atomic<bool> _isRequesting{false};
  std::atomic<bool> _useRelativePath{true};
  std::atomic<bool> _isCopyAndPaste{false};
  std::atomic<int> _dragDropId{-1};
};
