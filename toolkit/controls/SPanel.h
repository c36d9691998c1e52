// The plain container of the toolkit: a node that fills its rectangle with one background
// colour before its children draw. Title bars and content areas derive from it and draw
// something else behind their children. UI thread.
#pragma once

#include <string>

#include "toolkit/core/SWindowBase.h"

class SPanel : public SWindowBase {
 public:
  std::wstring GetTypeName() override { return L"SPanel"; }
  std::wstring GetClassName() override { return L"SPanel"; }
  void OnRender(SDC* dc) override { DrawBackground(dc); }
  // Fills the node's rectangle (local logical units) with the background colour, square
  // corners; a transparency byte of 0xFF draws nothing.
  virtual void DrawBackground(SDC* dc);

  // A toolkit colour: red in the lowest byte, transparency in the top byte (0 opaque). Set by
  // whoever embeds or derives from the panel.
  unsigned backgroundColour = 0;
};
