#include "toolkit/controls/SProgressBar.h"

#include <algorithm>
#include <cmath>

#include "toolkit/controls/SButton.h"
#include "toolkit/rendering/SDC.h"

int SProgressBar::Create(SWindowBase* parent, const SMargin* margin, const SSize& size, int visible) {
  return SWindowBase::Create(L"SProgressBar", parent, margin, size, visible, 0) ? 1 : 0;
}

void SProgressBar::OnAnimation(int, double progress) { _animationProgress = progress; }

void SProgressBar::OnRender(SDC* dc) {
  DrawTrack(dc);
  DrawBar(dc);
}

void SProgressBar::DrawTrack(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  if (mode == 1 || mode == 2)
    dc->FillRectangle(R, flatTrackColour, cornerRadius);
  else
    dc->FillGradient(R, trackColours[0], trackColours[1], 1, cornerRadius);
}

void SProgressBar::DrawBar(SDC* dc) {
  if (mode == 1 || mode == 2)
    DrawBusyBar(dc);
  else
    DrawValueBar(dc);
}

void SProgressBar::DrawValueBar(SDC* dc) {
  // No maximum, no bar: the share would divide by zero. A value beyond the maximum fills the
  // track and stops at its end instead of drawing past the control.
  if (maximum <= 0) return;
  const SRect R = WholeLocalRect(this);
  const double left = std::trunc(R.left + inset), top = std::trunc(R.top + inset);
  const double span = std::ceil(R.Width() - 2 * inset);
  const double share = std::clamp(double(value) / double(maximum), 0.0, 1.0);
  const double right = std::ceil(std::trunc(share * span) + left);
  const double bottom = std::ceil(R.Height() - 2 * inset + top);
  if (right > left)
    dc->FillGradient(SRect(left, top, right, bottom), barColours[0], barColours[1], 1, cornerRadius);
}

void SProgressBar::DrawBusyBar(SDC* dc) {
  const SRect R = WholeLocalRect(this);
  const double left = std::trunc(R.left + inset), top = std::trunc(R.top + inset);
  const double right = std::ceil(R.Width() - 2 * inset + left),
               bottom = std::ceil(R.Height() - 2 * inset + top);
  dc->FillRectangle(SRect(left, top, right, bottom), busyColour, cornerRadius);
}

SLoadingProgressBar::~SLoadingProgressBar() { StopAnimation(kAnimation); }

void SLoadingProgressBar::OnCreate() {
  mode = 2;
  StartAnimation(kAnimation, 400, -1, 0, nullptr, 1);
}

int CreatePanelProgressBar(SProgressBar& bar, SWindowBase* parent) {
  const SMargin across(24, -1, 24, -1);
  if (!bar.Create(parent, &across, SSize(0, 4), 1)) return 0;
  bar.trackColours[0] = bar.trackColours[1] = 0xCACACA;
  bar.barColours[0] = bar.barColours[1] = 0x396CFF;
  bar.cornerRadius = 2;
  bar.maximum = 100;
  bar.value = 0;
  bar.Invalidate();
  return 1;
}
