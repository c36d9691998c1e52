#include "novaup/SUpdatePanelView.h"

#include <algorithm>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

int TextHeight(const std::wstring& text, SFont* font) {
  const SRect box(0, 0, 1000, 1000);
  return int(MeasureText(text, &box, 0, font, 0).Height());
}

}  // namespace

SUpdatePanelView::SUpdatePanelView(SUpdatePanel& panel)
    : _panel(panel), _textBackground(EnvironVar::GetTextBackgroundTransparent()) {}

SUpdatePanelView::~SUpdatePanelView() = default;

void SUpdatePanelView::OnCreate() {
  _headingFont = SFont::Create(L"Segoe UI", -18, 600, 0);
  _percentFont = SFont::Create(L"Segoe UI", -14, 400, 0);
  _buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);
  CreatePanelProgressBar(bar, this);
  SRect r;
  GetRect(r, kLocalLogical, 1);
  SetUpPanelButton(cancelButton, std::wstring(AfxGetStrRes(L"WINTOLV_OOBE_CANCEL").GetString()),
                   _buttonFont.get(), this);
  CreatePanelButton(cancelButton, L"Button_Cancel", this, r.Width());
  _panel.OnCreate();
}

void SUpdatePanelView::OnLoad() { _panel.OnLoad(); }

void SUpdatePanelView::OnSize(int width, int /*height*/) { PlacePanelButton(cancelButton, width); }

void SUpdatePanelView::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  const SUpdatePanel::View view = _panel.Snapshot();
  dc->FillRectangle(SRect(0, 0, r.Width(), r.Height()), kBackground, 0);
  const double w = double(int(r.Width() - 48));
  const int h1 = TextHeight(view.heading.str(), _headingFont.get());
  dc->DrawText(view.heading.str(), SRect(24, 24, 24 + w, 24 + h1), win::DT_SINGLELINE | win::DT_VCENTER,
               _headingFont.get(), 0x010101, _textBackground, kBackground, 0, 0);
  const SMargin barMargin(24, h1 + 44, 24, -1);
  if (bar.GetMargin().top != barMargin.top) bar.SetMargin(barMargin);
  const int h2 = TextHeight(view.percentText.str(), _percentFont.get());
  dc->DrawText(view.percentText.str(), SRect(r.Width() - 72, h1 + 68, r.Width() - 24, h1 + 68 + h2),
               win::DT_SINGLELINE | win::DT_RIGHT, _percentFont.get(), 0x505050, _textBackground, kBackground,
               0, 0);
}

void SUpdatePanelView::Button_Clicked(SButton* button) {
  constexpr const wchar_t* kFunction = L"SUpdatePanel::Button_Clicked";
  _Log(1, kFunction, __LINE__, L"[%s](+)", kFunction);
  if (button == &cancelButton) _panel.CancelClicked();
  _Log(1, kFunction, __LINE__, L"[%s](-)", kFunction);
}

void SUpdatePanelView::Refresh() {
  const int position = std::min(_panel.Snapshot().barPosition, bar.maximum);
  if (position != bar.value) {
    bar.value = position;
    bar.Invalidate();
  }
  Invalidate();
}
