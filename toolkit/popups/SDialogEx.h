// A modeless captioned dialog that hosts one child view (the settings page's documents): it
// sizes itself to the size it was created with, fills the view in, fades in each time it is
// shown and centres itself on the monitor of its parent (of the rectangle the main window
// will be restored to, while that is minimised). OK, Cancel, Close, Escape and the close box
// end it with IDCLOSE (8). The view is the dialog's and goes with its window; the dialog
// deletes itself once its window is gone. UI thread.
//
// The fade is timer 1003: 200 ms after the show the window turns layered and its opacity
// steps 0, 20, ... 240 and then 255, one step each 10 ms, each step a timer message of its own
// so that the UI loop runs between them; then the window is no longer layered. Where the
// layered style or the opacity cannot be set, the dialog shows without fading. The window
// layer records the opacity; only a compositor shows it.
#pragma once

#include <memory>
#include <string>

#include "platform/afx/Dialog.h"
#include "toolkit/core/SGeometry.h"

class SFont;

class SDialogEx : public win::CDialog {
 public:
  static constexpr UINT_PTR kFadeTimer = 1003;
  static constexpr UINT kFadeDelay = 200;
  static constexpr UINT kFadeStep = 10;
  // The dialog's own style: WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME |
  // DS_SETFONT | DS_FIXEDSYS.
  static constexpr DWORD kStyle = 0x80C808C8;

  SDialogEx(win::CWnd* parent, const wchar_t* title, float scale);
  // Frees the template; a view that never got its window goes too.
  ~SDialogEx() override;

  // Takes the view and makes the dialog, hidden, width x height pixels, from an in-memory
  // template (36 bytes: the style, everything else 0). FALSE when the window could not be
  // made; the object is then the caller's to delete.
  BOOL Create(win::CWnd* hostedView, int width, int height);
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // The opacity of the fade's last step; -1 while none has run since the last show.
  int GetFadeAlpha() const { return _fadeAlpha; }

  win::CWnd* view = nullptr;  // owned
  win::CWnd* parent = nullptr;
  std::wstring title;
  HGLOBAL dialogTemplate = nullptr;
  SSize size;
  float scale = 1.0f;
  std::shared_ptr<SFont> font;

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnDestroy();
  afx_msg void OnClose();
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()

 private:
  void CentreOnParentMonitor();
  bool MakeLayered();
  void EndFade();

  HWND _viewWindow = nullptr;
  int _fadeAlpha = -1;
  bool _made = false;
};
