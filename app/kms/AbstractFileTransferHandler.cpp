#include "app/kms/AbstractFileTransferHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "corvex/Log.h"
#include "corvex/SafeNames.h"
#include "platform/text/Convert.h"

namespace {
// Attempts before MakeFreeName gives up: name(0) to name(9998).
constexpr int kFreeNameAttempts = 10000;
}  // namespace

void AbstractFileTransferHandler::ClearData() {
  {
    std::lock_guard<std::mutex> hold(_lock);
    _arrFileInfo.clear();
    _targetFolder.Empty();
    _source.Empty();
  }
  _completed = 0;
  _isRunning = false;
  _isCancelled = false;
}

void AbstractFileTransferHandler::SetRunning(bool running) {
  _isRunning = running;
  _Log(1, L"AbstractFileTransferHandler::SetRunning", __LINE__, L"[%s] isRunning = %s",
       L"AbstractFileTransferHandler::SetRunning", running ? L"true" : L"false");
}

void AbstractFileTransferHandler::SetTransferredSize(const CString& name, uint64_t bytes) {
  std::lock_guard<std::mutex> hold(_lock);
  for (SendTransferInfo& info : _arrFileInfo)
    if (info.path == name) {
      // Only the link's word makes a file whole: a count that reaches the size does not.
      info.transferred = bytes == kTransferComplete ? info.size : bytes;
      info.done = bytes == kTransferComplete;
    }
}

uint64_t AbstractFileTransferHandler::GetTotalSize() const {
  std::lock_guard<std::mutex> hold(_lock);
  uint64_t total = 0;
  for (const SendTransferInfo& info : _arrFileInfo) {
    if (__builtin_add_overflow(total, info.size, &total)) return ~uint64_t(0);
  }
  return total;
}

void AbstractFileTransferHandler::AddFileInfo(const SendTransferInfo& info) {
  std::lock_guard<std::mutex> hold(_lock);
  _arrFileInfo.push_back(info);
}

bool AbstractFileTransferHandler::RemoveFileInfo(size_t index) {
  std::lock_guard<std::mutex> hold(_lock);
  if (index >= _arrFileInfo.size()) return false;
  _arrFileInfo.erase(_arrFileInfo.begin() + std::ptrdiff_t(index));
  return true;
}

std::vector<SendTransferInfo> AbstractFileTransferHandler::GetFileInfos() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _arrFileInfo;
}

size_t AbstractFileTransferHandler::GetFileCount() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _arrFileInfo.size();
}

void AbstractFileTransferHandler::AddFolderInfo(const FolderTransferInfo& info) {
  std::lock_guard<std::mutex> hold(_lock);
  _arrFolderInfo.push_back(info);
}

std::vector<FolderTransferInfo> AbstractFileTransferHandler::GetFolderInfos() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _arrFolderInfo;
}

void AbstractFileTransferHandler::ClearFolderInfos() {
  std::lock_guard<std::mutex> hold(_lock);
  _arrFolderInfo.clear();
}

void AbstractFileTransferHandler::AddText(const CString& text) {
  std::lock_guard<std::mutex> hold(_lock);
  _arrTexts.push_back(text);
}

std::vector<CString> AbstractFileTransferHandler::GetTexts() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _arrTexts;
}

void AbstractFileTransferHandler::ClearTexts() {
  std::lock_guard<std::mutex> hold(_lock);
  _arrTexts.clear();
}

void AbstractFileTransferHandler::SetTargetFolder(const CString& folder) {
  std::lock_guard<std::mutex> hold(_lock);
  _targetFolder = folder;
}

CString AbstractFileTransferHandler::GetTargetFolder() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _targetFolder;
}

void AbstractFileTransferHandler::SetSource(const CString& source) {
  std::lock_guard<std::mutex> hold(_lock);
  _source = source;
}

CString AbstractFileTransferHandler::GetSource() const {
  std::lock_guard<std::mutex> hold(_lock);
  return _source;
}

bool AbstractFileTransferHandler::SplitReceivedName(const CString& name, CString& file, CString& folder) {
  std::vector<std::wstring> parts;
  if (!corvex::SplitRelativeName(name.str(), parts)) return false;
  for (const std::wstring& part : parts) {
    for (const wchar_t c : part)
      if (c < 0x20 || c == 0x7F) return false;
    if (win::WideToUtf8(part).size() > kMaxNamePartBytes) return false;
  }
  std::wstring joined;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i) joined += L'/';
    joined += parts[i];
  }
  file = parts.back().c_str();
  folder = CString(std::move(joined));
  return true;
}

CString AbstractFileTransferHandler::MakeFreeName(const CString& folder, const CString& name) {
  CString file, parent;
  if (!SplitReceivedName(name, file, parent) || !parent.IsEmpty()) return CString();
  const int dir = ::open(win::WideToUtf8(folder.str()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return CString();
  CString result;
  for (int n = -1; n < kFreeNameAttempts - 1 && result.IsEmpty(); ++n) {
    CString candidate = name;
    if (n >= 0) candidate.AppendFormat(L"(%d)", n);
    if (win::WideToUtf8(candidate.str()).size() > kMaxNamePartBytes) break;
    // mkdirat makes the name or fails: an existing file, folder or link of it is never taken.
    if (::mkdirat(dir, win::WideToUtf8(candidate.str()).c_str(), 0777) == 0) {
      result = candidate;
    } else if (errno != EEXIST) {
      break;
    }
  }
  ::close(dir);
  return result;
}
