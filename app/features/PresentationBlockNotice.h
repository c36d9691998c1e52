// The notice that files cannot be copied while the phone runs a presentation: the toolkit's
// modal common popup over the main window, with the localised text and no title.
//
// Threads: the UI thread.
#pragma once

#include "platform/text/CString.h"

namespace win {
class CWnd;
}

class PresentationBlockNotice {
 public:
  static constexpr const wchar_t* kTextKey = L"QIR_PRESENTATION_CANNOT_TRANSFER";
  // The common popup's set with an OK button alone.
  static constexpr int kPopupKind = 1;

  // Looks the text up now; the owner is not owned.
  explicit PresentationBlockNotice(win::CWnd* owner);

  // Shows the notice and answers the popup's result once it has closed.
  int ShowPopup();

  win::CWnd* _owner;
  CString _text;
  int _popupKind = kPopupKind;
};
