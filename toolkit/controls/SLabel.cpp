#include "toolkit/controls/SLabel.h"

#include <cmath>

#include "corvex/EnvironVar.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

double PictureWidth(const SImage* image) { return image ? image->GetPixelWidth() / image->GetScale() : 0; }
double PictureHeight(const SImage* image) { return image ? image->GetPixelHeight() / image->GetScale() : 0; }

}  // namespace

SLabel::SLabel(const std::wstring& text_) : text(text_) { UpdateTextLayout(); }

SLabel::~SLabel() = default;

int SLabel::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
                   int visible, int fixedInScroll) {
  return SWindowBase::Create(name, parent, margin, SSize(1, size.height), visible, fixedInScroll);
}

void SLabel::SetFontSize(int size) {
  _fontHeight = -size;
  const std::wstring face = SFontTable::GetFaceName(EnvironVar::GetLanguage().GetString());
  _font = SFont::Create(face.c_str(), -size, 400, 0);
  font = _font.get();
}

void SLabel::OnCreate() {
  _created = 1;
  UpdateTextLayout();
}

void SLabel::UpdateTextLayout() {
  if (!_created) return;
  SSize size = GetStoredSize();
  if (fixedSize.width == 0 || fixedSize.height == 0) {
    const SRect box(0, 0, size.width, size.height);
    double width = MeasureText(text, &box, 0, GetFont(), 0).Width();
    if (picture) width += pictureSpacing + PictureWidth(picture.get());
    if (width == 0) width = 1;
    size.width = width;
  } else {
    size = fixedSize;
  }
  SetSize(size);
  UpdateLayout();
  if (!text.empty() && wrap == 1) {
    const int lines = GetTextLineCount(text, GetFont(), SRect(0, 0, size.width, size.height));
    SetOverflow(lines > maxLines ? 1 : 0);
  }
}

void SLabel::SetOverflow(int overflows) {
  _overflows = overflows;
  if (overflows)
    SetDefaultToolTip(this, text, 1);
  else
    toolTipEnabled = 0;
}

void SLabel::OnRender(SDC* dc) {
  SRect R;
  GetRect(R, kLocalLogical, 1);
  _textRect = R;
  if (separator == 1) {
    const double h = R.Height() * 0.5;
    dc->FillRectangle(SRect(R.left + separatorLeftInset, h, R.right - separatorRightInset, h + 1),
                      separatorColour, 0);
    return;
  }
  dc->FillRectangle(R, backgroundColour, 0);
  SRect textRect = R;
  if (picture) {
    if (!pictureHolder) {
      const SPoint at(0, std::trunc((R.Height() - PictureHeight(picture.get())) * 0.5));
      dc->DrawImage(picture.get(), &at, nullptr, 0, 0);
    }
    textRect.left += pictureSpacing + PictureWidth(picture.get());
  }
  const unsigned colour = IsEnabled() == 1 ? textColour : disabledTextColour;
  if (wrap == 1)
    DrawWrappedText(dc, textRect, text, UINT(textFormat), GetFont(), colour, maxLines, lineHeight);
  else
    dc->DrawText(text, textRect, UINT(textFormat), GetFont(), colour, 1, 0, 0, 0);
}

int SLabel::OnMouseMove(const SEvent&) {
  if (delegate) delegate->Label_MouseMove(this);
  return 1;
}

int SLabel::OnLButtonUp(const SEvent&) {
  if (delegate) delegate->Label_LButtonUp(this);
  return 1;
}

int SLabel::OnLButtonDown(const SEvent&) {
  if (delegate) delegate->Label_LButtonDown(this);
  return 1;
}

int SLabel::OnLButtonDblClk(const SEvent&) {
  if (delegate) delegate->Label_LButtonDblClk(this);
  return 1;
}

int SLabel::OnMouseEnter(const SEvent&) {
  if (delegate) delegate->Label_MouseEnter(this);
  return 1;
}

void SLabel::OnMouseLeave() {
  if (delegate) delegate->Label_MouseLeave(this);
}
