// Page "frames": two panels, "Left" and "Right"; in the left one "TipTarget" with a default
// tool tip, in the right one "InfoTarget" with an "InfoToolTip".
#include <memory>

#include "GalleryBox.h"
#include "GalleryPage.h"
#include "toolkit/popups/SToolTipContent.h"

namespace {

class FramesPage : public GalleryPage {
 public:
  void Create(SWindowBase* area, GalleryHost&) override {
    const SMargin left(16, 16, -1, 16), right(-1, 16, 16, 16), centred(-1, -1, -1, -1);
    _left.Create(L"Left", area, &left, SSize(292, 0), 1, 0);
    _right.Create(L"Right", area, &right, SSize(292, 0), 1, 0);
    _tipTarget.Create(L"TipTarget", &_left, &centred, SSize(200, 80), 1, 0);
    SetDefaultToolTip(&_tipTarget, L"Tooltip probe", 1);
    _infoTarget.Create(L"InfoTarget", &_right, &centred, SSize(200, 80), 1, 0);
    _infoTarget.toolTipEnabled = 1;
    _infoTarget.SetToolTip(new SToolTipContent(
        L"An information tip wraps its text in a column and stands above the cursor, on a rounded grey box.",
        500, 200, kInfoToolTipPanel));
  }

 private:
  GalleryBox _left{0xE8DCCF};
  GalleryBox _right{0xD8E4EC};
  GalleryBox _tipTarget{0x9CC8A0, L"TipTarget"};
  GalleryBox _infoTarget{0xB8A4C8, L"InfoTarget"};
};

GalleryPageRegistration registration("frames", [] { return std::make_unique<FramesPage>(); });

}  // namespace
