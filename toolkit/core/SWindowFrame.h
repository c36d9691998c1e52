// The toolkit's top-level window: a window of the window layer that embeds one agent and hands
// it every message that concerns the tree. It is layered (per-pixel alpha) or opaque, follows
// the screen's DPI or stretches a fixed design to its size, and can run itself modally on the
// dispatcher. Popups, dialogs, menus, tool tips and the main window are frames of this kind.
// UI thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/afx/Wnd.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SGeometry.h"
#include "toolkit/core/SWindowAgent.h"

// Told about every WM_COMMAND of a frame.
class ICommandDelegate {
 public:
  virtual ~ICommandDelegate() = default;
  virtual void Command_Executed(WPARAM command, LPARAM parameter) = 0;
};

class SWindowFrame : public win::CWnd, public IWindowBaseFinderDelegate, public ISWindowAgentFrame {
 public:
  // The owner (may be null) is disabled while this frame runs modally and gets the focus back
  // afterwards.
  explicit SWindowFrame(win::CWnd* owner = nullptr);
  // A window still there is destroyed while the object is whole.
  ~SWindowFrame() override;

  // A modal frame class makes its window here; answers the creation's result.
  virtual BOOL CreateModalWindow(win::CWnd* /*parent*/, const SSize& /*size*/, int /*reserved*/) {
    return FALSE;
  }
  virtual void SetHoverIncludesDisabled(int flag) { agent.SetHoverIncludesDisabled(flag); }
  // A frame that can be an owner disables (1) and enables (0) its interface here.
  virtual void SetDisable(int /*flag*/) {}
  // On the framework's idle update message.
  virtual void OnIdleUpdate() {}
  // A popup starts its opening animation here.
  virtual void PlayShowAnimation() {}
  // The window at rect (logical units; with mode 1 the size is multiplied by the UI scale),
  // with the scale mode: 0 logical units are pixels, 1 the screen's DPI decides, 2 and above
  // the created size is the design size, stretched to the window. Non-zero on success.
  virtual BOOL CreateFrame(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                           const SRect& rect, win::CWnd* parent, UINT id, void* parameter, int mode);
  // The agent's filter hook: every picture it presents while filtering (no frame filters).
  void OnDrawFilter(SDC* /*dc*/) override {}

  // IWindowBaseFinderDelegate: nothing in any frame.
  void OnFoundWindowBase(SWindowBase* /*node*/, win::CWnd* /*frame*/) override {}

  // ISWindowAgentFrame
  win::CWnd* GetFrameWnd() override { return this; }
  double GetFrameScale() override { return scale; }
  SSize GetFrameLogicalSize() override { return logicalSize; }
  int IsMirrorAllowed() override { return mirrorAllowed; }

  // Makes the window with CreateModalWindow (the thread's main window, clientSize), centres it,
  // disables the owner, shows it and runs the dispatcher until the window closes; then enables
  // and focuses the owner and destroys the window. 1; 0 without entering the loop when the
  // window could not be made (such a loop could never end).
  int DoModal();
  // The same without the owner's steps, the window brought to the foreground once shown.
  int DoModalForeground();
  // logicalSize and scale from clientSize and the scale mode.
  void UpdateScale();

  BOOL PreCreateWindow(win::CREATESTRUCTW& cs) override;
  // The agent's keys first, then the framework's.
  BOOL PreTranslateMessage(MSG* msg) override;
  // A menu or accelerator command (high word 0) takes the keyboard focus; every command
  // delegate hears of each command.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  win::CWnd* GetOwnerWnd() const { return _owner; }
  int IsFinderLinked() const { return _finderLinked; }

  // The frames whose windows exist, in the order they were made. UI thread.
  static std::vector<SWindowFrame*> GetFrames();

  std::vector<ICommandDelegate*> commandDelegates;
  SWindowAgent agent{this};
  SDispatcherFrame dispatcherFrame;
  // Set before the window is made: 1 an ordinary window, 0 a layered one.
  int opaque = 1;
  // 1: a right-to-left UI language mirrors this frame's tree.
  int mirrorAllowed = 1;
  int scaleMode = 0;
  // Pixels: the client size of the last WM_SIZE (the requested size before the window exists).
  SSize clientSize;
  // The size the root is laid out at.
  SSize logicalSize;
  // Pixels per logical unit of the whole tree.
  double scale = 1.0;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(win::CDC* dc);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanged(win::WINDOWPOS* pos);
  afx_msg void OnMouseMove(UINT flags, win::CPoint point);
  afx_msg void OnLButtonDown(UINT flags, win::CPoint point);
  afx_msg void OnLButtonUp(UINT flags, win::CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, win::CPoint point);
  afx_msg void OnRButtonDown(UINT flags, win::CPoint point);
  afx_msg void OnRButtonUp(UINT flags, win::CPoint point);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, win::CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnNcLButtonDblClk(UINT hit, win::CPoint point);
  afx_msg void OnKillFocus(win::CWnd* newFocus);
  afx_msg void OnNcLButtonDown(UINT hit, win::CPoint point);
  afx_msg LRESULT OnNcHitTest(win::CPoint point);
  afx_msg BOOL OnSetCursor(win::CWnd* window, UINT hit, UINT message);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnActivate(UINT state, win::CWnd* other, BOOL minimized);
  afx_msg void OnActivateApp(BOOL active, DWORD threadId);
  afx_msg int OnMouseActivate(win::CWnd* topLevel, UINT hit, UINT message);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);

  DECLARE_MESSAGE_MAP()

 private:
  int RunModal(bool foreground);

  win::CWnd* _owner = nullptr;
  int _finderLinked = 0;
};
