// Popups: small layered top-level windows that run modally over their owner (or over no
// window at all) and zoom in when they open and out when they close. A popup derives from
// SPopupFrame and fills its content area; the caller constructs it, sets clientSize to its
// design size, runs UpdateScale and calls DoModal (the owner is disabled meanwhile) or
// DoModalForeground, which return once the window is gone. UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/SButton.h"
#include "toolkit/controls/SImageButton.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/STitleBar.h"

class SFont;
class SImage;

// The root of a popup's tree. It draws the popup's background and ends the zoom: the end of
// the opening one leaves the popup open, the end of a closing one closes its window.
class SPopupPanel : public SWindowBase {
 public:
  explicit SPopupPanel(int style_) : style(style_) {}
  std::wstring GetClassName() override { return L"SMainPanel"; }
  // Style 1: 0xF6F6F6 inside a 1-pixel black outline; style 3: 0xFCFCFC, corners of 16;
  // other styles nothing.
  void OnRender(SDC* dc) override;
  void OnClose() override;
  void OnAnimation(int id, double progress) override;
  void OnStartAnimation(int id) override;

  int style;
  // 1 until the opening animation has ended (and again once a closing one has); 0 while the
  // popup is open or closing.
  int phase = 1;

 private:
  double _opacity = 1.0;
};

// The caption of a style-1 popup: its title on 0xF6F6F6, a close and a minimise button at
// the right; a press on it moves the window.
class SPopupTitleBar : public STitleBar {
 public:
  SPopupTitleBar();
  ~SPopupTitleBar() override;
  std::wstring GetTypeName() override { return L"STitleBar"; }
  std::wstring GetClassName() override { return L"SPopupTitleBar"; }
  void OnCreate() override;
  void OnClose() override;
  void OnRender(SDC* dc) override;
  int OnMouseEnter(const SEvent& event) override;
  int OnNcHitTest(const SEvent&) override { return 2; }
  void OnMouseLeave() override;
  void OnWindowActivate(win::CWnd* other) override;
  // White; the title bar's own drawing does not use it.
  void DrawBackground(SDC* dc) override;

  std::wstring title;
  // Close normal, over, pressed; minimise normal, over, pressed. Loaded at creation.
  std::unique_ptr<SImage> images[6];
  SImageButton closeButton;
  SImageButton minButton;
  int reserved1 = 1, reserved2 = 0;
  float scale = 1.0f;
  std::shared_ptr<SFont> titleFont;
};

class SPopupFrame : public SWindowFrame, public IButtonDelegate {
 public:
  // Style 1: captioned (title bar, light background, outline); 3: rounded, no title bar; any
  // other: bare (neither title bar nor content area). centreOnMonitor 1 centres the popup on
  // the owner's monitor, 0 over the owner.
  SPopupFrame(win::CWnd* owner, int style, int centreOnMonitor);
  // The window goes while the tree it shows is whole.
  ~SPopupFrame() override;

  // The window "Modal Popup": a tool window owned by the owner, the requested size times the
  // UI scale.
  BOOL CreateModalWindow(win::CWnd* parent, const SSize& size, int reserved) override;
  // The zoom in (250 ms), during which clicks on the popup are dropped.
  void PlayShowAnimation() override;
  virtual void SetPanelVisible(int flag);
  virtual int IsPanelVisible();

  // How every popup closes itself: the zoom out (250 ms), then WM_CLOSE; at once without
  // animation.
  void CloseWithAnimation();

  // "CloseButton" closes the popup, "MinButton" minimises it.
  void Button_Clicked(SButton* button) override;

  // The title bar's height, set by every popup's construction.
  static int s_titleBarHeight;

  SPopupTitleBar titleBar;
  SPopupPanel rootPanel;
  SWindowBase contentArea;
  int animated = 1;
  int centreOnMonitor;
  int style;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnClose();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()
};

// Whether the popup's animations can run: the engine steps them only while it is on (the
// toolkit's application turns it on for its loop). Without it a popup neither zooms nor
// waits for a zoom to end.
bool PopupAnimationsRun();
