// Top-level windows on an X display, on the UI thread's connection.
//
// A record gets its X window lazily: at its first show, its first presentation or when code
// asks for the id (EnsureNativeWindow), so that styles set during WM_CREATE (WS_EX_LAYERED)
// are known when the visual is chosen. Children have no X window of their own: they draw into
// their top-level window's image.
//
// The UI thread (the one that created the first top-level window) reads the connection's
// events inside its message passes and turns them into messages. Window changes from any
// thread go out on the same connection (Xlib is thread-safe); images presented from another
// thread go out on a drawing-only connection of that thread.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win/backend/Backend.h"
#include "platform/win/backend/x11/X11Access.h"

namespace win::core {
struct WindowRecord;
}

namespace win::backend {

// How layered windows show their per-pixel alpha.
enum class LayeredMode {
  Argb,   // a depth-32 window; a compositing manager blends it
  Shape,  // the default visual, cut to the pixels of alpha >= 128
};

// KELDA_X11_LAYERED's value ("auto", "argb", "shape"; anything else is auto), whether a
// compositing manager runs and whether the screen has a depth-32 visual give the mode.
LayeredMode ChooseLayeredMode(const char* setting, bool compositorRunning, bool haveArgbVisual);

// The row runs of pixels whose alpha is at least 128, as rectangles in y-x banded order.
std::vector<XRectangle> OpaqueRuns(const uint32_t* argb, int width, int height);

// The position and size an X window can take for a record's rectangle: positions inside the
// protocol's 16-bit range, at least 1 x 1.
struct NativeGeometry {
  int x, y;
  unsigned width, height;
};
NativeGeometry ClampGeometry(const RECT& r);

// One connection's means of putting images: shared memory when the server is local and
// takes it, else plain requests (also when KELDA_X11_NOSHM is set, for servers whose shared
// memory misbehaves).
class ImageUploader {
 public:
  explicit ImageUploader(Display* display);
  ~ImageUploader();
  ImageUploader(const ImageUploader&) = delete;
  ImageUploader& operator=(const ImageUploader&) = delete;

  Display* display() const { return _display; }
  bool UsesSharedMemory() const { return _shmUsable; }
  // Puts width x height 32-bit pixels (native byte order) at (0, 0) of the window, whose
  // depth and visual are given; returns once the server has them.
  void Put(Window window, Visual* visual, int depth, const uint32_t* pixels, int width, int height);

 private:
  GC GcFor(Window window, int depth);
  bool MakeSharedImage(Visual* visual, int depth, int width, int height);
  void DropSharedImage();

  Display* _display;
  bool _shmUsable = false;
  XShmSegmentInfo _segment{};
  XImage* _shared = nullptr;
  int _sharedDepth = 0;
  std::unordered_map<int, GC> _gcs;  // by depth
};

class X11Windows : public WindowBackend {
 public:
  // Null when the display does not open.
  static std::unique_ptr<X11Windows> Open();
  ~X11Windows() override;

  void ApplyGeometry(core::WindowRecord& window, const RECT& screenRect) override;
  void ApplyVisibility(core::WindowRecord& window, bool visible) override;
  void ApplyTitle(core::WindowRecord& window) override;
  void ApplyKind(core::WindowRecord& window) override;
  void Present(core::WindowRecord& window) override;
  void DestroyNative(core::WindowRecord& window) override;
  POINT CursorPos() override;
  void WarpCursor(POINT to) override;
  void NotePointer(POINT) override {}
  std::vector<MonitorInfo> Monitors() override;
  int Dpi() override;
  // The server's screen saver (its timeout; a timeout of 0 is X's "off", so the timeout set
  // while it is off is kept here until it is on again) and, through the screen-saver
  // extension, whether it runs.
  ScreenSaverState ScreenSaver() override;
  void SetScreenSaver(int timeout, bool active) override;
  void Activated(HWND top) override;
  void CaptureChanged(HWND capture) override;
  void Flash(HWND hwnd, bool on) override;
  void SetCursor(HCURSOR cursor) override;
  bool WarpReportsMotion() const override { return true; }
  unsigned long EnsureNative(HWND hwnd) override;
  void Pump() override;
  int WaitFd(bool& ready) override;

  LayeredMode Mode() const;

  // What X11Access.h offers, for the process's X11 windows.
  Display* UiDisplay() const { return _u; }
  DWORD UiThread() const { return _uiThread.load(); }
  void AfterUse() { AfterForeignUse(); }
  HWND WindowOfNative(unsigned long xid);
  void KeepProperty(HWND top, const std::string& name, const std::string& type, int format,
                    const std::vector<long>& data);
  int GrabKeyboard(HWND top);
  void UngrabKeyboard();
  void UngrabPointer();
  unsigned long CurrentCursor();
  int AddEventFilter(x11::EventFilter filter);
  void RemoveEventFilter(int id);

 private:
  struct KeptProperty {
    Atom name, type;
    int format;
    std::vector<long> data;
  };

  struct Native {
    Window xid = 0;
    int depth = 0;
    Visual* visual = nullptr;
    Colormap colormap = 0;
    bool mapped = false;
    bool overrideRedirect = false;
    bool topmost = false;
    bool urgent = false;
    bool needsSync = true;  // made on U and not yet known to other connections
    // What we last asked the server for, and the request that asked: a ConfigureNotify from
    // before it, or matching it, is ours; any other is another program's (a window manager's).
    NativeGeometry requested{};
    unsigned long requestSerial = 0;
    std::vector<XRectangle> shape;
    bool shaped = false;
  };

  explicit X11Windows(Display* u);
  bool OnUiThread() const;
  // Under the table's lock and _lock: the record's X window, made (or made again with the
  // visual its presentation needs) when asked.
  Native* Find(HWND h);
  Native& Make(core::WindowRecord& r, bool argb);
  void Unmake(HWND h);
  void SetProperties(core::WindowRecord& r, Native& n);
  void SetTitle(core::WindowRecord& r, Native& n);
  void SetKind(core::WindowRecord& r, Native& n);
  void PutImage(Display* d, ImageUploader& up, core::WindowRecord& r, Native& n);
  // U was used from a thread other than the UI thread: events that came in meanwhile wait in
  // Xlib's buffer, where the UI thread's wait cannot see them.
  void AfterForeignUse();
  void Translate(XEvent& e);
  // Key, button and motion events of our windows: they wait behind the ones whose hooks'
  // verdict has not come yet, in their order, and go on (or are dropped) as verdicts come.
  void HoldOrDeliver(const XEvent& e);
  void DrainHeld();
  void DeliverInput(XEvent& e);
  void ApplyKept(HWND h, Native& n);
  void RefreshMonitors(bool announce);
  void OnFocus(const XFocusChangeEvent& e);
  void OnConfigure(const XConfigureEvent& e);
  bool HasWindowManager();
  void SetUrgent(Native& n, bool on);
  void RequestState(Window xid, Atom state, bool on);
  // Under _lock: the mapped state the record asks for (shown and not minimised).
  void SyncMapped(core::WindowRecord& r, Native& n);

  Display* _u;
  int _screen;
  Window _root;
  Visual* _argbVisual = nullptr;
  int _shmCompletion = 0;
  int _randrEvent = -1;
  int _fixesEvent = -1;
  std::atomic<bool> _compositor{false};
  std::atomic<DWORD> _uiThread{0};
  std::unique_ptr<ImageUploader> _uploader;  // U's own, for the UI thread

  std::mutex _lock;  // the natives; taken after the window table's lock
  std::unordered_map<HWND, Native> _natives;
  std::unordered_map<Window, HWND> _byXid;
  unsigned long _focusSerial = 0;  // our last XSetInputFocus: focus events up to it are echoes

  std::map<HWND, std::vector<KeptProperty>> _kept;  // under _lock
  struct Held {
    XEvent event;
    bool gated;        // waits for a verdict
    Time verdictTime;  // of the press a repeat belongs to, else the event's own
  };
  std::deque<Held> _held;              // the UI thread's
  std::array<Time, 256> _pressedAt{};  // keys held down, by keycode (0: up); the UI thread's

  std::mutex _filterLock;
  std::vector<std::pair<int, x11::EventFilter>> _filters;
  int _nextFilter = 1;

  Cursor _cursor = None;                           // defined on every X window; under _lock
  std::unordered_map<uintptr_t, Cursor> _cursors;  // by system cursor id; under _lock

  std::mutex _monitorLock;
  std::mutex _screenSaverLock;
  int _screenSaverTimeoutWhileOff = 600;
  std::vector<MonitorInfo> _monitors;
  int _dpi = 96;

  enum Atom_ {
    kWmProtocols,
    kWmDeleteWindow,
    kNetWmName,
    kUtf8String,
    kNetWmPid,
    kNetWmState,
    kNetWmStateAbove,
    kNetWmStateSkipTaskbar,
    kNetWmStateDemandsAttention,
    kNetWmWindowType,
    kTypeTooltip,
    kTypePopupMenu,
    kTypeDialog,
    kTypeNormal,
    kMotifWmHints,
    kNetWmWindowOpacity,
    kNetWorkarea,
    kNetActiveWindow,
    kNetSupportingWmCheck,
    kCmSelection,
    kAtomCount
  };
  Atom _atoms[kAtomCount]{};
};

}  // namespace win::backend
