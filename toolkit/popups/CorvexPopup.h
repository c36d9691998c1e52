// The system's message box: a popup 400 units wide with a title, a wrapped message and one
// or two wide rounded buttons, shown modally and one at a time. Show answers the dialog
// command identifier of what closed it (IDOK, IDCANCEL, IDRETRY, IDYES, IDCLOSE for the close
// button, 0 when it was closed from outside), and IDCLOSE at once while another one shows or
// when its window cannot be made. UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/SImageButton.h"
#include "toolkit/controls/STextButton.h"
#include "toolkit/popups/SPopupFrame.h"

class CorvexPopup;
class SFont;

// The common popup's button sets: 0 Cancel and OK (or Yes), 1 OK alone, 2 Cancel and Retry;
// any other shows no button.
enum CommonPopupButtonSet : int {
  kCommonCancelOk = 0,
  kCommonOk = 1,
  kCommonCancelRetry = 2,
};

// The panel that draws a common popup: title, message and the two buttons "ButtonLeft" and
// "ButtonRight", whose clicks go to the popup.
class CommonPopupPanel : public SWindowBase, public IButtonDelegate {
 public:
  CommonPopupPanel(CorvexPopup* popup, int style, std::wstring title, std::wstring message, int textMode,
                   int buttonSet, int reserved1, int reserved2, int answerYes);
  ~CommonPopupPanel() override;
  std::wstring GetClassName() override { return L"CommonPopupPanel"; }
  void OnCreate() override;
  void OnClose() override;
  void OnRender(SDC* dc) override;
  void Button_Clicked(SButton* button) override;

  CorvexPopup* popup;  // not owned
  int style;
  int reserved2;
  int answerYes;
  int reserved1;
  int buttonSet;
  std::wstring title;
  std::wstring message;
  SImageTextButton leftButton;
  SImageTextButton rightButton;
  // Never shown; its state is what the popup reports as the check state.
  SCheckButtonEx checkBox;
  double scale = 1.0;
  int textMode;
  std::shared_ptr<SFont> messageFont, titleFont, buttonFont;
};

class CorvexPopup : public SPopupFrame {
 public:
  // Shows a common popup and answers its result; checkState (may be null) gets its check
  // state. style 3 (rounded, with title) or 1 (captioned); buttonSet a CommonPopupButtonSet;
  // answerYes 1 makes set 0's right button answer IDYES; withOwner 1 disables the owner while
  // the popup runs, 0 brings the popup to the foreground instead.
  static int Show(win::CWnd* owner, int style, const std::wstring& title, const std::wstring& message,
                  int textMode, int* checkState, int buttonSet, int reserved1, int reserved2, int animate,
                  int centreOnMonitor, int answerYes, int withOwner);

  CorvexPopup(win::CWnd* owner, int style, const std::wstring& title, const std::wstring& message,
              int textMode, int buttonSet, int reserved1, int reserved2, int centreOnMonitor, int answerYes);
  ~CorvexPopup() override;

  // Closes the common popup that shows (and a popup it shows in turn), then zooms this one
  // out. Callers call it on s_current when that is set.
  void ClosePopup();
  void Button_Clicked(SButton* button) override;

  // The design height of a common popup of a style: lines of lineHeight and a title of
  // titleHeight, at least 200.
  static int DesignHeight(int style, int lines, int lineHeight, int titleHeight);
  static constexpr int kWidth = 400;

  // The common popup that shows (null when none), and whether another may show.
  static CorvexPopup* s_current;
  static bool s_isFree;

  CommonPopupPanel panel;
  int checkState = 0;
  int answerYes;
  int result = 0;
  std::wstring message;
  int centreCopy;
  std::wstring title;
  double scale;
  std::shared_ptr<SFont> messageFont, titleFont;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()
};
