// What the three file-transfer handlers of the keyboard-and-mouse link share: the files of the
// current transfer, the folder-rename map, the transfer's flags and identity counter, and the
// one rule by which a name the phone sends becomes a name on the PC.
//
// Threads: the UI thread (the manager's GUI dispatch), the link's callback thread and the drag
// threads call a handler. The lists and texts are under one lock and read as copies; the
// flags and counters are atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/text/CString.h"

// One file of a transfer.
struct SendTransferInfo {
  CString path;          // the file's path or name (what it holds differs by handler)
  CString parentFolder;  // send side: the parent-folder text given with the file
  CString folder;        // send side: its complete path; receive side: its folder relative to the target
  uint64_t size = 0;
  uint64_t transferred = 0;
  bool done = false;  // set only by the link's kTransferComplete
};

// A top-level folder as the phone named it, and the name it is created under on the PC.
struct FolderTransferInfo {
  CString phoneName;
  CString localName;
};

class AbstractFileTransferHandler {
 public:
  // The bytes-transferred value of the link that means "this file is complete".
  static constexpr uint64_t kTransferComplete = ~uint64_t(0);
  // What a handler answers for an operation it does not have.
  static constexpr int kNotSupported = -1;
  // The bytes a part of a file name may hold.
  static constexpr size_t kMaxNamePartBytes = 255;

  AbstractFileTransferHandler() = default;
  virtual ~AbstractFileTransferHandler() = default;
  AbstractFileTransferHandler(const AbstractFileTransferHandler&) = delete;
  AbstractFileTransferHandler& operator=(const AbstractFileTransferHandler&) = delete;

  // Starts a new transfer: no files, flags cleared, no target folder or source; the map and
  // the text list are the subclasses' to clear.
  virtual void ClearData();
  virtual int CancelAll() { return kNotSupported; }
  virtual int AddFile() { return kNotSupported; }

  void SetRunning(bool running);
  bool IsRunning() const { return _isRunning; }
  void SetCancelled(bool cancelled) { _isCancelled = cancelled; }
  bool IsCancelled() const { return _isCancelled; }
  void SetCompleted(int completed) { _completed = completed; }
  int GetCompleted() const { return _completed; }
  // The TransferID of the next request: the counter only grows.
  int NextTransferId() { return ++_transferCounter; }
  int GetTransferCounter() const { return _transferCounter; }

  // Every entry of that name; kTransferComplete stores the entry's own size and marks it done.
  void SetTransferredSize(const CString& name, uint64_t bytes);
  // The sum of the sizes, held at 2^64-1 where it would wrap.
  uint64_t GetTotalSize() const;

  void AddFileInfo(const SendTransferInfo& info);
  // Later entries move down; false for an index past the end.
  bool RemoveFileInfo(size_t index);
  std::vector<SendTransferInfo> GetFileInfos() const;
  size_t GetFileCount() const;
  void AddFolderInfo(const FolderTransferInfo& info);
  std::vector<FolderTransferInfo> GetFolderInfos() const;
  void ClearFolderInfos();
  void AddText(const CString& text);
  std::vector<CString> GetTexts() const;
  void ClearTexts();
  void SetTargetFolder(const CString& folder);
  CString GetTargetFolder() const;
  void SetSource(const CString& source);
  CString GetSource() const;

  // A name the phone sent ("a/b/c.txt") as its file ("c.txt") and its folder ("a/b", empty at
  // the top); false (both untouched) for an absolute name, a drive, ".", "..", a NUL or
  // another control character, or a part over 255 bytes.
  static bool SplitReceivedName(const CString& name, CString& file, CString& folder);
  // A free name in folder for a folder of that name: name, name(0), name(1), ..., made at once
  // so that nothing existing, made meanwhile or linked is reused or followed. Empty when name
  // is not one plain part or no name could be made.
  static CString MakeFreeName(const CString& folder, const CString& name);

  std::atomic<int> _plainFileCount{0};
  std::atomic<int> _totalFileCount{0};
  const int _requestParam = 0;

 protected:
  mutable std::mutex _lock;
  std::vector<SendTransferInfo> _arrFileInfo;
  std::vector<FolderTransferInfo> _arrFolderInfo;
  std::vector<CString> _arrTexts;
  CString _targetFolder;  // receive side: always with a trailing separator
  CString _source;

 private:
  std::atomic<int> _transferCounter{0};
  std::atomic<int> _completed{0};
  std::atomic<bool> _isRunning{false};
  std::atomic<bool> _isCancelled{false};
};
