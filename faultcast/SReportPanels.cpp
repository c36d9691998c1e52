#include "faultcast/SReportPanels.h"

#include <algorithm>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/win/Input.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr unsigned kPercentText = 0x505050;
constexpr unsigned kPathText = 0x8F8F8F;
constexpr unsigned kNoticeText = 0xFFFFFF;

// Format flags of the panels' texts.
constexpr UINT kOneLineMiddle = win::DT_SINGLELINE | win::DT_VCENTER;             // 0x24
constexpr UINT kOneLineRight = win::DT_SINGLELINE | win::DT_RIGHT;                // 0x22
constexpr UINT kWrappedMiddle = win::DT_WORDBREAK | win::DT_VCENTER;              // 0x14
constexpr UINT kWrappedCentred = win::DT_WORDBREAK | win::DT_VCENTER | win::DT_CENTER;  // 0x15

std::wstring Text(const wchar_t* key) { return std::wstring(AfxGetStrRes(key).GetString()); }

// The size a text needs in a 1000 x 1000 box.
SSize Measure(const std::wstring& text, SFont* font) {
  const SRect box(0, 0, 1000, 1000);
  const SRect r = MeasureText(text, &box, 0, font, 0);
  return SSize(int(r.Width()), int(r.Height()));
}

// The lines a text wraps into at a width, each of the text's measured height.
struct Wrapped {
  int lineHeight = 0;
  int lines = 0;
  int Height() const { return lineHeight * lines; }
};
Wrapped Wrap(const std::wstring& text, SFont* font, int width) {
  Wrapped w;
  w.lineHeight = int(Measure(text, font).height);
  w.lines = GetTextLineCount(text, font, SRect(0, 0, width, w.lineHeight));
  return w;
}

// The width that the panel's texts take: 24 free on either side.
int TextWidth(SWindowBase& panel, SRect& r) {
  panel.GetRect(r, kLocalLogical, 1);
  return int(r.Width() - 48);
}

void Enter(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](+)", function); }
void Leave(const wchar_t* function) { _Log(1, function, __LINE__, L"[%s](-)", function); }

void DrawOn(SDC* dc, const std::wstring& text, const SRect& rect, UINT format, SFont* font, unsigned colour,
            unsigned background) {
  // The user's choice of a text background, as everywhere in the product.
  dc->DrawText(text, rect, format, font, colour, EnvironVar::GetTextBackgroundTransparent(), background, 0, 0);
}

}  // namespace

// --- The progress panel ------------------------------------------------------------------------

SReportErrorPanelView::SReportErrorPanelView(SReportErrorPanel& panel) : _panel(panel) {}
SReportErrorPanelView::~SReportErrorPanelView() = default;

void SReportErrorPanelView::OnCreate() {
  _title = Text(L"PC_KELDA_BODY_CREATING_ERROR_REPORT_ING");
  _note = Text(
      L"MISTRAL_KELDA_BODY_AN_ERROR_REPORT_IS_ALSO_BEING_CREATED_ON_YOUR_PHONE_CHECK_YOUR_PHONE_NOTIFICATIONS_FOR_"
      L"DETAILS");
  _percentFont = SFont::Create(L"Segoe UI", -14, 400, 0);
  _noteFont = SFont::Create(L"Segoe UI", -16, 400, 0);
  _buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);
  _titleFont = SFont::Create(L"Segoe UI", -18, 600, 0);
  CreatePanelProgressBar(bar, this);
  SRect r;
  GetRect(r, kLocalLogical, 1);
  SetUpPanelButton(cancelButton, Text(L"WINTOLV_OOBE_CANCEL"), _buttonFont.get(), this);
  CreatePanelButton(cancelButton, L"Button_Cancel", this, r.Width());
}

void SReportErrorPanelView::OnLoad() { _panel.OnLoad(); }

void SReportErrorPanelView::OnSize(int width, int) { PlacePanelButton(cancelButton, width); }

void SReportErrorPanelView::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  const int w = TextWidth(*this, r);
  const SReportErrorPanel::View view = _panel.Snapshot();
  dc->FillRectangle(SRect(0, 0, r.Width(), r.Height()), kReportPanelBackground, 0);
  const int titleHeight = int(Measure(_title, _titleFont.get()).height);
  DrawOn(dc, _title, SRect(24, 24, 24 + w, 24 + titleHeight), kOneLineMiddle, _titleFont.get(), kReportMainText,
         kReportPanelBackground);
  const int y = 24 + titleHeight + 20;
  const Wrapped note = Wrap(_note, _noteFont.get(), w);
  if (view.quorvelSupported)
    DrawOn(dc, _note, SRect(24, y, 24 + w, y + note.Height()), kWrappedMiddle, _noteFont.get(), kReportMainText,
           kReportPanelBackground);
  // The note's band is kept without the note, so that the bar stays where it is when the
  // phone's answer comes during the collection.
  const int barTop = y + note.Height() + 20;
  if (bar.GetMargin().top != barTop) bar.SetMargin(SMargin(24, barTop, 24, -1));
  const std::wstring percent = view.percentText.str();
  const int percentHeight = int(Measure(percent, _percentFont.get()).height);
  DrawOn(dc, percent, SRect(r.Width() - 72, barTop + 24, r.Width() - 24, barTop + 24 + percentHeight),
         kOneLineRight, _percentFont.get(), kPercentText, kReportPanelBackground);
}

void SReportErrorPanelView::Button_Clicked(SButton* button) {
  if (button == &cancelButton) _panel.CancelClicked();
}

void SReportErrorPanelView::Refresh() {
  const int position = std::min(_panel.Snapshot().barPosition, bar.maximum);
  if (position != bar.value) {
    bar.value = position;
    bar.Invalidate();
  }
  Invalidate();
}

// --- The issue panel ---------------------------------------------------------------------------

SReportIssuePanel::SReportIssuePanel(IReportPanelHost& host) : _host(host) {}
SReportIssuePanel::~SReportIssuePanel() = default;

void SReportIssuePanel::OnCreate() {
  _body = Text(L"PC_KELDA_BODY_YOU_CAN_REPORT_THIS_ISSUE_TO_CUSTOMER_SUPPORT_AND_ATTACH_THE_ERROR_REPORT");
  _label = Text(L"PC_KELDA_OPT_ERROR_REPORT_PATH");
  _pathFont = SFont::Create(L"Segoe UI", -14, 400, 0);
  _labelFont = SFont::Create(L"Segoe UI", -16, 400, 0);
  _buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);
  _bodyFont = SFont::Create(L"Segoe UI", -18, 600, 0);
  SRect r;
  GetRect(r, kLocalLogical, 1);
  SetUpPanelButton(reportButton, Text(L"PC_KELDA_BUTTON_REPORT_ISSUE_25"), _buttonFont.get(), this);
  CreatePanelButton(reportButton, L"Report Issue", this, r.Width());

  // Pointing down: 318 normal, 319 over, 320 pressed, 317 disabled; the checked looks are the
  // same turned around.
  const int down[4] = {318, 319, 320, 317};
  const char look[4] = {'n', 'o', 'p', 'd'};
  for (int i = 0; i < 4; ++i) {
    _arrows[i] = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(down[i]));
    const std::wstring up = std::wstring(L"/image/MorvaneKeldaControls/report_toggle_up_") + wchar_t(look[i]) + L".png";
    _arrows[4 + i] = SImage::FromFile(GetSkinImagePath(nullptr, up.c_str()));
  }
  toggleButton.width = toggleButton.height = 20;
  toggleButton.boxWidth = toggleButton.boxHeight = 20;
  toggleButton.gap = 0;
  toggleButton.SetImages(_arrows[4].get(), _arrows[5].get(), _arrows[6].get(), _arrows[7].get(), _arrows[0].get(),
                         _arrows[1].get(), _arrows[2].get(), _arrows[3].get());
  toggleButton.delegate = this;
  const SMargin at(24, 24, -1, -1);
  toggleButton.Create(L"ToggleButton", this, &at, SSize(20, 20), 1, 0);
  toggleButton.SetCheck(1, 0);
}

void SReportIssuePanel::OnSize(int width, int) { PlacePanelButton(reportButton, width); }

void SReportIssuePanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  const int w = TextWidth(*this, r);
  dc->FillRectangle(SRect(0, 0, r.Width(), r.Height()), kReportPanelBackground, 0);
  const Wrapped body = Wrap(_body, _bodyFont.get(), w);
  DrawOn(dc, _body, SRect(24, 24, 24 + w, 24 + body.Height()), kWrappedMiddle, _bodyFont.get(), kReportMainText,
         kReportPanelBackground);
  const int y1 = 24 + body.Height() + 20;
  const SSize label = Measure(_label, _labelFont.get());
  DrawOn(dc, _label, SRect(24, y1, 24 + label.width + 20, y1 + label.height), kOneLineMiddle, _labelFont.get(),
         kReportMainText, kReportPanelBackground);
  const SMargin toggleAt(label.width + 40, y1, -1, -1);
  const SMargin& now = toggleButton.GetMargin();
  if (toggleButton.IsCreated() && (now.left != toggleAt.left || now.top != toggleAt.top))
    toggleButton.SetMargin(toggleAt);
  if (toggleButton.IsChecked()) {
    const std::wstring path = _path.str();
    const int top = y1 + int(label.height) + 9;
    DrawOn(dc, path, SRect(24, top, 24 + w, top + Measure(path, _pathFont.get()).height), kOneLineMiddle,
           _pathFont.get(), kPathText, kReportPanelBackground);
  }
}

void SReportIssuePanel::Button_Clicked(SButton* button) {
  constexpr const wchar_t* kFunction = L"SReportIssuePanel::Button_Clicked";
  Enter(kFunction);
  if (button == &reportButton)
    _host.SendUserMessage(UM_SHOW_NOTICE_PANEL);
  else if (button == &toggleButton)
    Invalidate();  // the path line follows the toggle's new state
  Leave(kFunction);
}

void SReportIssuePanel::SetCompressedFilePath(const CString& path) {
  constexpr const wchar_t* kFunction = L"SReportIssuePanel::SetCompressedFilePath";
  _Log(1, kFunction, __LINE__, L"[%s](+) strFilePath = %s", kFunction, path.GetString());
  _path = path;
  Invalidate();
  Leave(kFunction);
}

// --- The failed panel --------------------------------------------------------------------------

SReportFailedPanel::SReportFailedPanel(IReportPanelHost& host) : _host(host) {}
SReportFailedPanel::~SReportFailedPanel() = default;

void SReportFailedPanel::OnCreate() {
  _message = Text(L"PC_KELDA_BODY_COULDNT_CREATE_ERROR_REPORT_TRY_AGAIN");
  _messageFont = SFont::Create(L"Segoe UI", -16, 400, 0);
  _buttonFont = SFont::Create(L"Segoe UI", -17, 600, 0);
  SRect r;
  GetRect(r, kLocalLogical, 1);
  SetUpPanelButton(okButton, Text(L"WINTOLV_OOBE_OK"), _buttonFont.get(), this);
  CreatePanelButton(okButton, L"Button_OK", this, r.Width());
}

void SReportFailedPanel::OnSize(int width, int) { PlacePanelButton(okButton, width); }

void SReportFailedPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  const int w = TextWidth(*this, r);
  dc->FillRectangle(SRect(0, 0, r.Width(), r.Height()), kReportPanelBackground, 0);
  const Wrapped message = Wrap(_message, _messageFont.get(), w);
  const double top = r.Height() / 3 - message.lineHeight;
  DrawOn(dc, _message, SRect(24, top, 24 + w, top + message.Height()), kWrappedCentred, _messageFont.get(),
         kReportMainText, kReportPanelBackground);
}

void SReportFailedPanel::Button_Clicked(SButton* button) {
  constexpr const wchar_t* kFunction = L"SReportFailedPanel::Button_Clicked";
  Enter(kFunction);
  if (button == &okButton) _host.SendUserMessage(UM_CLOSE_REPORT_WINDOW);
  Leave(kFunction);
}

// --- The notice --------------------------------------------------------------------------------

SReportNoticePanel::SReportNoticePanel() = default;
SReportNoticePanel::~SReportNoticePanel() = default;

void SReportNoticePanel::OnCreate() {
  _title = Text(L"PC_KELDA_BODY_KELDA_FOR_PC");
  _body = Text(L"PC_KELDA_BODY_AN_ERROR_LOG_HAS_BEEN_CREATED_AND_SAVED_TO_THE_DESKTOP");
  _bodyFont = SFont::Create(L"Segoe UI", -14, 400, 0);
  _unusedFont = SFont::Create(L"Segoe UI", -16, 400, 0);
  _titleFont = SFont::Create(L"Segoe UI", -18, 600, 0);
  if (!_logo) _logo = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(321));
}

void SReportNoticePanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(SRect(0, 0, r.Width(), r.Height()), kReportNoticeBackground, 0);
  if (_logo) {
    const SPoint at(24, 24);
    const SSize size(24, 24);
    dc->DrawImage(_logo.get(), &at, &size, 0, 0);
  }
  DrawOn(dc, _title, SRect(57, 24, r.Width() - 48, 57), win::DT_SINGLELINE, _titleFont.get(), kNoticeText,
         kReportNoticeBackground);
  DrawOn(dc, _body, SRect(24, 66, r.Width() - 24, r.Height() - 9), win::DT_WORDBREAK, _bodyFont.get(),
         kNoticeText, kReportNoticeBackground);
}

void SReportNoticePanel::Button_Clicked(SButton*) {
  constexpr const wchar_t* kFunction = L"SReportNoticePanel::Button_Clicked";
  Enter(kFunction);
  Leave(kFunction);
}
