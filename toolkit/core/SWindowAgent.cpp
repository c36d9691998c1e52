#include "toolkit/core/SWindowAgent.h"

#include <algorithm>

#include "platform/input/Clipboard.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/rendering/SFont.h"

namespace {

bool InRect(int l, int t, int r, int b, int x, int y) { return x >= l && x < r && y >= t && y < b; }

}  // namespace

SWindowAgent::SWindowAgent(ISWindowAgentFrame* frame) : _frame(frame) {}

SWindowAgent::~SWindowAgent() {
  // A frame whose window never existed never destroyed its tree: the nodes must not keep
  // pointing here.
  if (_root) _root->Destroy();
  if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->MarkDirty(this, 0);
  _drawingContext.reset();
}

void SWindowAgent::Attach(int opaque, win::CWnd* layeredWindow) {
  _opaque = opaque;
  _layeredWindow = layeredWindow;
  _drawingContext = std::make_unique<SDC>(GetFrameWnd(), opaque == 1 ? 1 : 0);
  _drawingContext->SetFilterDelegate(this);
  _drawingContext->SetRightToLeft(_frame && _frame->IsMirrorAllowed() && SFontTable::IsRightToLeft() ? 1 : 0);
  _drawingContext->CreateSurface(_width, _height, opaque == 1 ? SRenderingCore::kOpaque : SRenderingCore::kAlpha);
  _drawingContext->SetScale(_frame ? _frame->GetFrameScale() : 1.0);
}

void SWindowAgent::GetClientSize(SSize& out, int logical) {
  if (logical && _frame) {
    out = _frame->GetFrameLogicalSize();
    return;
  }
  RECT client{};
  if (win::CWnd* wnd = GetFrameWnd()) wnd->GetClientRect(&client);
  out = SSize(client.right - client.left, client.bottom - client.top);
}

void SWindowAgent::ClientToScreen(SRect& rect) {
  win::CWnd* wnd = GetFrameWnd();
  if (!wnd) return;
  POINT origin{0, 0};
  wnd->ClientToScreen(&origin);
  rect.Offset(origin.x, origin.y);
}

void SWindowAgent::Invalidate(IWindowBase* requester) {
  SWindowBase* node = requester ? requester->GetRedrawRoot() : _root;
  if (_dirtyTarget && _dirtyTarget != node) node = _root;
  _dirtyTarget = node;
  if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->MarkDirty(this, 1);
}

void SWindowAgent::InvalidateAll() { Invalidate(nullptr); }

BOOL SWindowAgent::KillTimer(UINT_PTR id) {
  win::CWnd* wnd = GetFrameWnd();
  const BOOL killed = wnd ? wnd->KillTimer(id) : FALSE;
  if (killed) _timerMap.erase(id);
  return killed;
}

void SWindowAgent::FilterDC(SDC* dc) {
  if (_frame) _frame->OnDrawFilter(dc);
}

void SWindowAgent::OnPaint() {
  if (_root) _root->Redraw();
}

void SWindowAgent::OnSize(UINT /*type*/, int width, int height) {
  _width = width;
  _height = height;
  if (_drawingContext) {
    _drawingContext->CreateSurface(width, height, _opaque == 1 ? SRenderingCore::kOpaque : SRenderingCore::kAlpha);
    _drawingContext->SetScale(_frame ? _frame->GetFrameScale() : 1.0);
  }
  if (_root) {
    SSize logical;
    GetClientSize(logical, 1);
    _root->SetRect(SRect(0, 0, logical.width, logical.height));
    _root->DispatchSize(int(logical.width), int(logical.height));
  }
}

SEvent SWindowAgent::ClientEvent(int x, int y, double value) const { return SEvent(SPoint(x, y), value); }

SWindowBase* SWindowAgent::Receiver(int& direct) const {
  direct = _captureTarget ? 1 : 0;
  return _captureTarget ? _captureTarget : _root;
}

void SWindowAgent::SetKeys(SWindowBase* node, UINT flags) {
  node->SetControlKey((flags & win::MK_CONTROL) ? 1 : 0);
  node->SetShiftKey((flags & win::MK_SHIFT) ? 1 : 0);
}

void SWindowAgent::CursorInClient(POINT& point) const {
  win::GetCursorPos(&point);
  if (win::CWnd* wnd = GetFrameWnd()) wnd->ScreenToClient(&point);
}

void SWindowAgent::OnMouseMove(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  if (_captionDragStart.x != -10000 && _captionDragStart.y != -10000) {
    // The frame follows the cursor; no node hears of the move.
    POINT cursor{};
    win::GetCursorPos(&cursor);
    if (win::CWnd* wnd = GetFrameWnd())
      wnd->SetWindowPos(nullptr, cursor.x - _captionDragStart.x, cursor.y - _captionDragStart.y, 0, 0,
                        win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOOWNERZORDER);
    return;
  }
  int direct = 0;
  SWindowBase* receiver = Receiver(direct);
  SetKeys(receiver, flags);
  SWindowBase* node = receiver->DispatchMouseMove(ClientEvent(x, y), _hoverIncludesDisabled, direct);
  if (!node || node == _hoverTarget) return;
  if (_hoverTarget) {
    _hoverTarget->DispatchMouseLeave();
  } else if (win::CWnd* wnd = GetFrameWnd()) {
    win::TRACKMOUSEEVENT track{sizeof(win::TRACKMOUSEEVENT), win::TME_LEAVE, wnd->m_hWnd, win::HOVER_DEFAULT};
    if (!win::TrackMouseEvent(&track))
      win::OutputDebugStringW(
          win::FormatW(L"TrackMouseEvent() returns FALSE. (ERROR CODE: 0x%08x)", win::GetLastError()).c_str());
  }
  _hoverTarget = node;
  if (_finder) _finder->OnFoundWindowBase(node, GetFrameWnd());
}

void SWindowAgent::OnMouseLeave() {
  if (_hoverTarget) _hoverTarget->DispatchMouseLeave();
  _hoverTarget = nullptr;
}

void SWindowAgent::OnLButtonDown(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  SetKeys(_root, flags);
  _root->DispatchLButtonDown(ClientEvent(x, y), 0);
}

void SWindowAgent::OnLButtonUp(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  int direct = 0;
  SWindowBase* receiver = Receiver(direct);
  SetKeys(receiver, flags);
  receiver->DispatchLButtonUp(ClientEvent(x, y), direct);
}

void SWindowAgent::OnRButtonDown(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  SetKeys(_root, flags);
  _root->DispatchRButtonDown(ClientEvent(x, y), 0);
}

void SWindowAgent::OnRButtonUp(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  int direct = 0;
  SWindowBase* receiver = Receiver(direct);
  SetKeys(receiver, flags);
  receiver->DispatchRButtonUp(ClientEvent(x, y), direct);
}

void SWindowAgent::OnLButtonDblClk(UINT flags, int x, int y) {
  if (_filterMode || !_root) return;
  SetKeys(_root, flags);
  _root->DispatchLButtonDblClk(ClientEvent(x, y), 0);
}

void SWindowAgent::OnNcLButtonDblClk(UINT hit, int x, int y) {
  if (_filterMode || !_root) return;
  POINT point{x, y};
  if (win::CWnd* wnd = GetFrameWnd()) wnd->ScreenToClient(&point);
  SetKeys(_root, hit);
  _root->DispatchLButtonDblClk(ClientEvent(point.x, point.y), 0);
}

int SWindowAgent::OnNcLButtonDown(UINT hit, int x, int y) {
  win::CWnd* wnd = GetFrameWnd();
  const LPARAM at = win::MAKELPARAM(x, y);
  if (hit == win::HTCAPTION) {
    if (_fixed) return 1;
    if (wnd) wnd->SendMessage(win::WM_SYSCOMMAND, win::SC_MOVE + win::HTCAPTION, at);
    return 1;
  }
  if (hit >= win::HTLEFT && hit <= win::HTBOTTOMRIGHT) {
    if (wnd) wnd->SendMessage(win::WM_SYSCOMMAND, hit + 0xEFF7, at);
    return 1;
  }
  return 0;
}

void SWindowAgent::OnMouseWheel(UINT flags, short delta, int x, int y) {
  if (_filterMode || !_root) return;
  POINT point{x, y};
  if (win::CWnd* wnd = GetFrameWnd()) wnd->ScreenToClient(&point);
  int direct = 0;
  SWindowBase* receiver = Receiver(direct);
  SetKeys(receiver, flags);
  receiver->DispatchMouseWheel(ClientEvent(point.x, point.y, delta), direct);
}

LRESULT SWindowAgent::OnNcHitTest(int x, int y) {
  POINT point{x, y};
  win::CWnd* wnd = GetFrameWnd();
  if (wnd) wnd->ScreenToClient(&point);
  if (_resizable && !_fixed && wnd) {
    RECT c{};
    wnd->GetClientRect(&c);
    const int l = c.left, t = c.top, r = c.right, b = c.bottom;
    struct Zone {
      int l, t, r, b;
      LRESULT answer;
    };
    const Zone zones[] = {
        {l + 3, t, r - 3, t + 3, win::HTTOP},          {l + 3, b - 3, r - 15, b, win::HTBOTTOM},
        {l, t + 3, l + 3, b - 3, win::HTLEFT},         {r - 3, t + 3, r, b - 15, win::HTRIGHT},
        {l, t, l + 3, t + 3, win::HTTOPLEFT},          {r - 3, t, r, t + 3, win::HTTOPRIGHT},
        {l, b - 3, l + 3, b, win::HTBOTTOMLEFT},       {r - 15, b - 15, r, b, win::HTBOTTOMRIGHT},
    };
    for (const Zone& zone : zones)
      if (InRect(zone.l, zone.t, zone.r, zone.b, point.x, point.y)) return zone.answer;
  }
  if (!_root) return win::HTCLIENT;
  return _root->DispatchNcHitTest(ClientEvent(point.x, point.y), 0);
}

BOOL SWindowAgent::OnSetCursor(win::CWnd* /*window*/, UINT hit, UINT /*message*/) {
  if (hit != win::HTCLIENT || !_root) return FALSE;
  POINT cursor{};
  CursorInClient(cursor);
  return _root->DispatchGetCursor(ClientEvent(cursor.x, cursor.y), 0) == 1 ? TRUE : FALSE;
}

void SWindowAgent::OnTimer(UINT_PTR id) {
  auto found = _timerMap.find(id);
  if (found != _timerMap.end() && found->second) found->second->DispatchTimer(id);
}

void SWindowAgent::OnDestroy() {
  if (_root) _root->Destroy();
  if (win::CWnd* wnd = GetFrameWnd()) {
    for (const auto& entry : _timerMap) wnd->KillTimer(entry.first);
  }
  _timerMap.clear();
}

void SWindowAgent::OnKillFocus(win::CWnd* newFocus) {
  win::CWnd* wnd = GetFrameWnd();
  if (newFocus && wnd && newFocus->m_hWnd == wnd->m_hWnd) return;
  if (_root) _root->DispatchFrameKillFocus(newFocus);
}

BOOL SWindowAgent::PreTranslateMessage(MSG* message) {
  const UINT m = message->message;
  const bool keyboard = (m >= win::WM_KEYDOWN && m <= win::WM_SYSDEADCHAR) ||
                        (m >= win::WM_IME_STARTCOMPOSITION && m <= win::WM_IME_COMPOSITION);
  if (!keyboard || !_focusTarget) return FALSE;
  if (_focusTarget->PreTranslateKey(message)) return TRUE;
  const UINT key = UINT(message->wParam);
  const UINT data = UINT(message->lParam);
  if (m == win::WM_KEYDOWN && key == win::VK_TAB && !_tabOrder.empty()) {
    // A circle of the entries and the list's head, which is never focused.
    const int count = int(_tabOrder.size());
    const int head = count;
    const int start = _tabPosition < 0 ? head : _tabPosition;
    int position = start;
    for (;;) {
      position = (position + 1) % (count + 1);
      if (position == start) break;
      if (position == head) continue;
      if (_tabOrder[position]->IsVisible()) {
        _tabPosition = position;
        _tabOrder[position]->SetFocus();
        break;
      }
    }
    return TRUE;
  }
  if (m == win::WM_KEYDOWN || (m == win::WM_SYSKEYDOWN && key == win::VK_F10))
    return _focusTarget->OnKeyDown(key, data) ? TRUE : FALSE;
  if (m == win::WM_KEYUP || (m == win::WM_SYSKEYUP && key == win::VK_F10))
    return _focusTarget->OnKeyUp(key, data) ? TRUE : FALSE;
  return FALSE;
}

void SWindowAgent::AddDropTarget(SWindowBase* node) {
  if (node && !IsDropTarget(node)) _dropTargets.push_back(node);
}

void SWindowAgent::ClearTabOrder() {
  _tabOrder.clear();
  _tabPosition = -1;
}

void SWindowAgent::AppendTabOrder(SWindowBase* node) {
  if (node) _tabOrder.push_back(node);
}

bool SWindowAgent::IsDropTarget(SWindowBase* node) const {
  return node && std::find(_dropTargets.begin(), _dropTargets.end(), node) != _dropTargets.end();
}

void SWindowAgent::Forget(SWindowBase* node) {
  if (_hoverTarget == node) _hoverTarget = nullptr;
  if (_focusTarget == node) _focusTarget = nullptr;
  if (_captureTarget == node) {
    _captureTarget = nullptr;
    _captionDragStart = POINT{-10000, -10000};
    win::ReleaseCapture();
  }
  if (_dirtyTarget == node) _dirtyTarget = node == _root ? nullptr : _root;
  if (_dropPending == node) _dropPending = nullptr;
  std::erase(_dropTargets, node);
  std::erase(_enteredDropTargets, node);
  const auto tab = std::find(_tabOrder.begin(), _tabOrder.end(), node);
  if (tab != _tabOrder.end()) {
    const int index = int(tab - _tabOrder.begin());
    _tabOrder.erase(tab);
    if (_tabPosition >= index) _tabPosition = _tabPosition == index ? index - 1 : _tabPosition - 1;
  }
  for (auto it = _timerMap.begin(); it != _timerMap.end();) {
    if (it->second == node) {
      if (win::CWnd* wnd = GetFrameWnd()) wnd->KillTimer(it->first);
      it = _timerMap.erase(it);
    } else {
      ++it;
    }
  }
}

// --- Drag and drop -----------------------------------------------------------------------------

SDragInfo SWindowAgent::MakeInfo(win::CWnd* wnd, win::COleDataObject* data, int accept, DWORD keyState,
                                 win::CPoint point) {
  SDragInfo info;
  info.frame = wnd;
  info.data = data;
  info.accept = accept;
  info.keyState = keyState;
  info.x = point.x;
  info.y = point.y;
  info.dragImageAvailable = uint8_t(_dragImageAvailable);
  info.format = uint16_t(_dragFormat);
  return info;
}

void SWindowAgent::InvalidateFrame() {
  if (win::CWnd* wnd = GetFrameWnd()) wnd->Invalidate(TRUE);
}

void SWindowAgent::LeaveEnteredTargets(win::CWnd* wnd) {
  bool any = false;
  while (!_enteredDropTargets.empty()) {
    SWindowBase* node = _enteredDropTargets.front();
    _enteredDropTargets.pop_front();
    SDragInfo info = MakeInfo(wnd, nullptr, 0, 0, win::CPoint(0, 0));
    node->OnDragLeave(info);
    any = true;
  }
  if (any) InvalidateFrame();
}

win::DROPEFFECT SWindowAgent::OnDragEnter(win::CWnd* wnd, win::COleDataObject* data, DWORD keyState,
                                          win::CPoint point) {
  win::STGMEDIUM medium{};
  if (data && data->GetData(win::CF_TEXT, &medium)) {
    _dragFormat = win::CF_TEXT;
    win::ReleaseStgMedium(&medium);
  } else {
    _dragFormat = win::CF_HDROP;
  }
  _dragState = 1;
  if (!_hoverTarget) OnMouseMove(0, point.x, point.y);
  _dragEntryPoint = point;
  if (!IsDropTarget(_hoverTarget)) return win::DROPEFFECT_NONE;
  LeaveEnteredTargets(wnd);
  SWindowBase* node = _hoverTarget;
  _enteredDropTargets.push_back(node);
  SDragInfo info = MakeInfo(wnd, data, 0, keyState, point);
  const int answer = node->OnDragEnter(info);
  _dragAccept = info.accept;
  InvalidateFrame();
  return win::DROPEFFECT(answer);
}

win::DROPEFFECT SWindowAgent::OnDragOver(win::CWnd* wnd, win::COleDataObject* data, DWORD keyState,
                                         win::CPoint point) {
  if (!_hoverTarget) OnMouseMove(0, point.x, point.y);
  if (!IsDropTarget(_hoverTarget)) {
    OnDragLeave(wnd);
    return win::DROPEFFECT_NONE;
  }
  if (!_enteredDropTargets.empty() && _enteredDropTargets.front() == _hoverTarget) {
    if ((point.x == _dragEntryPoint.x && point.y == _dragEntryPoint.y) || _dragState < 1)
      return win::DROPEFFECT_NONE;
    // The node's last answer comes in: a node that refused on entry keeps refusing.
    SDragInfo info = MakeInfo(wnd, data, _dragAccept, keyState, point);
    const int answer = _hoverTarget->OnDragOver(info);
    _dragAccept = info.accept;
    InvalidateFrame();
    _dragState = 2;
    return win::DROPEFFECT(answer);
  }
  return OnDragEnter(wnd, data, keyState, point);
}

BOOL SWindowAgent::OnDrop(win::CWnd* wnd, win::COleDataObject* data, win::DROPEFFECT effect, win::CPoint point) {
  int answer = 0;
  if (_dropPending != _hoverTarget && !_enteredDropTargets.empty()) {
    SWindowBase* node = _enteredDropTargets.front();
    SDragInfo info = MakeInfo(wnd, data, int(effect), 0, point);
    answer = node->OnDrop(info);
    if (!_enteredDropTargets.empty() && _enteredDropTargets.front() == node) _enteredDropTargets.pop_front();
    InvalidateFrame();
    _dragState = 3;
  }
  OnDragLeave(wnd);
  return answer;
}

void SWindowAgent::OnDragLeave(win::CWnd* wnd) {
  LeaveEnteredTargets(wnd);
  if (_dragState == 2) _dragState = 4;
  if (_dragState == 1) return;
  _dropPending = nullptr;
}
