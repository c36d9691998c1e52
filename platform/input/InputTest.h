// The keyboard and the mouse of tests: events that enter the input road as the hardware's
// would (without the injected flag), through the low-level hooks to the windows. Tests only.
#pragma once

#include <chrono>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::test {

// The hooks see `to` as it is; the cursor stays inside the virtual screen.
void MouseMove(POINT to);
void MouseMoveBy(int dx, int dy);
// VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1 or VK_XBUTTON2, at the cursor.
void MouseDown(UINT button = VK_LBUTTON);
void MouseUp(UINT button = VK_LBUTTON);
void Click(POINT at, UINT button = VK_LBUTTON);
void Wheel(short delta, bool horizontal = false);
// The scan code and E0 flag come from the key table (a generic modifier is its left key).
void Key(UINT vk, bool down);
void KeyPress(UINT vk);

// On a display: what the hooks' verdicts hold of the display's input (see
// backend/x11/Capture.h); Observe without a display or before any hook.
enum class CaptureState { Observe, FocusGrab, FullCapture };
CaptureState InputCapture();
// How long the display's input waits for a hook's verdict before it lets its grabs go
// (2 s unless a test shortens it).
void SetInputWatchdog(std::chrono::milliseconds timeout);

}  // namespace win::test

PLATFORM_API_END
