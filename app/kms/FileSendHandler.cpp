#include "app/kms/FileSendHandler.h"

#include <new>
#include <thread>

#include "app/kms/PathText.h"
#include "app/messages/FileTransfer.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

// A path as this transfer compares it: the phone's answer turns every '/' into '\'.
std::wstring Unified(const CString& path) {
  std::wstring text = path.str();
  for (wchar_t& c : text)
    if (c == L'\\') c = L'/';
  return text;
}

bool Exists(const CString& path) { return !path.IsEmpty() && SUtil::FileExist(path); }

// The size as the file finder gives it: a folder has none.
uint64_t FinderLength(const CString& path) {
  const std::string p = win::WideToUtf8(path.str());
  if (win::fs::IsDirectory(p)) return 0;
  const int64_t size = win::fs::FileSize(p);
  return size < 0 ? 0 : uint64_t(size);
}

// The folder that holds the path, with its trailing separator.
CString RootOf(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  return slash < 0 ? CString() : path.Left(slash + 1);
}

}  // namespace

FileSendHandler* FileSendHandler::GetInstance() {
  static FileSendHandler handler(DefaultKmsFileLink());
  return &handler;
}

FileSendHandler::FileSendHandler(IKmsFileLink& link) : _link(link) { ClearData(); }

void FileSendHandler::ClearData() {
  AbstractFileTransferHandler::ClearData();
  _errorCode = 0;
  _longNameCount = 0;
  std::lock_guard<std::mutex> hold(_lock);
  _rootFolder.Empty();
  _offered.clear();
  _arrTexts.clear();
  _arrFileInfo.clear();
}

namespace {

// count empty entries; a size that cannot be had is logged with the format and changes nothing.
template <typename T>
void SizeList(std::vector<T>& list, int count, const wchar_t* method, const wchar_t* format) {
  try {
    if (count < 0) throw std::bad_alloc();
    list.assign(size_t(count), T());
  } catch (const std::bad_alloc&) {
    _Log(1, method, __LINE__, format, count);
  }
}

}  // namespace

void FileSendHandler::SetListSize(int count) {
  std::lock_guard<std::mutex> hold(_lock);
  SizeList(_arrFileInfo, count, L"FileSendHandler::SetListSize",
           L"Failed to allocate required array size, fileSize = %d");
}

void FileSendHandler::SetEmptyFolderListSize(int count) {
  std::lock_guard<std::mutex> hold(_lock);
  SizeList(_arrTexts, count, L"FileSendHandler::SetEmptyFolderListSize",
           L"Failed to allocate required array size,emptyFolderSize = %d");
}

int FileSendHandler::AddFile(int index, const CString& path, const CString& parentFolder,
                             const CString& completePath) {
  static const wchar_t kMethod[] = L"FileSendHandler::AddFile";
  if (!Exists(path)) return -1;
  const CString root = RootOf(path);
  if (GetSource().IsEmpty()) SetSource(kms_path::LastPart(root));
  SendTransferInfo info;
  if (SUtil::IsSupportKmsFt()) {
    info.size = SUtil::GetFileSizeFromPath(path);
    info.path = path;
    info.parentFolder = parentFolder;
    info.folder = completePath;
  } else {
    info.size = FinderLength(path);
    info.path = kms_path::LastPart(path);
    info.parentFolder = path;
  }
  std::lock_guard<std::mutex> hold(_lock);
  if (_rootFolder.IsEmpty()) _rootFolder = root;
  if (index < 0 || size_t(index) >= _arrFileInfo.size()) {
    _Log(1, kMethod, __LINE__, L"Ignored File!! index: %d, _arrFileInfo.GetSize(): %d", index,
         int(_arrFileInfo.size()));
    return -1;
  }
  _arrFileInfo[size_t(index)] = info;
  _offered.insert(Unified(path));
  return 0;
}

void FileSendHandler::AddEmptyFolder(int index, const CString& folder) {
  std::lock_guard<std::mutex> hold(_lock);
  if (index < 0 || size_t(index) >= _arrTexts.size()) {
    _Log(1, L"FileSendHandler::AddEmptyFolder", __LINE__,
         L"Ignored Empty Folder!! index: %d, _arrEmptyFolderList.GetSize(): %d", index,
         int(_arrTexts.size()));
    return;
  }
  _arrTexts[size_t(index)] = folder;
}

void FileSendHandler::SetClipboardTransfer(int dragDropId) {
  _dragDropId = dragDropId;
  _isCopyAndPaste = true;
}

int FileSendHandler::InitFileTransferRequest(int errorCode) {
  static const wchar_t kMethod[] = L"FileSendHandler::InitFileTransferRequest";
  _Log(1, kMethod, __LINE__, L"[%s] (+)", kMethod);
  _isRequesting = true;
  SetCancelled(false);

  MorvaneKelda::MsgInitFileTransfer message(KIND_REQ, 0);
  if (_isCopyAndPaste.exchange(false)) {
    message.fileOperation = MorvaneKelda::MsgInitFileTransfer::FILE_OPERATION_COPY_PASTE;
    _Log(1, kMethod, __LINE__, L"Updating source to : %s)", L"Copy&Paste");
  }
  message.transferId = NextTransferId();
  message.dragDropId = _dragDropId;

  _Log(1, kMethod, __LINE__, L"[%s] starting to set file info:", kMethod);
  std::vector<MorvaneKelda::FileInfo> files;
  const bool support = SUtil::IsSupportKmsFt() != 0;
  {
    std::lock_guard<std::mutex> hold(_lock);
    for (SendTransferInfo& entry : _arrFileInfo) {
      MorvaneKelda::FileInfo file;
      if (support) {
        file.name = entry.path;
        file.parentFolder = entry.parentFolder;
        file.completePath = entry.folder;
        if (Exists(entry.path) && FinderLength(entry.path) == 0) entry.size = 0;
      }
      file.size = int64_t(entry.size);
      files.push_back(std::move(file));
    }
    message.emptyFolders = _arrTexts;
  }
  _Log(1, kMethod, __LINE__, L"[%s] Total files to send = %d", kMethod, int(files.size()));
  message.SetFileList(files, errorCode);

  const int length =
      SendEncodedMessage(_link, false, message.transferId,
                         [&message](char* buffer, int* size) { return message.Encode(buffer, size); });
  if (length > 0) _Log(1, kMethod, __LINE__, L"[MorvaneKelda File] sid = %d", message.transferId);
  _isRequesting = false;
  return length;
}

void FileSendHandler::SetFileInfoArray(const std::vector<MorvaneKelda::FileInfo>& files) {
  static const wchar_t kMethod[] = L"FileSendHandler::SetFileInfoArray";
  _Log(1, kMethod, __LINE__, L"[%s] ", kMethod);
  std::lock_guard<std::mutex> hold(_lock);
  _arrFileInfo.clear();
  for (const MorvaneKelda::FileInfo& file : files) {
    const std::wstring local = Unified(file.parentFolder);
    if (!_offered.count(local)) {
      _Log(1 | LOG_PRIVATE, kMethod, __LINE__, L"[%s] Not offered, skipped: %s", kMethod,
           file.parentFolder.GetString());
      continue;
    }
    SendTransferInfo info;
    info.path = CString(local);
    info.parentFolder = file.name;
    info.folder = file.completePath;
    info.size = file.size < 0 ? 0 : uint64_t(file.size);
    _arrFileInfo.push_back(std::move(info));
  }
}

int FileSendHandler::SendAt(int index, int& error) {
  SendTransferInfo entry;
  {
    std::lock_guard<std::mutex> hold(_lock);
    if (index < 0 || size_t(index) >= _arrFileInfo.size()) return -1;
    entry = _arrFileInfo[size_t(index)];
  }
  const CString phoneName = _useRelativePath ? entry.parentFolder : entry.path;
  error = _link.sendFile(entry.path, phoneName, 0);
  return 0;
}

bool FileSendHandler::SendFirstFile() {
  if (GetFileCount() == 0) return false;
  _currentIndex = 0;
  int error = 0;
  if (SendAt(0, error) != 0) return false;
  if (error != 0) {
    SetRunning(false);
    _Log(1, L"FileSendHandler::SendFirstFile", __LINE__, L"[%s] File Send Error for first file: error = %d",
         L"FileSendHandler::SendFirstFile", error);
    return false;
  }
  return true;
}

bool FileSendHandler::SendNextFile() {
  static const wchar_t kMethod[] = L"FileSendHandler::SendNextFile";
  const int index = ++_currentIndex;
  // A long list is sent from the link's callback thread: leave the others their share of it.
  if (index % kYieldEvery == 0) std::this_thread::yield();
  int error = 0;
  if (SendAt(index, error) != 0) return false;
  if (error != 0) {
    _Log(1, kMethod, __LINE__, L"[%s] File Send Error: file index = %d, error = %d", kMethod, index, error);
    CancelAll();
    SetRunning(false);
    ClearData();
    return false;
  }
  return true;
}

int FileSendHandler::CancelAll() {
  int error = 0;
  for (int attempt = 1; attempt <= kCancelTries; ++attempt) {
    error = _link.cancelSendFile();
    if (error == 0) {
      _Log(1, L"FileSendHandler::CancelAll", __LINE__, L"[MorvaneKelda KMS] cancel success");
      SetCancelled(true);
      return 0;
    }
    _Log(1, L"FileSendHandler::CancelAll", __LINE__, L"[MorvaneKelda KMS] Cancel failed. err: %d | try: %d",
         error, attempt);
  }
  return error;
}

void FileSendHandler::SetLongNameFileCount(int count) {
  _longNameCount = count;
  _Log(1, L"FileSendHandler::SetLongNameFileCount", __LINE__, L"[%s] > %d",
       L"FileSendHandler::SetLongNameFileCount", count);
}

int FileSendHandler::GetLongFileNameCount() const {
  const int count = _longNameCount;
  _Log(1, L"FileSendHandler::GetLongFileNameCount", __LINE__, L"[%s] > %d",
       L"FileSendHandler::GetLongFileNameCount", count);
  return count;
}

CString FileSendHandler::GetRootFolder() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _rootFolder;
}
