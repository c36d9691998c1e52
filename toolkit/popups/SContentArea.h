// A panel that fills its rectangle, widened to whole pixels, with one colour unless it is
// transparent: the area that holds a skinned menu's items, and the main window's plain
// coloured areas. UI thread.
#pragma once

#include <string>

#include "toolkit/controls/SPanel.h"

class SContentArea : public SPanel {
 public:
  std::wstring GetTypeName() override { return L"SContentArea"; }
  std::wstring GetClassName() override { return L"SContentArea"; }
  void DrawBackground(SDC* dc) override;

  // A toolkit colour.
  unsigned colour = 0;
  // 1: nothing is drawn behind the children.
  int transparent = 0;
};
