#include "toolkit/popups/SPopupFrame.h"

#include "corvex/Log.h"
#include "lindra/Lindra.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "platform/win/Monitors.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"

namespace {

constexpr DWORD kZoomDuration = 250;
constexpr double kZoomScale = 0.9;
constexpr int kZoomAnimation = 0;

// Sends WM_CLOSE to the window of a node's agent while it still is a window.
void CloseFrameOf(SWindowBase* node) {
  win::CWnd* frame = node->GetFrame();
  const HWND hwnd = frame ? frame->m_hWnd : nullptr;
  if (hwnd && win::IsWindow(hwnd)) win::SendMessageW(hwnd, win::WM_CLOSE, 0, 0);
}

}  // namespace

bool PopupAnimationsRun() { return SAnimationEngine::IsEnabled() != 0; }

// --- SPopupPanel -------------------------------------------------------------------------------

void SPopupPanel::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  if (style == 1) {
    dc->FillRectangle(r, 0xF6F6F6, 0);
    dc->DrawRectangle(r, 1, 0);
  } else if (style == 3) {
    dc->FillRectangle(r, 0xFCFCFC, 16);
  }
}

void SPopupPanel::OnClose() {
  _Log(1, L"SPopupPanel::OnClose", __LINE__, L"[%s](+)", L"SPopupPanel::OnClose");
  SWindowBase::OnClose();
}

void SPopupPanel::OnStartAnimation(int /*id*/) { _opacity = 0; }

void SPopupPanel::OnAnimation(int /*id*/, double progress) {
  if (progress < 1) return;
  if (phase == 1) {
    phase = 0;  // open
    return;
  }
  phase = 1;  // the zoom out has ended
  CloseFrameOf(this);
}

// --- SPopupTitleBar ----------------------------------------------------------------------------

SPopupTitleBar::SPopupTitleBar() = default;
SPopupTitleBar::~SPopupTitleBar() = default;

void SPopupTitleBar::OnCreate() {
  scale = float(GetDisplayValues().uiScale);
  titleFont = SFont::Create(L"Segoe UI", -12, 400, 0);
  static const wchar_t* const kPictures[6] = {
      L"/image/MorvaneKeldaControls/title_ic_close_n.png",
      L"/image/MorvaneKeldaControls/title_ic_close_h.png",
      L"/image/MorvaneKeldaControls/title_ic_close_p.png",
      L"/image/MorvaneKeldaControls/title_ic_minimize_n.png",
      L"/image/MorvaneKeldaControls/title_ic_minimize_h.png",
      L"/image/MorvaneKeldaControls/title_ic_minimize_p.png",
  };
  for (int i = 0; i < 6; ++i)
    if (!images[i]) images[i] = SImage::FromFile(GetSkinImagePath(nullptr, kPictures[i]));

  struct Button {
    SImageButton* button;
    int first;  // the button's first picture
    const wchar_t* tip;
    SSize size;
    SMargin margin;
    const wchar_t* name;
  } buttons[] = {
      {&closeButton, 0, L"W10_HOMEWISE_CLOSE", SSize(40, 32), SMargin(-1, 0, 0, -1), L"CloseButton"},
      {&minButton, 3, L"PC_KELDA_BODY_MINIMIZE", SSize(32, 32), SMargin(-1, 0, 48, -1), L"MinButton"},
  };
  for (Button& b : buttons) {
    b.button->SetImages(images[b.first].get(), images[b.first + 1].get(), images[b.first + 2].get(), nullptr);
    b.button->hoverRedraw = 1;
    b.button->stretch = 1;
    b.button->centre = 0;
    SetDefaultToolTip(b.button, std::wstring(AfxGetStrRes(b.tip).GetString()), 1);
    b.button->Create(b.name, this, &b.margin, b.size, 0);
  }
}

void SPopupTitleBar::OnClose() {
  _Log(1, L"SPopupTitleBar::OnClose", __LINE__, L"[%s](+)", L"SPopupTitleBar::OnClose");
  SWindowBase::OnClose();
  // No button keeps a picture that goes.
  closeButton.SetImages(nullptr, nullptr, nullptr, nullptr);
  minButton.SetImages(nullptr, nullptr, nullptr, nullptr);
  for (auto& image : images) image.reset();
  _Log(1, L"SPopupTitleBar::OnClose", __LINE__, L"[%s](-)", L"SPopupTitleBar::OnClose");
}

void SPopupTitleBar::OnRender(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0xF6F6F6, 0);
  if (title.empty()) return;
  const SRect text(12, r.top, r.Width() - 8 - 80 * scale, r.bottom);
  dc->DrawText(title, text, win::DT_VCENTER, titleFont.get(), 0x010101, 1, 0xFF, 0, 0);
}

int SPopupTitleBar::OnMouseEnter(const SEvent&) {
  Invalidate();
  return 1;
}

void SPopupTitleBar::OnMouseLeave() { Invalidate(); }

void SPopupTitleBar::OnWindowActivate(win::CWnd*) {
  win::CWnd* frame = GetFrame();
  if (frame && frame->m_hWnd && win::IsWindow(frame->m_hWnd)) frame->SetFocus();
}

void SPopupTitleBar::DrawBackground(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0xFFFFFF, 0);
}

// --- SPopupFrame -------------------------------------------------------------------------------

// The message map names the messages of the window layer unqualified.
using namespace win;

int SPopupFrame::s_titleBarHeight = 32;

BEGIN_MESSAGE_MAP(SPopupFrame, SWindowFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

SPopupFrame::SPopupFrame(win::CWnd* owner, int style_, int centreOnMonitor_)
    : SWindowFrame(owner), rootPanel(style_), centreOnMonitor(centreOnMonitor_), style(style_) {
  opaque = 0;
  s_titleBarHeight = 32;
}

SPopupFrame::~SPopupFrame() {
  if (m_hWnd) DestroyWindow();
}

BOOL SPopupFrame::CreateModalWindow(win::CWnd* /*parent*/, const SSize& size, int /*reserved*/) {
  const wchar_t* cls = win::AfxRegisterWndClass(win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW,
                                                win::LoadCursorW(nullptr, win::IDC_ARROW), nullptr, nullptr);
  return CreateFrame(win::WS_EX_TOOLWINDOW, cls, L"Modal Popup", win::WS_POPUP | win::WS_CLIPCHILDREN,
                     SRect(0, 0, size.width, size.height), GetOwnerWnd(), 0, nullptr, 1);
}

void SPopupFrame::PlayShowAnimation() {
  if (animated != 1 || !PopupAnimationsRun()) return;
  std::unique_ptr<SDC> snapshot = rootPanel.CreateSnapshot();
  if (!snapshot) return;
  rootPanel.StartAnimation(kZoomAnimation, kZoomDuration, 1, 14,
                           std::make_unique<SZoomingTransition>(nullptr, std::move(snapshot), kZoomScale), 0);
}

void SPopupFrame::CloseWithAnimation() {
  if (animated == 0 || !PopupAnimationsRun()) {
    if (m_hWnd) SendMessage(win::WM_CLOSE);
    return;
  }
  rootPanel.phase = 0;
  std::unique_ptr<SDC> snapshot = rootPanel.CreateSnapshot();
  if (!snapshot) return;
  rootPanel.StartAnimation(kZoomAnimation, kZoomDuration, 1, 13,
                           std::make_unique<SZoomingTransition>(std::move(snapshot), nullptr, kZoomScale), 0);
}

void SPopupFrame::SetPanelVisible(int flag) { rootPanel.SetVisible(flag); }

int SPopupFrame::IsPanelVisible() { return rootPanel.IsVisible(); }

void SPopupFrame::Button_Clicked(SButton* button) {
  if (!button) return;
  const std::wstring& name = button->GetName();
  if (name == L"CloseButton")
    CloseWithAnimation();
  else if (name == L"MinButton")
    SendMessage(win::WM_SYSCOMMAND, win::SC_MINIMIZE, 0);
}

int SPopupFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (SWindowFrame::OnCreate(cs) == -1) return -1;
  rootPanel.CreateRoot(L"PopupPanel", &agent);
  if (style == 1) {
    const SMargin top(1, 1, 1, -1);
    titleBar.Create(L"PopupTitleBar", &rootPanel, &top, SSize(0, s_titleBarHeight), 1, 0);
    titleBar.closeButton.delegate = this;
    titleBar.minButton.delegate = this;
    const SMargin below(1, s_titleBarHeight + 1, 1, 1);
    contentArea.Create(L"ContentArea", &rootPanel, &below, SSize(0, 0), 1, 0);
  } else if (style == 3) {
    const SMargin all(0, 0, 0, 0);
    contentArea.Create(L"ContentArea", &rootPanel, &all, SSize(0, 0), 1, 0);
  }
  return 0;
}

void SPopupFrame::OnClose() {
  _Log(1, L"SPopupFrame::OnClose", __LINE__, L"[%s](+)", L"SPopupFrame::OnClose");
  if (win::CWnd* owner = GetOwnerWnd(); owner && owner->m_hWnd) owner->SetForegroundWindow();
  // Ends the modal loop and destroys the window.
  SWindowFrame::OnClose();
  _Log(1, L"SPopupFrame::OnClose", __LINE__, L"[%s](-)", L"SPopupFrame::OnClose");
}

void SPopupFrame::OnShowWindow(BOOL show, UINT status) {
  _Log(1, L"SPopupFrame::OnShowWindow", __LINE__, L"[%s](+)", L"SPopupFrame::OnShowWindow");
  SWindowFrame::OnShowWindow(show, status);
  if (!show) return;
  if (centreOnMonitor == 0) {
    CenterWindow(GetOwnerWnd());
    return;
  }
  // The monitor's whole rectangle, taskbar included.
  RECT window{};
  GetWindowRect(&window);
  win::MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!win::GetMonitorInfoW(win::MonitorFromRect(&window, win::MONITOR_DEFAULTTONEAREST), &info)) return;
  const RECT& m = info.rcMonitor;
  const double width = clientSize.width, height = clientSize.height;
  const int x = int(m.left + (m.right - m.left - width) * 0.5);
  const int y = int(m.top + (m.bottom - m.top - height) * 0.5);
  SetWindowPos(nullptr, x, y, int(width), int(height), 0);
}
