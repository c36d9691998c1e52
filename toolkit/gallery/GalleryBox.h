// A panel of the gallery with a caption drawn in its middle, so that a person sees which node
// is which.
#pragma once

#include <string>

#include "platform/gdi/WinGdi.h"
#include "toolkit/controls/SPanel.h"
#include "toolkit/rendering/SDC.h"

class GalleryBox : public SPanel {
 public:
  GalleryBox(unsigned background, std::wstring caption_ = L"") : caption(std::move(caption_)) {
    backgroundColour = background;
  }
  void OnRender(SDC* dc) override {
    SPanel::OnRender(dc);
    if (caption.empty()) return;
    SRect r;
    GetRect(r, kLocalLogical, 1);
    dc->DrawText(caption, r, win::DT_CENTER | win::DT_VCENTER | win::DT_SINGLELINE, GetFont(), textColour, 1,
                 0, 0, 0);
  }

  std::wstring caption;
  unsigned textColour = 0x202020;
};
