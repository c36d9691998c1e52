#include "toolkit/controls/SScrollBar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "toolkit/controls/SButton.h"
#include "toolkit/controls/SView.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/rendering/SDC.h"

namespace {

bool Contains(const SRect& r, const SPoint& p) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

// --- Position arithmetic ---------------------------------------------------------------------------

int SScrollBarBase::Create(SView* view, int verticalFlag) {
  const SMargin unanchored(-1, -1, -1, -1);
  if (!SWindowBase::Create(L"SScrollBar", view, &unanchored, SSize(-1, -1), 0, 1)) return 0;
  vertical = verticalFlag;
  return 1;
}

void SScrollBarBase::MoveTo(double value) {
  if (total < page + value) value = total - page;
  if (value < 0) value = 0;
  if (value == position) return;
  position = value;
  ComputeThumb();
  if (delegate) delegate->ScrollBar_PositionChanged(this, position, total);
}

void SScrollBarBase::SetTotal(double value) {
  total = value;
  MoveTo(position);
  ComputeThumb();
}

void SScrollBarBase::SetPage(double value) {
  page = value;
  MoveTo(position);
  ComputeThumb();
}

void SScrollBarBase::SetPosition(double value) { MoveTo(value); }

double SScrollBarBase::TrackLength() {
  SRect track;
  GetTrackRect(track, kLocalLogical);
  return vertical ? track.Height() : track.Width();
}

void SScrollBarBase::ComputeThumb() {
  const double L = TrackLength();
  // Nothing to scroll (a total of 0, or no more than one page): the thumb fills the track
  // from its start, and no share is formed that would divide by zero.
  double length = L, lead = endMargin;
  if (total > 0) {
    length = std::max(kMinimumThumb, L * page / total);
    if (position + page == total)
      lead = endMargin + (L - length);
    else if (total - page > 0)
      lead = endMargin + (L - length) * position / (total - page);
  }
  thumb = vertical ? SRect(0, lead, thickness, lead + length) : SRect(lead, 0, lead + length, thickness);
}

// --- Areas -----------------------------------------------------------------------------------------

void SScrollBarBase::GetTrackRect(SRect& out, int kind) {
  GetRect(out, kind, 1);
  if (vertical) {
    out.top += endMargin;
    out.bottom -= endMargin;
  } else {
    out.left += endMargin;
    out.right -= endMargin;
  }
}

void SScrollBarBase::GetArrowRect(SRect& out, int start, int kind) {
  SRect R;
  GetRect(R, kind, 1);
  const double arrow = endMargin + 1;
  if (vertical)
    out = start ? SRect(R.left, R.top, R.right, arrow) : SRect(R.left, R.bottom - arrow, R.right, R.bottom);
  else
    out = start ? SRect(R.left, R.top, arrow, R.bottom) : SRect(R.right - arrow, R.top, R.right, R.bottom);
}

void SScrollBarBase::GetPageRect(SRect& out, int before) {
  SRect track;
  GetTrackRect(track, kLocalLogical);
  out = track;
  if (vertical) {
    if (before)
      out.bottom = thumb.top;
    else
      out.top = thumb.bottom;
  } else {
    if (before)
      out.right = thumb.left;
    else
      out.left = thumb.right;
  }
}

// --- Mouse and repeat --------------------------------------------------------------------------------

int SScrollBarBase::OnLButtonDown(const SEvent& event) {
  const SPoint& P = event.point;
  if (Contains(thumb, P)) {
    dragging = 1;
    grabOffset = Along(P) - (vertical ? thumb.top : thumb.left);
    Invalidate();
    SetCapture(this);
    return 1;
  }
  SRect start, end, before, after;
  GetArrowRect(start, 1, kLocalLogical);
  GetArrowRect(end, 0, kLocalLogical);
  GetPageRect(before, 1);
  GetPageRect(after, 0);
  if (Contains(start, P))
    StartRepeat(1, kLine, P);
  else if (Contains(end, P))
    StartRepeat(0, kLine, P);
  else if (Contains(before, P))
    StartRepeat(1, kPageToPointer, P);
  else if (Contains(after, P))
    StartRepeat(0, kPageToPointer, P);
  else
    return 1;
  SetCapture(this);
  return 1;
}

void SScrollBarBase::StartRepeat(int backwardFlag, int kind, const SPoint& at) {
  captured = 1;
  if (repeating) return;
  backward = backwardFlag;
  stepKind = kind;
  anchor = at;
  repeating = 1;
  _repeatTimer = SetAutoTimer(300);
  Step();
}

void SScrollBarBase::Step() {
  const double step = stepKind == kLine ? kLineStep : page;
  MoveTo(backward ? position - step : position + step);
}

void SScrollBarBase::OnTimer(UINT_PTR id) {
  if (!repeating) return;
  if (!fast) {
    // The first tick only switches to the short interval.
    fast = 1;
    SetTimer(id, 10);
    return;
  }
  if (stepKind == kPageToPointer && Contains(thumb, anchor)) return;
  Step();
}

void SScrollBarBase::StopRepeat() {
  repeating = 0;
  fast = 0;
  _repeatTimer = 0;
  SWindowAgent* agent = GetAgent();
  if (!agent) return;
  std::vector<UINT_PTR> mine;
  for (const auto& [timer, node] : agent->GetTimerMap())
    if (node == this) mine.push_back(timer);
  for (UINT_PTR timer : mine) agent->KillTimer(timer);
}

int SScrollBarBase::OnMouseMove(const SEvent& event) {
  if (dragging) {
    // A bar too short to have a track cannot be dragged along it.
    const double L = TrackLength();
    if (L > 0) SetPosition((Along(event.point) - endMargin - grabOffset) / L * total);
    Invalidate();
  }
  return 1;
}

int SScrollBarBase::OnLButtonUp(const SEvent&) {
  if (dragging) {
    dragging = 0;
    Invalidate();
    ReleaseCapture();
  } else if (repeating) {
    StopRepeat();
    Invalidate();
    if (captured) {
      captured = 0;
      ReleaseCapture();
    }
  }
  return 1;
}

// --- The classic bar -------------------------------------------------------------------------------

void SScrollBar::OnRender(SDC* dc) {
  SRect R;
  GetRect(R, kLocalLogical, 1);
  if (vertical)
    dc->FillGradient(R, 0xc7bdb4, 0xa99e96, 0, 0);
  else
    dc->FillGradient(R, 0xd7d7d7, 0xb9b9ba, 1, 0);
  constexpr unsigned kArrow = 0x96887b;
  SRect A;
  GetArrowRect(A, 1, kLocalLogical);
  if (vertical) {
    const int m = int(A.left + 1), r = int(A.bottom - 1);
    dc->FillTriangle(m + 2, r - 8, m + 10, r - 8, m + 6, r - 14, kArrow);
  } else {
    const int m = int(A.right - 1), o = int(A.top + 1);
    dc->FillTriangle(m - 8, o + 2, m - 8, o + 10, m - 14, o + 6, kArrow);
  }
  GetArrowRect(A, 0, kLocalLogical);
  if (vertical) {
    const int c = int(A.left + 1), u = int(A.top + 1);
    dc->FillTriangle(c + 2, u + 8, c + 10, u + 8, c + 6, u + 14, kArrow);
  } else {
    const int u = int(A.left + 1), d = int(A.top + 1);
    dc->FillTriangle(u + 8, d + 2, u + 8, d + 10, u + 14, d + 6, kArrow);
  }
  SRect outer = thumb;
  if (vertical)
    outer.left += 1;
  else
    outer.top += 1;
  dc->FillRectangle(outer, 0x999999, 5);
  const SRect inner(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1);
  if (dragging)
    dc->FillGradient(inner, 0xd6d6d6, 0xeaeaea, vertical ? 0 : 1, 4);
  else
    dc->FillGradient(inner, 0xf4f4f4, 0xfefefe, vertical ? 0 : 1, 4);
}

// --- The translucent bar -----------------------------------------------------------------------------

SSeeThroughScrollBar::SSeeThroughScrollBar(int hideTrack_, int curvedTrack_, int thickness_, int thumbInset_)
    : hideTrack(hideTrack_), curvedTrack(curvedTrack_), ownThickness(thickness_), thumbInset(thumbInset_) {
  endMargin = 0;
}

int SSeeThroughScrollBar::GetCursor() { return SetHandCursor(); }

void SSeeThroughScrollBar::OnRender(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  if (hideTrack == 1)
    dc->FillRectangle(R, 0xffe1dad6, 0);
  else
    dc->FillRectangle(R, 0xe1dad6, curvedTrack == 1 ? int(5 * GetScale()) : 0);
  const double k = thumbInset, t = ownThickness, o = ownThickness % 2 ? 1 : 0;
  SRect T = thumb;
  if (vertical)
    T = SRect(T.left + k + o, T.top + 2, T.right - (k - t + 14), T.bottom - 2);
  else
    T = SRect(T.left + 2, T.top + k + o, T.right - 2, T.bottom - (k - t + 14));
  dc->FillRectangle(T, 0x14a9a9a9, 4);
}

// --- Factories -----------------------------------------------------------------------------------------

std::unique_ptr<SScrollBarBase> SScrollBarFactory::CreateScrollBar() {
  return std::make_unique<SScrollBar>();
}

std::unique_ptr<SScrollBarBase> SSeeThroughScrollBarFactory::CreateScrollBar() {
  return std::make_unique<SSeeThroughScrollBar>(hideTrack, curvedTrack, thickness, thumbInset);
}
