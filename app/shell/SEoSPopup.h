// The one-time notice that support for Windows 7 ends: a captioned popup with a message and an
// OK button. It belongs to the main window, built with it and living as long as it; the view
// mode's switch to the window view shows it (ShowIfDue) on Windows 7 until the user has
// confirmed it once (OK, the title bar's close button, or closing it from the taskbar), which
// stores IsEoSNoticeShown = 1. Confirmed, it is hidden, never destroyed. UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/SImageButton.h"
#include "toolkit/popups/SPopupFrame.h"

class SEoSPopup;
class SFont;

class SEoSPopupPanel : public SWindowBase, public IButtonDelegate {
 public:
  explicit SEoSPopupPanel(SEoSPopup* owner);
  ~SEoSPopupPanel() override;
  std::wstring GetClassName() override { return L"SEoSPopupPanel"; }
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  // "Button_Cancel" (the OK button) goes to buttonDelegate as function 1.
  void Button_Clicked(SButton* button) override;

  IButtonDelegate* buttonDelegate = nullptr;  // not owned; set by the popup's creation
  SEoSPopup* ownerFrame;                      // not owned
  std::wstring messageText;
  int textOption = 1;
  SImageTextButton okButton;
  std::shared_ptr<SFont> bodyFont, buttonFont;
  double scale = 1.0;
};

class SEoSPopup : public SPopupFrame {
 public:
  // The design size of the popup's window.
  static constexpr int kWidth = 500, kHeight = 300;

  explicit SEoSPopup(win::CWnd* mainWindow);
  ~SEoSPopup() override;

  // The view mode's step: on Windows 7 (isWindows7, SUtil::IsWindows7 for the caller) with the
  // notice not yet confirmed, the popup's window is made over mainWindow when it is not there
  // yet, centred on it, titled, shown and put top-most; otherwise nothing but a log line.
  void ShowIfDue(win::CWnd* mainWindow, int isWindows7);

  // Enables (0) or disables the window, when it exists.
  void SetDisable(int flag) override;
  // "CloseButton" confirms and hides; "MinButton" minimises.
  void Button_Clicked(SButton* button) override;
  // Function 1 (the panel's OK button) confirms and hides.
  void Function_Button_Clicked(int id) override;

  SEoSPopupPanel panel;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  // Closing from the taskbar confirms and hides; the window stays.
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  // The panel's button reports through this second delegate, to the same handlers.
  struct PanelButtons : IButtonDelegate {
    explicit PanelButtons(SEoSPopup* popup_) : popup(popup_) {}
    void Button_Clicked(SButton* button) override { popup->Button_Clicked(button); }
    void Function_Button_Clicked(int id) override { popup->Function_Button_Clicked(id); }
    SEoSPopup* popup;
  };
  void Confirm(const wchar_t* how);
  // To the bottom of the z-order and hidden, without a redraw.
  void Hide();

  PanelButtons _panelButtons{this};
  HICON _icon = nullptr;
};
