// The process's one tool-tip window: a layered topmost tool window ("ToolTip") that shows the
// tool tip of the node under the mouse. The window tree asks it to show a node's content when
// the mouse enters the node and to hide it when the mouse leaves, presses or the node closes.
// It keeps one drawing panel per panel name. Timers: 1 the show delay, 5100 the deferred show
// (10 ms), 2 the display time. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/SMainPanel.h"
#include "toolkit/popups/SToolTipPanel.h"

class SToolTipContent;

class SToolTipWindow : public SWindowFrame {
 public:
  static constexpr UINT_PTR kShowTimer = 1;
  static constexpr UINT_PTR kDeferredShowTimer = 5100;
  static constexpr UINT_PTR kHideTimer = 2;

  // Made, with its window, on the first call; it lives until the process ends.
  static SToolTipWindow* GetInstance();
  // The instance, or null before the first GetInstance.
  static SToolTipWindow* Existing();

  // Hides what shows, puts the content on the panel of its name (made at its first use) and
  // starts the show delay; nothing for null.
  void ShowToolTip(SToolTipContent* content);
  // Hides the tool tip, unless the mouse is over it and its owner still exists: then it hides
  // once the mouse leaves the window.
  void HideToolTip();
  // The content is about to go: no panel keeps it, and it no longer shows.
  void ForgetContent(SToolTipContent* content);

  SToolTipPanel* GetCurrentPanel() const { return _current; }
  const std::map<std::wstring, std::unique_ptr<SToolTipPanel>>& GetPanels() const { return _panels; }
  int IsHidePending() const { return _hidePending; }

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnDestroy();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseMove(UINT flags, win::CPoint point);
  afx_msg void OnMouseLeave();

  DECLARE_MESSAGE_MAP()

 private:
  SToolTipWindow();
  void KillTimers();
  void OnShowTimer();
  void Hide();

  SToolTipPanel* _current = nullptr;
  SMainPanel _topPanel;
  int _hidePending = 0;
  UINT_PTR _showTimer = 0;
  UINT_PTR _hideTimer = 0;
  int _mouseOver = 0;
  // Owned; declared after the root panel, so they leave it before it goes.
  std::map<std::wstring, std::unique_ptr<SToolTipPanel>> _panels;
};
