#include "toolkit/core/SWindowFrame.h"

#include <algorithm>
#include <cwchar>

#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "platform/gdi/Presentation.h"
#include "toolkit/rendering/SDisplayValues.h"

namespace {

// The frames whose windows exist, oldest first.
std::vector<SWindowFrame*>& Frames() {
  static std::vector<SWindowFrame*> frames;
  return frames;
}

void Forget(SWindowFrame* frame) { std::erase(Frames(), frame); }

}  // namespace

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SWindowFrame, win::CWnd)
ON_WM_CREATE()
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SHOWWINDOW()
ON_WM_WINDOWPOSCHANGED()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_MOUSELEAVE()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_KILLFOCUS()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCHITTEST()
ON_WM_SETCURSOR()
ON_WM_TIMER()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_ACTIVATE()
ON_WM_ACTIVATEAPP()
ON_WM_MOUSEACTIVATE()
ON_MESSAGE(win::WM_IDLEUPDATECMDUI, &SWindowFrame::OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

SWindowFrame::SWindowFrame(win::CWnd* owner) : _owner(owner) {}

SWindowFrame::~SWindowFrame() {
  if (m_hWnd) DestroyWindow();
  Forget(this);
}

std::vector<SWindowFrame*> SWindowFrame::GetFrames() { return Frames(); }

BOOL SWindowFrame::CreateFrame(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style,
                               const SRect& rect, win::CWnd* parent, UINT id, void* parameter, int mode) {
  double width = rect.Width(), height = rect.Height();
  const double ui = GetDisplayValues().uiScale;
  if (mode == 1 && ui != 1.0) {
    width *= ui;
    height *= ui;
  }
  clientSize = SSize(width, height);
  // With the old mode first: from mode 2 on, the created size stays the design size.
  UpdateScale();
  scaleMode = mode;
  UpdateScale();
  const RECT at{LONG(rect.left), LONG(rect.top), LONG(rect.left + width), LONG(rect.top + height)};
  return CreateEx(exStyle, className, title, style, at, parent, id, parameter);
}

void SWindowFrame::UpdateScale() {
  const double ui = GetDisplayValues().uiScale;
  if (scaleMode == 0) {
    logicalSize = clientSize;
    scale = 1.0;
    return;
  }
  if (scaleMode == 1) logicalSize = SSize(clientSize.width / ui, clientSize.height / ui);
  if (logicalSize.width != 0 && logicalSize.height != 0)
    scale = std::max(clientSize.width / logicalSize.width, clientSize.height / logicalSize.height);
  else if (scaleMode == 1)
    scale = ui;
}

BOOL SWindowFrame::PreCreateWindow(win::CREATESTRUCTW& cs) {
  if (!CWnd::PreCreateWindow(cs)) return FALSE;
  if (!cs.lpszClass)
    cs.lpszClass = win::AfxRegisterWndClass(
        win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW, win::LoadCursorW(nullptr, win::IDC_ARROW),
        reinterpret_cast<HBRUSH>(uintptr_t(win::COLOR_WINDOW + 1)), nullptr);
  return TRUE;
}

BOOL SWindowFrame::PreTranslateMessage(MSG* msg) {
  // No frame of the toolkit sets an accelerator table.
  if (agent.PreTranslateMessage(msg)) return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

BOOL SWindowFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (win::HIWORD(wParam) == 0) SetFocus();
  const std::vector<ICommandDelegate*> delegates = commandDelegates;
  for (ICommandDelegate* delegate : delegates)
    if (delegate) delegate->Command_Executed(wParam, lParam);
  return CWnd::OnCommand(wParam, lParam);
}

// --- Modal runs --------------------------------------------------------------------------------

int SWindowFrame::DoModal() { return RunModal(false); }

int SWindowFrame::DoModalForeground() { return RunModal(true); }

int SWindowFrame::RunModal(bool foreground) {
  SDispatcher* dispatcher = SDispatcher::GetInstance();
  dispatcherFrame.continueRunning = 1;
  if (!CreateModalWindow(win::AfxGetMainWnd(), clientSize, 0) || !m_hWnd) return 0;
  CenterWindow();
  SWindowFrame* ownerFrame = foreground ? nullptr : dynamic_cast<SWindowFrame*>(_owner);
  if (ownerFrame) ownerFrame->SetDisable(1);
  PlayShowAnimation();
  ShowWindow(win::SW_SHOW);
  if (foreground) SetForegroundWindow();
  if (dispatcher) dispatcher->PushFrame(&dispatcherFrame);
  if (!foreground && _owner) {
    if (ownerFrame) ownerFrame->SetDisable(0);
    if (_owner->m_hWnd) _owner->SetFocus();
  }
  if (m_hWnd) DestroyWindow();
  return 1;
}

// --- Messages ----------------------------------------------------------------------------------

int SWindowFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->SetCurrentFrameWindow(this);
  if (opaque == 1) {
    agent.Attach(1, nullptr);
  } else {
    ModifyStyleEx(0, win::WS_EX_LAYERED);
    agent.Attach(0, this);
  }
  // "/windowbasefinder" links the agent to the finder of the first frame without an owner,
  // which, like every frame's, does nothing.
  win::CWinApp* app = win::AfxGetApp();
  if (app && app->m_lpCmdLine && std::wcsstr(app->m_lpCmdLine, L"/windowbasefinder")) {
    win::CWnd* top = this;
    while (auto* frame = dynamic_cast<SWindowFrame*>(top)) {
      if (!frame->_owner) break;
      top = frame->_owner;
    }
    auto* root = dynamic_cast<SWindowFrame*>(top);
    if (root && root->m_hWnd && win::IsWindow(root->m_hWnd)) {
      agent.SetFinder(root);
      _finderLinked = 1;
    }
  }
  Frames().push_back(this);
  return 0;
}

void SWindowFrame::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  clientSize = SSize(cx, cy);
  UpdateScale();
  agent.OnSize(type, cx, cy);
}

void SWindowFrame::OnPaint() {
  win::PAINTSTRUCT paint{};
  win::BeginPaint(m_hWnd, &paint);
  agent.OnPaint();
  win::EndPaint(m_hWnd, &paint);
}

BOOL SWindowFrame::OnEraseBkgnd(win::CDC*) { return TRUE; }

void SWindowFrame::OnShowWindow(BOOL show, UINT status) {
  agent.InvalidateAll();
  CWnd::OnShowWindow(show, status);
}

void SWindowFrame::OnWindowPosChanged(win::WINDOWPOS* pos) {
  CWnd::OnWindowPosChanged(pos);
  agent.InvalidateAll();
}

void SWindowFrame::OnMouseMove(UINT flags, win::CPoint point) {
  agent.OnMouseMove(flags, point.x, point.y);
  CWnd::OnMouseMove(flags, point);
}

void SWindowFrame::OnLButtonDown(UINT flags, win::CPoint point) {
  agent.OnLButtonDown(flags, point.x, point.y);
  CWnd::OnLButtonDown(flags, point);
}

void SWindowFrame::OnLButtonUp(UINT flags, win::CPoint point) {
  agent.OnLButtonUp(flags, point.x, point.y);
  CWnd::OnLButtonUp(flags, point);
}

void SWindowFrame::OnLButtonDblClk(UINT flags, win::CPoint point) {
  agent.OnLButtonDblClk(flags, point.x, point.y);
  CWnd::OnLButtonDblClk(flags, point);
}

void SWindowFrame::OnRButtonDown(UINT flags, win::CPoint point) {
  agent.OnRButtonDown(flags, point.x, point.y);
  CWnd::OnRButtonDown(flags, point);
}

void SWindowFrame::OnRButtonUp(UINT flags, win::CPoint point) {
  agent.OnRButtonUp(flags, point.x, point.y);
  CWnd::OnRButtonUp(flags, point);
}

BOOL SWindowFrame::OnMouseWheel(UINT flags, short delta, win::CPoint point) {
  agent.OnMouseWheel(flags, delta, point.x, point.y);
  return CWnd::OnMouseWheel(flags, delta, point);
}

void SWindowFrame::OnMouseLeave() {
  agent.OnMouseLeave();
  CWnd::OnMouseLeave();
}

void SWindowFrame::OnNcLButtonDblClk(UINT hit, win::CPoint point) {
  agent.OnNcLButtonDblClk(hit, point.x, point.y);
  CWnd::OnNcLButtonDblClk(hit, point);
}

void SWindowFrame::OnKillFocus(win::CWnd* newFocus) {
  agent.OnKillFocus(newFocus);
  CWnd::OnKillFocus(newFocus);
}

void SWindowFrame::OnNcLButtonDown(UINT hit, win::CPoint point) {
  if (!agent.OnNcLButtonDown(hit, point.x, point.y)) CWnd::OnNcLButtonDown(hit, point);
}

LRESULT SWindowFrame::OnNcHitTest(win::CPoint point) {
  const LRESULT framework = CWnd::OnNcHitTest(point);
  if (framework != win::HTCLIENT) return framework;
  return agent.OnNcHitTest(point.x, point.y);
}

BOOL SWindowFrame::OnSetCursor(win::CWnd* window, UINT hit, UINT message) {
  if (agent.OnSetCursor(window, hit, message)) return TRUE;
  return CWnd::OnSetCursor(window, hit, message);
}

void SWindowFrame::OnTimer(UINT_PTR id) { agent.OnTimer(id); }

void SWindowFrame::OnDestroy() {
  agent.OnDestroy();
  // A modal run over a window that goes without WM_CLOSE would never end.
  dispatcherFrame.continueRunning = 0;
  Forget(this);
  CWnd::OnDestroy();
}

void SWindowFrame::OnClose() {
  dispatcherFrame.continueRunning = 0;
  CWnd::OnClose();
}

void SWindowFrame::OnActivate(UINT state, win::CWnd* other, BOOL minimized) {
  // While a node holds the mouse, activation reaches no node.
  if (!agent.GetCaptureTarget()) {
    if (state == win::WA_ACTIVE || state == win::WA_CLICKACTIVE) {
      if (SWindowBase* root = agent.GetRoot()) root->DispatchWindowActivate(other);
      if (SWindowBase* focus = agent.GetFocusTarget()) focus->DispatchFocus(1);
      agent.SetActive(1);
    } else if (state == win::WA_INACTIVE) {
      if (SWindowBase* root = agent.GetRoot()) root->DispatchWindowDeactivate(other);
    }
  }
  CWnd::OnActivate(state, other, minimized);
}

void SWindowFrame::OnActivateApp(BOOL active, DWORD threadId) {
  if (!agent.GetCaptureTarget()) {
    if (active) {
      if (SWindowBase* root = agent.GetRoot()) root->DispatchAppActivate();
    } else {
      if (SWindowBase* root = agent.GetRoot()) root->DispatchAppDeactivate();
      if (SWindowBase* focus = agent.GetFocusTarget()) focus->DispatchFocus(0);
      agent.SetActive(0);
    }
  }
  CWnd::OnActivateApp(active, threadId);
}

int SWindowFrame::OnMouseActivate(win::CWnd* topLevel, UINT hit, UINT message) {
  if (hit != win::HTCLIENT) return int(win::MA_ACTIVATE);
  return CWnd::OnMouseActivate(topLevel, hit, message);
}

LRESULT SWindowFrame::OnIdleUpdateCmdUI(WPARAM, LPARAM) {
  OnIdleUpdate();
  return 0;
}
