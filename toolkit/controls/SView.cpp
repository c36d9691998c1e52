#include "toolkit/controls/SView.h"

#include <algorithm>
#include <cmath>

#include "platform/win/Monitors.h"
#include "toolkit/rendering/SDC.h"

namespace {

bool Contains(const SRect& r, const SPoint& p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool Overlaps(const SRect& a, const SRect& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

}  // namespace

SView::SView() : factory(std::make_unique<SScrollBarFactory>()) {}

SView::~SView() {
  // While the bars and the content list still exist.
  if (IsCreated()) Destroy();
}

int SView::Destroy() {
  const std::vector<SWindowBase*> content = _content;
  for (SWindowBase* child : content) child->Destroy();
  _created = 0;
  return SWindowBase::Destroy();
}

int SView::Create(const std::wstring& name, SWindowBase* parent, const SMargin* margin, const SSize& size,
                  int barPolicy, int visible, int fixedInScroll) {
  _vertical = factory->CreateScrollBar();
  _horizontal = factory->CreateScrollBar();
  if (!SWindowBase::Create(name, parent, margin, size, visible, fixedInScroll)) return 0;
  _barPolicy = barPolicy;
  _vertical->delegate = this;
  _horizontal->delegate = this;
  _vertical->Create(this, 1);
  _horizontal->Create(this, 0);
  _created = 1;
  UpdateLayout();
  return 1;
}

void SView::AddChild(SWindowBase* child) {
  if (child->GetFixedInScroll() == 1)
    SWindowBase::AddChild(child);
  else
    _content.push_back(child);
}

int SView::RemoveChild(SWindowBase* child) {
  auto found = std::find(_content.begin(), _content.end(), child);
  if (found == _content.end()) return SWindowBase::RemoveChild(child);
  _content.erase(found);
  return 1;
}

SMargin SView::EffectiveMargin() {
  SMargin m = contentMargin;
  if (_horizontal && _horizontal->GetVisibleFlag()) m.bottom += _horizontal->GetThickness();
  if (_vertical && _vertical->GetVisibleFlag()) m.right += _vertical->GetThickness();
  return m;
}

void SView::GetContentRect(SRect& out, int kind) {
  GetRect(out, kind, 1);
  if (plainContentRect == 1) return;
  SMargin m = EffectiveMargin();
  if (IsRightToLeft()) std::swap(m.left, m.right);
  if (kind != kRootLogical && kind != kLocalLogical) {
    const double s = GetScale();
    m = SMargin(m.left * s, m.top * s, m.right * s, m.bottom * s);
  }
  out = SRect(out.left + m.left, out.top + m.top, out.right - m.right, out.bottom - m.bottom);
}

void SView::GetSize(SSize& out) {
  SRect content;
  GetContentRect(content, kLocalLogical);
  out = SSize(std::max(_contentSize.width, content.Width()), std::max(_contentSize.height, content.Height()));
}

int SView::Arrange() {
  SWindowBase::UpdateLayout();
  const std::vector<SWindowBase*> content = _content;
  for (SWindowBase* child : content) {
    const SMargin& m = child->GetMargin();
    if ((m.left >= 0 && m.right >= 0) || (m.top >= 0 && m.bottom >= 0)) child->UpdateLayout();
  }
  if (!_created) return 0;
  SRect C;
  GetContentRect(C, kLocalLogical);
  auto decide = [this](SScrollBarBase* bar, bool overflows, bool forbidden) {
    const bool show = overflows && !forbidden;
    if (show) {
      bar->SetVisible(1);
      return;
    }
    if (bar->GetVisibleFlag()) {
      bar->SetVisible(0);
      Invalidate();
    }
    if (!overflows) bar->SetPosition(0);
  };
  decide(_vertical.get(), _contentSize.height > C.Height(),
         _barPolicy == kNoVerticalBar || _barPolicy == kNoBars);
  decide(_horizontal.get(), _contentSize.width > C.Width(),
         _barPolicy == kNoHorizontalBar || _barPolicy == kNoBars);
  // The bars' room is known now; the pages are what stays visible beside it.
  const SMargin m = EffectiveMargin();
  SRect R;
  GetRect(R, kLocalLogical, 1);
  GetContentRect(C, kLocalLogical);
  _vertical->SetRect(SRect(R.right - m.right, R.top, R.right, R.bottom - m.bottom));
  _vertical->SetTotal(_contentSize.height);
  _vertical->SetPage(C.Height());
  _horizontal->SetRect(SRect(R.left, R.bottom - m.bottom, R.right - m.right, R.bottom));
  _horizontal->SetTotal(_contentSize.width);
  _horizontal->SetPage(C.Width());
  return 1;
}

int SView::UpdateLayout() {
  const int arranged = Arrange();
  if (arranged) Invalidate();
  return arranged;
}

void SView::ScrollBar_PositionChanged(SScrollBarBase* bar, double position, double total) {
  const int axis = bar == _vertical.get() ? 0 : 1;
  if (axis == 0)
    scrollPos.y = std::trunc(position);
  else
    scrollPos.x = std::trunc(position);
  Invalidate();
  OnScrolled(axis, position, total);
}

int SView::OnMouseWheel(const SEvent& event) {
  const double d = event.value;
  _wheel = (_wheel > 0 && d > 0) || (_wheel < 0 && d < 0) ? _wheel + d : d;
  UINT lines = 0;
  win::SystemParametersInfoW(win::SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  if (int(lines) <= 0) return 1;
  const int step = win::MulDiv(int(-_wheel), int(lines) * 25, 120);
  if (step != 0) {
    _wheel = 0;
    if (_vertical) _vertical->SetPosition(scrollPos.y + step);
  }
  return 1;
}

SWindowBase* SView::HitTest(const SEvent& event, int includeDisabled) {
  SRect content;
  GetContentRect(content, kSurfacePixels);
  const std::vector<SWindowBase*>& list = Contains(content, event.point) ? _content : GetChildren();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    SWindowBase* child = *it;
    if (!child->IsVisible()) continue;
    if (!includeDisabled && !child->IsEnabled()) continue;
    SRect r;
    child->GetRect(r, kSurfacePixels, 1);
    if (!Contains(r, event.point)) continue;
    return child->GetChildren().empty() ? child : child->HitTest(event, includeDisabled);
  }
  return this;
}

void SView::OnRender(SDC* dc) {
  Arrange();
  if (_vertical->GetVisibleFlag() && _horizontal->GetVisibleFlag()) {
    const double left = _vertical->GetMargin().left, right = left + _vertical->GetStoredSize().width;
    const double top = _horizontal->GetMargin().top, bottom = top + _horizontal->GetStoredSize().height;
    dc->FillRectangle(SRect(left, top, right, bottom), 0xebebeb, 0);
  }
  DrawBackground(dc);
  SSize S;
  GetSize(S);
  SRect V;
  GetContentRect(V, kRootLogical);
  if (SWindowBase* parent = GetParent()) {
    SRect surface;
    parent->GetSurfaceRect(surface);
    if (surface.Width() > 0 && surface.Height() > 0)
      V = SRect(std::max(V.left, surface.left), std::max(V.top, surface.top),
                std::min(V.right, surface.right), std::min(V.bottom, surface.bottom));
  }
  if (V.Width() <= 0 || V.Height() <= 0) return;
  if (S.width < V.Width()) S.width = V.Width();
  const double scale = GetScale();
  std::unique_ptr<SDC> Q;
  if (dc->GetLevel() == 1) {
    // On a top-level context the content is drawn straight into its pixels.
    Q = dc->CreateSubDC(V.left, V.top, V.Width(), V.Height());
  } else {
    Q = std::make_unique<SDC>(nullptr, 0);
    Q->CreateSurface(int(std::ceil(V.Width() * scale)), int(std::ceil(V.Height() * scale)),
                     SRenderingCore::kAlpha);
  }
  Q->SetScale(scale);
  Q->SetRightToLeft(IsRightToLeft());
  Q->SetLevel(dc->GetLevel() + 1);
  Q->SetOrigin(SRect(0, 0, S.width, S.height));
  SPoint scroll;
  GetScrollPos(scroll, 1);
  Q->SetScrollOffset(SPoint(-scroll.x, -scroll.y));
  DrawContent(Q.get());
  if (Q->GetLevel() >= 3) {
    SRect own;
    GetRect(own, kRootLogical, 1);
    dc->DrawDC(V.left - own.left, V.top - own.top, Q.get(), 0, 0, nullptr, 0, 0, 1.0);
  }
}

void SView::DrawContent(SDC* dc) {
  SRect C;
  GetContentRect(C, kLocalLogical);
  const SRect visible(scrollPos.x, scrollPos.y, scrollPos.x + C.Width(), scrollPos.y + C.Height());
  const std::vector<SWindowBase*> content = _content;
  for (SWindowBase* child : content) {
    if (!child->IsVisible()) continue;
    SRect r;
    child->GetRect(r, kRootLogical, 1);
    if (!Overlaps(r, visible)) continue;
    dc->SetOrigin(r);
    child->Draw(dc, 0);
  }
}
