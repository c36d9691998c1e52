#include "app/kms/FileReceiveHandler.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/kms/PathText.h"
#include "app/messages/FileTransfer.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

using kms_path::WithoutSeparator;
using kms_path::WithSeparator;

namespace {

constexpr DWORD kInstanceWaitMs = 3000;

bool EndsWith(const CString& text, const wchar_t* tail) {
  const int n = int(std::wcslen(tail));
  return text.GetLength() >= n && text.Right(n) == tail;
}

CString FirstComponent(const CString& folder) {
  const int slash = folder.Find(L'/');
  return slash < 0 ? folder : folder.Left(slash);
}

// The bytes the user may still write below the folder; false when no folder on its way to the
// root can tell.
bool FreeBytesFor(const CString& folder, uint64_t& free) {
  std::string path = win::WideToUtf8(WithoutSeparator(folder).str());
  while (!path.empty()) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) == 0) {
      free = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
      return true;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) break;
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (path == "/" && ::statvfs("/", &st) == 0) {
      free = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
      return true;
    }
  }
  return false;
}

bool Exists(const CString& path) { return !path.IsEmpty() && SUtil::FileExist(path); }

}  // namespace


FileReceiveHandler* FileReceiveHandler::GetInstance() {
  static std::mutex guard;
  static std::unique_ptr<FileReceiveHandler> handler;
  std::lock_guard<std::mutex> hold(guard);
  if (handler) return handler.get();
  HANDLE mutex = win::CreateMutexW(nullptr, FALSE, L"WYQ_FileReceiveHandler::GetInstance");
  const DWORD wait = mutex ? win::WaitForSingleObject(mutex, kInstanceWaitMs) : win::WAIT_FAILED;
  if (wait == win::WAIT_OBJECT_0 || wait == win::WAIT_ABANDONED) {
    handler = std::make_unique<FileReceiveHandler>(DefaultKmsFileLink());
    win::ReleaseMutex(mutex);
  }
  if (mutex) win::CloseHandle(mutex);
  return handler.get();
}

FileReceiveHandler::FileReceiveHandler(IKmsFileLink& link) : _link(link) { ClearData(); }

void FileReceiveHandler::ClearData() {
  _isDragListReady = false;
  AbstractFileTransferHandler::ClearData();
}

int FileReceiveHandler::AddFile(const CString& name, uint64_t size) {
  static const wchar_t kMethod[] = L"FileReceiveHandler::AddFile";
  SendTransferInfo info;
  info.size = size;
  CString file, folder;
  if (!SplitReceivedName(name, file, folder) || (!SUtil::IsSupportKmsFt() && !folder.IsEmpty())) {
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Refused file name : %s", kMethod, name.GetString());
    return -1;
  }
  info.path = file;
  info.folder = folder;
  AddFileInfo(info);
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] fileName = %s / fileSize = %I64u", kMethod,
       name.GetString(), size);
  return 0;
}

void FileReceiveHandler::SetFolderPicker(TargetFolderPicker picker) {
  std::lock_guard<std::mutex> hold(_lock);
  _picker = std::move(picker);
}

bool FileReceiveHandler::SelectTargetPath(CString& path) {
  static const wchar_t kMethod[] = L"FileReceiveHandler::SelectTargetPath";
  TargetFolderPicker picker;
  {
    std::lock_guard<std::mutex> hold(_lock);
    picker = _picker;
  }
  CString chosen;
  if (picker && picker(L"Phone to PC", chosen) && !chosen.IsEmpty()) {
    path = chosen;
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s](-) returns true. (path : %s)", kMethod, path.GetString());
    return true;
  }
  _Log(1, kMethod, __LINE__, L"[%s](-) returns false.", kMethod);
  return false;
}

int FileReceiveHandler::InitFileTransferResponse(int requestId, bool transferRunning) {
  static const wchar_t kMethod[] = L"FileReceiveHandler::InitFileTransferResponse";
  _Log(1, kMethod, __LINE__, L"[%s](+)", kMethod);
  CString folder;
  const bool picked = SelectTargetPath(folder);
  folder = WithSeparator(folder);
  SetTargetFolder(folder);

  MorvaneKelda::MsgInitFileTransfer message(KIND_RESP, requestId);
  const auto refuse = [&message](int code, const wchar_t* reason) {
    message.result = false;
    message.code = code;
    message.reason = reason;
  };
  message.result = true;
  message.code = kInitAccepted;
  uint64_t free = 0;
  if (!picked) {
    refuse(kInitRefused, L"User Cancel");
  } else if (folder.IsEmpty()) {
    // accepted as it stands
  } else if (transferRunning) {
    refuse(kInitConflict, L"Conflict");
  } else if (!FreeBytesFor(folder, free) || free <= GetTotalSize()) {
    refuse(kInitTooLarge, L"Request Entity Too Large");
  } else if (::access(win::WideToUtf8(folder.str()).c_str(), R_OK | W_OK | X_OK) != 0) {
    if (errno == EACCES || errno == EPERM)
      refuse(kInitUnauthorized, L"Unauthorized");
    else
      refuse(kInitRefused, L"Bad Request");
  } else {
    SetCompleted(1);
    _link.setFileRecvFolder(folder);
  }
  const int length = SendEncodedMessage(
      _link, true, requestId, [&message](char* buffer, int* size) { return message.Encode(buffer, size); });
  _Log(1, kMethod, __LINE__, L"[%s](-) returns %d.", kMethod, length);
  return length;
}

void FileReceiveHandler::SetTagetFolderPath() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::SetTagetFolderPath";
  const CString target = GetTargetFolder();
  std::lock_guard<std::mutex> hold(_lock);
  _arrFolderInfo.clear();
  for (size_t i = 0; i < _arrFileInfo.size();) {
    SendTransferInfo& entry = _arrFileInfo[i];
    if (entry.folder.IsEmpty()) {
      ++i;
      continue;
    }
    const CString component = FirstComponent(entry.folder);
    CString local;
    for (const FolderTransferInfo& known : _arrFolderInfo)
      if (known.phoneName == component) local = known.localName;
    if (local.IsEmpty()) {
      // Made at once: the folder the files go into is always a new one of ours.
      local = MakeFreeName(target, component);
      if (local.IsEmpty()) {
        _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] No folder for %s in %s, file left out", kMethod,
             component.GetString(), target.GetString());
        _arrFileInfo.erase(_arrFileInfo.begin() + std::ptrdiff_t(i));
        continue;
      }
      _arrFolderInfo.push_back({component, local});
    }
    if (local != component) entry.folder = local + entry.folder.Mid(component.GetLength());
    ++i;
  }
}

void FileReceiveHandler::MakeEmptyFolders() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::MakeEmptyFolders";
  const CString target = GetTargetFolder();
  for (int i = int(GetFileCount()) - 1; i >= 0; --i) {
    SendTransferInfo entry;
    if (!EntryAt(i, entry) || !EndsWith(entry.path, kEmptyFolderMark)) continue;
    RemoveFileInfo(size_t(i));
    const CString name = entry.path.Left(entry.path.GetLength() - int(std::wcslen(kEmptyFolderMark)));
    const CString parent = entry.folder.IsEmpty() ? target : WithSeparator(target + entry.folder);
    if (!SUtil::CreateDirectoryRecursive(WithoutSeparator(parent))) {
      _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Create directory: %s FAILED! Last error: %08x", kMethod,
           parent.GetString(), unsigned(errno));
      continue;
    }
    // A free name is taken and made in one step, so no retry can find it gone or taken.
    const CString made = name.IsEmpty() ? CString() : MakeFreeName(parent, name);
    if (made.IsEmpty()) {
      _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Empty folder %s not made in %s", kMethod,
           name.GetString(), parent.GetString());
      continue;
    }
    _Log(1 | LOG_PRIVATE, L"FileReceiveHandler::StartTransferFile", __LINE__,
         L"[MorvaneKelda KMS] File-Transfer / Creating Directory : %s", (parent + made).GetString());
  }
}

void FileReceiveHandler::StartTransferFile() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::StartTransferFile";
  _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[MorvaneKelda KMS] File-Transfer / TargetName : %s",
       GetTargetFolder().GetString());
  _isOfficeDrop = false;
  _receiveOption = true;
  _askDuplicates = true;
  _currentIndex = 0;
  _nextIndex = 0;
  _hiddenDownloadCount = 0;
  int plain = 0;
  for (const SendTransferInfo& entry : GetFileInfos())
    if (entry.folder.IsEmpty()) ++plain;
  _plainFileCount = plain;
  _totalFileCount = int(GetFileCount());
  if (GetFileCount() == 0) {
    _Log(1, kMethod, __LINE__, L"[MorvaneKelda KMS] File-Transfer / _arrFileInfo is Empty");
    return;
  }
  if (SUtil::IsSupportKmsFt()) MakeEmptyFolders();
  if (_phoneAsksDuplicates && IsNextFileDuplicate()) {
    ShowPopupDuplicateFile();
    return;
  }
  ReceiveAllFiles();
}

bool FileReceiveHandler::EntryAt(int index, SendTransferInfo& entry) const {
  std::lock_guard<std::mutex> hold(_lock);
  if (index < 0 || size_t(index) >= _arrFileInfo.size()) return false;
  entry = _arrFileInfo[size_t(index)];
  return true;
}

CString FileReceiveHandler::ReceiveFolderOf(const SendTransferInfo& entry) const {
  const CString target = GetTargetFolder();
  if (!SUtil::IsSupportKmsFt() || entry.folder.IsEmpty()) return target;
  return WithSeparator(target + entry.folder);
}

bool FileReceiveHandler::IsNextFileDuplicate() const {
  SendTransferInfo entry;
  if (!EntryAt(_nextIndex, entry) || !entry.folder.IsEmpty()) return false;
  return Exists(GetTargetFolder() + entry.path);
}

bool FileReceiveHandler::ReceiveAllFiles() {
  if (GetFileCount() == 0) {
    _Log(1, L"FileReceiveHandler::ReceiveAllFiles", __LINE__,
         L"[MorvaneKelda KMS] File-Transfer / _arrFileInfo is Empty");
    return false;
  }
  if (!SUtil::IsSupportKmsFt()) _nextIndex = 0;
  return ReceiveNextFile();
}

bool FileReceiveHandler::ReceiveNextFile() {
  const int index = _nextIndex;
  SendTransferInfo entry;
  if (!EntryAt(index, entry)) return false;
  const CString folder = ReceiveFolderOf(entry);
  _link.setFileRecvFolder(folder);
  MorvaneKelda::MsgSendMeNextFile notice(_transferId);
  notice.fileName = entry.path;
  if (SendEncodedMessage(_link, false, _transferId,
                         [&notice](char* buffer, int* size) { return notice.Encode(buffer, size); }) < 0)
    return false;
  {
    std::lock_guard<std::mutex> hold(_lock);
    _currentPath = folder + entry.path;
  }
  _currentIndex = index;
  _nextIndex = index + 1;
  return true;
}

bool FileReceiveHandler::CancelNextFile() {
  SendTransferInfo entry;
  if (!EntryAt(_nextIndex, entry)) return false;
  // The phone reads this notice with the transfer number 1, whatever the receive's own is.
  MorvaneKelda::MsgSendMeNextFile notice(1);
  notice.fileName = entry.path;
  if (SendEncodedMessage(_link, false, 1, [&notice](char* buffer, int* size) {
        return notice.EncodeCanceledNextFile(buffer, size);
      }) < 0)
    return false;
  if (IKMSDelegate* delegate = _kmsDelegate) delegate->onCancelFile(false);
  ++_nextIndex;
  return true;
}

void FileReceiveHandler::StartTransferNextFile() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::StartTransferNextFile";
  SendTransferInfo entry;
  if (EntryAt(_nextIndex, entry))
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] %s", kMethod, entry.path.GetString());
  if (_isOfficeDrop) {
    TransferDragFileIntoOffice();
    return;
  }
  if (_phoneAsksDuplicates && _askDuplicates && IsNextFileDuplicate()) {
    ShowPopupDuplicateFile();
    return;
  }
  ReceiveNextFile();
}

void FileReceiveHandler::ShowPopupDuplicateFile() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::ShowPopupDuplicateFile";
  _Log(1, kMethod, __LINE__, L"[%s] ", kMethod);
  SendTransferInfo entry;
  if (!EntryAt(_nextIndex, entry)) return;
  const CString path = GetTargetFolder() + entry.path;
  const int slash = path.ReverseFind(L'/');
  if (IKMSDelegate* delegate = _kmsDelegate)
    delegate->onShowPopupDuplicateFile(_totalFileCount, _plainFileCount,
                                       slash < 0 ? path : path.Mid(slash + 1));
}

bool FileReceiveHandler::GetStateTransfer() {
  _Log(1, L"FileReceiveHandler::GetStateTransfer", __LINE__, L"[%s]",
       L"FileReceiveHandler::GetStateTransfer");
  _receiveOption = true;
  _askDuplicates = false;
  return ReceiveNextFile();
}

void FileReceiveHandler::TransferDragFileIntoOffice() {
  static const wchar_t kMethod[] = L"FileReceiveHandler::TransferDragFileIntoOffice";
  // One pass per refused file, in a loop: a long list of other files must not deepen the stack.
  for (;;) {
    SendTransferInfo entry;
    if (!EntryAt(_nextIndex, entry)) return;
    IInsertItemDelegate* insert = _insertDelegate;
    if (entry.folder.IsEmpty() && insert && insert->IsPictureFile(entry.path)) {
      const CString folder = SUtil::GetUserTempFolderPictureInsert(1, _nextIndex);
      if (!SUtil::CreateDirectoryRecursive(WithoutSeparator(folder))) {
        _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Create directory: %s FAILED! Last error: %08x",
             kMethod, folder.GetString(), unsigned(errno));
        return;
      }
      SetTargetFolder(WithSeparator(folder));
      ReceiveNextFile();
      return;
    }
    _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Remove file %s from list transfer!", kMethod,
         entry.path.GetString());
    // A notice that does not go out leaves the index where it is: stop rather than ask again.
    if (!CancelNextFile()) return;
  }
}

int FileReceiveHandler::CancelAll() {
  _Log(1, L"FileReceiveHandler::CancelAll", __LINE__, L"[%s]", L"FileReceiveHandler::CancelAll");
  _isDragCancelled = true;
  const int result = _link.cancelRecvFile();
  if (result == 0) {
    _Log(1, L"FileReceiveHandler::CancelAll", __LINE__, L"[MorvaneKelda KMS] cancel success");
    SetCancelled(true);
  }
  return result;
}

CString FileReceiveHandler::GetCurrentPath() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _currentPath;
}
