#include "toolkit/controls/SHyperlinkButton.h"

#include <algorithm>
#include <cmath>

#include "corvex/Log.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

bool SHyperlinkButton::InText(const SPoint& p) const {
  return p.x >= _textRect.left && p.x <= _textRect.right && p.y >= _textRect.top && p.y <= _textRect.bottom;
}

void SHyperlinkButton::SetText(const std::wstring& caption, const std::wstring& linkTarget) {
  _caption = caption;
  _linkTarget = linkTarget;
  const SRect R = WholeLocalRect(this);
  SRect measured = MeasureText(_caption, &R, 0x10, _font.get(), 1);
  measured.right = std::min(measured.right, R.right);
  _textRect = measured;
}

void SHyperlinkButton::SetFont(SFont* base, unsigned normal, unsigned over, unsigned pressed,
                               unsigned visitedColour_) {
  if (base) {
    const LOGFONTW& lf = base->GetLogFont();
    _font = SFont::Create(lf.lfFaceName, lf.lfHeight, lf.lfWeight, 1);
  }
  normalColour = normal;
  overColour = over;
  pressedColour = pressed;
  visitedColour = visitedColour_;
}

void SHyperlinkButton::OnRender(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  unsigned colour = normalColour;
  if (shaded == 1)
    colour = 0xd1000000;
  else if (_pressed)
    colour = pressedColour;
  else if (_visited)
    colour = visitedColour;
  else if (IsHovered())
    colour = overColour;
  dc->DrawText(_caption, R, UINT(textFormat), _font.get(), colour, 1, 0, 0, 0);
  SRect whole;
  GetRect(whole, kLocalLogical, 1);
  dc->FillRectangle(whole, (unsigned(_opacity * 255) << 24) | 0xffffff, 0);
}

void SHyperlinkButton::SetEnable(int flag) {
  _opacity = flag ? 1.0 : 0.65;
  SWindowBase::SetEnable(flag);
}

int SHyperlinkButton::OnLButtonDown(const SEvent& event) {
  if (InText(event.point)) {
    _pressed = 1;
    Invalidate();
  }
  return 1;
}

int SHyperlinkButton::OnLButtonUp(const SEvent& event) {
  if (!InText(event.point)) return 1;
  if (delegate) {
    delegate->Function_Button_Clicked(functionId);
    return 1;
  }
  _pressed = 0;
  _visited = 1;
  Invalidate();
  OpenLinkTarget(_linkTarget);
  return 1;
}

int SHyperlinkButton::OnMouseMove(const SEvent& event) {
  if (InText(event.point)) {
    _Log(1, L"SHyperlinkButton::OnMouseMove", __LINE__, L"x=%d, y=%d", int(event.point.x),
         int(event.point.y));
    SetHandCursor();
  }
  return 1;
}
