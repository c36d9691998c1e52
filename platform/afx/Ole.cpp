#include "platform/afx/Ole.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "platform/afx/Wnd.h"
#include "platform/fs/Fs.h"
#include "platform/input/Clipboard.h"
#include "platform/input/GlobalMemory.h"

namespace win {
namespace {

HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!mem) return nullptr;
  if (!bytes.empty()) std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  GlobalUnlock(mem);
  return mem;
}

}  // namespace

HRESULT CoCreateInstance(const GUID& clsid, void*, DWORD, const GUID&, void** out) {
  if (out) *out = nullptr;
  if (!out) return E_POINTER;
  return IsEqualGUID(clsid, CLSID_DragDropHelper) ? E_NOINTERFACE : REGDB_E_CLASSNOTREG;
}

BOOL AfxOleInit() { return TRUE; }

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) GlobalFree(medium->hGlobal);
  *medium = STGMEDIUM{TYMED_NULL, {nullptr}, nullptr};
}

// ---- COleDropSource ----

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  if (escapePressed || (keyState & MK_RBUTTON)) return DRAGDROP_S_CANCEL;
  if (!(keyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
  return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return DRAGDROP_S_USEDEFAULTCURSORS; }

BOOL COleDropSource::OnBeginDrag(CWnd*) { return TRUE; }

// ---- COleDataSource ----

// The data source as the drag sees it: cached blocks as they are, delayed formats rendered
// when asked.
class COleDataSource::Offer final : public DragSourceData {
 public:
  explicit Offer(COleDataSource& source) : _source(source) {}

  std::vector<UINT> Formats() override {
    std::vector<UINT> formats;
    for (const Entry& e : _source._entries) formats.push_back(e.formatEtc.cfFormat);
    return formats;
  }

  std::optional<std::string> Data(UINT format) override {
    Entry* e = _source.Find(CLIPFORMAT(format));
    if (!e || format > 0xFFFF) return std::nullopt;
    if (e->cached) return BytesOf(e->cached);
    if (e->file) {
      // The contents of the first virtual file, read back from memory.
      const int fd = memfd_create("kelda-drag", MFD_CLOEXEC);
      if (fd < 0) return std::nullopt;
      std::optional<std::string> out;
      if (WriteFile(format, 0, fd) && lseek(fd, 0, SEEK_SET) == 0) {
        std::string bytes;
        char buffer[65536];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, size_t(n));
        if (n == 0) out = std::move(bytes);
      }
      close(fd);
      return out;
    }
    FORMATETC fe = e->formatEtc;
    fe.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium{TYMED_HGLOBAL, {nullptr}, nullptr};
    if (!_source.OnRenderData(&fe, &medium) || medium.tymed != TYMED_HGLOBAL || !medium.hGlobal)
      return std::nullopt;
    std::optional<std::string> bytes = BytesOf(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return bytes;
  }

  bool WriteFile(UINT format, LONG index, int fd) override {
    Entry* e = _source.Find(CLIPFORMAT(format));
    if (!e || !e->file || format > 0xFFFF) return false;
    CFile file(fd);
    FORMATETC fe = e->formatEtc;
    fe.lindex = index;
    fe.tymed = TYMED_ISTREAM;
    STGMEDIUM medium{TYMED_ISTREAM, {nullptr}, nullptr};
    medium.pstm = &file;
    return _source.OnRenderData(&fe, &medium) && !file.WriteFailed();
  }

 private:
  static std::optional<std::string> BytesOf(HGLOBAL mem) {
    const void* p = GlobalLock(mem);
    if (!p) return std::nullopt;
    std::string bytes(static_cast<const char*>(p), GlobalSize(mem));
    GlobalUnlock(mem);
    return bytes;
  }

  COleDataSource& _source;
};

namespace {

// The drop source as the drag sees it.
class SourceAdapter final : public DropSource {
 public:
  explicit SourceAdapter(COleDropSource& source) : _source(source) {}
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override {
    return _source.QueryContinueDrag(escapePressed, keyState);
  }
  HRESULT GiveFeedback(DROPEFFECT effect) override { return _source.GiveFeedback(effect); }

 private:
  COleDropSource& _source;
};

}  // namespace

COleDataSource::COleDataSource() = default;
COleDataSource::~COleDataSource() { Empty(); }

COleDataSource::Entry* COleDataSource::Find(CLIPFORMAT format) {
  for (Entry& e : _entries)
    if (e.formatEtc.cfFormat == format) return &e;
  return nullptr;
}

void COleDataSource::Put(Entry entry) {
  if (Entry* old = Find(entry.formatEtc.cfFormat)) {
    if (old->cached && old->cached != entry.cached) GlobalFree(old->cached);
    *old = entry;
    return;
  }
  _entries.push_back(entry);
}

namespace {
FORMATETC FormatEtcFor(CLIPFORMAT format, const FORMATETC* given, DWORD tymed) {
  FORMATETC fe = given ? *given : FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
  fe.cfFormat = format;
  return fe;
}
}  // namespace

void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL mem, FORMATETC* formatEtc) {
  if (!mem) return;
  Put(Entry{FormatEtcFor(format, formatEtc, TYMED_HGLOBAL), mem, false});
}

void COleDataSource::DelayRenderData(CLIPFORMAT format, FORMATETC* formatEtc) {
  Put(Entry{FormatEtcFor(format, formatEtc, TYMED_HGLOBAL), nullptr, false});
}

void COleDataSource::DelayRenderFileData(CLIPFORMAT format, FORMATETC* formatEtc) {
  Put(Entry{FormatEtcFor(format, formatEtc, TYMED_ISTREAM | TYMED_FILE), nullptr, true});
}

void COleDataSource::Empty() {
  for (Entry& e : _entries)
    if (e.cached) GlobalFree(e.cached);
  _entries.clear();
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, const RECT*, COleDropSource* source) {
  COleDropSource fallback;
  COleDropSource& dropSource = source ? *source : fallback;
  if (!dropSource.OnBeginDrag(nullptr)) return DROPEFFECT_NONE;
  Offer data(*this);
  SourceAdapter adapter(dropSource);
  DROPEFFECT effect = DROPEFFECT_NONE;
  const HRESULT hr = win::DoDragDrop(&data, &adapter, effects, &effect);
  return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

BOOL COleDataSource::OnRenderGlobalData(FORMATETC*, HGLOBAL*) { return FALSE; }
BOOL COleDataSource::OnRenderFileData(FORMATETC*, CFile*) { return FALSE; }

BOOL COleDataSource::OnRenderData(FORMATETC* formatEtc, STGMEDIUM* medium) {
  if (!formatEtc || !medium) return FALSE;
  if ((formatEtc->tymed & TYMED_HGLOBAL) && medium->tymed == TYMED_HGLOBAL) {
    HGLOBAL mem = medium->hGlobal;
    if (!OnRenderGlobalData(formatEtc, &mem) || !mem) return FALSE;
    medium->hGlobal = mem;
    return TRUE;
  }
  if ((formatEtc->tymed & (TYMED_ISTREAM | TYMED_FILE)) && medium->tymed == TYMED_ISTREAM && medium->pstm)
    return OnRenderFileData(formatEtc, static_cast<CFile*>(medium->pstm));
  return FALSE;
}

// ---- COleDataObject ----

void COleDataObject::AttachClipboard() {
  _data = nullptr;
  _clipboard = true;
}

void COleDataObject::Attach(DropData* data) {
  _data = data;
  _clipboard = false;
}

void COleDataObject::Release() {
  _data = nullptr;
  _clipboard = false;
}

BOOL COleDataObject::IsDataAvailable(UINT format) const {
  if (_clipboard) return IsClipboardFormatAvailable(format);
  if (!_data) return FALSE;
  for (UINT f : _data->Formats())
    if (f == format) return TRUE;
  return FALSE;
}

HGLOBAL COleDataObject::GetGlobalData(UINT format) const {
  if (_clipboard) {
    if (!OpenClipboard(nullptr)) return nullptr;
    HGLOBAL copy = nullptr;
    if (HGLOBAL held = GetClipboardData(format)) {
      const void* p = GlobalLock(held);
      copy = BlockOf(std::string(static_cast<const char*>(p), GlobalSize(held)));
      GlobalUnlock(held);
    }
    CloseClipboard();
    return copy;
  }
  if (!_data) return nullptr;
  std::optional<std::string> bytes = _data->Data(format);
  return bytes ? BlockOf(*bytes) : nullptr;
}

BOOL COleDataObject::GetData(UINT format, STGMEDIUM* medium) const {
  if (!medium) return FALSE;
  *medium = STGMEDIUM{TYMED_NULL, {nullptr}, nullptr};
  HGLOBAL mem = GetGlobalData(format);
  if (!mem) return FALSE;
  *medium = STGMEDIUM{TYMED_HGLOBAL, {mem}, nullptr};
  return TRUE;
}

// ---- COleDropTarget ----

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd || RegisterDragDrop(wnd->m_hWnd, this) != S_OK) return FALSE;
  _hwnd = wnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  if (_hwnd) RevokeDragDrop(_hwnd);
  _hwnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
  return DROPEFFECT(-1);
}
void COleDropTarget::OnDragLeave(CWnd*) {}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }

CPoint COleDropTarget::ClientPoint(POINT screen) const {
  POINT p = screen;
  ScreenToClient(_hwnd, &p);
  return CPoint(p);
}

CWnd* COleDropTarget::Window() const { return CWnd::FromHandle(_hwnd); }

void COleDropTarget::DragEnter(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) {
  _data.Attach(&data);
  const DROPEFFECT allowed = *effect;
  _last = OnDragEnter(Window(), &_data, keyState, ClientPoint(screen)) & allowed;
  *effect = _last;
}

void COleDropTarget::DragOver(DWORD keyState, POINT screen, DROPEFFECT* effect) {
  const DROPEFFECT allowed = *effect;
  const CPoint point = ClientPoint(screen);
  // A target that scrolls under the pointer says so first.
  DROPEFFECT chosen = OnDragScroll(Window(), keyState, point);
  if (!(chosen & DROPEFFECT_SCROLL)) chosen = OnDragOver(Window(), &_data, keyState, point);
  _last = chosen & allowed;
  *effect = _last;
}

void COleDropTarget::DragLeave() {
  OnDragLeave(Window());
  _data.Release();
}

void COleDropTarget::Drop(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) {
  _data.Attach(&data);
  const DROPEFFECT allowed = *effect;
  const CPoint point = ClientPoint(screen);
  // The effect for the drop's own position and keys; a drop nobody takes is a leave.
  const DROPEFFECT chosen = OnDragOver(Window(), &_data, keyState, point) & allowed;
  DROPEFFECT result = DROPEFFECT_NONE;
  if (chosen) {
    result = OnDropEx(Window(), &_data, chosen, allowed, point);
    if (result == DROPEFFECT(-1)) result = OnDrop(Window(), &_data, chosen, point) ? chosen : DROPEFFECT_NONE;
  } else {
    OnDragLeave(Window());
  }
  *effect = result & allowed;
  _last = DROPEFFECT_NONE;
  _data.Release();
}

}  // namespace win
