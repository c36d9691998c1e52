// The display's own input machinery, behind the hooks and SendInput: the input thread with
// its connection to the X server, when the windows are on X11 and the server offers
// XInput 2.2 and XTest. Without it the hooks run on the layer's own input road.
#pragma once

#include "platform/input/Hooks.h"

namespace win::input {

class DisplayInput {
 public:
  virtual ~DisplayInput() = default;
  // The set of installed hooks changed. Any thread.
  virtual void HooksChanged() = 0;
  // Puts an event into the server as a device would; the hooks see it come back (injected)
  // and the windows under it get it. False when it names no key or button. Any thread.
  virtual bool InjectKey(const KEYBDINPUT& key) = 0;
  virtual bool InjectMouse(const MOUSEINPUT& mouse) = 0;
};

// Where an absolute move (MOUSEEVENTF_ABSOLUTE, 0 to 65535 across the primary screen or,
// with MOUSEEVENTF_VIRTUALDESK, the whole desktop) puts the pointer.
POINT AbsoluteMoveTarget(const MOUSEINPUT& mouse);

// Started at the first call; null when the windows are not on X11 or the server lacks what
// it needs (said once in the debugger output). Lives until the process ends.
DisplayInput* TheDisplayInput();

}  // namespace win::input
