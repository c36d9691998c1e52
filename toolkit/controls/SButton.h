// The base of every clickable control: hover and press tracking with the mouse captured,
// clicks reported to a delegate, toggle buttons with optional radio groups, push buttons that
// cycle through several looks, auto-repeat while held, and raw buttons that forward press,
// drag and release. It draws nothing itself; its subclasses draw the look its state selects.
// Owners tell buttons apart by the window name given at creation. UI thread only.
#pragma once

#include <vector>

#include "toolkit/core/SWindowBase.h"

class SButton;
class SFont;

// What a button tells its owner. Every operation has an empty default, so an owner overrides
// only what it needs.
class IButtonDelegate {
 public:
  virtual ~IButtonDelegate() = default;
  // A press on a member of a select-on-press group, before the redraw.
  virtual void Button_Pressed(SButton* /*button*/) {}
  virtual void Button_Clicked(SButton* /*button*/) {}
  // A press (report down set, or a raw button) and each auto-repeat tick (report down set).
  virtual void Button_Down(SButton* /*button*/, const SEvent& /*event*/) {}
  virtual void Button_MouseEnter(SButton* /*button*/) {}
  virtual void Button_MouseLeave(SButton* /*button*/) {}
  // The release of a raw button, wherever it happens.
  virtual void Button_Up(SButton* /*button*/, const SEvent& /*event*/) {}
  // A move over a pressed raw button.
  virtual void Button_MouseMove(SButton* /*button*/, const SEvent& /*event*/) {}
  virtual void Button_Reserved1(int /*value*/) {}
  virtual void Button_Reserved2(int /*value*/) {}
  // A link with a delegate reports its function id here instead of opening its target.
  virtual void Function_Button_Clicked(int /*functionId*/) {}
  virtual void Button_Reserved3(int /*value*/) {}
};

// A set of toggle buttons of which one is checked; the owner makes and keeps it, each member's
// group points at it. The buttons set groupPressed on a press in a select-on-press group and
// never clear it: the owner does.
struct SButtonGroup {
  std::vector<SButton*> members;  // not owned, in insertion order
  int selectOnPress = 0;
  int groupPressed = 0;
};

// Button kinds.
enum SButtonKind : int {
  kPushButton = 0,
  kToggleButton = 1,
  kToggleButton2 = 2,  // behaves as kToggleButton
  kRawButton = 3,
};

// The four looks a state selects, in the order of the drawing subclasses' picture and colour
// arrays.
enum SButtonState : int { kStateNormal = 0, kStateOver = 1, kStatePressed = 2, kStateDisabled = 3 };

class SButton : public SWindowBase {
 public:
  SButton();

  std::wstring GetTypeName() override { return L"SButton"; }
  std::wstring GetClassName() override { return L"SButton"; }
  void OnClose() override;
  int OnMouseMove(const SEvent& event) override;
  int OnLButtonUp(const SEvent& event) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnLButtonDblClk(const SEvent& event) override;
  int OnMouseEnter(const SEvent& event) override;
  void OnMouseLeave() override;
  void OnTimer(UINT_PTR id) override;
  // Stores a count above 0.
  virtual void SetStateCount(int count);
  // Stores an index below the state count, without redrawing.
  virtual void SetStateIndex(int index);

  // Sets the toggle state; in a group, checking one member unchecks the others. Nothing when
  // the state is the current one. The result is always 1.
  int SetCheck(int state, int notify);

  int IsPressed() const { return _pressed; }
  int IsReleased() const { return _released; }
  int IsHovering() const { return _hovering; }
  int IsChecked() const { return _checked; }
  int GetStateCount() const { return _stateCount; }
  int GetStateIndex() const { return _stateIndex; }
  int GetRepeatCount() const { return _repeatCount; }
  UINT_PTR GetRepeatTimerId() const { return _repeatTimerId; }
  const SEvent& GetLastEvent() const { return _lastEvent; }

  // Set by the owner right after construction.
  int kind = kPushButton;
  int hoverRedraw = 0;
  int doubleClickIsPress = 0;
  int reportDown = 0;
  int autoRepeat = 0;
  int firstRepeatDelay = 500;           // ms from the press to the first repeat tick
  int repeatLimit = 30;                 // repeat ticks after which the hold counts as a click
  SButtonGroup* group = nullptr;        // not owned
  IButtonDelegate* delegate = nullptr;  // not owned
  int shaded = 0;

 protected:
  // Step 4 of a press in a select-on-press group, and of entering one while it is pressed.
  void SelectInGroup();
  void KillRepeatTimer();
  void Remember(const SEvent& event);

  int _pressed = 0;
  int _released = 0;
  int _hovering = 0;
  int _checked = 0;
  UINT_PTR _repeatTimerId = 0;
  int _repeatCount = 0;
  int _stateCount = 1;
  int _stateIndex = 0;
  SEvent _lastEvent;
};

// The system's hand cursor as the current cursor: 1, or 0 when it cannot be loaded. What the
// clickable controls answer to GetCursor.
int SetHandCursor();

// A node's rectangle in its own logical units (kind 4) widened to whole units: left and top
// truncated, right and bottom raised to the next whole number.
SRect WholeLocalRect(SWindowBase* node);
// The same rectangle widened to whole device pixels at the node's scale, in logical units.
SRect WholePixelLocalRect(SWindowBase* node);

// A caption's width and height in a 1000 x 1000 box with the font, in logical units; 0 x 0
// without a font or caption.
SSize MeasureCaption(const std::wstring& caption, SFont* font);
