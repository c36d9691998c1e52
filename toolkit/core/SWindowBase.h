// The nodes of a toolkit window tree. They are not windows of the window layer: they have no
// handles, the tree draws them into its agent's drawing context and the agent presents that
// as one window. A node keeps only its margin and size; every rectangle is computed on demand
// from the parent chain. Everything here runs on the UI thread and takes no lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/afx/Ole.h"
#include "platform/win/WinUser.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SGeometry.h"

namespace win {
class CWnd;
}
class SDC;
class SFont;
class SToolTipContent;
class SWindowAgent;
class SWindowBase;

// A mouse event as a node's handler sees it: the point in the node's own logical
// coordinates (the agent builds it in client pixels), and the wheel delta for wheel events.
class SEvent {
 public:
  SEvent() = default;
  SEvent(const SPoint& point_, double value_ = 0) : point(point_), value(value_) {}
  virtual ~SEvent() = default;
  SPoint point;
  SRect rect;  // not filled by the toolkit
  double value = 0;
};

// What the agent hands the drag-and-drop operations of a node.
struct SDragInfo {
  win::CWnd* frame = nullptr;
  win::COleDataObject* data = nullptr;
  int accept = 0;  // in and out: 1 when the drop is accepted
  DWORD keyState = 0;
  int x = 0, y = 0;  // client pixels of the frame
  void* dragImage = nullptr;
  uint8_t dragImageAvailable = 0;
  uint16_t format = 0;  // CF_TEXT when the dragged data carries text, else CF_HDROP
};

// Coordinate kinds of GetRect.
enum SRectKind : int {
  kLocalPixels = 0,
  kRootLogical = 1,
  kSurfacePixels = 2,
  kScreen = 3,
  kLocalLogical = 4,
};

// The operations through which the agent and the parents deliver events. The dispatching
// ones take the agent's event (client pixels); with direct 0 the node first hit-tests for its
// target, with 1 (while the mouse is captured) it is the target itself.
class IWindowBase {
 public:
  virtual ~IWindowBase() = default;
  virtual void SetRect(const SRect& rect) = 0;
  virtual void Redraw() = 0;
  virtual SWindowBase* GetRedrawRoot() = 0;
  virtual SWindowBase* DispatchMouseMove(const SEvent& event, int includeDisabled, int direct) = 0;
  virtual void DispatchMouseLeave() = 0;
  virtual SWindowBase* DispatchLButtonUp(const SEvent& event, int direct) = 0;
  virtual SWindowBase* DispatchLButtonDown(const SEvent& event, int direct) = 0;
  virtual SWindowBase* DispatchLButtonDblClk(const SEvent& event, int direct) = 0;
  virtual SWindowBase* DispatchRButtonUp(const SEvent& event, int direct) = 0;
  virtual SWindowBase* DispatchRButtonDown(const SEvent& event, int direct) = 0;
  virtual int DispatchMouseWheel(const SEvent& event, int direct) = 0;
  virtual void DispatchSize(int width, int height) = 0;
  virtual void SetControlKey(int flag) = 0;
  virtual void SetShiftKey(int flag) = 0;
  virtual int DispatchNcHitTest(const SEvent& event, int direct) = 0;
  virtual int DispatchGetCursor(const SEvent& event, int direct) = 0;
  // The focused node sees every keyboard message first; non-zero consumes it.
  virtual int PreTranslateKey(MSG* message) = 0;
  virtual void DispatchWindowActivate(win::CWnd* other) = 0;
  virtual void DispatchWindowDeactivate(win::CWnd* other) = 0;
  virtual void DispatchAppActivate() = 0;
  virtual void DispatchAppDeactivate() = 0;
  virtual void DispatchTimer(UINT_PTR id) = 0;
  virtual void DispatchFrameKillFocus(win::CWnd* newFocus) = 0;
  virtual void DispatchFocus(int flag) = 0;
  // Passed up the parent chain by the base; 0 at the root.
  virtual int OnKeyDown(UINT key, UINT flags) = 0;
  virtual int OnKeyUp(UINT key, UINT flags) = 0;
  virtual int OnDragEnter(SDragInfo& info) = 0;
  virtual int OnDragOver(SDragInfo& info) = 0;
  virtual int OnDrop(SDragInfo& info) = 0;
  virtual void OnDragLeave(SDragInfo& info) = 0;
  virtual SWindowBase* GetRenderRoot() = 0;
};

class SWindowBase : public SAnimatable, public IWindowBase {
 public:
  SWindowBase();
  // A node still created is destroyed first, so that its parent and agent keep no pointer
  // to it. Its tool-tip content goes with it.
  ~SWindowBase() override;
  SWindowBase(const SWindowBase&) = delete;
  SWindowBase& operator=(const SWindowBase&) = delete;

  // SAnimatable
  SAnimatable* GetAnimationRoot() override { return GetRenderRoot(); }
  // Prepares the agent's drawing context for this node and draws the node into it.
  SDC* GetDC() override;
  int IsVisible() override;
  int IsLayeredAgent() override;
  void GetRect(SRect& out, int kind, int update) override;
  void OnDrawFinished(SDC* dc) override;

  virtual void GetContentRect(SRect& out, int kind) { GetRect(out, kind, 1); }
  virtual void GetLayoutRect(SRect& out);
  virtual int Destroy();
  virtual void SetVisible(int flag);
  virtual void SetEnable(int flag);
  virtual int IsEnabled();
  virtual std::wstring GetTypeName() { return L"SWindowBase"; }
  virtual std::wstring GetClassName() { return L"SWindowBase"; }
  virtual int UpdateLayout();
  virtual int IsArranger() { return 0; }
  virtual int IsHorizontalArranger() { return 0; }
  virtual int GetArrangedOffset(SWindowBase* /*child*/) { return 0; }
  virtual void GetSize(SSize& out);
  virtual void AddChild(SWindowBase* child);
  virtual int RemoveChild(SWindowBase* child);
  virtual int IsScrollView() { return 0; }
  virtual void OnCreate() {}
  virtual void OnLoad() {}
  virtual void OnClose();
  virtual void OnUpdateRect() {}
  virtual SWindowBase* FindChild(const std::wstring& name);
  virtual void OnRender(SDC* /*dc*/) {}
  virtual int OnMouseMove(const SEvent&) { return 1; }
  virtual int OnLButtonUp(const SEvent&) { return 1; }
  virtual int OnLButtonDown(const SEvent&) { return 1; }
  virtual void OnSize(int /*width*/, int /*height*/) {}
  virtual int OnLButtonDblClk(const SEvent&) { return 1; }
  virtual int OnRButtonUp(const SEvent&) { return 1; }
  virtual int OnRButtonDown(const SEvent&) { return 1; }
  // 0: not handled, the ancestors are asked.
  virtual int OnMouseWheel(const SEvent&) { return 0; }
  virtual int OnMouseEnter(const SEvent&) { return 1; }
  // 1 client; a title bar answers 2 (caption), which makes a press move the frame.
  virtual int OnNcHitTest(const SEvent&) { return 1; }
  // Non-zero: the node has set the cursor itself.
  virtual int GetCursor() { return 0; }
  virtual void OnMouseLeave() {}
  virtual void OnAppActivate() {}
  virtual void OnAppDeactivate() {}
  virtual void OnWindowActivate(win::CWnd*) {}
  virtual void OnWindowDeactivate(win::CWnd*) {}
  virtual void OnTimer(UINT_PTR /*id*/) {}
  virtual void OnFrameKillFocus(win::CWnd*) {}
  virtual void OnVisibleChanged(int flag);
  virtual void OnEnableChanged(int /*flag*/) {}
  // The node under the point (client pixels): the topmost visible child containing it, down
  // the tree; this node when none does.
  virtual SWindowBase* HitTest(const SEvent& event, int includeDisabled);
  virtual void Draw(SDC* dc, int reserved);
  virtual void PropagateVisible(int flag);
  virtual void PropagateEnable(int flag);
  virtual void ReleaseHover();
  virtual void OnSetFocus() {}
  virtual void OnKillFocus() {}
  virtual SDC* GetThumbSDC() { return GetDC(); }
  virtual void ReleaseThumbSDC(SDC* /*dc*/) {}

  // IWindowBase
  void SetRect(const SRect& rect) override;
  void Redraw() override;
  SWindowBase* GetRedrawRoot() override { return GetRenderRoot(); }
  SWindowBase* DispatchMouseMove(const SEvent& event, int includeDisabled, int direct) override;
  void DispatchMouseLeave() override;
  SWindowBase* DispatchLButtonUp(const SEvent& event, int direct) override;
  SWindowBase* DispatchLButtonDown(const SEvent& event, int direct) override;
  SWindowBase* DispatchLButtonDblClk(const SEvent& event, int direct) override;
  SWindowBase* DispatchRButtonUp(const SEvent& event, int direct) override;
  SWindowBase* DispatchRButtonDown(const SEvent& event, int direct) override;
  int DispatchMouseWheel(const SEvent& event, int direct) override;
  void DispatchSize(int width, int height) override;
  void SetControlKey(int flag) override;
  void SetShiftKey(int flag) override;
  int DispatchNcHitTest(const SEvent& event, int direct) override;
  int DispatchGetCursor(const SEvent& event, int direct) override;
  int PreTranslateKey(MSG*) override { return 0; }
  void DispatchWindowActivate(win::CWnd* other) override;
  void DispatchWindowDeactivate(win::CWnd* other) override;
  void DispatchAppActivate() override;
  void DispatchAppDeactivate() override;
  void DispatchTimer(UINT_PTR id) override { OnTimer(id); }
  void DispatchFrameKillFocus(win::CWnd* newFocus) override;
  void DispatchFocus(int flag) override;
  int OnKeyDown(UINT key, UINT flags) override;
  int OnKeyUp(UINT key, UINT flags) override;
  int OnDragEnter(SDragInfo& info) override;
  int OnDragOver(SDragInfo& info) override;
  int OnDrop(SDragInfo& info) override;
  void OnDragLeave(SDragInfo& info) override;
  SWindowBase* GetRenderRoot() override;

  // margin null: all four 0. Answers 0 (and stores nothing) without a parent.
  int Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
             int visible, int fixedInScroll);
  // Binds the node as the root of the agent's tree, at the agent's client size.
  int CreateRoot(const std::wstring& name, SWindowAgent* agent);
  void SetSize(const SSize& size);
  // New distances to the parent's sides (-1: not anchored); a created node is laid out again.
  void SetMargin(const SMargin& margin);
  SWindowAgent* GetAgent() const;
  SFont* GetFont() const;
  win::CWnd* GetFrame() const;
  double GetScale() const;
  int IsRightToLeft() const;
  // Surface pixels to this node's local logical coordinates.
  void PointToLocal(SPoint& out, const SPoint& point);
  void GetScrollPos(SPoint& out, int mirrored);
  void SetCapture(SWindowBase* target);
  int ReleaseCapture();
  void SetFocus();
  void SetFrameFixed(int flag);
  SWindowBase* EnableResize();
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  UINT_PTR SetAutoTimer(UINT elapse);
  // Marks the requester's render root for the next redraw; nothing while this node or an
  // ancestor is hidden, or before the node is created.
  void Invalidate(IWindowBase* requester);
  void Invalidate() { Invalidate(this); }
  // A picture of the node in a new context of its own (owned by the caller).
  std::unique_ptr<SDC> CreateSnapshot();
  void RegisterDropTarget();
  // Takes the content (null: none) and tells it that this node owns it; the content it held
  // before is deleted.
  void SetToolTip(SToolTipContent* content);
  SToolTipContent* GetToolTip() const { return _toolTip; }
  // The outermost scroll view from here up to the root; null without one or a root.
  SWindowBase* FindScrollAncestor();
  // The nearest node from here up to the root that runs an animation with a transition.
  SWindowBase* FindTransitionAncestor();
  int IsDescendantOf(SWindowBase* other) const;
  void GetSurfaceRect(SRect& out);

  const std::wstring& GetName() const { return _name; }
  SWindowBase* GetParent() const { return _parent; }
  const std::vector<SWindowBase*>& GetChildren() const { return _children; }
  const SMargin& GetMargin() const { return _margin; }
  const SSize& GetStoredSize() const { return _size; }
  int IsCreated() const { return _created; }
  int GetFixedInScroll() const { return _fixedInScroll; }
  int GetVisibleFlag() const { return _visible; }
  int IsHovered() const { return _hovered; }
  int IsLoaded() const { return _loaded; }
  int GetControlKey() const { return _controlKey; }
  int GetShiftKey() const { return _shiftKey; }
  int GetCaptionDrag() const { return _captionDrag; }

  // Configuration, set before the node is created.
  int ownSurface = 0;
  int clearBackground = 0;
  int focusable = 0;
  int hiddenOverride = 0;
  // 1: hovering shows the node's tool tip in the shared tool-tip window; leaving, pressing
  // and closing hide it.
  int toolTipEnabled = 0;
  SFont* font = nullptr;  // not owned
  SPoint scrollPos;
  // Told the new size (whole units) after each size change of a created node.
  class ISizeListener {
   public:
    virtual ~ISizeListener() = default;
    virtual void OnSizeChanged(int width, int height) = 0;
  };
  ISizeListener* sizeListener = nullptr;

 private:
  friend class SWindowAgent;
  SWindowBase* Target(const SEvent& event, int includeDisabled, int direct);
  SEvent Local(SWindowBase* target, const SEvent& event);
  // A click on a node whose transition forbids input is dropped.
  bool Blocked(SWindowBase* target);
  void ParentArea(SRect& out);

  int _captionDrag = 0;
  std::wstring _name;
  SWindowAgent* _agent = nullptr;
  SWindowBase* _parent = nullptr;
  SMargin _margin;
  SSize _size;
  int _fixedInScroll = 0;
  int _created = 0;
  int _visible = 0;
  int _enabled = 1;
  int _hovered = 0;
  int _loaded = 0;
  std::vector<SWindowBase*> _children;
  int _controlKey = 0;
  int _shiftKey = 0;
  int _inLayout = 0;
  SToolTipContent* _toolTip = nullptr;  // owned
};
