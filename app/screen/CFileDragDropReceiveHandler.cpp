#include "app/screen/CFileDragDropReceiveHandler.h"

#include <algorithm>

#include "app/screen/SPSSFileTransferLogic.h"
#include "corvex/Log.h"
#include "platform/afx/Ole.h"
#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"

namespace {

bool IsMarked(const CFileTransferInfo& f) { return f.url.find(kRootFolderMarker) != std::wstring::npos; }

// The drag's data: the placeholder described for the shell, its (empty) contents written
// when a target saves it.
class PlaceholderSource : public win::COleDataSource {
 public:
  PlaceholderSource() {
    HGLOBAL mem = win::GlobalAlloc(win::GHND, sizeof(win::FILEGROUPDESCRIPTORW));
    auto* group = static_cast<win::FILEGROUPDESCRIPTORW*>(win::GlobalLock(mem));
    group->cItems = 1;
    group->fgd[0].dwFlags = win::FD_ATTRIBUTES | win::FD_FILESIZE;
    group->fgd[0].dwFileAttributes = win::FILE_ATTRIBUTE_NORMAL;
    const std::wstring name = CFileDragDropReceiveHandler::kPlaceholderName;
    std::copy(name.begin(), name.end(), group->fgd[0].cFileName);
    win::GlobalUnlock(mem);
    CacheGlobalData(win::CLIPFORMAT(win::RegisterClipboardFormatW(win::CFSTR_FILEDESCRIPTORW)), mem);
    DelayRenderFileData(win::CLIPFORMAT(win::RegisterClipboardFormatW(win::CFSTR_FILECONTENTS)));
  }
  BOOL OnRenderFileData(win::FORMATETC* formatEtc, win::CFile* file) override {
    if (formatEtc->cfFormat != win::RegisterClipboardFormatW(win::CFSTR_FILECONTENTS))
      return COleDataSource::OnRenderFileData(formatEtc, file);
    rendered = true;
    return TRUE;
  }
  bool rendered = false;
};

class StoppableSource : public win::COleDropSource {
 public:
  explicit StoppableSource(const std::atomic<bool>& stop) : _stop(stop) {}
  win::SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    if (_stop) return win::DRAGDROP_S_CANCEL;
    return COleDropSource::QueryContinueDrag(escapePressed, keyState);
  }

 private:
  const std::atomic<bool>& _stop;
};

}  // namespace

CFileDragDropReceiveHandler::CFileDragDropReceiveHandler(SPSSFileTransferLogic& logic)
    : _logic(logic), _renderData(logic) {}

void CFileDragDropReceiveHandler::AddFile(const std::wstring& url, const std::wstring& name,
                                          const std::wstring& localPath, int64_t size) {
  if (name.empty()) return;
  std::lock_guard<std::mutex> lock(_lock);
  _files.push_back({url, name, localPath, size});
}

void CFileDragDropReceiveHandler::ClearData() {
  std::lock_guard<std::mutex> lock(_lock);
  _files.clear();
}

int CFileDragDropReceiveHandler::GetUnmarkedFileCount() {
  std::lock_guard<std::mutex> lock(_lock);
  return int(std::count_if(_files.begin(), _files.end(), [](const CFileTransferInfo& f) { return !IsMarked(f); }));
}

bool CFileDragDropReceiveHandler::MoveMarkedFileToFront() {
  std::lock_guard<std::mutex> lock(_lock);
  auto it = std::find_if(_files.begin(), _files.end(), IsMarked);
  if (it == _files.end()) return false;
  std::rotate(_files.begin(), it, it + 1);
  return true;
}

std::vector<CFileTransferInfo> CFileDragDropReceiveHandler::GetFileInfos() {
  std::lock_guard<std::mutex> lock(_lock);
  return _files;
}

void CFileDragDropReceiveHandler::SetFileInfos(std::vector<CFileTransferInfo> files) {
  std::lock_guard<std::mutex> lock(_lock);
  _files = std::move(files);
}

int CFileDragDropReceiveHandler::RunDragDrop() {
  constexpr const wchar_t* kFn = L"CFileDragDropReceiveHandler::RunDragDrop";
  _Log(1, kFn, __LINE__, L"[%s](+)", kFn);
  _logic._isDropMonitoringOn = 1;
  _stop = false;
  _drop = Drop::kRunning;
  PlaceholderSource data;
  StoppableSource source(_stop);
  const win::DROPEFFECT effect = data.DoDragDrop(win::DROPEFFECT_COPY, nullptr, &source);
  const std::wstring folder = win::input::LastDirectSaveFolder();
  if (effect == win::DROPEFFECT_NONE) {
    _drop = Drop::kCancelled;
  } else if (data.rendered && !folder.empty()) {
    _drop = Drop::kFolder;
    _dropFolder = folder;
  } else {
    _drop = Drop::kApplication;
    _logic._isDroppedToOtherApp = 1;
    _Log(1, kFn, __LINE__, L"[%s]", L"SPSSFileTransferLogic::DropObjectToAnotherApp");
  }
  _logic._isDropMonitoringOn = 0;
  // The list came while the drag ran: it is rendered after what the end of the drag shows.
  if (_renderAsked)
    if (SDispatcher* dispatcher = SDispatcher::GetInstance())
      dispatcher->PostInvoke(std::make_unique<SInvokeArgument>(FILE_TRANSFER_RENDER_FILE_DATA, 0), &_logic);
  _Log(1, kFn, __LINE__, L"[%s](-) effect %d", kFn, int(effect));
  return _drop == Drop::kFolder ? 1 : 0;
}

void CFileDragDropReceiveHandler::StopDragDrop() { _stop = true; }

void CFileDragDropReceiveHandler::RenderData() {
  constexpr const wchar_t* kFn = L"CFileDragDropReceiveHandler::RenderData";
  if (_logic._isTargetSet) {
    _Log(1, kFn, __LINE__, L"[%s] the data is rendered already", kFn);
    return;
  }
  if (!_logic._isDragFileCopy) {
    if (_renderData.OnRenderData(_logic.GetTargetPath()) == 0) {
      _logic.CloseProgressPanel();
      _logic.ResetAllFileCopyFlag();
    }
    return;
  }
  if (_drop == Drop::kNone || _drop == Drop::kRunning) {
    _renderAsked = true;
    return;
  }
  RenderDrop();
}

void CFileDragDropReceiveHandler::RenderDrop() {
  const Drop drop = _drop;
  _drop = Drop::kNone;
  _renderAsked = false;
  switch (drop) {
    case Drop::kFolder: {
      const std::wstring placeholder = _dropFolder + L"/" + kPlaceholderName;
      win::DeleteFileW(placeholder.c_str());
      if (_renderData.OnRenderData(_dropFolder) == 0) {
        _logic.CloseProgressPanel();
        _logic.ResetAllFileCopyFlag();
      }
      break;
    }
    case Drop::kApplication:
      _logic.DropFileInOffice();
      break;
    default:
      _logic.CloseProgressPanel();
      _logic.ResetAllFileCopyFlag();
      break;
  }
}
