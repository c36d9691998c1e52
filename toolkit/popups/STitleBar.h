// The caption strip of a popup or dialog: a panel that knows its caption height. The derived
// title bars draw their own background over the panel's colour. UI thread.
#pragma once

#include <string>

#include "toolkit/controls/SPanel.h"

class STitleBar : public SPanel {
 public:
  STitleBar() { backgroundColour = 0xEBEBEB; }
  std::wstring GetTypeName() override { return L"STitleBar"; }

  int reserved = 0;
  // The dialog frame lays its content out below this many units.
  int captionHeight = 34;
};
