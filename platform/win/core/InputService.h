// What the input area's own display connection offers the window layer once it runs: the
// verdicts of the low-level hooks on the display's key and button events, the pointer, and
// the keys' state as the display knows it. Without it (headless, or no hook installed and no
// injection made yet) the window layer answers from its own connection and models.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::core {

enum class Verdict {
  Pass,     // no hook swallowed it: the window gets it
  Swallow,  // a hook swallowed it (or the layer replays it elsewhere): dropped
  Pending,  // the hooks are still deciding
};

class InputService {
 public:
  virtual ~InputService() = default;
  // Whether the display's key (or button) events for our windows wait for a verdict now:
  // while a hook of that kind is installed. Any thread.
  virtual bool Gating(bool keyboard) = 0;
  // The verdict on one device event: its keycode (or button), press or release, and the
  // server's time stamp. Pending is asked again once the calling thread's queue is woken,
  // which happens when the verdict comes and at the latest when the hooks' time is up.
  virtual Verdict VerdictFor(bool keyboard, unsigned detail, bool press, unsigned long serverTime) = 0;
  // Our active top-level window changed; NULL: our process left the foreground. Any thread.
  virtual void ActiveChanged(HWND top) = 0;
  // The pointer, and GetAsyncKeyState's bits (0x80 down, 0x01 toggled) of one key. Any thread.
  virtual POINT CursorPos() = 0;
  virtual void WarpCursor(POINT to) = 0;
  virtual BYTE AsyncKey(UINT vk) = 0;
};

// Installed once, by the input area when its machinery starts; it lives until the process
// ends.
void SetInputService(InputService* service);
// NULL while none runs.
InputService* GetInputService();

}  // namespace win::core

PLATFORM_API_END
