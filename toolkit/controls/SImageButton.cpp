#include "toolkit/controls/SImageButton.h"

#include <algorithm>
#include <iterator>

#include "toolkit/core/SAnimatable.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr unsigned kShadeVeil = 0xd1000000;  // black, mostly transparent

SSize LogicalSize(SImage* image) {
  if (!image) return SSize();
  return SSize(image->GetPixelWidth() / image->GetScale(), image->GetPixelHeight() / image->GetScale());
}

}  // namespace

// --- The picture buttons' common part -----------------------------------------------------------

SPictureButton::SPictureButton() {
  for (auto& array : images) array.assign(1, nullptr);
}

int SPictureButton::UpdateLayout() {
  if (_created) {
    PlacePictures();
    Invalidate();
  }
  return SWindowBase::UpdateLayout();
}

void SPictureButton::SetStateCount(int count) {
  if (count == _stateCount || count <= 0) return;
  _stateCount = count;
  for (auto& array : images) array.assign(size_t(count), nullptr);
}

void SPictureButton::SetStateIndex(int index) {
  if (index == _stateIndex || index >= _stateCount) return;
  _stateIndex = index;
  Invalidate();
}

SImage* SPictureButton::Picture(int state) const {
  const std::vector<SImage*>& array = images[state];
  return _stateIndex >= 0 && size_t(_stateIndex) < array.size() ? array[size_t(_stateIndex)] : nullptr;
}

int SPictureButton::ChosenState() {
  if (_pressed) {
    if (Picture(kStatePressed)) return kStatePressed;
    return hoverRedraw == 1 ? (Picture(kStateOver) ? kStateOver : -1)
                            : (Picture(kStateNormal) ? kStateNormal : -1);
  }
  if (hoverRedraw == 1 && _hovering) {
    if (Picture(kStateOver)) return kStateOver;
    return Picture(kStatePressed) ? kStatePressed : -1;
  }
  if (!IsEnabled() && Picture(kStateDisabled)) return kStateDisabled;
  return Picture(kStateNormal) ? kStateNormal : -1;
}

// --- SImageButton --------------------------------------------------------------------------------

int SImageButton::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin,
                         const SSize& size, int fixedInScroll) {
  const int result = SWindowBase::Create(name, parent, margin, size, 1, fixedInScroll);
  if (result) {
    _created = 1;
    PlacePictures();
  }
  return result;
}

void SImageButton::SetImages(SImage* normal, SImage* over, SImage* pressed, SImage* disabled) {
  if (_stateCount <= 0) return;
  images[kStateNormal][0] = normal;
  images[kStateOver][0] = over;
  images[kStatePressed][0] = pressed;
  images[kStateDisabled][0] = disabled;
  PlacePictures();
}

void SImageButton::PlacePictures() {
  SRect r;
  GetRect(r, kLocalLogical, 1);
  for (int state = 0; state < 4; ++state) {
    SImage* picture = images[state].empty() ? nullptr : images[state][0];
    if (picture && centre == 1) {
      const SSize p = LogicalSize(picture);
      points[state] = SPoint(r.left + (r.Width() - p.width) * 0.5, r.top + (r.Height() - p.height) * 0.5);
    } else {
      points[state] = SPoint(0, 0);
    }
  }
}

void SImageButton::OnRender(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  const SSize whole(R.Width(), R.Height());
  const int state = ChosenState();
  if (state >= 0) {
    SImage* picture = Picture(state);
    const SSize* size = stretch == 1 ? &whole : nullptr;
    if (circle == 1)
      dc->DrawImageRound(picture, &points[state], size, -1.0);
    else
      dc->DrawImage(picture, &points[state], size, 0, 0);
  }
  if (shaded == 1) dc->FillRectangle(R, kShadeVeil, 0);
}

// --- SImageTextButton ----------------------------------------------------------------------------

int SImageTextButton::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin,
                             const SSize& size, int fixedInScroll) {
  const int result = SWindowBase::Create(name, parent, margin, size, 1, fixedInScroll);
  if (result) {
    _created = 1;
    PlacePictures();
    hoverRedraw = 1;
  }
  return result;
}

void SImageTextButton::PlacePictures() {
  SRect r;
  GetRect(r, kLocalLogical, 1);
  for (int state = 0; state < 4; ++state) {
    SImage* picture = images[state].empty() ? nullptr : images[state][0];
    points[state] =
        picture && placePictures == 1 ? SPoint(r.left + pictureLeft, r.top + pictureTop) : SPoint(0, 0);
  }
}

void SImageTextButton::MeasureCaption() {
  if (_textWidth != 0 && _textHeight != 0) return;
  const SSize measured = ::MeasureCaption(_caption, GetFont());
  if (_textWidth == 0) _textWidth = int(measured.width);
  if (_textHeight == 0) _textHeight = int(measured.height);
}

void SImageTextButton::SetText(const std::wstring& caption, SFont* captionFont, int format, unsigned normal,
                               unsigned over, unsigned pressed, unsigned disabled) {
  font = captionFont;
  _textFormat = format;
  if (!caption.empty()) {
    _caption = caption;
    if (_created) {
      int width = int(::MeasureCaption(_caption, GetFont()).width) + 2 * textLeft;
      if (SImage* picture = images[kStateNormal].empty() ? nullptr : images[kStateNormal][0])
        width += textLeft + int(LogicalSize(picture).width);
      _preferredWidth = width;
    }
  }
  textColours[kStateNormal] = normal;
  textColours[kStateOver] = over;
  textColours[kStatePressed] = pressed;
  textColours[kStateDisabled] = disabled;
}

int SImageTextButton::ColourState() {
  if (_pressed) return kStatePressed;
  if (hoverRedraw == 1 && _hovering) return kStateOver;
  return IsEnabled() ? kStateNormal : kStateDisabled;
}

void SImageTextButton::OnRender(SDC* dc) {
  if (SImage* normal = images[kStateNormal].empty() ? nullptr : images[kStateNormal][0]) {
    const SSize p = LogicalSize(normal);
    _pictureWidth = int(p.width);
    _pictureHeight = int(p.height);
  }
  MeasureCaption();
  const SRect R = WholeLocalRect(this);
  if (noBaseFill != 1) dc->FillRectangle(R, baseColour, 0);
  const int colours = ColourState();
  if (noStateFill != 1) {
    if (bordered == 1) {
      dc->FillRectangle(R, borderColours[colours], cornerRadius);
      const SRect inner(R.left + borderWidth, R.top + borderWidth, R.right - borderWidth,
                        R.bottom - borderWidth);
      dc->FillRectangle(inner, fillColours[colours], cornerRadius);
    } else {
      dc->FillRectangle(R, fillColours[colours], cornerRadius);
    }
  }
  const SSize pictureSize(_pictureWidth, _pictureHeight);
  if (singlePicture == 1) {
    if (SImage* picture = Picture(kStateNormal))
      dc->DrawImage(picture, &points[kStateNormal], &pictureSize, pictureRotation, 0);
  } else if (const int state = ChosenState(); state >= 0) {
    dc->DrawImage(Picture(state), &points[state], &pictureSize, 0, 0);
  }
  if (!_caption.empty()) {
    const SRect box(textLeft, textTop, textLeft + _textWidth, textTop + _textHeight);
    const unsigned colour = textColours[colours];
    if (wrap == 1)
      DrawWrappedText(dc, box, _caption, UINT(_textFormat), GetFont(), colour, wrapLines, _textHeight);
    else if (lineCount > 1)
      DrawCaptionTwoLines(dc, box, _caption, UINT(_textFormat), GetFont(), colour, lineCount,
                          _textHeight / lineCount, 0);
    else
      dc->DrawText(_caption, box, UINT(_textFormat), GetFont(), colour, 1, 0, 0, 0);
  }
  if (shaded == 1) dc->FillRectangle(R, kShadeVeil, 0);
}

template <typename Handler>
int SImageTextButton::CrossFade(Handler handler) {
  std::unique_ptr<SDC> before = CreateSnapshot();
  StopAnimation(kFadeAnimation);
  const int result = handler();
  if (noStateFill != 1) {
    std::unique_ptr<SDC> after = CreateSnapshot();
    // Clicks keep working while the looks fade.
    StartAnimation(kFadeAnimation, 300, 1, 0,
                   std::make_unique<SDissolveTransition>(std::move(before), std::move(after), 0), 1);
  }
  return result;
}

int SImageTextButton::OnLButtonDown(const SEvent& event) {
  return CrossFade([&] { return SButton::OnLButtonDown(event); });
}

int SImageTextButton::OnMouseEnter(const SEvent& event) {
  return CrossFade([&] { return SButton::OnMouseEnter(event); });
}

void SImageTextButton::OnMouseLeave() {
  CrossFade([&] {
    SButton::OnMouseLeave();
    return 1;
  });
}

// --- STextColorButton ----------------------------------------------------------------------------

void STextColorButton::OnCreate() {
  _created = 1;
  UpdateTextWidth();
  hoverRedraw = 1;
  const SSize& size = GetStoredSize();
  if (size.width < _textWidth) SetSize(SSize(_textWidth, size.height));
}

void STextColorButton::UpdateTextWidth() {
  if (_created) _textWidth = int(MeasureCaption(caption, GetFont()).width);
}

void STextColorButton::OnRender(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  int state = kStateDisabled;
  if (_pressed)
    state = kStatePressed;
  else if (hoverRedraw == 1 && _hovering)
    state = kStateOver;
  else if (IsEnabled())
    state = kStateNormal;
  dc->FillRectangle(R, backgroundColours[state], 3);
  if (!caption.empty()) dc->DrawText(caption, R, 0x40025, GetFont(), textColours[state], 1, 0, 0, 0);
}

// --- The panels' pill button ----------------------------------------------------------------

namespace {

constexpr int kPanelButtonWidth = 240;
constexpr int kPanelButtonHeight = 44;

int PanelButtonWidth(SImageTextButton& button) {
  const SRect box(0, 0, 1000, 1000);
  const int caption = int(MeasureText(button.GetCaption(), &box, 0, button.font, 0).Width());
  return std::max(kPanelButtonWidth, caption);
}

SMargin PanelButtonMargin(double parentWidth) {
  return SMargin(int(parentWidth / 2) - kPanelButtonWidth / 2, -1, -1, 24);
}

}  // namespace

void SetUpPanelButton(SImageTextButton& button, const std::wstring& caption, SFont* captionFont,
                      IButtonDelegate* delegate) {
  button.SetText(caption, captionFont, win::DT_CENTER | win::DT_VCENTER, 0x252525, 0x252525, 0x252525,
                 0x646464);
  const unsigned fills[4] = {0xEF000000u, 0xE5000000u, 0xBF000000u, 0x00FFFFFFu};
  std::copy(std::begin(fills), std::end(fills), button.fillColours);
  button.baseColour = 0xF6F6F6;
  button.cornerRadius = 22;
  button.delegate = delegate;
  button.SetTextBox(PanelButtonWidth(button), kPanelButtonHeight);
}

int CreatePanelButton(SImageTextButton& button, const std::wstring& name, SWindowBase* parent,
                      double parentWidth) {
  const SMargin margin = PanelButtonMargin(parentWidth);
  return button.Create(name, parent, &margin, SSize(PanelButtonWidth(button), kPanelButtonHeight), 0);
}

void PlacePanelButton(SImageTextButton& button, double parentWidth) {
  const SMargin margin = PanelButtonMargin(parentWidth);
  if (button.GetMargin().left != margin.left) button.SetMargin(margin);
}
