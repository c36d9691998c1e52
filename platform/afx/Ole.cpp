#include "platform/afx/Ole.h"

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
  *medium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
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
  *medium = STGMEDIUM{TYMED_NULL, nullptr, nullptr};
  HGLOBAL mem = GetGlobalData(format);
  if (!mem) return FALSE;
  *medium = STGMEDIUM{TYMED_HGLOBAL, mem, nullptr};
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
