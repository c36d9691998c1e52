#include "corvex/ClipboardManager.h"

#include <climits>
#include <cstring>
#include <new>

#include "corvex/Log.h"
#include "platform/input/Clipboard.h"
#include "platform/input/DropFiles.h"
#include "platform/input/GlobalMemory.h"
#include "platform/text/Convert.h"

namespace {

constexpr UINT kDropHeader = sizeof(win::DROPFILES);

bool OfType(const CString& path, EMediaType type) {
  return type == 0 || (CFileFormat::RetrieveFileMediaType(path) & type) == type;
}

CString PathAt(HDROP drop, UINT index) {
  const UINT length = win::DragQueryFileW(drop, index, nullptr, 0);
  std::wstring path(size_t(length) + 1, L'\0');
  win::DragQueryFileW(drop, index, path.data(), length + 1);
  path.resize(length);
  return CString(std::move(path));
}

}  // namespace

ClipboardManager::ClipboardManager() = default;
ClipboardManager::ClipboardManager(const ClipboardManager& other) = default;
ClipboardManager& ClipboardManager::operator=(const ClipboardManager& other) = default;
ClipboardManager::~ClipboardManager() = default;

int ClipboardManager::CreateBuffer(const std::list<CString>& files) {
  _names.clear();
  _size = 0;
  _block.clear();
  try {
    long long total = 0;
    for (const CString& file : files) {
      int bytes =
          win::WideCharToMultiByte(win::CP_ACP, 0, file.GetString(), -1, nullptr, 0, nullptr, nullptr);
      if (bytes <= 0) return 0;
      std::string name(size_t(bytes), '\0');
      win::WideCharToMultiByte(win::CP_ACP, 0, file.GetString(), -1, name.data(), bytes, nullptr, nullptr);
      name.resize(size_t(bytes - 1));
      total += bytes;
      if (total > INT_MAX / 2) return 0;
      _names.push_back(std::move(name));
    }
    // Whole 32-byte steps, with room for the header and the closing zero.
    _size = ((int(total) + 22) / 32 + 1) * 32;
    _block.assign(size_t(_size), 0);
  } catch (const std::bad_alloc&) {
    _names.clear();
    _size = 0;
    return 0;
  }
  const DWORD offset = kDropHeader;
  std::memcpy(_block.data(), &offset, sizeof(offset));
  size_t at = kDropHeader;
  for (const std::string& name : _names) {
    std::memcpy(_block.data() + at, name.data(), name.size());
    at += name.size() + 1;
  }
  return 1;
}

int ClipboardManager::SetFileList(std::list<CString> files, CString extra) {
  if (!extra.IsEmpty()) files.push_front(extra);
  if (!CreateBuffer(files)) {
    _Log(1, L"ClipboardManager::SetFileList", __LINE__, L"[MorvaneKelda Util] cannot build the file list");
    return 0;
  }
  if (!win::OpenClipboard(nullptr)) {
    _Log(1, L"ClipboardManager::SetFileList", __LINE__, L"[MorvaneKelda Util] cannot open the clipboard: %u",
         win::GetLastError());
    return 0;
  }
  win::EmptyClipboard();
  HGLOBAL mem = win::GlobalAlloc(win::GMEM_MOVEABLE | win::GMEM_ZEROINIT | win::GMEM_DDESHARE, SIZE_T(_size));
  void* p = mem ? win::GlobalLock(mem) : nullptr;
  int placed = 0;
  if (p) {
    std::memcpy(p, _block.data(), _block.size());
    win::GlobalUnlock(mem);
    placed = win::SetClipboardData(extra.IsEmpty() ? win::CF_HDROP : kFormatWithExtra, mem) ? 1 : 0;
  }
  if (!placed) {
    if (mem) win::GlobalFree(mem);
    _Log(1, L"ClipboardManager::SetFileList", __LINE__, L"[MorvaneKelda Util] cannot place the file list: %u",
         win::GetLastError());
  }
  win::CloseClipboard();
  return placed;
}

int ClipboardManager::SetFileList(std::vector<CString> files, CString extra) {
  return SetFileList(std::list<CString>(files.begin(), files.end()), extra);
}

int ClipboardManager::GetFileList(std::list<CString>& files, CString& extra, EMediaType type) {
  if (!win::OpenClipboard(nullptr)) {
    _Log(1, L"ClipboardManager::GetFileList", __LINE__, L"[MorvaneKelda Util] cannot open the clipboard: %u",
         win::GetLastError());
    return 0;
  }
  const bool plain = win::IsClipboardFormatAvailable(win::CF_HDROP);
  const bool withExtra = win::IsClipboardFormatAvailable(kFormatWithExtra);
  HDROP drop = plain ? win::GetClipboardData(win::CF_HDROP) : nullptr;
  bool extraFirst = false;
  if (!drop && withExtra) {
    drop = win::GetClipboardData(kFormatWithExtra);
    extraFirst = drop != nullptr;
  }
  if (!drop) {
    win::CloseClipboard();
    return 0;
  }
  const UINT count = win::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  UINT first = 0;
  if (extraFirst && count > 0) {
    extra = PathAt(drop, 0);
    first = 1;
  }
  for (UINT i = first; i < count; ++i) {
    CString path = PathAt(drop, i);
    if (OfType(path, type)) files.push_back(std::move(path));
  }
  win::CloseClipboard();
  return 1;
}

int ClipboardManager::GetFileList(std::vector<CString>& files, CString& extra, EMediaType type) {
  std::list<CString> list;
  const int result = GetFileList(list, extra, type);
  files.insert(files.end(), list.begin(), list.end());
  return result;
}

int ClipboardManager::CheckPasteFile(EMediaType type) {
  std::list<CString> files;
  CString extra;
  GetFileList(files, extra, type);
  for (const CString& path : files)
    if (OfType(path, type)) return 1;
  return 0;
}
