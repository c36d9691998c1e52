// The node that draws a tool tip in the shared tool-tip window, one per panel name. Two looks:
// the default (one line in the node's font, a 1-pixel black outline around pale yellow) and
// "InfoToolTip" (text wrapped in a 348-unit column on a rounded grey box 372 wide, standing
// above the cursor). UI thread.
#pragma once

#include <memory>
#include <string>

#include "platform/win/WinDef.h"
#include "toolkit/core/SGeometry.h"
#include "toolkit/core/SWindowBase.h"

class SFont;
class SToolTipContent;

class SToolTipPanel : public SWindowBase {
 public:
  SToolTipPanel();

  std::wstring GetTypeName() override { return L"SToolTipPanel"; }
  std::wstring GetClassName() override { return L"SToolTipPanel"; }
  void OnRender(SDC* dc) override;

  // The window's rectangle for the cursor point and the monitor's full rectangle, both in
  // screen pixels: right of and below the cursor (the default look) or above it ("InfoToolTip"),
  // moved back inside the monitor at its right and bottom edges. Empty without a content.
  virtual SRect CalcWindowRect(const POINT& cursor, const RECT& monitor);
  virtual void OnContentChanged() {}
  virtual void DrawFrame(SDC* dc);

  bool IsInfoLook() const;

  float scale;                         // the UI scale at construction
  SToolTipContent* content = nullptr;  // not owned; null while the panel shows nothing
  std::shared_ptr<SFont> infoFont;     // "Segoe UI" -14
  std::shared_ptr<SFont> textFont;     // "Segoe UI" -13
};
