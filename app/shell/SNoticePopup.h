// A small notice beside the taskbar, as the desktop's own notifications look: an icon, a title,
// a message and, for notice types other than 0, a button that opens the program's settings
// (the tray menu's settings command, 2003, posted to the owner, the main window). One at a
// time: ShowPopup runs it modally and returns once it has closed; a second ShowPopup while it
// shows only brings the shown one forward. Its one use is the notice that the program started
// by itself; the main window closes it after 5 s (kAutoCloseTimer, CloseCurrentPopup).
// UI thread.
#pragma once

#include <memory>
#include <string>

#include "toolkit/controls/SImageButton.h"
#include "toolkit/controls/SLabel.h"
#include "toolkit/popups/SPopupFrame.h"

class SImage;
class SNoticePopup;

class SNoticePopupPanel : public SWindowBase, public IButtonDelegate {
 public:
  SNoticePopupPanel(SNoticePopup* owner, std::wstring title, std::wstring message, int type);
  ~SNoticePopupPanel() override;
  std::wstring GetClassName() override { return L"SNoticePopupPanel"; }
  // Lays out the icon, the title, the message and the button.
  void OnCreate() override;
  void OnClose() override;
  void OnRender(SDC* dc) override;
  // The button: the owner's settings command, then the popup closes.
  void Button_Clicked(SButton* button) override;

  SNoticePopup* ownerPopup;  // not owned
  STextColorButton setNowButton;
  SLabel titleLabel, messageLabel;
  std::unique_ptr<SImage> icon;
  std::wstring titleText, messageText;
  int noticeType;
};

class SNoticePopup : public SPopupFrame {
 public:
  // The tray menu's settings command, and the main window's timer that closes the notice.
  static constexpr int kSettingsCommand = 2003;
  static constexpr UINT_PTR kAutoCloseTimer = 5005;
  static constexpr UINT kAutoCloseMs = 5000;
  // The notice's design size.
  static constexpr int kWidth = 446, kHeight = 120;

  // Shows the notice over owner (the main window) and returns once it has closed. With a
  // notice already shown, that one is activated and the new texts are dropped.
  static void ShowPopup(const std::wstring& title, const std::wstring& message, win::CWnd* owner, int noticeType);
  // What the main window's kAutoCloseTimer does: the shown notice (if any) is closed.
  static void CloseCurrentPopup();

  // Where a w x h notice goes, 20 pixels from the taskbar (its rectangle and the screen edge
  // it sits on: ABE_LEFT, ABE_TOP, ABE_RIGHT, ABE_BOTTOM); at the top left corner of the
  // screen for an edge that is not one of those.
  static win::POINT PlaceBesideTaskbar(const win::RECT& taskbar, UINT edge, int w, int h, bool rightToLeft);

  SNoticePopup(win::CWnd* owner, const std::wstring& title, const std::wstring& message, int noticeType);
  ~SNoticePopup() override;

  static SNoticePopup* s_currentPopup;

  SNoticePopupPanel panel;
  float scale = 1.0f;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnClose();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  DECLARE_MESSAGE_MAP()
};
