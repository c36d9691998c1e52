// The framework's drag-and-drop classes and the little of OLE that the system starts.
//
// COleDataSource holds what a drag of ours carries: blocks cached for their formats (owned by
// the source from then on) and formats rendered only when the target asks, through
// OnRenderData (which runs OnRenderGlobalData for memory and OnRenderFileData for the
// contents of virtual files). DoDragDrop runs the drag on the calling thread, asking the
// COleDropSource whether to go on and telling it the effect the target would take.
//
// COleDropTarget is a window's drop target: Register puts it on the window, and a drag over the
// window calls OnDragEnter, OnDragOver, then OnDrop (after OnDropEx answered -1) or
// OnDragLeave, with the window, the drag's data and the pointer in the window's client
// coordinates. COleDataObject reads either a drag's data or the clipboard. There are no drag
// images here: CoCreateInstance of CLSID_DragDropHelper answers E_NOINTERFACE, and the callers
// then do without them.
#pragma once

#include <vector>

#include "platform/afx/AfxTypes.h"
#include "platform/afx/File.h"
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

using CLIPFORMAT = WORD;
using SCODE = HRESULT;

constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD DVASPECT_CONTENT = 1;

struct FORMATETC {
  CLIPFORMAT cfFormat;
  void* ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
};
// A medium: a memory block, or (TYMED_ISTREAM, when the framework renders a virtual file) the
// CFile that OnRenderFileData writes into.
struct STGMEDIUM {
  DWORD tymed;
  union {
    HGLOBAL hGlobal;
    void* pstm;
  };
  void* pUnkForRelease;
};
void ReleaseStgMedium(STGMEDIUM* medium);

class COleDropSource {
 public:
  COleDropSource() = default;
  virtual ~COleDropSource() = default;
  // Escape or the right button cancels, releasing the left button drops, else it goes on.
  virtual SCODE QueryContinueDrag(BOOL escapePressed, DWORD keyState);
  // DRAGDROP_S_USEDEFAULTCURSORS.
  virtual SCODE GiveFeedback(DROPEFFECT effect);
  // Whether the drag starts at all: TRUE.
  virtual BOOL OnBeginDrag(CWnd* wnd);
};

class COleDataSource {
 public:
  COleDataSource();
  virtual ~COleDataSource();
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  // The block is the source's from now on; one cached before under the format is freed.
  void CacheGlobalData(CLIPFORMAT format, HGLOBAL mem, FORMATETC* formatEtc = nullptr);
  void DelayRenderData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
  void DelayRenderFileData(CLIPFORMAT format, FORMATETC* formatEtc = nullptr);
  // Frees the cached blocks and forgets every format.
  void Empty();

  // The effect the target took; DROPEFFECT_NONE when the drag was cancelled or refused. A
  // null source stands for a default COleDropSource.
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        const RECT* startDrag = nullptr, COleDropSource* source = nullptr);

  // Delayed rendering: the default OnRenderData runs OnRenderGlobalData for a memory medium
  // and OnRenderFileData (with the medium's CFile) for a stream; the others answer FALSE.
  virtual BOOL OnRenderGlobalData(FORMATETC* formatEtc, HGLOBAL* mem);
  virtual BOOL OnRenderFileData(FORMATETC* formatEtc, CFile* file);
  virtual BOOL OnRenderData(FORMATETC* formatEtc, STGMEDIUM* medium);

 private:
  class Offer;
  struct Entry {
    FORMATETC formatEtc;
    HGLOBAL cached;  // null for a delayed format
    bool file;       // rendered into a file
  };
  Entry* Find(CLIPFORMAT format);
  void Put(Entry entry);

  std::vector<Entry> _entries;
  friend class Offer;
};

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
