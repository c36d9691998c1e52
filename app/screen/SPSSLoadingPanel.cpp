#include "app/screen/SPSSLoadingPanel.h"

#include <algorithm>

#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/Wnd.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/TextLayout.h"

namespace MorvaneKeldaMain {

namespace {
constexpr double kImageWidth = 420;
constexpr double kImageHeight = 232;
constexpr int kFontSize = 20;
constexpr int kSmallestFont = 2;
// The box in which one line of the text is measured.
constexpr double kMeasureBox = 1000;
}  // namespace

int& FullScreenTopEdgeFlag() {
  static int flag = 0;
  return flag;
}

LoadingPanelSizes LoadingPanelSizesFor(double width) {
  if (width >= SPSSLoadingPanel::kReferenceWidth) return {kImageWidth, kImageHeight, kFontSize};
  const double s = width / SPSSLoadingPanel::kReferenceWidth;
  return {kImageWidth * s, kImageHeight * s, std::max(kSmallestFont, int(kFontSize * s))};
}

SPSSLoadingPanel::~SPSSLoadingPanel() {
  _animation.reset();
  _fonts.clear();
}

void SPSSLoadingPanel::OnCreate() {
  _Log(1, L"SPSSLoadingPanel::OnCreate", __LINE__, L"[%s](+)", L"SPSSLoadingPanel::OnCreate");
  _scale = GetDisplayValues().uiScale;
  _mainFont = SFont::Create(L"Segoe UI", kFontSize, 700, 0);
  for (int size = kFontSize; size >= kSmallestFont; --size)
    _fonts[size] = SFont::Create(L"Segoe UI", size, 700, 0);
  if (!_image) _image = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(WORD(kIllustration)));
  _animation = std::make_unique<SLoadingAnimationView>();
  _animation->animationKind = 2;
  _animation->Create(L"Loading Animation", this, nullptr, SSize(0, 0), GetVisibleFlag(), 0);
  _animation->SetVisible(GetVisibleFlag());
}

void SPSSLoadingPanel::OnClose() {
  SWindowBase::OnClose();
  _fonts.clear();
  _font = nullptr;
  _image.reset();
}

void SPSSLoadingPanel::SetVisible(int flag) {
  _Log(1, L"SPSSLoadingPanel::SetVisible", __LINE__, L"[%s] visible: %d", L"SPSSLoadingPanel::SetVisible",
       flag);
  if (_animation) _animation->SetVisible(flag);
  SWindowBase::SetVisible(flag);
}

std::wstring SPSSLoadingPanel::Text() {
  const CString product = AfxGetStrRes(L"QIR_MorvaneDuetto");
  std::wstring text =
      AfxGetStrResFormat(L"PC_KELDA_BODY_PS_IS_GETTING_READY_TO_START", 1, product.GetString()).GetString();
  int version = 0, connection = -1;
  if (_owner && _owner->GetPhone(version, connection) && version > 9 && connection == 0)
    text += std::wstring(L"\n") + AfxGetStrRes(L"PC_KELDA_BODY_TAP_START_NOW_ON_YOUR_PHONE").GetString();
  return text;
}

void SPSSLoadingPanel::OnRender(SDC* dc) {
  SRect own;
  GetRect(own, kLocalLogical, 1);
  const double width = own.Width(), height = own.Height();
  dc->FillRectangle(SRect(0, 0, width, height), kBackground, 0);

  const LoadingPanelSizes sizes = LoadingPanelSizesFor(width);
  _currentFontSize = sizes.fontSize;
  auto found = _fonts.find(sizes.fontSize);
  _font = found != _fonts.end() ? found->second.get() : _mainFont.get();

  const std::wstring text = Text();
  const SRect box(0, 0, kMeasureBox, kMeasureBox);
  const double lineHeight = MeasureText(text.substr(0, text.find(L'\n')), &box, 0, _font, 0).Height();
  const int lines =
      std::max(1, GetTextLineCount(text, _font, SRect(0, 0, width - 2 * kTextMargin, kMeasureBox)));
  const double top = double(int((height - (lines * lineHeight + kGap + sizes.imageHeight)) / 2));
  const double left = double(int(width / 2 - sizes.imageWidth / 2));
  _imageRect = SRect(left, top, left + sizes.imageWidth, top + sizes.imageHeight);
  if (_image) {
    const SPoint at(left, top);
    const SSize size(sizes.imageWidth, sizes.imageHeight);
    dc->DrawImage(_image.get(), &at, &size, 0, 0);
  }
  if (_animation) {
    _animation->SetRect(_imageRect);
    _animation->UpdateLayout();
  }
  _textRect = SRect(kTextMargin, _imageRect.bottom + kGap, width - kTextMargin,
                    _imageRect.bottom + kGap + lines * lineHeight);
  dc->DrawText(text, _textRect, kTextFormat, _font, kTextColour, 1, 0, 0, 0);
  if (_owner && _owner->IsDimmed()) dc->FillRectangle(SRect(0, 0, width, height), kDimming, 0);
}

void SPSSLoadingPanel::SendTitleBar(int show) {
  if (win::CWnd* frame = GetFrame()) frame->SendMessage(kFullScreenTitleBarMessage, 0, show);
}

int SPSSLoadingPanel::OnMouseMove(const SEvent& event) {
  const double y = event.point.y;
  if (!titleBarShown && fullScreen && _owner && _owner->IsTouchFlick()) {
    titleBarShown = 1;
    SendTitleBar(1);
  }
  int& topEdge = FullScreenTopEdgeFlag();
  int pending = 0;
  if (y == 0) {
    pending = topEdge;
  } else {
    if (win::CWnd* frame = GetFrame()) frame->KillTimer(kTitleBarShowTimer);
    topEdge = 0;
  }
  if (!titleBarShown && fullScreen && y == 0 && !pending) {
    SetTimer(kTitleBarShowTimer, 500);
    topEdge = 1;
  }
  if (y > 68) {
    if (win::CWnd* frame = GetFrame()) frame->KillTimer(kTitleBarHideTimer);
    SetTimer(kTitleBarHideTimer, 1500);
  }
  return 1;
}

int SPSSLoadingPanel::OnLButtonDown(const SEvent& event) {
  _Log(1, L"SPSSLoadingPanel::OnLButtonDown", __LINE__, L"[%s(+)] ", L"SPSSLoadingPanel::OnLButtonDown");
  if (titleBarShown && fullScreen && event.point.y > 48) {
    titleBarShown = 0;
    SendTitleBar(0);
  }
  _Log(1, L"SPSSLoadingPanel::OnLButtonDown", __LINE__, L"[%s(-)] ", L"SPSSLoadingPanel::OnLButtonDown");
  return 1;
}

int SPSSLoadingPanel::OnLButtonUp(const SEvent&) {
  _Log(1, L"SPSSLoadingPanel::OnLButtonUp", __LINE__, L"[%s(+)] ", L"SPSSLoadingPanel::OnLButtonUp");
  ReleaseCapture();
  _Log(1, L"SPSSLoadingPanel::OnLButtonUp", __LINE__, L"[%s(-)] ", L"SPSSLoadingPanel::OnLButtonUp");
  return 1;
}

}  // namespace MorvaneKeldaMain
