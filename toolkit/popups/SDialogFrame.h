// Dialog frames: unowned layered windows with a white caption strip (a close button, an
// optional minimise button) over a content area the caller fills, opened and closed by a
// 300 ms animation without a picture, closed by the close button, WM_CLOSE or Escape. On
// them the modal message dialog SPopupDialog: the caller's content panel above an optional
// row of message buttons. The caller sets clientSize to the design size (and, for a message
// dialog, withButtons and the button row's set and frame), calls DoModal and reads the
// results afterwards. Nothing here needs more of its host than a dispatcher and the animation
// engine, so a program's own library can show them. UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/SImageButton.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/popups/SMainPanel.h"
#include "toolkit/popups/SMessageButtonPanel.h"
#include "toolkit/popups/STitleBar.h"

class SImage;

// The root of a dialog's tree. It draws nothing; its inner panel "DialogPanel" has the design
// size, so the strip beyond it stays transparent. Its animation opens and closes the dialog.
class SFramePanel : public SWindowBase {
 public:
  SFramePanel();
  void OnCreate() override;
  void OnAnimation(int id, double progress) override;
  void OnWindowActivate(win::CWnd* other) override;
  void OnWindowDeactivate(win::CWnd* other) override;
  // Escape closes the dialog once the opening animation has ended.
  int OnKeyDown(UINT key, UINT flags) override;
  // SC_CLOSE to the frame window, while it is one.
  void CloseFrame();

  SMainPanel dialogPanel;
  SSize designSize;
  // 1 until the opening animation has ended (and again once the closing one has); 0 while
  // open or closing.
  int phase = 1;
};

// The white caption strip of a dialog; a press on it moves the window.
class SDialogTitleBar : public STitleBar {
 public:
  SDialogTitleBar();
  ~SDialogTitleBar() override;
  std::wstring GetTypeName() override { return L"STitleBar"; }
  std::wstring GetClassName() override { return L"SDialogTitleBar"; }
  void OnCreate() override;
  void OnClose() override;
  void OnRender(SDC* dc) override;
  int OnNcHitTest(const SEvent&) override { return 2; }
  void OnWindowActivate(win::CWnd* other) override;
  void OnWindowDeactivate(win::CWnd* other) override;
  void DrawBackground(SDC* dc) override;

  std::wstring title;  // kept, not drawn
  std::unique_ptr<SImage> images[6];
  SImageButton closeButton;
  SImageButton minimizeButton;
  // 0: WM_CLOSE (Alt+F4 included) is ignored and only the close button closes the dialog.
  int closeEnabled = 1;
  int showMinimise = 0;
};

class SDialogFrame : public SWindowFrame, public IButtonDelegate {
 public:
  // The owner is the window DoModal disables; the dialog's window has no parent.
  explicit SDialogFrame(win::CWnd* owner);
  ~SDialogFrame() override;

  // The window "Modal Dialog", 100 units wider than the design size, times the UI scale.
  BOOL CreateModalWindow(win::CWnd* parent, const SSize& size, int reserved) override;
  void PlayShowAnimation() override;
  virtual void SetPanelVisible(int flag);
  virtual int IsPanelVisible();

  // "CloseButton" starts the closing animation, once.
  void Button_Clicked(SButton* button) override;

  SDialogTitleBar titleBar;
  SFramePanel framePanel;
  SWindowBase contentArea;
  int closing = 0;  // 1 once the closing animation has started

 protected:
  // The closing animation, at whose end the window goes.
  void StartClosing();

  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()
};

// A content panel that wants the window of the dialog it is shown in.
class SPopupPanelBase : public SWindowBase {
 public:
  std::wstring GetClassName() override { return L"SPopupPanelBase"; }
  // Before the panel is created in the dialog.
  virtual void SetDialogWindow(HWND dialog) { dialogWindow = dialog; }
  HWND dialogWindow = nullptr;
};

// The modal message dialog: the caller's content panel ("SContentPanel") over an optional
// row of message buttons ("SMessageButtonPanel") along the bottom of the content area.
class SPopupDialog : public SDialogFrame, public SWindowBase::ISizeListener {
 public:
  // The content stays the caller's and must outlive the dialog's window.
  SPopupDialog(SWindowBase* content, std::wstring title, win::CWnd* owner);
  ~SPopupDialog() override;

  // A click on a title-bar button: result 1, then as the dialog frame.
  void Button_Clicked(SButton* button) override;
  // The content panel's new size: the window keeps its size and place.
  void OnSizeChanged(int width, int height) override;

  SWindowBase* content;  // not owned
  SMessageButtonPanel messageButtons;
  int withButtons = 0;
  std::wstring title;
  int result = 0;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};
