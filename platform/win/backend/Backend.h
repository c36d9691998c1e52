// Which machinery stands behind windows, input and the clipboard in this process.
//
// Everything runs without a display: windows, the clipboard and drag and drop then live in
// in-process models. With a display, the same calls go to X11, each area on its own
// connection and thread.
#pragma once

#include <vector>

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

namespace win::core {
struct WindowRecord;
}

PLATFORM_API_BEGIN

namespace win::backend {

enum class Kind { Headless, X11 };

// Chosen at first use and kept for the life of the process: X11 when DISPLAY is set,
// KELDA_HEADLESS is unset (or empty) and the display opens; headless otherwise. Choosing X11
// makes Xlib thread-safe first and installs the process's X error handler, so that a peer
// that goes away mid-transfer (a destroyed requestor window) costs a logged error instead of
// the process. Any thread.
Kind Chosen();

// One monitor: its rectangle and its work area in virtual-screen coordinates.
struct MonitorInfo {
  RECT monitor;
  RECT work;
  bool primary;
};

// What stands behind the window records: the native side of each window. The window layer
// changes a record first (and sends its messages), then tells the backend. Records are
// passed under the window table's lock; a backend never calls back into the layer from these.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  // The window's rectangle (screen coordinates) or its visibility changed. Owner thread.
  virtual void ApplyGeometry(core::WindowRecord& window, const RECT& screenRect) = 0;
  virtual void ApplyVisibility(core::WindowRecord& window, bool visible) = 0;
  // The title, or the styles that decide the kind of native window, changed. Owner thread.
  virtual void ApplyTitle(core::WindowRecord& window) = 0;
  virtual void ApplyKind(core::WindowRecord& window) = 0;
  // The record's shown image changed (its pixels are in record.shown). Any thread.
  virtual void Present(core::WindowRecord& window) = 0;
  // The record leaves the table. Owner thread.
  virtual void DestroyNative(core::WindowRecord& window) = 0;
  // The pointer's position in screen coordinates. Any thread.
  virtual POINT CursorPos() = 0;
  virtual void WarpCursor(POINT to) = 0;
  // Input on its way to the windows says where the pointer is now (nothing is moved). Any
  // thread.
  virtual void NotePointer(POINT at) { WarpCursor(at); }
  // Our top-level window became the active one: it goes in front and takes the keyboard.
  // Any thread, outside the window table's lock.
  virtual void Activated(HWND) {}
  // The capture window's top-level takes the pointer for itself (NULL gives it back). Any
  // thread, outside the window table's lock.
  virtual void CaptureChanged(HWND) {}
  // The window asks for the user's attention, or stops asking (activation ends it too). Any
  // thread, outside the window table's lock.
  virtual void Flash(HWND, bool) {}
  // The pointer shape over our windows (a system cursor's id from LoadCursor; NULL hides
  // nothing and keeps the shape). Any thread.
  virtual void SetCursor(HCURSOR) {}
  // Whether WarpCursor makes the display report the move as pointer motion (so the layer
  // does not route it itself).
  virtual bool WarpReportsMotion() const { return false; }
  // The native window of a top-level window, made now if it is not there yet; 0 when there
  // is none to make. Any thread, outside the window table's lock.
  virtual unsigned long EnsureNative(HWND) { return 0; }
  // The thread that reads the display's events does so inside its message passes: Pump
  // translates what has arrived, and WaitFd (sending what is buffered first) is the
  // descriptor its waits watch beside the queue's, -1 on any other thread; `ready` says that
  // events wait already read, so the wait must not block.
  virtual void Pump() {}
  virtual int WaitFd(bool& ready) {
    ready = false;
    return -1;
  }
  // The monitors, primary first, and the screen's DPI. Any thread.
  virtual std::vector<MonitorInfo> Monitors() = 0;
  virtual int Dpi() = 0;

  // The screen saver: the seconds of idle before it starts, whether it starts at all, and
  // whether it runs now. Any thread.
  struct ScreenSaverState {
    int timeout = 600;
    bool active = true;
    bool running = false;
  };
  virtual ScreenSaverState ScreenSaver() = 0;
  virtual void SetScreenSaver(int timeout, bool active) = 0;
};

// The windows' backend of this process: X11 when Chosen() says so, the headless models
// otherwise.
WindowBackend& Windows();

// The whole number in the environment variable name when it lies in [min, max], else
// fallback (also when unset, empty or not a number): the one reading of the backends' settings
// (KELDA_DPI among them).
int EnvNumber(const char* name, int fallback, int min, int max);

}  // namespace win::backend

PLATFORM_API_END
