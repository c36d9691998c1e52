// Where input goes once the low-level hooks have passed it: the pointer moves, the keys'
// state changes, and the window under the pointer (or the capture window, or the focus)
// gets its messages in its owner thread's input queue. The input layer calls this; any
// thread.
#pragma once

#include <string>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::core {

struct MouseInput {
  UINT message = WM_MOUSEMOVE;  // WM_MOUSEMOVE, WM_L/R/MBUTTONDOWN/UP, WM_XBUTTONDOWN/UP, WM_MOUSE(H)WHEEL
  POINT pt{};                   // where the pointer goes; kept inside the virtual screen here
  DWORD mouseData = 0;          // as in MSLLHOOKSTRUCT: the wheel's delta or the X button, high word
  DWORD time = 0;
  ULONG_PTR extraInfo = 0;
};

struct KeyInput {
  UINT vk = 0;  // VK_LSHIFT and its kin name the side; VK_SHIFT is taken from the scan code
  UINT scan = 0;
  bool extended = false;
  bool up = false;
  DWORD time = 0;
  ULONG_PTR extraInfo = 0;
  std::u16string chars;  // what TranslateMessage makes of a key down
};

void RouteMouse(const MouseInput& input);
void RouteKey(const KeyInput& input);

// The point kept inside the virtual screen (the union of the monitors).
POINT ClampToScreen(POINT p);
// The generic key of a sided one (VK_LSHIFT -> VK_SHIFT), and the side of a generic one,
// told by its scan code (Shift) or its E0 flag (Ctrl, Alt); other keys stay as they are.
UINT GenericKey(UINT vk);
UINT SidedKey(UINT vk, UINT scan, bool extended);
// The virtual key of a letter or digit key, from the symbol of its first level on the
// display's layout (so that Ctrl+V follows the layout); 0 for any other symbol.
UINT LetterOrDigitKey(unsigned long keysym);
// GetAsyncKeyState's bits for one key: 0x80 down, 0x01 toggled.
BYTE AsyncKey(UINT vk);
// Ends the one-shot leave tracking of `tracking` with its WM_MOUSELEAVE, when the input state
// still tracks that window. Takes the input state's lock.
void EndLeaveTracking(HWND tracking);
// The layer's clock, as message times read it.
DWORD InputTime();

}  // namespace win::core

PLATFORM_API_END
