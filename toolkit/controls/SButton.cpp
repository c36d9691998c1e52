#include "toolkit/controls/SButton.h"

#include <cmath>

#include "platform/text/DebugOutput.h"
#include "platform/win/Input.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/rendering/TextLayout.h"

namespace {

// Borders belong to the button on all four sides.
bool Inside(SWindowBase* button, const SPoint& p) {
  SRect r;
  button->GetRect(r, kLocalLogical, 1);
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

int SetHandCursor() {
  HCURSOR hand = win::LoadCursorW(nullptr, win::IDC_HAND);
  if (!hand) return 0;
  win::SetCursor(hand);
  return 1;
}

SRect WholeLocalRect(SWindowBase* node) {
  SRect r;
  node->GetRect(r, kLocalLogical, 1);
  return SRect(std::trunc(r.left), std::trunc(r.top), std::ceil(r.right), std::ceil(r.bottom));
}

SRect WholePixelLocalRect(SWindowBase* node) {
  SRect r;
  node->GetRect(r, kLocalLogical, 1);
  const double s = node->GetScale() > 0 ? node->GetScale() : 1.0;
  // A pixel edge that the scale lands next to by rounding is that edge.
  constexpr double e = 1e-6;
  return SRect(std::floor(r.left * s + e) / s, std::floor(r.top * s + e) / s, std::ceil(r.right * s - e) / s,
               std::ceil(r.bottom * s - e) / s);
}

SSize MeasureCaption(const std::wstring& caption, SFont* font) {
  const SRect box(0, 0, 1000, 1000);
  const SRect r = MeasureText(caption, &box, 0, font, 0);
  return SSize(r.Width(), r.Height());
}

SButton::SButton() { focusable = 1; }

void SButton::Remember(const SEvent& event) {
  _lastEvent.point = event.point;
  _lastEvent.rect = event.rect;
  _lastEvent.value = event.value;
}

void SButton::KillRepeatTimer() {
  if (_repeatTimerId == 0) return;
  if (SWindowAgent* agent = GetAgent()) agent->KillTimer(_repeatTimerId);
  _repeatTimerId = 0;
}

void SButton::SelectInGroup() {
  if (_checked) return;
  _checked = 1;
  Invalidate();
  const std::vector<SButton*> members = group->members;
  for (SButton* member : members) member->SetCheck(member == this ? 1 : 0, 1);
}

int SButton::OnLButtonDown(const SEvent& event) {
  Remember(event);
  _released = 0;
  _pressed = 1;
  SetCapture(this);
  const bool selectOnPress = group && group->selectOnPress == 1;
  if (selectOnPress && delegate) delegate->Button_Pressed(this);
  Invalidate();
  if (selectOnPress) {
    group->groupPressed = 1;
    SelectInGroup();
    if (delegate) delegate->Button_Clicked(this);
  }
  if (autoRepeat == 1) {
    KillRepeatTimer();
    _repeatCount = 0;
  }
  if ((reportDown == 1 || kind == kRawButton) && delegate) delegate->Button_Down(this, event);
  if (autoRepeat == 1) _repeatTimerId = SetAutoTimer(UINT(firstRepeatDelay));
  return 1;
}

int SButton::OnLButtonUp(const SEvent& event) {
  Remember(event);
  _released = 1;
  if (_pressed != 1) return 1;
  if (autoRepeat == 1) KillRepeatTimer();
  _pressed = 0;
  ReleaseCapture();
  if (kind == kRawButton) {
    if (delegate) delegate->Button_Up(this, event);
    Invalidate();
    return 1;
  }
  if (!Inside(this, event.point)) {
    Invalidate();
    return 1;
  }
  switch (kind) {
    case kPushButton:
      _stateIndex = _stateIndex + 1 >= _stateCount ? 0 : _stateIndex + 1;
      if ((autoRepeat == 0 || _repeatCount < repeatLimit) && delegate) delegate->Button_Clicked(this);
      Invalidate();
      break;
    case kToggleButton:
    case kToggleButton2:
      if (!group) {
        SetCheck(_checked ? 0 : 1, 1);
      } else if (group->selectOnPress != 1) {
        SetCheck(1, 1);
        if (delegate) delegate->Button_Clicked(this);
      }
      break;
    default:
      break;
  }
  return 1;
}

int SButton::SetCheck(int state, int notify) {
  if (state == _checked) return 1;
  _checked = state;
  Invalidate();
  if (!group) {
    if (notify == 1 && delegate) delegate->Button_Clicked(this);
    return 1;
  }
  if (state == 1) {
    const std::vector<SButton*> members = group->members;
    for (SButton* member : members) member->SetCheck(member == this ? 1 : 0, 1);
  }
  return 1;
}

int SButton::OnMouseEnter(const SEvent&) {
  if (group && group->selectOnPress == 1 && group->groupPressed == 1) {
    SelectInGroup();
    if (delegate) delegate->Button_Clicked(this);
  }
  if (delegate) delegate->Button_MouseEnter(this);
  _hovering = 1;
  if (hoverRedraw == 1) Invalidate();
  return 1;
}

void SButton::OnMouseLeave() {
  if (delegate) delegate->Button_MouseLeave(this);
  _hovering = 0;
  if (hoverRedraw == 1) Invalidate();
}

int SButton::OnMouseMove(const SEvent& event) {
  Remember(event);
  if (kind == kRawButton && _pressed == 1) {
    if (delegate) delegate->Button_MouseMove(this, event);
    Invalidate();
  }
  return 1;
}

int SButton::OnLButtonDblClk(const SEvent& event) {
  if (doubleClickIsPress == 1) return OnLButtonDown(event);
  return 1;
}

void SButton::OnTimer(UINT_PTR id) {
  win::OutputDebugStringW(L"SButton::OnTimer - IN \n");
  if (id == _repeatTimerId && _repeatTimerId != 0) {
    KillRepeatTimer();
    if (_released == 0 && kind == kPushButton) {
      if (_repeatCount < repeatLimit) {
        ++_repeatCount;
        if (reportDown == 1 && delegate) delegate->Button_Down(this, _lastEvent);
        _repeatTimerId = SetAutoTimer(50);
      } else if (_repeatCount == repeatLimit) {
        if (delegate) delegate->Button_Clicked(this);
      }
    }
  }
  win::OutputDebugStringW(L"SButton::OnTimer - OUT \n");
}

void SButton::OnClose() {
  KillRepeatTimer();
  SWindowBase::OnClose();
}

void SButton::SetStateCount(int count) {
  if (count > 0) _stateCount = count;
}

void SButton::SetStateIndex(int index) {
  if (index < _stateCount) _stateIndex = index;
}
