#include "toolkit/controls/STextButton.h"

#include <algorithm>
#include <cmath>

#include "platform/text/Format.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

SSize LogicalSize(const SImage* image) {
  if (!image) return SSize();
  return SSize(image->GetPixelWidth() / image->GetScale(), image->GetPixelHeight() / image->GetScale());
}

double CaptionWidthIn(const std::wstring& caption, const SRect& box, SFont* font) {
  return MeasureText(caption, &box, 0, font, 0).Width();
}

// Opacity 1.0 is invisible white; 0.65 a light white veil.
unsigned Veil(double opacity) { return (unsigned(opacity * 255) << 24) | 0xffffff; }

}  // namespace

// --- SButtonImageSet -------------------------------------------------------------------------------

SButtonImageSet::SButtonImageSet() = default;
SButtonImageSet::~SButtonImageSet() = default;

void SButtonImageSet::Release() {
  for (auto& part : parts) part.reset();
}

void SButtonImageSet::Draw(SDC* dc, const SPoint& P, const SSize& S) {
  if (!dc) return;
  const double W = S.width, H = S.height;
  bool othersNull = true;
  for (int i = kLeft; i < kParts; ++i) othersNull = othersNull && !parts[i];
  if (parts[kTopLeft] && !parts[kTop] && !parts[kTopRight] && othersNull) {
    dc->DrawImage(parts[kTopLeft].get(), &P, nullptr, 0, 0);
    return;
  }
  if (parts[kLeftCap] && parts[kMiddle] && parts[kRightCap] && othersNull) {
    // Drawn apart and copied in whole, so that a right-to-left target mirrors the skin as one.
    SDC strip(nullptr, 1);
    strip.SetScale(dc->GetScale());
    const SRect area(0, 0, W, H);
    strip.Resize(&area, SRenderingCore::kAlpha);
    if (dc->GetRightToLeft() && strip.GetCore()) strip.GetCore()->MirrorHorizontally();
    const double left = LogicalSize(parts[kLeftCap].get()).width;
    const double right = LogicalSize(parts[kRightCap].get()).width;
    const SPoint origin(0, 0), rightAt(W - right, 0), middleAt(left, 0);
    const SSize middle(W - left - right, H);
    strip.DrawImage(parts[kLeftCap].get(), &origin, nullptr, 0, 0);
    strip.DrawImage(parts[kRightCap].get(), &rightAt, nullptr, 0, 0);
    strip.DrawImageFit(parts[kMiddle].get(), &middleAt, &middle);
    dc->DrawDC(P.x, P.y, &strip, 0, 0, nullptr, 0, 0, 1.0);
    return;
  }
  // Nine parts, straight into the target; the centre stays unfilled.
  const bool mirrored = dc->GetRightToLeft() != 0;
  SImage* tl = (mirrored ? parts[kTopRight] : parts[kTopLeft]).get();
  SImage* tr = (mirrored ? parts[kTopLeft] : parts[kTopRight]).get();
  SImage* l = (mirrored ? parts[kRight] : parts[kLeft]).get();
  SImage* r = (mirrored ? parts[kLeft] : parts[kRight]).get();
  SImage* bl = (mirrored ? parts[kBottomRight] : parts[kBottomLeft]).get();
  SImage* br = (mirrored ? parts[kBottomLeft] : parts[kBottomRight]).get();
  SImage* t = parts[kTop].get();
  SImage* b = parts[kBottom].get();
  const SSize tls = LogicalSize(tl), trs = LogicalSize(tr), bls = LogicalSize(bl), brs = LogicalSize(br);
  auto corner = [&](SImage* image, double x, double y) {
    if (!image) return;
    const SPoint at(x, y);
    dc->DrawImage(image, &at, nullptr, 0, 0);
  };
  corner(tl, P.x, P.y);
  corner(tr, P.x + W - trs.width, P.y);
  corner(bl, P.x, P.y + H - bls.height);
  corner(br, P.x + W - brs.width, P.y + H - brs.height);
  auto edge = [&](SImage* image, double x, double y, double w, double h) {
    const SPoint at(x, y);
    const SSize size(w, h);
    dc->DrawImageFit(image, &at, &size);
  };
  if (tl && bl && l) edge(l, P.x, P.y + tls.height, LogicalSize(l).width, H - tls.height - bls.height);
  if (tr && br && r)
    edge(r, P.x + W - LogicalSize(r).width, P.y + trs.height, LogicalSize(r).width,
         H - trs.height - brs.height);
  if (tl && tr && t) edge(t, P.x + tls.width, P.y, W - tls.width - trs.width, LogicalSize(t).height);
  if (bl && br && b)
    edge(b, P.x + bls.width, P.y + H - LogicalSize(b).height, W - bls.width - brs.width,
         LogicalSize(b).height);
}

// --- SBoardButton ----------------------------------------------------------------------------------

int SBoardButton::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin,
                         const SSize& size, int /*visible*/, int fixedInScroll) {
  const int result = SWindowBase::Create(name, parent, margin, size, 1, fixedInScroll);
  if (result) _boardCreated = 1;
  return result;
}

// --- STextButton -----------------------------------------------------------------------------------

STextButton::STextButton() = default;
STextButton::~STextButton() = default;

SFont* STextButton::CaptionFont() {
  SFont* own = GetFont();
  return own ? own : SFontTable::GetFont(unsigned(fontId));
}

void STextButton::UpdateMinWidth() {
  if (!_created) return;
  int width = int(MeasureCaption(_caption, CaptionFont()).width) + 16;
  if (icon) width += int(LogicalSize(icon).width) + 8;
  _minWidth = width;
}

void STextButton::OnCreate() {
  _created = 1;
  UpdateMinWidth();
  const SSize& size = GetStoredSize();
  SetSize(SSize(std::max(size.width, double(_minWidth)), size.height));
  static const wchar_t kLetters[4] = {L'n', L'o', L'p', L'd'};
  const wchar_t* skin = style != 0 ? L"blue" : L"whitesilver";
  for (int state = 0; state < 4; ++state) {
    auto set = std::make_unique<SButtonImageSet>();
    const int parts[3] = {SButtonImageSet::kLeftCap, SButtonImageSet::kMiddle, SButtonImageSet::kRightCap};
    for (int part = 0; part < 3; ++part) {
      const std::wstring path =
          win::FormatW(L"/image/Button/btn_%s_%c_0%d.png", skin, kLetters[state], part + 1);
      set->parts[parts[part]] = SImage::FromFile(GetSkinImagePath(nullptr, path.c_str()));
    }
    _sets[state] = std::move(set);
  }
}

void STextButton::ReleaseSkin() {
  for (auto& set : _sets) {
    if (set) set->Release();
    set.reset();
  }
}

void STextButton::OnClose() {
  SButton::OnClose();
  ReleaseSkin();
}

void STextButton::SetText(const std::wstring& text, SFont* captionFont, unsigned normal, unsigned over,
                          unsigned pressed, unsigned disabled) {
  font = captionFont;
  if (!text.empty()) {
    _caption = text;
    UpdateMinWidth();
    const SSize& size = GetStoredSize();
    SetSize(SSize(std::max(size.width, double(_minWidth)), size.height));
  }
  _textColours[kStateNormal] = normal;
  _textColours[kStateOver] = over;
  _textColours[kStatePressed] = pressed;
  _textColours[kStateDisabled] = disabled;
}

int STextButton::SkinState() {
  if (_pressed) return kStatePressed;
  if (IsHovered()) return kStateOver;
  return IsEnabled() ? kStateNormal : kStateDisabled;
}

void STextButton::OnRender(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  const int state = SkinState();
  if (SButtonImageSet* set = _sets[state].get()) set->Draw(dc, SPoint(0, 0), SSize(R.Width(), R.Height()));
  SFont* captionFont = CaptionFont();
  double f = 0;
  if (icon) {
    const double w = CaptionWidthIn(_caption, R, captionFont);
    const SSize iconSize = LogicalSize(icon);
    const SPoint at(std::trunc((R.Width() - (w + iconSize.width + 8)) * 0.5),
                    std::trunc((R.Height() - iconSize.height) * 0.5));
    // At its own size: stretched to the button's height it would be distorted and run past
    // the bottom edge from its centred top.
    dc->DrawImage(icon, &at, &iconSize, 0, 0);
    f = at.x + iconSize.width + 8;
  }
  if (_caption.empty()) return;
  const UINT format = f > 0 ? 0x40024 : 0x40025;
  if (embossed == 1)
    dc->DrawText(_caption, SRect(f, R.top - 1, R.right, R.top - 1 + R.Height()), format, captionFont,
                 embossColour, 1, 0, 0, 0);
  dc->DrawText(_caption, SRect(f, R.top, R.right, R.bottom), format, captionFont, _textColours[state], 1, 0,
               0, 0);
}

// --- SCheckButtonEx --------------------------------------------------------------------------------

SCheckButtonEx::SCheckButtonEx() { kind = kToggleButton; }

int SCheckButtonEx::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin,
                           const SSize& size, int visible, int fixedInScroll) {
  return SWindowBase::Create(name, parent, margin, SSize(gap, size.height), visible, fixedInScroll);
}

void SCheckButtonEx::SetImages(SImage* checkedNormal, SImage* checkedOver, SImage* checkedPressed,
                               SImage* checkedShaded, SImage* uncheckedNormal, SImage* uncheckedOver,
                               SImage* uncheckedPressed, SImage* uncheckedShaded) {
  boxPictures = {checkedNormal,   checkedOver,   checkedPressed,   checkedShaded,
                 uncheckedNormal, uncheckedOver, uncheckedPressed, uncheckedShaded};
}

void SCheckButtonEx::SetText(const std::wstring& text, SFont* captionFont, unsigned enabled,
                             unsigned disabled) {
  if (!text.empty()) _caption = text;
  enabledColour = enabled;
  disabledColour = disabled;
  _textFormat = 0x114;
  font = captionFont;
}

void SCheckButtonEx::SetTextWithFontId(const std::wstring& text, int id, unsigned enabled,
                                       unsigned disabled) {
  if (!text.empty()) _caption = text;
  enabledColour = enabled;
  disabledColour = disabled;
  _textFormat = 0x8824;
  fontId = id;
}

void SCheckButtonEx::OnCreate() {
  SetSize(SSize(std::max(width, _minWidth), height));
  UpdateLayout();
}

int SCheckButtonEx::BoxPicture() {
  const int base = _checked ? 0 : 4;
  if (shaded == 1) return base + 3;
  if (_pressed) return base + 2;
  if (IsHovered()) return base + 1;
  return base;
}

void SCheckButtonEx::OnRender(SDC* dc) {
  SRect R;
  GetRect(R, kLocalPixels, 1);
  R = SRect(std::trunc(R.left), std::trunc(R.top), std::ceil(R.right), std::ceil(R.bottom));
  const size_t picture = size_t(BoxPicture());
  if (picture < boxPictures.size() && boxPictures[picture]) {
    const SPoint at(0, 2);
    const SSize box(boxWidth, boxHeight);
    dc->DrawImage(boxPictures[picture], &at, &box, 0, 0);
  }
  if (!_caption.empty()) {
    const double t = std::trunc(gap + boxWidth);
    SRect text(t, R.top, R.right, R.bottom);
    if (lineCount > 1) text.bottom = R.bottom + lineCount * R.Height();
    const unsigned colour = IsEnabled() == 1 ? enabledColour : disabledColour;
    if (wrap == 1)
      DrawWrappedText(dc, text, _caption, UINT(_textFormat), CaptionFont(), colour, wrapLines, 20);
    else
      dc->DrawText(_caption, text, UINT(_textFormat), CaptionFont(), colour, 1, 0, 0, 0);
  }
  SRect whole;
  GetRect(whole, kLocalLogical, 1);
  dc->FillRectangle(whole, Veil(_opacity), 0);
}

void SCheckButtonEx::SetEnable(int flag) {
  _enabledCopy = flag;
  _opacity = flag ? 1.0 : 0.65;
  SWindowBase::SetEnable(flag);
}

int SCheckButtonEx::OnLButtonUp(const SEvent& event) {
  const int result = SButton::OnLButtonUp(event);
  Invalidate();
  return result;
}

int SCheckButtonEx::OnMouseEnter(const SEvent& event) {
  const int result = SButton::OnMouseEnter(event);
  Invalidate();
  return result;
}

void SCheckButtonEx::OnMouseLeave() {
  SButton::OnMouseLeave();
  Invalidate();
}
