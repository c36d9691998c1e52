// The process's input state: which window is active, has the focus or the capture, what
// the pointer and the keys are doing. One lock guards it; nobody sends a message while
// holding it.
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "platform/win/WinUser.h"

namespace win::core {

struct InputState {
  std::mutex lock;
  HWND active = nullptr;      // our active top-level window
  HWND focus = nullptr;       // our window with the keyboard focus
  HWND foreground = nullptr;  // ours, or another program's window (a foreign handle)
  bool appActive = false;     // our process has the foreground
  HWND capture = nullptr;
  HWND tracking = nullptr;   // the window that asked for WM_MOUSELEAVE
  HCURSOR cursor = nullptr;  // the shape shown
  std::unordered_set<HWND> flashing;
  // GetAsyncKeyState: 0x80 while down, 0x01 toggled by each press.
  std::array<BYTE, 256> keys{};
  // The last button press, for double clicks.
  UINT lastPress = 0;
  HWND lastPressWindow = nullptr;
  DWORD lastPressTime = 0;
  POINT lastPressPoint{};
  bool lastWasDouble = false;

  static InputState& Get();
};

// Marks a key down or up in a state table (GetKeyState's and GetAsyncKeyState's): 0x80 while
// down, and each press toggles 0x01.
inline void SetKeyBits(std::array<BYTE, 256>& keys, UINT vk, bool down) {
  if (down) {
    if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;
    keys[vk] |= 0x80;
  } else {
    keys[vk] &= BYTE(~0x80);
  }
}

// Activation and focus, run wherever they are called from; the messages they send reach
// each window on its owner thread.
void Activate(HWND topLevel, WORD how);
// Our process loses the foreground to another program's window (or to none).
void Deactivate(HWND nextForeground);
// A window is going away, being hidden or minimised: activation moves on (to its owner or
// the front-most window that can take it) and capture, focus and leave tracking let go.
void WindowLeaving(HWND hwnd, bool destroyed);

// The front-most visible window under a screen point, descending into children; NULL when
// the point is over none of ours.
HWND WindowUnder(POINT screen);

// The idle hook of the calling thread's modal loops, when set.
void RunModalIdleHook();

}  // namespace win::core
