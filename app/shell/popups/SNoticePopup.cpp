#include "app/shell/SNoticePopup.h"

#include <algorithm>

#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "lindra/Lindra.h"
#include "platform/win/Monitors.h"
#include "platform/afx/MessageCrackers.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

constexpr int kTextFormat = 272;  // word break, no clipping
constexpr unsigned kTitleFont = 14, kMessageFont = 13, kButtonFont = 16;
constexpr WORD kIconResource = 21987;
constexpr int kTaskbarDistance = 20;

SRect Measure(const std::wstring& text, unsigned fontId) {
  const SRect box(0, 0, 1000, 1000);
  return MeasureText(text, &box, 0, SFontTable::GetFont(fontId), 0);
}

}  // namespace

// --- SNoticePopupPanel -------------------------------------------------------------------------

SNoticePopupPanel::SNoticePopupPanel(SNoticePopup* owner, std::wstring title, std::wstring message, int type)
    : ownerPopup(owner), titleText(std::move(title)), messageText(std::move(message)), noticeType(type) {
  std::fill(std::begin(setNowButton.textColours), std::end(setNowButton.textColours), 0xFFFFFFu);
}

SNoticePopupPanel::~SNoticePopupPanel() = default;

void SNoticePopupPanel::OnCreate() {
  constexpr const wchar_t* kWho = L"SNoticePopupPanel::OnCreate";
  if (!icon) icon = SImage::FromResource(nullptr, win::MAKEINTRESOURCEW(kIconResource));

  const SRect title = Measure(titleText, kTitleFont);
  _Log(1, kWho, __LINE__, L"Title Width = %f, Title Height = %f", title.Width(), title.Height());
  titleLabel.text = titleText;
  titleLabel.fixedSize = SSize(title.Width(), title.Height());
  titleLabel.textFormat = kTextFormat;
  titleLabel.font = SFontTable::GetFont(kTitleFont);
  titleLabel.textColour = titleLabel.disabledTextColour = 0xFFFFFF;
  const SMargin titleAt(48, 24, -1, -1);
  titleLabel.Create(L"NoticeTitle", this, &titleAt, titleLabel.fixedSize, 1, 0);

  messageLabel.text = messageText;
  messageLabel.fixedSize = SSize(398, 120);
  messageLabel.textFormat = kTextFormat;
  messageLabel.font = SFontTable::GetFont(kMessageFont);
  messageLabel.textColour = messageLabel.disabledTextColour = 0xFFFFFF;
  const SMargin messageAt(48, 44, -1, -1);
  messageLabel.Create(L"NoticeMessage", this, &messageAt, messageLabel.fixedSize, 1, 0);

  const std::wstring caption = AfxGetStrRes(L"PC_KELDA_BODY_SET_NOW").GetString();
  const SRect measured = Measure(caption, kButtonFont);
  const SSize buttonSize(std::max(measured.Width(), 80.0), std::max(measured.Height(), 24.0));
  setNowButton.font = SFontTable::GetFont(kButtonFont);
  // An empty text keeps the button at its least size; a wider one widens it once created.
  if (!caption.empty()) setNowButton.caption = caption;
  std::fill(std::begin(setNowButton.textColours), std::end(setNowButton.textColours), 0x3F6CF3u);
  const unsigned backgrounds[4] = {0x3E3E3E, 0x3E3E3E, 0x3E3E3E, 0x7FFAFAFA};
  std::copy(std::begin(backgrounds), std::end(backgrounds), setNowButton.backgroundColours);
  setNowButton.delegate = this;
  const SMargin buttonAt(-1, -1, 10, 10);
  setNowButton.Create(L"btnSetNow", this, &buttonAt, buttonSize, 1, 0);
  if (noticeType == 0) setNowButton.SetVisible(0);
}

void SNoticePopupPanel::OnClose() {
  icon.reset();
  SWindowBase::OnClose();
}

void SNoticePopupPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0x3E3E3E, 0);
  if (icon) {
    const SPoint at(20, 24);
    const SSize size(24, 24);
    dc->DrawImage(icon.get(), &at, &size, 0, 0);
  }
}

void SNoticePopupPanel::Button_Clicked(SButton* button) {
  if (button != &setNowButton || !ownerPopup) return;
  if (win::CWnd* owner = ownerPopup->GetOwnerWnd(); owner && owner->m_hWnd)
    win::PostMessageW(owner->m_hWnd, win::WM_COMMAND, SNoticePopup::kSettingsCommand,
                      reinterpret_cast<LPARAM>(owner->m_hWnd));
  if (ownerPopup->m_hWnd) win::PostMessageW(ownerPopup->m_hWnd, win::WM_CLOSE, 0, 0);
}

// --- SNoticePopup ------------------------------------------------------------------------------

using namespace win;

SNoticePopup* SNoticePopup::s_currentPopup = nullptr;

BEGIN_MESSAGE_MAP(SNoticePopup, SPopupFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

SNoticePopup::SNoticePopup(win::CWnd* owner, const std::wstring& title, const std::wstring& message, int noticeType)
    : SPopupFrame(owner, 1, 1), panel(this, title, message, noticeType) {}

SNoticePopup::~SNoticePopup() {
  if (s_currentPopup == this) s_currentPopup = nullptr;
  if (m_hWnd) DestroyWindow();
}

void SNoticePopup::ShowPopup(const std::wstring& title, const std::wstring& message, win::CWnd* owner,
                             int noticeType) {
  if (!s_currentPopup) {
    SNoticePopup popup(owner, title, message, noticeType);
    s_currentPopup = &popup;
    popup.clientSize = SSize(kWidth, kHeight);
    popup.UpdateScale();
    // A window that cannot be made runs no loop: the call still returns and frees the slot.
    if (!popup.DoModalForeground())
      _Log(1, L"SNoticePopup::ShowPopup", __LINE__, L"The notice's window could not be made.");
    s_currentPopup = nullptr;
    return;
  }
  if (s_currentPopup->m_hWnd) {
    _Log(1, L"SNoticePopup::ShowPopup", __LINE__, L"Activate SettingsPopup.");
    s_currentPopup->SetActiveWindow();
  }
}

void SNoticePopup::CloseCurrentPopup() {
  if (s_currentPopup && s_currentPopup->m_hWnd) s_currentPopup->PostMessage(WM_CLOSE);
  s_currentPopup = nullptr;
}

win::POINT SNoticePopup::PlaceBesideTaskbar(const win::RECT& t, UINT edge, int w, int h, bool rightToLeft) {
  constexpr int d = kTaskbarDistance;
  switch (edge) {
    case ABE_LEFT:
      return POINT{t.right + d, t.bottom - h - d};
    case ABE_TOP:
      return POINT{rightToLeft ? t.left + d : t.right - w - d, t.bottom + d};
    case ABE_RIGHT:
      return POINT{t.left - w - d, t.bottom - h - d};
    case ABE_BOTTOM:
      return POINT{rightToLeft ? t.left + d : t.right - w - d, t.top - h - d};
    default:
      return POINT{0, 0};
  }
}

int SNoticePopup::OnCreate(win::CREATESTRUCTW* cs) {
  scale = float(GetDisplayValues().uiScale);
  if (SPopupFrame::OnCreate(cs) == -1) return -1;
  if (titleBar.IsCreated()) titleBar.closeButton.SetVisible(0);
  const SMargin all(0, 0, 0, 0);
  panel.Create(L"Noti_Info", &contentArea, &all, SSize(0, 0), 1, 0);
  return 0;
}

void SNoticePopup::OnClose() {
  _Log(1, L"SNoticePopup::OnClose", __LINE__, L"[%s(+)] ", L"SNoticePopup::OnClose");
  s_currentPopup = nullptr;
  SPopupFrame::OnClose();
  _Log(1, L"SNoticePopup::OnClose", __LINE__, L"[%s(-)] ", L"SNoticePopup::OnClose");
}

void SNoticePopup::OnShowWindow(BOOL show, UINT status) {
  _Log(1, L"SNoticePopup::OnShowWindow", __LINE__, L"[%s] bShow: %d | nStatus: %d", L"SNoticePopup::OnShowWindow",
       int(show), int(status));
  SWindowFrame::OnShowWindow(show, status);
  const TaskBarInfo taskbar = SUtil::GetSystemTaskBarInfo();
  const int w = int(kWidth * scale), h = int(kHeight * scale);
  const POINT at = PlaceBesideTaskbar(taskbar.rect, taskbar.appBar.uEdge, w, h, SFontTable::IsRightToLeft() != 0);
  SetWindowPos(nullptr, at.x, at.y, w, h, SWP_NOZORDER);
}
