#include "toolkit/controls/SPanel.h"

#include "toolkit/rendering/SDC.h"

void SPanel::DrawBackground(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, backgroundColour, 0);
}
