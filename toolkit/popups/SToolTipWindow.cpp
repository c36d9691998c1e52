#include "toolkit/popups/SToolTipWindow.h"

#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "platform/win/Monitors.h"
#include "toolkit/popups/SToolTipContent.h"

namespace {

SToolTipWindow* gInstance = nullptr;

}  // namespace

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SToolTipWindow, SWindowFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

SToolTipWindow::SToolTipWindow() : SWindowFrame(nullptr) { opaque = 0; }

SToolTipWindow* SToolTipWindow::GetInstance() {
  if (!gInstance) {
    gInstance = new SToolTipWindow();
    const wchar_t* cls = win::AfxRegisterWndClass(win::CS_HREDRAW | win::CS_VREDRAW);
    gInstance->CreateFrame(win::WS_EX_TOPMOST | win::WS_EX_TOOLWINDOW, cls, L"ToolTip", win::WS_POPUP,
                           SRect(), nullptr, 0, nullptr, 1);
  }
  return gInstance;
}

SToolTipWindow* SToolTipWindow::Existing() { return gInstance; }

void SToolTipWindow::KillTimers() {
  if (m_hWnd) {
    KillTimer(kShowTimer);
    KillTimer(kHideTimer);
    // A hide between the show timer and the deferred show must not show the window after all.
    KillTimer(kDeferredShowTimer);
  }
  _showTimer = _hideTimer = 0;
}

void SToolTipWindow::ShowToolTip(SToolTipContent* content) {
  if (!content) return;
  ShowWindow(win::SW_HIDE);
  if (_current) _current->SetVisible(0);
  const std::wstring name = content->GetName();
  auto found = _panels.find(name);
  if (found == _panels.end()) {
    std::unique_ptr<SToolTipPanel> panel = content->CreatePanel();
    const SMargin margin(0, 0, 0, 0);
    panel->Create(name, &_topPanel, &margin, SSize(-1, -1), 1, 0);
    found = _panels.emplace(name, std::move(panel)).first;
  }
  _current = found->second.get();
  _current->SetVisible(0);
  _current->content = content;
  _current->OnContentChanged();
  KillTimers();
  _hidePending = 0;
  _showTimer = m_hWnd ? SetTimer(kShowTimer, UINT(content->showDelay)) : 0;
}

void SToolTipWindow::OnShowTimer() {
  KillTimers();
  POINT cursor{};
  if (!win::GetCursorPos(&cursor) || !_current || !_current->content) return;
  SToolTipContent* content = _current->content;
  if (content->showDelay != 0) {
    // The mouse left the owner during the delay: nothing shows.
    SRect owner;
    if (content->owner) content->owner->GetRect(owner, kScreen, 1);
    if (!content->owner || cursor.x < owner.left || cursor.x > owner.right || cursor.y < owner.top ||
        cursor.y > owner.bottom)
      return;
  }
  win::MONITORINFO info{};
  info.cbSize = sizeof(info);
  win::GetMonitorInfoW(win::MonitorFromPoint(cursor, win::MONITOR_DEFAULTTONEAREST), &info);
  const SRect r = _current->CalcWindowRect(cursor, info.rcMonitor);
  _mouseOver = 0;
  _current->SetVisible(1);
  // The window takes the rectangle as it is: it is in screen pixels already.
  clientSize = SSize(r.Width(), r.Height());
  UpdateScale();
  win::SetWindowPos(m_hWnd, win::HWND_TOPMOST, int(r.left), int(r.top), int(clientSize.width),
                    int(clientSize.height), win::SWP_NOACTIVATE);
  SetTimer(kDeferredShowTimer, 10);
  if (content->showDelay == 0) SetFocus();
}

void SToolTipWindow::OnTimer(UINT_PTR id) {
  if (_showTimer && id == _showTimer) {
    OnShowTimer();
  } else if (id == kDeferredShowTimer) {
    KillTimer(kDeferredShowTimer);
    if (!_current) return;
    win::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                      win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOMOVE | win::SWP_NOSIZE);
    if (_current->content) _hideTimer = SetTimer(kHideTimer, UINT(_current->content->displaySeconds) * 1000u);
  } else if (_hideTimer && id == _hideTimer) {
    HideToolTip();
  } else {
    SWindowFrame::OnTimer(id);
  }
}

void SToolTipWindow::HideToolTip() {
  KillTimers();
  SToolTipContent* content = _current ? _current->content : nullptr;
  if (content && content->owner && content->owner->IsCreated() && _mouseOver == 1) {
    _hidePending = 1;
    return;
  }
  Hide();
}

void SToolTipWindow::Hide() {
  if (!_current) return;
  ShowWindow(win::SW_HIDE);
  _current->content = nullptr;
  _current->OnContentChanged();
  _current->SetVisible(0);
  _current = nullptr;
}

void SToolTipWindow::ForgetContent(SToolTipContent* content) {
  if (!content) return;
  for (auto& [name, panel] : _panels) {
    if (panel->content != content) continue;
    if (panel.get() == _current) {
      KillTimers();
      _hidePending = 0;
      Hide();
    } else {
      panel->content = nullptr;
      panel->OnContentChanged();
    }
  }
}

int SToolTipWindow::OnCreate(win::CREATESTRUCTW* cs) {
  if (SWindowFrame::OnCreate(cs) == -1) return -1;
  _topPanel.Create(L"TopPanel", &agent);
  return 0;
}

void SToolTipWindow::OnDestroy() {
  KillTimers();
  SWindowFrame::OnDestroy();
}

void SToolTipWindow::OnMouseMove(UINT flags, win::CPoint point) {
  _mouseOver = 1;
  SWindowFrame::OnMouseMove(flags, point);
}

void SToolTipWindow::OnMouseLeave() {
  _mouseOver = 0;
  if (_hidePending) {
    _hidePending = 0;
    HideToolTip();
  }
  SWindowFrame::OnMouseLeave();
}
