#include "toolkit/core/SWindowBase.h"

#include <algorithm>
#include <cmath>

#include "platform/afx/MessageBox.h"
#include "platform/afx/Wnd.h"
#include "platform/input/Clipboard.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/popups/SToolTipContent.h"
#include "toolkit/popups/SToolTipWindow.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"

namespace {

bool Contains(const SRect& r, const SPoint& p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Touching counts as overlapping.
bool Overlaps(const SRect& a, const SRect& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

// The shared tool-tip window hides what it shows; before its first use there is nothing to hide.
void HideSharedToolTip() {
  if (SToolTipWindow* window = SToolTipWindow::Existing()) window->HideToolTip();
}

}  // namespace

SWindowBase::SWindowBase() = default;

SWindowBase::~SWindowBase() {
  if (_created) SWindowBase::Destroy();
  delete _toolTip;
}

void SWindowBase::SetToolTip(SToolTipContent* content) {
  if (content == _toolTip) return;
  delete _toolTip;
  _toolTip = content;
  if (content) content->owner = this;
}

// --- Visibility, enabling, agent chain ---------------------------------------------------------

int SWindowBase::IsVisible() {
  if (!_visible || hiddenOverride) return 0;
  if (_agent) return 1;
  if (_parent) return _parent->IsVisible();
  return 0;
}

int SWindowBase::IsEnabled() {
  if (!_enabled) return 0;
  if (_agent || !_parent) return 1;
  return _parent->IsEnabled();
}

int SWindowBase::IsLayeredAgent() {
  SWindowAgent* agent = GetAgent();
  return agent ? agent->GetFilterMode() : 0;
}

SWindowAgent* SWindowBase::GetAgent() const {
  for (const SWindowBase* node = this; node; node = node->_parent)
    if (node->_agent) return node->_agent;
  return nullptr;
}

win::CWnd* SWindowBase::GetFrame() const {
  SWindowAgent* agent = GetAgent();
  return agent ? agent->GetFrameWnd() : nullptr;
}

double SWindowBase::GetScale() const {
  SWindowAgent* agent = GetAgent();
  if (!agent) return GetDisplayValues().uiScale;
  ISWindowAgentFrame* frame = agent->GetAgentFrame();
  return frame ? frame->GetFrameScale() : 1.0;
}

int SWindowBase::IsRightToLeft() const {
  SWindowAgent* agent = GetAgent();
  ISWindowAgentFrame* frame = agent ? agent->GetAgentFrame() : nullptr;
  if (!frame || !frame->IsMirrorAllowed()) return 0;
  return SFontTable::IsRightToLeft() ? 1 : 0;
}

SFont* SWindowBase::GetFont() const {
  for (const SWindowBase* node = this; node; node = node->_parent) {
    if (node->font) return node->font;
    if (node->_agent) return nullptr;
  }
  return nullptr;
}

int SWindowBase::IsDescendantOf(SWindowBase* other) const {
  for (const SWindowBase* node = this; node; node = node->_parent) {
    if (node == other) return 1;
    if (node->_agent) break;
  }
  return 0;
}

SWindowBase* SWindowBase::FindScrollAncestor() {
  SWindowBase* found = nullptr;
  for (SWindowBase* node = this; node; node = node->_parent) {
    if (node->IsScrollView()) found = node;
    if (node->_agent) return found;
  }
  return nullptr;
}

SWindowBase* SWindowBase::FindTransitionAncestor() {
  for (SWindowBase* node = this; node; node = node->_parent) {
    if (node->FindTransitionAnimation()) return node;
    if (node->_agent) break;
  }
  return nullptr;
}

// --- Geometry ----------------------------------------------------------------------------------

void SWindowBase::ParentArea(SRect& out) {
  out = SRect();
  if (!_parent) {
    SWindowAgent* agent = GetAgent();
    win::CWnd* frame = agent ? agent->GetFrameWnd() : nullptr;
    if (!frame || !frame->m_hWnd) return;
    SSize size;
    agent->GetClientSize(size, 1);
    out = SRect(0, 0, size.width, size.height);
  } else if (_parent->IsScrollView() && !_fixedInScroll) {
    SRect content;
    _parent->GetContentRect(content, kLocalLogical);
    SSize size;
    _parent->GetSize(size);
    out = SRect(content.left, content.top, content.left + size.width, content.top + size.height);
  } else {
    _parent->GetRect(out, kLocalLogical, 1);
  }
}

void SWindowBase::GetLayoutRect(SRect& out) {
  SRect area;
  ParentArea(area);
  const double W = area.Width(), H = area.Height();
  auto axis = [](double extent, double near, double far, double size, double& lo, double& hi) {
    if (near < 0 && far < 0) {
      lo = extent * 0.5 - size * 0.5;
      if (lo <= near) lo = near + 1;
      hi = lo + size;
    } else {
      lo = near >= 0 ? near : extent - far - size;
      hi = far >= 0 ? extent - far : near + size;
    }
  };
  axis(W, _margin.left, _margin.right, _size.width, out.left, out.right);
  axis(H, _margin.top, _margin.bottom, _size.height, out.top, out.bottom);
  if (IsRightToLeft()) {
    const double width = out.Width();
    out.left = area.right - out.right;
    out.right = out.left + width;
  }
}

void SWindowBase::GetRect(SRect& out, int kind, int update) {
  out = SRect();
  if (!_created) return;
  if (update) OnUpdateRect();
  if (kind == kScreen) {
    GetRect(out, kSurfacePixels, update);
    if (SWindowAgent* agent = GetAgent()) agent->ClientToScreen(out);
    return;
  }
  SRect L;
  GetLayoutRect(L);
  if (kind != kLocalPixels && kind != kLocalLogical && _parent && _parent->IsArranger()) {
    const double offset = _parent->GetArrangedOffset(this);
    if (_parent->IsHorizontalArranger()) {
      double left = offset;
      if (IsRightToLeft()) {
        SRect p;
        _parent->GetRect(p, kLocalLogical, update);
        left = p.Width() - offset - L.Width();
      }
      L.Offset(left - L.left, 0);
    } else {
      L.Offset(0, offset - L.top);
    }
  }
  if (kind == kRootLogical) {
    if (_parent) {
      if (_parent->IsScrollView() && !_fixedInScroll) {
        SRect content;
        _parent->GetContentRect(content, kLocalLogical);
        L.Offset(-content.left, -content.top);
      } else {
        SRect p;
        _parent->GetRect(p, kRootLogical, update);
        L.Offset(p.left, p.top);
      }
    }
    out = L;
    return;
  }
  if (kind == kLocalLogical) {
    out = SRect(0, 0, L.Width(), L.Height());
    return;
  }
  const double S = GetScale();
  L.Scale(S);
  if (kind != kSurfacePixels) {
    out = SRect(0, 0, L.Width(), L.Height());
    return;
  }
  if (!_parent) {
    out = L;
  } else {
    SRect p;
    _parent->GetRect(p, kSurfacePixels, update);
    double left, top;
    if (_parent->IsScrollView() && _fixedInScroll) {
      left = p.left + L.left;
      top = p.top + L.top;
    } else {
      SPoint scroll = _parent->scrollPos;
      if (IsRightToLeft()) _parent->GetScrollPos(scroll, 1);
      left = p.left + L.left - S * scroll.x;
      top = p.top + L.top - S * scroll.y;
    }
    out = SRect(left, top, left + L.Width(), top + L.Height());
  }
  if (ownSurface) {
    const double width = out.Width(), height = out.Height();
    const double left = std::trunc(out.left), top = std::trunc(out.top);
    out = SRect(left, top, std::trunc(out.left + width + 0.5), std::trunc(out.top + height + 0.5));
  }
}

void SWindowBase::GetSize(SSize& out) {
  SRect r;
  GetContentRect(r, kLocalLogical);
  out = SSize(r.Width(), r.Height());
}

void SWindowBase::GetScrollPos(SPoint& out, int mirrored) {
  out = scrollPos;
  if (mirrored && IsRightToLeft()) {
    SSize content;
    GetSize(content);
    SRect visible;
    GetContentRect(visible, kLocalLogical);
    out.x = content.width - scrollPos.x - visible.Width();
  }
}

void SWindowBase::GetSurfaceRect(SRect& out) {
  out = SRect();
  if (IsScrollView()) return;
  if (ownSurface) {
    GetRect(out, kRootLogical, 1);
    return;
  }
  if (_parent) _parent->GetSurfaceRect(out);
}

void SWindowBase::PointToLocal(SPoint& out, const SPoint& point) {
  SRect r;
  GetRect(r, kSurfacePixels, 1);
  double x = IsRightToLeft() ? r.right - point.x : point.x - r.left;
  double y = point.y - r.top;
  const double s = GetScale();
  out = SPoint(x / s, y / s);
}

void SWindowBase::SetRect(const SRect& rect) {
  _margin = SMargin(rect.left, rect.top, -1, -1);
  if (_created) UpdateLayout();
  SetSize(SSize(rect.right - rect.left, rect.bottom - rect.top));
}

void SWindowBase::SetMargin(const SMargin& margin) {
  _margin = margin;
  if (_created) UpdateLayout();
}

void SWindowBase::SetSize(const SSize& size) {
  if (size.width == _size.width && size.height == _size.height) return;
  _size = size;
  if (!_created) return;
  UpdateLayout();
  if (sizeListener) sizeListener->OnSizeChanged(int(size.width), int(size.height));
  OnSize(int(size.width), int(size.height));
}

int SWindowBase::UpdateLayout() {
  if (!_created) return 0;
  _inLayout = 1;
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) {
    const SMargin& m = child->_margin;
    if ((m.left >= 0 && m.right >= 0) || (m.top >= 0 && m.bottom >= 0)) child->UpdateLayout();
  }
  _inLayout = 0;
  return 1;
}

void SWindowBase::DispatchSize(int width, int height) {
  OnSize(width, height);
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) {
    const SMargin& m = child->_margin;
    double w = child->_size.width, h = child->_size.height;
    bool replaced = false;
    if (m.left == 0 && m.right == 0) {
      w = width;
      replaced = true;
    }
    if (m.top == 0 && m.bottom == 0) {
      h = height;
      replaced = true;
    }
    if (replaced) child->DispatchSize(int(w), int(h));
  }
}

// --- Creation and destruction ------------------------------------------------------------------

int SWindowBase::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin,
                        const SSize& size, int visible, int fixedInScroll) {
  if (!parent) return 0;
  _fixedInScroll = fixedInScroll;
  _margin = margin ? *margin : SMargin();
  if (_created) UpdateLayout();
  SetSize(size);
  _parent = parent;
  _name = name;
  _created = 1;
  parent->AddChild(this);
  SetVisible(visible);
  OnCreate();
  return 1;
}

int SWindowBase::CreateRoot(const std::wstring& name, SWindowAgent* agent) {
  if (!agent) return 0;
  _agent = agent;
  agent->_root = this;
  SSize client;
  agent->GetClientSize(client, 0);
  SetRect(SRect(0, 0, client.width, client.height));
  _name = name;
  _created = 1;
  OnCreate();
  SetVisible(1);
  return 1;
}

int SWindowBase::Destroy() {
  if (!_parent && !_agent) return 0;
  SWindowAgent* agent = GetAgent();
  if (_hovered) ReleaseHover();
  if (agent && focusable && agent->_focusTarget == this) agent->_focusTarget = nullptr;
  _created = 0;
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->Destroy();
  if (agent) agent->Forget(this);
  if (_agent) {
    _agent->_root = nullptr;
    _agent = nullptr;
  }
  if (_parent) _parent->RemoveChild(this);
  OnClose();
  return 1;
}

void SWindowBase::AddChild(SWindowBase* child) { _children.push_back(child); }

int SWindowBase::RemoveChild(SWindowBase* child) {
  auto found = std::find(_children.begin(), _children.end(), child);
  if (found == _children.end()) return 0;
  _children.erase(found);
  return 1;
}

SWindowBase* SWindowBase::FindChild(const std::wstring& name) {
  for (SWindowBase* child : _children)
    if (child->_name == name) return child;
  return nullptr;
}

void SWindowBase::OnClose() {
  SWindowAgent* agent = GetAgent();
  if (agent && focusable && agent->_focusTarget == this) agent->_focusTarget = nullptr;
  if (toolTipEnabled) HideSharedToolTip();
}

void SWindowBase::SetVisible(int flag) {
  if (flag == _visible) return;
  _visible = flag;
  PropagateVisible(flag);
  Invalidate(this);
}

void SWindowBase::PropagateVisible(int flag) {
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->PropagateVisible(flag);
  if (flag == 1 && !_loaded) {
    OnLoad();
    _loaded = 1;
  }
  OnVisibleChanged(flag);
}

void SWindowBase::OnVisibleChanged(int flag) {
  if (flag == 1) UpdateLayout();
}

void SWindowBase::SetEnable(int flag) {
  const int old = _enabled;
  _enabled = flag;
  PropagateEnable(flag);
  if (old != flag) Invalidate(this);
}

void SWindowBase::PropagateEnable(int flag) {
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->PropagateEnable(flag);
  OnEnableChanged(flag);
}

// --- Hit testing and mouse dispatch ------------------------------------------------------------

SWindowBase* SWindowBase::HitTest(const SEvent& event, int includeDisabled) {
  for (auto it = _children.rbegin(); it != _children.rend(); ++it) {
    SWindowBase* child = *it;
    if (!includeDisabled && !child->IsEnabled()) continue;
    if (!child->IsVisible()) continue;
    SRect r;
    child->GetRect(r, kSurfacePixels, 1);
    if (!Contains(r, event.point)) continue;
    return child->_children.empty() ? child : child->HitTest(event, includeDisabled);
  }
  return this;
}

SWindowBase* SWindowBase::Target(const SEvent& event, int includeDisabled, int direct) {
  return direct ? this : HitTest(event, includeDisabled);
}

SEvent SWindowBase::Local(SWindowBase* target, const SEvent& event) {
  SEvent local;
  target->PointToLocal(local.point, event.point);
  local.value = event.value;
  return local;
}

bool SWindowBase::Blocked(SWindowBase* target) {
  SWindowBase* animating = target->FindTransitionAncestor();
  return animating && !animating->GetInputDuringTransition();
}

SWindowBase* SWindowBase::DispatchMouseMove(const SEvent& event, int includeDisabled, int direct) {
  SWindowBase* target = Target(event, includeDisabled, direct);
  const SEvent local = Local(target, event);
  if (!target->_hovered) {
    target->_hovered = 1;
    SWindowAgent* agent = GetAgent();
    SWindowBase* previous = agent ? agent->_hoverTarget : nullptr;
    if (previous && previous != target) previous->DispatchMouseLeave();
    target->OnMouseEnter(local);
    if (target->toolTipEnabled) SToolTipWindow::GetInstance()->ShowToolTip(target->_toolTip);
  }
  target->OnMouseMove(local);
  return target;
}

void SWindowBase::DispatchMouseLeave() {
  if (!_hovered) return;
  _hovered = 0;
  if (toolTipEnabled) HideSharedToolTip();
  OnMouseLeave();
}

void SWindowBase::ReleaseHover() {
  SWindowAgent* agent = GetAgent();
  if (agent) agent->_hoverTarget = nullptr;
  _hovered = 0;
}

SWindowBase* SWindowBase::DispatchLButtonDown(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (Blocked(target)) return target;
  if (target->_captionDrag) {
    target->SetCapture(target);
    if (SWindowAgent* agent = GetAgent()) {
      POINT cursor{};
      agent->CursorInClient(cursor);
      agent->_captionDragStart = cursor;
    }
    return target;
  }
  if (target->toolTipEnabled) HideSharedToolTip();
  if (target->focusable) target->SetFocus();
  target->OnLButtonDown(Local(target, event));
  return target;
}

SWindowBase* SWindowBase::DispatchLButtonUp(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (Blocked(target)) return target;
  if (target->_captionDrag) {
    target->ReleaseCapture();
    if (SWindowAgent* agent = GetAgent()) agent->_captionDragStart = POINT{-10000, -10000};
    return target;
  }
  if (target->toolTipEnabled) HideSharedToolTip();
  target->OnLButtonUp(Local(target, event));
  return target;
}

SWindowBase* SWindowBase::DispatchLButtonDblClk(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (Blocked(target)) return target;
  target->OnLButtonDblClk(Local(target, event));
  return target;
}

SWindowBase* SWindowBase::DispatchRButtonDown(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (Blocked(target)) return target;
  if (target->toolTipEnabled) HideSharedToolTip();
  if (target->focusable) target->SetFocus();
  target->OnRButtonDown(Local(target, event));
  return target;
}

SWindowBase* SWindowBase::DispatchRButtonUp(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (Blocked(target)) return target;
  target->OnRButtonUp(Local(target, event));
  return target;
}

int SWindowBase::DispatchMouseWheel(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  for (SWindowBase* node = target; node; node = node->_parent) {
    if (node->OnMouseWheel(Local(node, event))) break;
    if (node->_agent) break;
  }
  return 0;
}

int SWindowBase::DispatchNcHitTest(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  if (!target) return 0;
  const int answer = target->OnNcHitTest(Local(target, event));
  target->_captionDrag = answer == 2;
  return answer == 2 ? 1 : answer;
}

int SWindowBase::DispatchGetCursor(const SEvent& event, int direct) {
  SWindowBase* target = Target(event, 0, direct);
  return target ? target->GetCursor() : 0;
}

void SWindowBase::SetControlKey(int flag) {
  _controlKey = flag;
  for (SWindowBase* child : _children) child->SetControlKey(flag);
}

void SWindowBase::SetShiftKey(int flag) {
  _shiftKey = flag;
  for (SWindowBase* child : _children) child->SetShiftKey(flag);
}

void SWindowBase::SetCapture(SWindowBase* target) {
  SWindowAgent* agent = GetAgent();
  if (!agent) return;
  if (win::CWnd* frame = agent->GetFrameWnd()) win::SetCapture(frame->m_hWnd);
  agent->_captureTarget = target;
}

int SWindowBase::ReleaseCapture() {
  SWindowAgent* agent = GetAgent();
  if (!agent) return 0;
  agent->_captureTarget = nullptr;
  return win::ReleaseCapture();
}

// --- Activation, focus, keys, timers -----------------------------------------------------------

void SWindowBase::DispatchWindowActivate(win::CWnd* other) {
  OnWindowActivate(other);
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->DispatchWindowActivate(other);
}

void SWindowBase::DispatchWindowDeactivate(win::CWnd* other) {
  OnWindowDeactivate(other);
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->DispatchWindowDeactivate(other);
}

void SWindowBase::DispatchAppActivate() {
  OnAppActivate();
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->DispatchAppActivate();
}

void SWindowBase::DispatchAppDeactivate() {
  OnAppDeactivate();
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->DispatchAppDeactivate();
}

void SWindowBase::DispatchFrameKillFocus(win::CWnd* newFocus) {
  OnFrameKillFocus(newFocus);
  const std::vector<SWindowBase*> children = _children;
  for (SWindowBase* child : children) child->DispatchFrameKillFocus(newFocus);
}

void SWindowBase::DispatchFocus(int flag) {
  if (flag == 1)
    OnSetFocus();
  else
    OnKillFocus();
}

void SWindowBase::SetFocus() {
  if (!focusable) return;
  SWindowAgent* agent = GetAgent();
  if (!agent || agent->_focusTarget == this) return;
  if (SWindowBase* previous = agent->_focusTarget) previous->DispatchFocus(0);
  agent->_focusTarget = this;
  DispatchFocus(1);
}

int SWindowBase::OnKeyDown(UINT key, UINT flags) {
  return _parent && !_agent ? _parent->OnKeyDown(key, flags) : 0;
}

int SWindowBase::OnKeyUp(UINT key, UINT flags) {
  return _parent && !_agent ? _parent->OnKeyUp(key, flags) : 0;
}

void SWindowBase::SetFrameFixed(int flag) {
  if (SWindowAgent* agent = GetAgent()) agent->_fixed = flag;
}

SWindowBase* SWindowBase::EnableResize() {
  SWindowAgent* agent = GetAgent();
  if (!agent) return nullptr;
  agent->_resizable = 1;
  return agent->_root;
}

UINT_PTR SWindowBase::SetTimer(UINT_PTR id, UINT elapse) {
  SWindowAgent* agent = GetAgent();
  win::CWnd* frame = agent ? agent->GetFrameWnd() : nullptr;
  if (!frame) return 0;
  const UINT_PTR result = frame->SetTimer(id, elapse);
  if (result > 0) agent->_timerMap[result] = this;
  return result;
}

UINT_PTR SWindowBase::SetAutoTimer(UINT elapse) {
  SWindowAgent* agent = GetAgent();
  if (!agent) return 0;
  UINT_PTR id = 1;
  while (agent->_timerMap.count(id)) ++id;
  return SetTimer(id, elapse);
}

// --- Invalidation and drawing ------------------------------------------------------------------

SWindowBase* SWindowBase::GetRenderRoot() {
  if (IsLayeredAgent() || !ownSurface) {
    if (_parent) return _parent->GetRenderRoot();
  }
  SWindowBase* scroll = FindScrollAncestor();
  if (scroll && scroll != this) return scroll->GetRenderRoot();
  return this;
}

void SWindowBase::Invalidate(IWindowBase* requester) {
  if (!_created || !IsVisible()) return;
  if (SWindowAgent* agent = GetAgent()) agent->Invalidate(requester);
}

SDC* SWindowBase::GetDC() {
  if (IsLayeredAgent() || !ownSurface) {
    if (_parent) return _parent->GetDC();
  } else {
    SWindowBase* scroll = FindScrollAncestor();
    if (scroll && scroll != this) return scroll->GetDC();
  }
  SWindowAgent* agent = GetAgent();
  SDC* dc = agent ? agent->GetDrawingContext() : nullptr;
  if (!dc || !dc->GetCore()) return nullptr;
  SRect area;
  GetRect(area, kRootLogical, 1);
  dc->SetOrigin(area);
  Draw(dc, 0);
  dc->SetOrigin(area);
  SRect pixels;
  GetRect(pixels, kSurfacePixels, 1);
  dc->SetWindowRect(pixels);
  return dc;
}

void SWindowBase::Draw(SDC* dc, int /*reserved*/) {
  if (!_visible || !dc || !dc->GetCore()) return;
  SRenderingCore* core = dc->GetCore();
  SRect area;
  GetRect(area, kRootLogical, 1);
  const double s = dc->GetScale();
  if (ownSurface) {
    SRect clip;
    GetRect(clip, kSurfacePixels, 1);
    clip.Offset(-dc->GetRect().left * s, -dc->GetRect().top * s);
    core->SetClip(clip.left, clip.top, clip.Width(), clip.Height());
  }
  if (!dc->IsOpaque() && ((ownSurface && clearBackground) || _agent)) {
    SRect clear;
    GetRect(clear, kLocalLogical, 1);
    dc->ToDeviceRect(clear);
    const SPoint& scroll = dc->GetScrollOffset();
    const bool shift = scroll.x < 0 || scroll.y < 0;
    if (shift) core->Translate(scroll.x * s, scroll.y * s);
    core->ClearRect(clear.left, clear.top, clear.Width(), clear.Height());
    if (shift) core->Translate(-scroll.x * s, -scroll.y * s);
  }
  if (AnimationInfo* transition = FindTransitionAnimation()) {
    transition->transition->Draw(dc, transition->progress, transition->eased);
  } else {
    OnRender(dc);
    for (const auto& record : GetAnimations())
      if (!record->transition) OnRenderAnimation(dc, record->id, record->progress, record->eased);
    const std::vector<SWindowBase*> children = _children;
    for (SWindowBase* child : children) {
      SRect childArea;
      child->GetRect(childArea, kRootLogical, 1);
      if (!Overlaps(childArea, area)) continue;
      dc->SetOrigin(childArea);
      child->Draw(dc, 0);
    }
  }
  if (ownSurface) core->ResetClip();
}

void SWindowBase::OnDrawFinished(SDC* dc) {
  if (_agent && dc && dc == _agent->GetDrawingContext()) dc->Present(0, _agent->GetFilterMode());
  if (_parent) _parent->OnDrawFinished(dc);
}

void SWindowBase::Redraw() { OnDrawFinished(GetDC()); }

std::unique_ptr<SDC> SWindowBase::CreateSnapshot() {
  const int visible = _visible;
  _visible = 1;
  auto dc = std::make_unique<SDC>(nullptr, 1);
  SWindowAgent* agent = GetAgent();
  double scale = GetDisplayValues().uiScale;
  if (agent) scale = agent->GetAgentFrame() ? agent->GetAgentFrame()->GetFrameScale() : 1.0;
  dc->SetScale(scale);
  SRect area;
  GetRect(area, kRootLogical, 1);
  dc->Resize(&area, SRenderingCore::kAlpha);
  dc->SetRightToLeft(IsRightToLeft());
  Draw(dc.get(), 0);
  _visible = visible;
  return dc;
}

// --- Drag and drop -----------------------------------------------------------------------------

void SWindowBase::RegisterDropTarget() {
  SWindowAgent* agent = GetAgent();
  if (!agent) return;
  void* helper = nullptr;
  if (win::CoCreateInstance(win::CLSID_DragDropHelper, nullptr, win::CLSCTX_INPROC_SERVER,
                            win::IID_IDropTargetHelper, &helper) >= 0 &&
      helper)
    agent->_dragImageAvailable = 1;
  win::CWnd* frame = agent->GetFrameWnd();
  if (!frame || !agent->Register(frame))
    win::MessageBoxW(nullptr, L"Error Registering Drop Target", nullptr, win::MB_OK);
}

int SWindowBase::OnDragEnter(SDragInfo& info) {
  // The window layer offers no drag images, so there is no helper to tell.
  const bool hasFormat = info.data && info.data->IsDataAvailable(info.format);
  info.accept = !hasFormat ? 1 : (info.data->IsDataAvailable(win::CF_HDROP) ? 1 : 0);
  return info.accept;
}

int SWindowBase::OnDragOver(SDragInfo& info) {
  if (info.accept == 1)
    info.accept =
        info.data && (info.data->IsDataAvailable(info.format) || info.data->IsDataAvailable(win::CF_HDROP))
            ? 1
            : 0;
  return info.accept;
}

int SWindowBase::OnDrop(SDragInfo&) { return 1; }

void SWindowBase::OnDragLeave(SDragInfo&) {}
