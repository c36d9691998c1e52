// The row of up to three small text buttons of a message dialog, filled from one of the
// message-box button sets, centred, worked with the mouse or the keyboard (Tab, the arrows,
// Return and Space). A click stores the button's result code and closes the frame it is
// given. UI thread.
#pragma once

#include <string>

#include "toolkit/controls/STextButton.h"

// One button of the row: a caption (an owner may preset it) and the result code it answers;
// result code 0 is an empty slot.
class SMessageButton : public STextButton {
 public:
  std::wstring caption;
  int resultCode = 0;
};

// The button sets, after the message-box ones: 0 OK, 1 OK-Cancel, 2 Abort-Retry-Ignore,
// 3 Yes-No-Cancel, 4 Yes-No, 5 Retry-Cancel, 6 Cancel-Try again-Continue; then 7 Cancel and
// 8 Retry. Any other number is set 0.
enum MessageButtonSet : int {
  kMessageOk = 0,
  kMessageOkCancel = 1,
  kMessageAbortRetryIgnore = 2,
  kMessageYesNoCancel = 3,
  kMessageYesNo = 4,
  kMessageRetryCancel = 5,
  kMessageCancelTryContinue = 6,
  kMessageCancel = 7,
  kMessageRetry = 8,
};

class SMessageButtonPanel : public SWindowBase, public IButtonDelegate {
 public:
  std::wstring GetClassName() override { return L"SMessageButtonPanel"; }
  // Makes the buttons of buttonSet, puts the captioned ones in the agent's Tab order and
  // gives the first one the focus.
  void OnCreate() override;
  // A 1-pixel line at the top of a light gradient.
  void OnRender(SDC* dc) override;
  // Return and Space click the focused button, the arrows move the focus round the captioned
  // buttons (not at all when there are none); every key then goes on to the parent.
  int OnKeyDown(UINT key, UINT flags) override;
  // The result code of the button, then WM_CLOSE posted to frame.
  void Button_Clicked(SButton* button) override;

  // Fills the set, then makes and centres its buttons (100 x 26, 5 apart).
  void SetButtons(int set);
  // Captions (only where still empty) and result codes of the set.
  void FillButtonSet(int set);

  int buttonSet = kMessageOk;
  int result = 0;              // the owner gives its starting value
  win::CWnd* frame = nullptr;  // not owned: the window a click closes; null closes nothing
  SMessageButton buttons[3];
  int focusCount = 0;  // captioned buttons in the Tab order
};
