// The framework's drag-and-drop classes and the little of OLE that the system starts.
//
// COleDropTarget is a window's drop target: Register puts it on the window, and a drag over the
// window calls OnDragEnter, OnDragOver, then OnDrop (after OnDropEx answered -1) or
// OnDragLeave, with the window, the drag's data and the pointer in the window's client
// coordinates. COleDataObject reads either a drag's data or the clipboard. There are no drag
// images here: CoCreateInstance of CLSID_DragDropHelper answers E_NOINTERFACE, and the callers
// then do without them.
#pragma once

#include "platform/afx/AfxTypes.h"
#include "platform/input/DragDrop.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CWnd;

constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154);
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

inline constexpr GUID CLSID_DragDropHelper = {
    0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr GUID IID_IDropTargetHelper = {
    0x4657278B, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};

// No component is served: *out is NULL; E_NOINTERFACE for the drag-image helper, which the
// system asks for, REGDB_E_CLASSNOTREG for everything else.
HRESULT CoCreateInstance(const GUID& clsid, void* outer, DWORD context, const GUID& iid, void** out);
BOOL AfxOleInit();

constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
struct STGMEDIUM {
  DWORD tymed;
  HGLOBAL hGlobal;
  void* pUnkForRelease;
};
void ReleaseStgMedium(STGMEDIUM* medium);

class COleDataObject {
 public:
  COleDataObject() = default;
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  // Reads the clipboard from now on (each call opens and closes it).
  void AttachClipboard();
  // Reads a drag's data (not owned; valid during the drag's call).
  void Attach(DropData* data);
  void Release();

  BOOL IsDataAvailable(UINT format) const;
  // A new block holding the format's data, which the caller frees with GlobalFree; NULL when
  // the format is not there.
  HGLOBAL GetGlobalData(UINT format) const;
  // The same in a medium (TYMED_HGLOBAL) for ReleaseStgMedium.
  BOOL GetData(UINT format, STGMEDIUM* medium) const;

 private:
  DropData* _data = nullptr;
  bool _clipboard = false;
};

class COleDropTarget : private DropTarget {
 public:
  COleDropTarget() = default;
  ~COleDropTarget() override;
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // FALSE when the window is gone or already has a target.
  BOOL Register(CWnd* wnd);
  void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
  // -1: not handled here, OnDrop follows.
  virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT allowed,
                              CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
  virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);

 private:
  void DragEnter(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) override;
  void DragOver(DWORD keyState, POINT screen, DROPEFFECT* effect) override;
  void DragLeave() override;
  void Drop(DropData& data, DWORD keyState, POINT screen, DROPEFFECT* effect) override;
  CPoint ClientPoint(POINT screen) const;
  CWnd* Window() const;

  HWND _hwnd = nullptr;
  COleDataObject _data;
  DROPEFFECT _last = DROPEFFECT_NONE;
};

}  // namespace win

PLATFORM_API_END
