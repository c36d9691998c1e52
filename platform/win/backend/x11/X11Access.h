// The UI thread's X connection, for the parts of the layer that speak the desktop's protocols
// over it (drop targets, the notification-area icon): its display, our windows' ids, the
// events it reads, and properties that stay on a window however often its X window is made
// again. Everything answers nothing (NULL, 0, false) when the windows are not on X11.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::backend::x11 {

// Connection U; null without X11 windows.
Display* UiDisplay();
// The thread that reads U's events (the one that made the first top-level window); 0 before.
DWORD UiThread();
// After a request on U from a thread other than the UI thread: events that came in with its
// reply wait in Xlib's buffer, where the UI thread's wait does not see them; this wakes it.
void AfterUse();

// Our top-level window of an X window (NULL for another program's) and the X window of ours,
// made now when it is not there yet (0 when there is none to make).
HWND WindowOfNative(unsigned long xid);
unsigned long NativeOf(HWND topLevel);

// A property that the window keeps: set now when its X window exists, and again whenever the
// X window is made (a layered window is made again with another visual). An empty `data`
// with format 0 removes it.
void KeepProperty(HWND topLevel, const std::string& name, const std::string& type, int format,
                  const std::vector<long>& data);

// An active grab of the keyboard on U for our top-level window, its events reported to our
// windows as usual: X's grab status (GrabSuccess 0, AlreadyGrabbed 1, ...). Any thread.
int GrabKeyboard(HWND topLevel);
void UngrabKeyboard();
// Lets go of U's hold of the pointer, the one a button press on our window gives it too (so
// that another connection can grab it for a drag). Any thread.
void UngrabPointer();
// The X cursor that our windows show now (SetCursor's); 0 for none. Any thread.
unsigned long CurrentCursor();

// Every event U reads goes past the filters first, on the UI thread; a filter that answers
// true has handled it and the window layer does not see it. Answers the filter's id.
using EventFilter = std::function<bool(XEvent&)>;
int AddEventFilter(EventFilter filter);
void RemoveEventFilter(int id);

}  // namespace win::backend::x11

PLATFORM_API_END
