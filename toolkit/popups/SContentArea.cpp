#include "toolkit/popups/SContentArea.h"

#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SDC.h"

void SContentArea::DrawBackground(SDC* dc) {
  if (!dc || transparent == 1) return;
  dc->FillRectangle(WholePixelLocalRect(this), colour, 0);
}
