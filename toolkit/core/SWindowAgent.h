// Joins one tree of toolkit nodes to one frame window: the frame hands the agent its window
// messages and the agent turns them into calls on the root. It keeps what the nodes of a
// frame share (capture, the node under the mouse, the keyboard focus, window timers, the
// drawing context, the caption drag, the drag-and-drop state), owns the drawing context and
// tells the dispatcher when the frame must be redrawn. It is also the frame's drop target.
// UI thread; the dispatcher's dirty set, under its lock, is all it shares.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/afx/Ole.h"
#include "platform/afx/Wnd.h"
#include "toolkit/core/SGeometry.h"
#include "toolkit/core/SWindowBase.h"
#include "toolkit/rendering/SDC.h"

class IWindowAgentEventNotify {
 public:
  virtual ~IWindowAgentEventNotify() = default;
};

// Told about every new node under the mouse ("/windowbasefinder").
class IWindowBaseFinderDelegate {
 public:
  virtual ~IWindowBaseFinderDelegate() = default;
  virtual void OnFoundWindowBase(SWindowBase* node, win::CWnd* frame) = 0;
};

// What the agent needs of the frame that embeds it.
class ISWindowAgentFrame {
 public:
  virtual ~ISWindowAgentFrame() = default;
  virtual win::CWnd* GetFrameWnd() = 0;
  // Pixels per logical unit of the whole tree.
  virtual double GetFrameScale() = 0;
  // The size the root is laid out at, in logical units.
  virtual SSize GetFrameLogicalSize() = 0;
  // Whether a right-to-left UI language mirrors this frame's tree.
  virtual int IsMirrorAllowed() = 0;
  // Every presented picture while the agent filters.
  virtual void OnDrawFilter(SDC* /*dc*/) {}
};

class SWindowAgent : public IWindowAgentEventNotify, public win::COleDropTarget, public SDrawFilterDelegate {
 public:
  explicit SWindowAgent(ISWindowAgentFrame* frame);
  // Destroys a tree still bound to it, leaves the dispatcher's dirty set and deletes the
  // drawing context.
  ~SWindowAgent() override;

  // Drop target.
  win::DROPEFFECT OnDragEnter(win::CWnd* wnd, win::COleDataObject* data, DWORD keyState,
                              win::CPoint point) override;
  win::DROPEFFECT OnDragOver(win::CWnd* wnd, win::COleDataObject* data, DWORD keyState,
                             win::CPoint point) override;
  BOOL OnDrop(win::CWnd* wnd, win::COleDataObject* data, win::DROPEFFECT effect, win::CPoint point) override;
  void OnDragLeave(win::CWnd* wnd) override;

  // The frame's messages.
  virtual void OnPaint();
  virtual void InvalidateAll();
  virtual void OnSize(UINT type, int width, int height);
  virtual void OnMouseMove(UINT flags, int x, int y);
  virtual void OnMouseLeave();
  virtual void OnLButtonDown(UINT flags, int x, int y);
  virtual void OnLButtonUp(UINT flags, int x, int y);
  virtual void OnRButtonDown(UINT flags, int x, int y);
  virtual void OnRButtonUp(UINT flags, int x, int y);
  // Screen coordinates.
  virtual void OnNcLButtonDblClk(UINT hit, int x, int y);
  // Answers 1 when the message was handled here.
  virtual int OnNcLButtonDown(UINT hit, int x, int y);
  virtual void OnDestroy();
  // Screen coordinates.
  virtual void OnMouseWheel(UINT flags, short delta, int x, int y);
  // Screen coordinates.
  virtual LRESULT OnNcHitTest(int x, int y);
  virtual BOOL OnSetCursor(win::CWnd* window, UINT hit, UINT message);
  virtual void OnTimer(UINT_PTR id);
  virtual void OnLButtonDblClk(UINT flags, int x, int y);
  virtual void OnKillFocus(win::CWnd* newFocus);
  virtual BOOL PreTranslateMessage(MSG* message);

  // SDrawFilterDelegate
  void FilterDC(SDC* dc) override;

  // From the frame's creation handler: makes the drawing context (with alpha unless opaque).
  void Attach(int opaque, win::CWnd* layeredWindow);
  // Logical: the frame's logical size; else the client size in pixels.
  void GetClientSize(SSize& out, int logical);
  void ClientToScreen(SRect& rect);
  // Records the requester's redraw root (the root when another node is recorded already, or
  // for null) and marks the agent dirty.
  void Invalidate(IWindowBase* requester);
  BOOL KillTimer(UINT_PTR id);

  // The nodes that accept drops and the Tab order (the message buttons of a dialog fill it).
  void AddDropTarget(SWindowBase* node);
  void ClearTabOrder();
  void AppendTabOrder(SWindowBase* node);
  // Where Tab goes on from: an entry's index, or -1 for the list's head.
  void SetTabPosition(int position) { _tabPosition = position; }
  int GetTabPosition() const { return _tabPosition; }

  SWindowBase* GetRoot() const { return _root; }
  SDC* GetDrawingContext() const { return _drawingContext.get(); }
  ISWindowAgentFrame* GetAgentFrame() const { return _frame; }
  win::CWnd* GetFrameWnd() const { return _frame ? _frame->GetFrameWnd() : nullptr; }
  SWindowBase* GetHoverTarget() const { return _hoverTarget; }
  SWindowBase* GetCaptureTarget() const { return _captureTarget; }
  SWindowBase* GetFocusTarget() const { return _focusTarget; }
  SWindowBase* GetDirtyTarget() const { return _dirtyTarget; }
  int GetDragState() const { return _dragState; }
  int GetDragFormat() const { return _dragFormat; }
  POINT GetCaptionDragStart() const { return _captionDragStart; }
  int IsOpaque() const { return _opaque; }
  int GetFilterMode() const { return _filterMode; }
  void SetFilterMode(int on) { _filterMode = on; }
  void SetFinder(IWindowBaseFinderDelegate* finder) { _finder = finder; }
  void SetHoverIncludesDisabled(int flag) { _hoverIncludesDisabled = flag; }
  int GetHoverIncludesDisabled() const { return _hoverIncludesDisabled; }
  void SetActive(int active) { _active = active; }
  int IsActive() const { return _active; }
  const std::unordered_map<UINT_PTR, SWindowBase*>& GetTimerMap() const { return _timerMap; }

 private:
  friend class SWindowBase;
  // The dispatcher draws the dirty target and clears it.
  friend class SDispatcher;

  SEvent ClientEvent(int x, int y, double value = 0) const;
  // The node that receives a move, release or wheel: the capture target, else the root.
  SWindowBase* Receiver(int& direct) const;
  void SetKeys(SWindowBase* node, UINT flags);
  SDragInfo MakeInfo(win::CWnd* wnd, win::COleDataObject* data, int accept, DWORD keyState,
                     win::CPoint point);
  bool IsDropTarget(SWindowBase* node) const;
  void LeaveEnteredTargets(win::CWnd* wnd);
  void InvalidateFrame();
  // A node leaves the tree: nothing may point at it any more.
  void Forget(SWindowBase* node);
  void CursorInClient(POINT& point) const;

  int _filterMode = 0;
  SWindowBase* _root = nullptr;
  IWindowBaseFinderDelegate* _finder = nullptr;
  std::unique_ptr<SDC> _drawingContext;
  int _width = 0;
  int _height = 0;
  int _fixed = 0;
  int _resizable = 0;
  int _hoverIncludesDisabled = 0;
  int _opaque = 1;
  win::CWnd* _layeredWindow = nullptr;
  SWindowBase* _captureTarget = nullptr;
  SWindowBase* _hoverTarget = nullptr;
  SWindowBase* _dirtyTarget = nullptr;
  std::unordered_map<UINT_PTR, SWindowBase*> _timerMap;
  ISWindowAgentFrame* _frame = nullptr;
  SWindowBase* _focusTarget = nullptr;
  int _active = 0;
  std::vector<SWindowBase*> _tabOrder;
  int _tabPosition = -1;  // -1: the list's head
  std::vector<SWindowBase*> _dropTargets;
  std::deque<SWindowBase*> _enteredDropTargets;
  SWindowBase* _dropPending = nullptr;
  int _dragImageAvailable = 0;
  int _dragState = 0;
  POINT _dragEntryPoint{0, 0};
  int _dragFormat = 15;
  int _dragAccept = 0;  // the entered node's last answer
  POINT _captionDragStart{-10000, -10000};
};
