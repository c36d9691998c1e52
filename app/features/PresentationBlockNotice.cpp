#include "app/features/PresentationBlockNotice.h"

#include <string>

#include "lindra/Lindra.h"
#include "toolkit/popups/CorvexPopup.h"

PresentationBlockNotice::PresentationBlockNotice(win::CWnd* owner)
    : _owner(owner), _text(AfxGetStrRes(kTextKey)) {}

int PresentationBlockNotice::ShowPopup() {
  int checkState = 0;
  // Rounded with its (empty) title, animated, centred over the owner, which it disables.
  return CorvexPopup::Show(_owner, 3, std::wstring(), std::wstring(_text.GetString()), 1, &checkState,
                           _popupKind, 0, 0, 1, 0, 0, 1);
}
