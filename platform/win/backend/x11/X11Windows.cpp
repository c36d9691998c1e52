#include "platform/win/backend/x11/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/shape.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/core/InputRouter.h"
#include "platform/win/core/InputService.h"
#include "platform/win/core/InputState.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"

namespace win::backend {
namespace {

using core::WindowRecord;

// ---- the keyboard's table, shared with the input layer ----

struct KeyRow {
  unsigned code;
  UINT vk, vkNumLockOff, scan;
  bool extended;
};
constexpr KeyRow kKeys[] = {
#define KEY(code, vk, vkOff, scan, ext) {code, UINT(vk), UINT(vkOff), scan, ext},
#include "../../../input/KeyTable.inc"
#undef KEY
};

const KeyRow* KeyByCode(unsigned code) {
  for (const KeyRow& k : kKeys)
    if (k.code == code) return &k;
  return nullptr;
}

// ---- errors we expect ----

// Errors of requests that may fail by design (a shared-memory segment the server cannot
// attach) are caught on the thread that waits for them; all others go to the process's
// handler, which logs them.
struct ErrorTrap {
  Display* display;
  bool failed = false;
};
thread_local ErrorTrap* tTrap = nullptr;
XErrorHandler gPreviousHandler = nullptr;

int OnError(Display* d, XErrorEvent* e) {
  if (tTrap && tTrap->display == d) {
    tTrap->failed = true;
    return 0;
  }
  return gPreviousHandler ? gPreviousHandler(d, e) : 0;
}

void Log(const std::string& line) { OutputDebugStringA(("[win] " + line + "\n").c_str()); }

bool LocalDisplay(Display* d) {
  const char* name = DisplayString(d);
  return name && (name[0] == ':' || std::strncmp(name, "unix:", 5) == 0);
}

// A drawing-only connection of a thread other than the UI thread, closed with the thread.
struct ThreadDrawing {
  Display* display = nullptr;
  std::unique_ptr<ImageUploader> uploader;
  ~ThreadDrawing() {
    uploader.reset();
    if (display) XCloseDisplay(display);
  }
};
thread_local ThreadDrawing tDrawing;

// This thread's drawing connection to the display of the UI connection u, opened at its first
// use; null when it cannot be opened (the next use tries again).
Display* DrawingDisplay(Display* u) {
  if (!tDrawing.display) {
    tDrawing.display = XOpenDisplay(DisplayString(u));
    if (tDrawing.display) tDrawing.uploader = std::make_unique<ImageUploader>(tDrawing.display);
  }
  return tDrawing.display;
}

bool IsTip(const WindowRecord& r) {
  return (r.style & WS_POPUP) && (r.exStyle & WS_EX_TOPMOST) && (r.exStyle & WS_EX_TOOLWINDOW);
}

std::string ProgramName() { return program_invocation_short_name ? program_invocation_short_name : "kelda"; }

}  // namespace

// ---- pure parts ----

LayeredMode ChooseLayeredMode(const char* setting, bool compositorRunning, bool haveArgbVisual) {
  const std::string s = setting ? setting : "";
  if (!haveArgbVisual || s == "shape") return LayeredMode::Shape;
  if (s == "argb") return LayeredMode::Argb;
  return compositorRunning ? LayeredMode::Argb : LayeredMode::Shape;
}

std::vector<XRectangle> OpaqueRuns(const uint32_t* argb, int width, int height) {
  std::vector<XRectangle> runs;
  for (int y = 0; y < height; ++y) {
    const uint32_t* row = argb + size_t(y) * size_t(width);
    for (int x = 0; x < width;) {
      while (x < width && (row[x] >> 24) < 128) ++x;
      const int start = x;
      while (x < width && (row[x] >> 24) >= 128) ++x;
      if (x > start) runs.push_back(XRectangle{short(start), short(y), (unsigned short)(x - start), 1});
    }
  }
  return runs;
}

NativeGeometry ClampGeometry(const RECT& r) {
  const auto pos = [](LONG v) { return int(std::clamp<LONG>(v, -32768, 32767)); };
  const auto len = [](int64_t v) { return unsigned(std::clamp<int64_t>(v, 1, 32767)); };
  return NativeGeometry{pos(r.left), pos(r.top), len(int64_t(r.right) - r.left),
                        len(int64_t(r.bottom) - r.top)};
}

// ---- images ----

ImageUploader::ImageUploader(Display* display) : _display(display) {
  _shmUsable = LocalDisplay(display) && XShmQueryExtension(display) && !std::getenv("KELDA_X11_NOSHM");
}

ImageUploader::~ImageUploader() {
  DropSharedImage();
  for (auto& [depth, gc] : _gcs) XFreeGC(_display, gc);
}

GC ImageUploader::GcFor(Window window, int depth) {
  auto it = _gcs.find(depth);
  if (it != _gcs.end()) return it->second;
  XGCValues values{};
  values.graphics_exposures = False;
  GC gc = XCreateGC(_display, window, GCGraphicsExposures, &values);
  _gcs[depth] = gc;
  return gc;
}

void ImageUploader::DropSharedImage() {
  if (!_shared) return;
  XShmDetach(_display, &_segment);
  XSync(_display, False);
  _shared->data = nullptr;
  XDestroyImage(_shared);
  _shared = nullptr;
  shmdt(_segment.shmaddr);
  _segment = XShmSegmentInfo{};
}

bool ImageUploader::MakeSharedImage(Visual* visual, int depth, int width, int height) {
  if (_shared && _sharedDepth == depth && _shared->width >= width && _shared->height >= height) return true;
  DropSharedImage();
  XImage* image = XShmCreateImage(_display, visual, unsigned(depth), ZPixmap, nullptr, &_segment,
                                  unsigned(width), unsigned(height));
  if (!image) return false;
  if (image->bits_per_pixel != 32) {
    XDestroyImage(image);
    return false;
  }
  const size_t bytes = size_t(image->bytes_per_line) * size_t(height);
  _segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (_segment.shmid < 0) {
    XDestroyImage(image);
    return false;
  }
  _segment.shmaddr = image->data = static_cast<char*>(shmat(_segment.shmid, nullptr, 0));
  _segment.readOnly = True;
  ErrorTrap trap{_display};
  tTrap = &trap;
  const bool attached = XShmAttach(_display, &_segment);
  XSync(_display, False);
  tTrap = nullptr;
  // Marked for removal at once: the segment goes when the last side lets go of it, even if
  // this process dies.
  shmctl(_segment.shmid, IPC_RMID, nullptr);
  if (!attached || trap.failed) {
    shmdt(_segment.shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    _segment = XShmSegmentInfo{};
    return false;
  }
  _shared = image;
  _sharedDepth = depth;
  return true;
}

void ImageUploader::Put(Window window, Visual* visual, int depth, const uint32_t* pixels, int width,
                        int height) {
  if (width <= 0 || height <= 0) return;
  GC gc = GcFor(window, depth);
  if (_shmUsable && !MakeSharedImage(visual, depth, width, height)) {
    Log("shared memory images are not available: images go as plain requests");
    _shmUsable = false;
  }
  if (_shmUsable) {
    for (int y = 0; y < height; ++y)
      std::memcpy(_shared->data + size_t(y) * size_t(_shared->bytes_per_line),
                  pixels + size_t(y) * size_t(width), size_t(width) * 4);
    XShmPutImage(_display, window, gc, _shared, 0, 0, 0, 0, unsigned(width), unsigned(height), False);
    // The segment is written again by the next image: the server must be done with it.
    XSync(_display, False);
    return;
  }
  XImage* image = XCreateImage(_display, visual, unsigned(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), unsigned(width),
                               unsigned(height), 32, width * 4);
  if (!image) return;
  // Our pixels are in this machine's order; Xlib converts for a server of the other order.
  image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;
  XPutImage(_display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
  image->data = nullptr;
  XDestroyImage(image);
  // As with shared memory: once presented, the frame is the server's.
  XSync(_display, False);
}

// ---- the backend ----

std::unique_ptr<X11Windows> X11Windows::Open() {
  Display* u = XOpenDisplay(nullptr);
  if (!u) return nullptr;
  return std::unique_ptr<X11Windows>(new X11Windows(u));
}

X11Windows::X11Windows(Display* u) : _u(u), _screen(DefaultScreen(u)), _root(RootWindow(u, _screen)) {
  static std::once_flag handler;
  std::call_once(handler, [] { gPreviousHandler = XSetErrorHandler(OnError); });
  const char* names[kAtomCount] = {"WM_PROTOCOLS",
                                   "WM_DELETE_WINDOW",
                                   "_NET_WM_NAME",
                                   "UTF8_STRING",
                                   "_NET_WM_PID",
                                   "_NET_WM_STATE",
                                   "_NET_WM_STATE_ABOVE",
                                   "_NET_WM_STATE_SKIP_TASKBAR",
                                   "_NET_WM_STATE_DEMANDS_ATTENTION",
                                   "_NET_WM_WINDOW_TYPE",
                                   "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                   "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                                   "_NET_WM_WINDOW_TYPE_DIALOG",
                                   "_NET_WM_WINDOW_TYPE_NORMAL",
                                   "_MOTIF_WM_HINTS",
                                   "_NET_WM_WINDOW_OPACITY",
                                   "_NET_WORKAREA",
                                   "_NET_ACTIVE_WINDOW",
                                   "_NET_SUPPORTING_WM_CHECK",
                                   nullptr};
  const std::string cm = FormatA("_NET_WM_CM_S%d", _screen);
  names[kCmSelection] = cm.c_str();
  XInternAtoms(_u, const_cast<char**>(names), kAtomCount, False, _atoms);

  XVisualInfo info{};
  if (XMatchVisualInfo(_u, _screen, 32, TrueColor, &info)) _argbVisual = info.visual;

  // Held keys repeat as presses only, so a repeat is told from a new press by the key state.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(_u, True, &supported);

  int error = 0;
  if (XRRQueryExtension(_u, &_randrEvent, &error))
    XRRSelectInput(_u, _root, RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  else
    _randrEvent = -1;
  if (XFixesQueryExtension(_u, &_fixesEvent, &error))
    XFixesSelectSelectionInput(_u, _root, _atoms[kCmSelection],
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  else
    _fixesEvent = -1;
  // A monitor set by hand (RandR's own monitors) shows only as the root's ConfigureNotify.
  XSelectInput(_u, _root, PropertyChangeMask | StructureNotifyMask);
  _compositor = XGetSelectionOwner(_u, _atoms[kCmSelection]) != None;

  _dpi = 96;
  if (const char* v = std::getenv("KELDA_DPI"); v && *v) {
    _dpi = EnvNumber("KELDA_DPI", 96, 48, 960);
  } else if (const char* resources = XResourceManagerString(_u)) {
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at) {
      const int dpi = int(std::strtod(at + 8, nullptr) + 0.5);
      if (dpi >= 48 && dpi <= 960) _dpi = dpi;
    }
  }
  _uploader = std::make_unique<ImageUploader>(_u);
  RefreshMonitors(false);
  XSync(_u, False);
}

X11Windows::~X11Windows() {
  _uploader.reset();
  XCloseDisplay(_u);
}

bool X11Windows::OnUiThread() const {
  const DWORD ui = _uiThread.load();
  return ui && ui == GetCurrentThreadId();
}

LayeredMode X11Windows::Mode() const {
  return ChooseLayeredMode(std::getenv("KELDA_X11_LAYERED"), _compositor.load(), _argbVisual != nullptr);
}

void X11Windows::AfterForeignUse() {
  if (OnUiThread()) return;
  if (XEventsQueued(_u, QueuedAlready) > 0)
    if (auto queue = core::FindQueue(_uiThread.load())) queue->Wake();
}

X11Windows::Native* X11Windows::Find(HWND h) {
  auto it = _natives.find(h);
  return it == _natives.end() ? nullptr : &it->second;
}

X11Windows::Native& X11Windows::Make(WindowRecord& r, bool argb) {
  const bool wasMapped = Find(r.h) && Find(r.h)->mapped;
  Unmake(r.h);
  Native n;
  n.depth = argb ? 32 : DefaultDepth(_u, _screen);
  n.visual = argb ? _argbVisual : DefaultVisual(_u, _screen);
  n.overrideRedirect = IsTip(r);
  {
    // A window that asked for attention before it had an X window asks with it.
    core::InputState& s = core::InputState::Get();
    std::lock_guard<std::mutex> lock(s.lock);
    n.urgent = s.flashing.count(r.h) > 0;
  }
  XSetWindowAttributes a{};
  unsigned long mask = CWBackPixmap | CWBorderPixel | CWEventMask | CWOverrideRedirect;
  a.background_pixmap = None;
  a.border_pixel = 0;
  a.override_redirect = n.overrideRedirect ? True : False;
  a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask |
                 EnterWindowMask | LeaveWindowMask | FocusChangeMask | ExposureMask | StructureNotifyMask |
                 PropertyChangeMask;
  if (argb) {
    n.colormap = XCreateColormap(_u, _root, n.visual, AllocNone);
    a.colormap = n.colormap;
    mask |= CWColormap;
  }
  if (_cursor != None) {
    a.cursor = _cursor;
    mask |= CWCursor;
  }
  const NativeGeometry g = ClampGeometry(r.rect);
  n.requested = g;
  n.requestSerial = NextRequest(_u);
  n.xid = XCreateWindow(_u, _root, g.x, g.y, g.width, g.height, 0, n.depth, InputOutput, n.visual, mask, &a);
  Native& stored = _natives[r.h] = n;
  _byXid[n.xid] = r.h;
  SetProperties(r, stored);
  ApplyKept(r.h, stored);
  if (wasMapped || ((r.style & WS_VISIBLE) && !(r.style & (WS_CHILD | WS_MINIMIZE)))) {
    XMapWindow(_u, stored.xid);
    stored.mapped = true;
  }
  XFlush(_u);
  return stored;
}

void X11Windows::Unmake(HWND h) {
  Native* n = Find(h);
  if (!n) return;
  XDestroyWindow(_u, n->xid);
  if (n->colormap) XFreeColormap(_u, n->colormap);
  _byXid.erase(n->xid);
  _natives.erase(h);
  XFlush(_u);
}

void X11Windows::SetProperties(WindowRecord& r, Native& n) {
  const std::string program = ProgramName();
  const std::string cls = r.cls ? WideToUtf8(r.cls->name) : program;
  XClassHint hint{const_cast<char*>(program.c_str()), const_cast<char*>(cls.c_str())};
  XSetClassHint(_u, n.xid, &hint);
  const long pid = long(getpid());
  XChangeProperty(_u, n.xid, _atoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  char host[256] = {};
  if (gethostname(host, sizeof(host) - 1) == 0) {
    char* list[] = {host};
    XTextProperty machine{};
    if (XStringListToTextProperty(list, 1, &machine)) {
      XSetWMClientMachine(_u, n.xid, &machine);
      XFree(machine.value);
    }
  }
  Atom protocols[] = {_atoms[kWmDeleteWindow]};
  XSetWMProtocols(_u, n.xid, protocols, 1);
  XWMHints hints{};
  hints.flags = InputHint | (n.urgent ? XUrgencyHint : 0);
  hints.input = True;
  XSetWMHints(_u, n.xid, &hints);
  SetTitle(r, n);
  SetKind(r, n);
}

void X11Windows::SetTitle(WindowRecord& r, Native& n) {
  const std::string title = WideToUtf8(r.title);
  XChangeProperty(_u, n.xid, _atoms[kNetWmName], _atoms[kUtf8String], 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  char* list[] = {const_cast<char*>(title.c_str())};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(_u, list, 1, XStdICCTextStyle, &name) >= Success) {
    XSetWMName(_u, n.xid, &name);
    XFree(name.value);
  }
}

void X11Windows::RequestState(Window xid, Atom state, bool on) {
  // A mapped window's state belongs to the window manager: it is asked.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = xid;
  e.xclient.message_type = _atoms[kNetWmState];
  e.xclient.format = 32;
  e.xclient.data.l[0] = on ? 1 : 0;
  e.xclient.data.l[1] = long(state);
  e.xclient.data.l[3] = 1;  // an application's request
  XSendEvent(_u, _root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

void X11Windows::SetKind(WindowRecord& r, Native& n) {
  Atom type = _atoms[kTypeNormal];
  const bool tool = r.exStyle & WS_EX_TOOLWINDOW;
  if (IsTip(r))
    type = r.cls && r.cls->name == L"tooltips_class32" ? _atoms[kTypeTooltip] : _atoms[kTypePopupMenu];
  else if (tool && (r.style & WS_POPUP))
    type = _atoms[kTypeDialog];
  XChangeProperty(_u, n.xid, _atoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // flags (decorations), functions, decorations, input mode, status
  const long motif[5] = {2, 0, (r.style & WS_CAPTION) == WS_CAPTION ? 1 : 0, 0, 0};
  XChangeProperty(_u, n.xid, _atoms[kMotifWmHints], _atoms[kMotifWmHints], 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  if (r.owner)
    if (Native* owner = Find(r.owner)) XSetTransientForHint(_u, n.xid, owner->xid);
  const bool topmost = r.exStyle & WS_EX_TOPMOST;
  const bool skipTaskbar = tool && !(r.exStyle & WS_EX_APPWINDOW);
  if (!n.mapped) {
    std::vector<Atom> state;
    if (topmost) state.push_back(_atoms[kNetWmStateAbove]);
    if (skipTaskbar) state.push_back(_atoms[kNetWmStateSkipTaskbar]);
    if (n.urgent) state.push_back(_atoms[kNetWmStateDemandsAttention]);
    XChangeProperty(_u, n.xid, _atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()), int(state.size()));
  } else if (topmost != n.topmost) {
    RequestState(n.xid, _atoms[kNetWmStateAbove], topmost);
    if (topmost) XRaiseWindow(_u, n.xid);
  }
  n.topmost = topmost;
}

void X11Windows::ApplyKind(WindowRecord& r) {
  if (r.style & WS_CHILD) return;
  if (!_uiThread.load()) _uiThread = r.threadId;
  std::lock_guard<std::mutex> lock(_lock);
  if (Native* n = Find(r.h)) {
    SetKind(r, *n);
    XFlush(_u);
    AfterForeignUse();
  }
}

void X11Windows::ApplyGeometry(WindowRecord& r, const RECT& screen) {
  if (r.style & WS_CHILD) return;
  std::lock_guard<std::mutex> lock(_lock);
  Native* n = Find(r.h);
  if (!n) return;
  const NativeGeometry g = ClampGeometry(screen);
  if (g.x != n->requested.x || g.y != n->requested.y || g.width != n->requested.width ||
      g.height != n->requested.height) {
    n->requested = g;
    n->requestSerial = NextRequest(_u);
    XMoveResizeWindow(_u, n->xid, g.x, g.y, g.width, g.height);
  }
  SyncMapped(r, *n);  // minimising and restoring move the window
  XFlush(_u);
  AfterForeignUse();
}

void X11Windows::ApplyVisibility(WindowRecord& r, bool visible) {
  if (r.style & WS_CHILD) return;
  std::lock_guard<std::mutex> lock(_lock);
  Native* n = Find(r.h);
  if (!n && !visible) return;
  if (!n) n = &Make(r, (r.exStyle & WS_EX_LAYERED) && Mode() == LayeredMode::Argb);
  SyncMapped(r, *n);
  XFlush(_u);
  AfterForeignUse();
}

void X11Windows::SyncMapped(WindowRecord& r, Native& n) {
  // Without a window manager to keep icons, a minimised window is simply not on the screen.
  const bool wanted = (r.style & WS_VISIBLE) && !(r.style & WS_MINIMIZE);
  if (wanted && !n.mapped) {
    XMapWindow(_u, n.xid);
    if (n.overrideRedirect || n.topmost) XRaiseWindow(_u, n.xid);
    n.mapped = true;
    // A layered window shows its last image again without waiting for an Expose.
    if (r.layeredByUpdate && r.shown) PutImage(_u, *_uploader, r, n);
  } else if (!wanted && n.mapped) {
    if ((r.style & WS_VISIBLE) && HasWindowManager()) {
      XIconifyWindow(_u, n.xid, _screen);
    } else {
      XUnmapWindow(_u, n.xid);
    }
    n.mapped = false;
  }
}

void X11Windows::ApplyTitle(WindowRecord& r) {
  if (r.style & WS_CHILD) return;
  std::lock_guard<std::mutex> lock(_lock);
  if (Native* n = Find(r.h)) {
    SetTitle(r, *n);
    XFlush(_u);
    AfterForeignUse();
  }
}

void X11Windows::DestroyNative(WindowRecord& r) {
  std::lock_guard<std::mutex> lock(_lock);
  Unmake(r.h);
  _kept.erase(r.h);
  AfterForeignUse();
}

unsigned long X11Windows::EnsureNative(HWND hwnd) {
  core::WindowTable& table = core::WindowTable::Get();
  core::ExclusiveLock tableLock(table.Lock());
  WindowRecord* r = table.Find(hwnd);
  if (!r || (r->style & WS_CHILD)) return 0;
  if (!_uiThread.load()) _uiThread = r->threadId;
  std::lock_guard<std::mutex> lock(_lock);
  Native* n = Find(hwnd);
  if (!n) n = &Make(*r, (r->exStyle & WS_EX_LAYERED) && Mode() == LayeredMode::Argb);
  XSync(_u, False);
  n->needsSync = false;
  AfterForeignUse();
  return n->xid;
}

void X11Windows::PutImage(Display* d, ImageUploader& up, WindowRecord& r, Native& n) {
  const Pixels& image = *r.shown;
  if (image.width <= 0 || image.height <= 0 || image.data.size() < size_t(image.width) * size_t(image.height))
    return;
  if (r.layeredByUpdate && n.depth != 32) {
    std::vector<XRectangle> runs = OpaqueRuns(image.data.data(), image.width, image.height);
    if (!n.shaped || runs.size() != n.shape.size() ||
        !std::equal(runs.begin(), runs.end(), n.shape.begin(), [](const XRectangle& a, const XRectangle& b) {
          return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        })) {
      XShapeCombineRectangles(d, n.xid, ShapeBounding, 0, 0, runs.data(), int(runs.size()), ShapeSet,
                              YXBanded);
      n.shape = std::move(runs);
      n.shaped = true;
    }
  }
  up.Put(n.xid, n.visual, n.depth, image.data.data(), image.width, image.height);
}

void X11Windows::Present(WindowRecord& r) {
  if (r.style & WS_CHILD) return;
  if (!_uiThread.load()) _uiThread = r.threadId;
  std::lock_guard<std::mutex> lock(_lock);
  const bool layered = r.exStyle & WS_EX_LAYERED;
  const bool argb = r.layeredByUpdate && Mode() == LayeredMode::Argb;
  Native* n = Find(r.h);
  if (!r.shown && !n) return;
  // A window that became layered after its X window was made, or whose mode changed with
  // the compositor, is made again with the visual the image needs.
  if (!n || (r.shown && r.layeredByUpdate && (n->depth == 32) != argb)) n = &Make(r, argb);
  if (layered && !r.layeredByUpdate) {
    // A compositor honours it; without one the window stays opaque.
    if (r.constantAlpha < 255) {
      const long opacity = long(uint32_t(r.constantAlpha) * 0x01010101u);
      XChangeProperty(_u, n->xid, _atoms[kNetWmWindowOpacity], XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&opacity), 1);
    } else {
      XDeleteProperty(_u, n->xid, _atoms[kNetWmWindowOpacity]);
    }
    XFlush(_u);
  }
  if (!r.shown) {
    AfterForeignUse();
    return;
  }
  if (OnUiThread()) {
    PutImage(_u, *_uploader, r, *n);
    return;
  }
  if (n->needsSync) {
    XSync(_u, False);
    n->needsSync = false;
  }
  AfterForeignUse();
  if (!DrawingDisplay(_u)) {
    Log("cannot open a drawing connection: the image goes on the UI connection");
    PutImage(_u, *_uploader, r, *n);
    AfterForeignUse();
    return;
  }
  PutImage(tDrawing.display, *tDrawing.uploader, r, *n);
}

// ---- pointer, monitors ----

POINT X11Windows::CursorPos() {
  if (core::InputService* service = core::GetInputService()) return service->CursorPos();
  Display* d = OnUiThread() ? _u : DrawingDisplay(_u);
  if (!d) return POINT{0, 0};
  Window rootReturn, child;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
  return POINT{rx, ry};
}

WindowBackend::ScreenSaverState X11Windows::ScreenSaver() {
  ScreenSaverState state;
  Display* d = OnUiThread() ? _u : DrawingDisplay(_u);
  if (!d) return state;
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(d, &timeout, &interval, &blanking, &exposures);
  {
    std::lock_guard<std::mutex> lock(_screenSaverLock);
    state.active = timeout > 0;
    state.timeout = state.active ? timeout : _screenSaverTimeoutWhileOff;
  }
  int event = 0, error = 0;
  if (XScreenSaverQueryExtension(d, &event, &error)) {
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
      if (XScreenSaverQueryInfo(d, DefaultRootWindow(d), info)) state.running = info->state == ScreenSaverOn;
      XFree(info);
    }
  }
  if (d == _u && !OnUiThread()) AfterForeignUse();
  return state;
}

void X11Windows::SetScreenSaver(int timeout, bool active) {
  int current = 0, interval = 0, blanking = 0, exposures = 0;
  {
    std::lock_guard<std::mutex> lock(_screenSaverLock);
    _screenSaverTimeoutWhileOff = timeout;
    XGetScreenSaver(_u, &current, &interval, &blanking, &exposures);
    XSetScreenSaver(_u, active ? timeout : 0, interval, blanking, exposures);
    XFlush(_u);
  }
  AfterForeignUse();
}

void X11Windows::WarpCursor(POINT to) {
  // The input area's connection knows whether the pointer is held in place.
  if (core::InputService* service = core::GetInputService()) {
    service->WarpCursor(to);
    return;
  }
  XWarpPointer(_u, None, _root, 0, 0, 0, 0, int(to.x), int(to.y));
  XFlush(_u);
  AfterForeignUse();
}

std::vector<MonitorInfo> X11Windows::Monitors() {
  std::lock_guard<std::mutex> lock(_monitorLock);
  return _monitors;
}

int X11Windows::Dpi() { return _dpi; }

void X11Windows::RefreshMonitors(bool announce) {
  std::vector<MonitorInfo> found;
  int count = 0;
  XRRMonitorInfo* list = _randrEvent >= 0 ? XRRGetMonitors(_u, _root, True, &count) : nullptr;
  for (int i = 0; list && i < count; ++i) {
    const RECT r{list[i].x, list[i].y, list[i].x + list[i].width, list[i].y + list[i].height};
    found.push_back(MonitorInfo{r, r, list[i].primary != 0});
  }
  if (list) XRRFreeMonitors(list);
  if (found.empty()) {
    const RECT r{0, 0, DisplayWidth(_u, _screen), DisplayHeight(_u, _screen)};
    found.push_back(MonitorInfo{r, r, true});
  }
  // Without a primary output, the monitor at the origin is the primary one (the virtual
  // screen's coordinates start at its top-left corner), else the first.
  if (std::none_of(found.begin(), found.end(), [](const MonitorInfo& m) { return m.primary; })) {
    auto origin = std::find_if(found.begin(), found.end(), [](const MonitorInfo& m) {
      return m.monitor.left <= 0 && m.monitor.top <= 0 && m.monitor.right > 0 && m.monitor.bottom > 0;
    });
    (origin != found.end() ? *origin : found[0]).primary = true;
  }
  std::stable_partition(found.begin(), found.end(), [](const MonitorInfo& m) { return m.primary; });
  // The window manager's work area, when it publishes one, trims each monitor.
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(_u, _root, _atoms[kNetWorkarea], 0, 4, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data && format == 32 && items >= 4) {
    const long* v = reinterpret_cast<const long*>(data);
    const RECT area{LONG(v[0]), LONG(v[1]), LONG(v[0] + v[2]), LONG(v[1] + v[3])};
    for (MonitorInfo& m : found) {
      RECT w{std::max(m.monitor.left, area.left), std::max(m.monitor.top, area.top),
             std::min(m.monitor.right, area.right), std::min(m.monitor.bottom, area.bottom)};
      if (w.right > w.left && w.bottom > w.top) m.work = w;
    }
  }
  if (data) XFree(data);
  bool changed;
  {
    std::lock_guard<std::mutex> lock(_monitorLock);
    changed = found.size() != _monitors.size() ||
              !std::equal(found.begin(), found.end(), _monitors.begin(),
                          [](const MonitorInfo& a, const MonitorInfo& b) {
                            return std::memcmp(&a.monitor, &b.monitor, sizeof(RECT)) == 0 &&
                                   std::memcmp(&a.work, &b.work, sizeof(RECT)) == 0 && a.primary == b.primary;
                          });
    _monitors = found;
  }
  if (!changed || !announce) return;
  RECT all = found[0].monitor;
  for (const MonitorInfo& m : found) {
    all.left = std::min(all.left, m.monitor.left);
    all.top = std::min(all.top, m.monitor.top);
    all.right = std::max(all.right, m.monitor.right);
    all.bottom = std::max(all.bottom, m.monitor.bottom);
  }
  std::vector<HWND> tops;
  {
    core::WindowTable& table = core::WindowTable::Get();
    core::SharedLock lock(table.Lock());
    tops = table.TopLevels();
  }
  const LPARAM size = MAKELPARAM(int(all.right - all.left), int(all.bottom - all.top));
  for (HWND h : tops) {
    // Our own thread's windows hear of it at once; others in their own time.
    DWORD pid = 0;
    if (GetWindowThreadProcessId(h, &pid) == GetCurrentThreadId())
      SendMessageW(h, WM_DISPLAYCHANGE, 32, size);
    else
      PostMessageW(h, WM_DISPLAYCHANGE, 32, size);
  }
}

// ---- cursors ----

void X11Windows::SetCursor(HCURSOR cursor) {
  struct Shape {
    uintptr_t id;
    const char* name;  // the cursor theme's
    unsigned font;     // the core cursor font's, where no theme has it
  };
  static const Shape kShapes[] = {
      {32512, "left_ptr", XC_left_ptr},
      {32513, "xterm", XC_xterm},
      {32514, "watch", XC_watch},
      {32642, "nwse-resize", XC_bottom_right_corner},
      {32643, "nesw-resize", XC_bottom_left_corner},
      {32644, "ew-resize", XC_sb_h_double_arrow},
      {32645, "ns-resize", XC_sb_v_double_arrow},
      {32646, "fleur", XC_fleur},
      {32648, "not-allowed", XC_X_cursor},
      {32649, "hand2", XC_hand2},
  };
  const uintptr_t id = reinterpret_cast<uintptr_t>(cursor);
  const Shape* shape = nullptr;
  for (const Shape& s : kShapes)
    if (s.id == id) shape = &s;
  // Program cursors made from images are the drawing layer's; they keep the shape shown.
  if (!shape) return;
  std::lock_guard<std::mutex> lock(_lock);
  Cursor& made = _cursors[id];
  if (made == None) {
    made = XcursorLibraryLoadCursor(_u, shape->name);
    if (made == None) made = XCreateFontCursor(_u, shape->font);
    // Named, so that other programs (a screen recorder) can tell which it is.
    XFixesSetCursorName(_u, made, shape->name);
  }
  if (made == _cursor) return;
  _cursor = made;
  for (auto& [h, n] : _natives) XDefineCursor(_u, n.xid, made);
  XChangeActivePointerGrab(_u, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, made, CurrentTime);
  XFlush(_u);
  AfterForeignUse();
}

// ---- activation and capture ----

bool X11Windows::HasWindowManager() {
  Atom type;
  int format;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(_u, _root, _atoms[kNetSupportingWmCheck], 0, 1, False, XA_WINDOW,
                                        &type, &format, &items, &after, &data) == Success &&
                     data && items == 1;
  if (data) XFree(data);
  return found;
}

void X11Windows::SetUrgent(Native& n, bool on) {
  if (n.urgent == on) return;
  n.urgent = on;
  XWMHints hints{};
  hints.flags = InputHint | (on ? XUrgencyHint : 0);
  hints.input = True;
  XSetWMHints(_u, n.xid, &hints);
  if (!n.mapped) {
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> state;
    if (XGetWindowProperty(_u, n.xid, _atoms[kNetWmState], 0, 32, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32)
      state.assign(reinterpret_cast<const Atom*>(data), reinterpret_cast<const Atom*>(data) + items);
    if (data) XFree(data);
    std::erase(state, _atoms[kNetWmStateDemandsAttention]);
    if (on) state.push_back(_atoms[kNetWmStateDemandsAttention]);
    XChangeProperty(_u, n.xid, _atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state.data()), int(state.size()));
  } else {
    RequestState(n.xid, _atoms[kNetWmStateDemandsAttention], on);
  }
}

void X11Windows::Flash(HWND hwnd, bool on) {
  std::lock_guard<std::mutex> lock(_lock);
  Native* n = Find(hwnd);
  if (!n) return;
  SetUrgent(*n, on);
  XFlush(_u);
  AfterForeignUse();
}

void X11Windows::Activated(HWND top) {
  std::lock_guard<std::mutex> lock(_lock);
  Native* n = Find(top);
  if (!n) return;
  SetUrgent(*n, false);
  if (!n->mapped) {
    XFlush(_u);
    AfterForeignUse();
    return;
  }
  if (HasWindowManager()) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = n->xid;
    e.xclient.message_type = _atoms[kNetActiveWindow];
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;  // an application's request
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(_u, _root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  } else {
    XRaiseWindow(_u, n->xid);
    _focusSerial = NextRequest(_u);
    XSetInputFocus(_u, n->xid, RevertToParent, CurrentTime);
  }
  XFlush(_u);
  AfterForeignUse();
}

void X11Windows::CaptureChanged(HWND capture) {
  if (!capture) {
    XUngrabPointer(_u, CurrentTime);
    XFlush(_u);
    AfterForeignUse();
    return;
  }
  const HWND top = GetAncestor(capture, GA_ROOT);
  Window xid = 0;
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (Native* n = Find(top); n && n->mapped) xid = n->xid;
  }
  if (!xid) return;
  // Another program may hold the pointer for a moment (a menu, a drag): asked again every
  // 50 ms for a second.
  for (int attempt = 0;; ++attempt) {
    Cursor cursor;
    {
      std::lock_guard<std::mutex> lock(_lock);
      cursor = _cursor;
    }
    const int status = XGrabPointer(_u, xid, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, cursor, CurrentTime);
    AfterForeignUse();
    if (status == GrabSuccess) return;
    if (status != AlreadyGrabbed || attempt == 20) {
      Log(FormatA("the pointer cannot be captured (grab status %d): capture stays within our windows",
                  status));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// ---- events ----

void X11Windows::Pump() {
  if (!OnUiThread()) return;
  DrainHeld();
  while (XEventsQueued(_u, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(_u, &e);
    Translate(e);
  }
}

int X11Windows::WaitFd(bool& ready) {
  ready = false;
  if (!OnUiThread()) return -1;
  XFlush(_u);
  ready = XEventsQueued(_u, QueuedAlready) > 0;
  return ConnectionNumber(_u);
}

void X11Windows::OnFocus(const XFocusChangeEvent& e) {
  if (e.mode != NotifyNormal && e.mode != NotifyWhileGrabbed) return;
  if (e.detail == NotifyPointer || e.detail == NotifyInferior) return;
  HWND h = nullptr;
  unsigned long echoUpTo;
  {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = _byXid.find(e.window);
    if (it != _byXid.end()) h = it->second;
    echoUpTo = _focusSerial;
  }
  // What our own focus requests caused was said already, when we made them.
  if (!h || e.serial <= echoUpTo) return;
  if (e.type == FocusIn) {
    core::Activate(h, WA_ACTIVE);
    return;
  }
  // Focus left this window: for another of ours, its FocusIn activates that one.
  Window focus = None;
  int revert = 0;
  XGetInputFocus(_u, &focus, &revert);
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (_byXid.count(focus)) return;
  }
  core::Deactivate(nullptr);
}

void X11Windows::OnConfigure(const XConfigureEvent& e) {
  HWND h = nullptr;
  NativeGeometry g{e.x, e.y, unsigned(e.width), unsigned(e.height)};
  {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = _byXid.find(e.window);
    if (it == _byXid.end()) return;
    Native& n = _natives[it->second];
    if (e.serial < n.requestSerial) return;  // a later request of ours is on its way
    if (g.x == n.requested.x && g.y == n.requested.y && g.width == n.requested.width &&
        g.height == n.requested.height)
      return;
    // A window manager that framed the window says where it is on the screen in a synthetic
    // event; a real one is relative to the frame.
    if (!e.send_event) {
      Window child;
      int x = 0, y = 0;
      if (XTranslateCoordinates(_u, e.window, _root, 0, 0, &x, &y, &child)) g.x = x, g.y = y;
    }
    n.requested = g;
    h = it->second;
  }
  // The record follows, with the messages of a move or resize.
  SetWindowPos(h, nullptr, g.x, g.y, int(g.width), int(g.height), SWP_NOZORDER | SWP_NOACTIVATE);
}

void X11Windows::Translate(XEvent& e) {
  auto windowOf = [this](Window xid) -> HWND {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = _byXid.find(xid);
    return it == _byXid.end() ? nullptr : it->second;
  };
  {
    std::vector<std::pair<int, x11::EventFilter>> filters;
    {
      std::lock_guard<std::mutex> lock(_filterLock);
      filters = _filters;
    }
    for (auto& [id, filter] : filters)
      if (filter(e)) return;
  }
  if (_randrEvent >= 0 &&
      (e.type == _randrEvent + RRScreenChangeNotify || e.type == _randrEvent + RRNotify)) {
    XRRUpdateConfiguration(&e);
    RefreshMonitors(true);
    return;
  }
  if (_fixesEvent >= 0 && e.type == _fixesEvent + XFixesSelectionNotify) {
    _compositor = reinterpret_cast<XFixesSelectionNotifyEvent&>(e).owner != None;
    return;
  }
  switch (e.type) {
    case ConfigureNotify:
      if (e.xconfigure.window == _root) {
        XRRUpdateConfiguration(&e);
        RefreshMonitors(true);
      } else {
        OnConfigure(e.xconfigure);
      }
      return;
    case ButtonPress:
    case ButtonRelease:
    case KeyPress:
    case KeyRelease:
      if (!windowOf(e.xany.window)) return;
      HoldOrDeliver(e);
      return;
    case MotionNotify:
      // Only the newest position of a burst matters.
      while (XCheckTypedWindowEvent(_u, e.xmotion.window, MotionNotify, &e)) {
      }
      if (!windowOf(e.xmotion.window)) return;
      HoldOrDeliver(e);
      return;
    case LeaveNotify: {
      if (e.xcrossing.mode != NotifyNormal || e.xcrossing.detail == NotifyInferior) return;
      const HWND h = windowOf(e.xcrossing.window);
      if (!h) return;
      core::InputState& s = core::InputState::Get();
      HWND tracking, capture;
      {
        std::lock_guard<std::mutex> lock(s.lock);
        tracking = s.tracking;
        capture = s.capture;
      }
      // The window table is asked outside the input state's lock, which is taken inside it.
      if (!tracking || capture || GetAncestor(tracking, GA_ROOT) != h) return;
      core::EndLeaveTracking(tracking);
      return;
    }
    case FocusIn:
    case FocusOut:
      OnFocus(e.xfocus);
      return;
    case Expose: {
      if (e.xexpose.count > 0) return;
      const HWND h = windowOf(e.xexpose.window);
      if (!h) return;
      bool invalidate = false;
      {
        core::WindowTable& table = core::WindowTable::Get();
        core::ExclusiveLock tableLock(table.Lock());
        WindowRecord* r = table.Find(h);
        if (!r) return;
        if (r->layeredByUpdate && r->shown) {
          // Layered windows paint themselves from the image they were given: the
          // application hears nothing.
          std::lock_guard<std::mutex> lock(_lock);
          if (Native* n = Find(h)) PutImage(_u, *_uploader, *r, *n);
        } else {
          invalidate = true;
        }
      }
      if (invalidate) InvalidateRect(h, nullptr, FALSE);
      return;
    }
    case ClientMessage: {
      const HWND h = windowOf(e.xclient.window);
      if (h && e.xclient.message_type == _atoms[kWmProtocols] && e.xclient.format == 32 &&
          Atom(e.xclient.data.l[0]) == _atoms[kWmDeleteWindow]) {
        const POINT pt = CursorPos();
        PostMessageW(h, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(pt.x, pt.y));
      }
      return;
    }
    default:
      return;
  }
}

void X11Windows::HoldOrDeliver(const XEvent& e) {
  core::InputService* service = core::GetInputService();
  const bool keyboard = e.type == KeyPress || e.type == KeyRelease;
  const bool button = e.type == ButtonPress || e.type == ButtonRelease;
  // Events another program sent (not the devices) have no hook verdict to wait for.
  const bool gated = service && (keyboard || button) && !e.xany.send_event && service->Gating(keyboard);
  // The server repeats a held key as presses of its own, which the hooks never see: a repeat
  // shares the verdict of the press it repeats.
  Time verdictTime = keyboard ? e.xkey.time : e.xbutton.time;
  if (keyboard && !e.xany.send_event && e.xkey.keycode < _pressedAt.size()) {
    Time& pressed = _pressedAt[e.xkey.keycode];
    if (e.type == KeyPress) {
      if (pressed)
        verdictTime = pressed;
      else
        pressed = e.xkey.time ? e.xkey.time : 1;
    } else {
      pressed = 0;
    }
  }
  if (!gated && _held.empty()) {
    XEvent copy = e;
    DeliverInput(copy);
    return;
  }
  _held.push_back(Held{e, gated, verdictTime});
  DrainHeld();
}

void X11Windows::DrainHeld() {
  while (!_held.empty()) {
    Held& head = _held.front();
    if (head.gated) {
      core::InputService* service = core::GetInputService();
      const XEvent& e = head.event;
      const bool keyboard = e.type == KeyPress || e.type == KeyRelease;
      const bool press = e.type == KeyPress || e.type == ButtonPress;
      const unsigned detail = keyboard ? e.xkey.keycode : e.xbutton.button;
      const unsigned long time = head.verdictTime;
      const core::Verdict verdict =
          service ? service->VerdictFor(keyboard, detail, press, time) : core::Verdict::Pass;
      if (verdict == core::Verdict::Pending) return;  // the service wakes this thread
      if (verdict == core::Verdict::Swallow) {
        _held.pop_front();
        continue;
      }
    }
    XEvent e = head.event;
    _held.pop_front();
    DeliverInput(e);
  }
}

void X11Windows::DeliverInput(XEvent& e) {
  switch (e.type) {
    case ButtonPress:
    case ButtonRelease: {
      const bool press = e.type == ButtonPress;
      core::MouseInput in;
      in.pt = POINT{e.xbutton.x_root, e.xbutton.y_root};
      in.time = core::InputTime();
      switch (e.xbutton.button) {
        case 1:
          in.message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
          break;
        case 2:
          in.message = press ? WM_MBUTTONDOWN : WM_MBUTTONUP;
          break;
        case 3:
          in.message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
          break;
        case 4:
        case 5:
        case 6:
        case 7: {
          if (!press) return;
          const bool vertical = e.xbutton.button <= 5;
          const bool positive = e.xbutton.button == 4 || e.xbutton.button == 7;
          in.message = vertical ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
          in.mouseData = DWORD(WORD(short(positive ? WHEEL_DELTA : -WHEEL_DELTA))) << 16;
          break;
        }
        case 8:
        case 9:
          in.message = press ? WM_XBUTTONDOWN : WM_XBUTTONUP;
          in.mouseData = DWORD(e.xbutton.button == 8 ? XBUTTON1 : XBUTTON2) << 16;
          break;
        default:
          return;
      }
      core::RouteMouse(in);
      return;
    }
    case MotionNotify: {
      core::MouseInput in;
      in.pt = POINT{e.xmotion.x_root, e.xmotion.y_root};
      in.time = core::InputTime();
      core::RouteMouse(in);
      return;
    }
    case KeyPress:
    case KeyRelease: {
      const KeyRow* row = e.xkey.keycode >= 8 ? KeyByCode(e.xkey.keycode - 8) : nullptr;
      if (!row) return;
      core::KeyInput in;
      in.vk = (row->vkNumLockOff && !(e.xkey.state & Mod2Mask)) ? row->vkNumLockOff : row->vk;
      if (const UINT letter = core::LetterOrDigitKey(XkbKeycodeToKeysym(_u, KeyCode(e.xkey.keycode), 0, 0)))
        in.vk = letter;
      in.scan = row->scan;
      in.extended = row->extended;
      in.up = e.type == KeyRelease;
      in.time = core::InputTime();
      if (!in.up) {
        char text[32];
        KeySym sym = NoSymbol;
        const int n = XLookupString(&e.xkey, text, int(sizeof(text)), &sym, nullptr);
        if (sym >= 0x01000100 && sym <= 0x0110FFFF) {
          const uint32_t cp = uint32_t(sym - 0x01000000);
          if (cp < 0x10000) {
            in.chars.push_back(char16_t(cp));
          } else {
            in.chars.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            in.chars.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
          }
        } else {
          // XLookupString answers Latin-1.
          for (int i = 0; i < n; ++i) in.chars.push_back(char16_t(static_cast<unsigned char>(text[i])));
        }
      }
      core::RouteKey(in);
      return;
    }
    default:
      return;
  }
}

void X11Windows::ApplyKept(HWND h, Native& n) {
  auto it = _kept.find(h);
  if (it == _kept.end()) return;
  for (const KeptProperty& p : it->second)
    XChangeProperty(_u, n.xid, p.name, p.type, p.format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(p.data.data()), int(p.data.size()));
}

// ---- what X11Access.h offers ----

HWND X11Windows::WindowOfNative(unsigned long xid) {
  std::lock_guard<std::mutex> lock(_lock);
  auto it = _byXid.find(xid);
  return it == _byXid.end() ? nullptr : it->second;
}

void X11Windows::KeepProperty(HWND top, const std::string& name, const std::string& type, int format,
                              const std::vector<long>& data) {
  const Atom nameAtom = XInternAtom(_u, name.c_str(), False);
  const Atom typeAtom = XInternAtom(_u, type.c_str(), False);
  std::lock_guard<std::mutex> lock(_lock);
  std::vector<KeptProperty>& kept = _kept[top];
  std::erase_if(kept, [&](const KeptProperty& p) { return p.name == nameAtom; });
  const bool remove = format == 0;
  if (!remove) kept.push_back(KeptProperty{nameAtom, typeAtom, format, data});
  if (Native* n = Find(top)) {
    if (remove)
      XDeleteProperty(_u, n->xid, nameAtom);
    else
      XChangeProperty(_u, n->xid, nameAtom, typeAtom, format, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
    XFlush(_u);
  }
  AfterForeignUse();
}

int X11Windows::GrabKeyboard(HWND top) {
  Window xid = 0;
  {
    std::lock_guard<std::mutex> lock(_lock);
    if (Native* n = Find(top); n && n->mapped) xid = n->xid;
  }
  if (!xid) return GrabNotViewable;
  const int status = XGrabKeyboard(_u, xid, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  AfterForeignUse();
  return status;
}

void X11Windows::UngrabKeyboard() {
  XUngrabKeyboard(_u, CurrentTime);
  // Done when this returns: what another connection sends next finds the keyboard free.
  XSync(_u, False);
  AfterForeignUse();
}

void X11Windows::UngrabPointer() {
  XUngrabPointer(_u, CurrentTime);
  XSync(_u, False);
  AfterForeignUse();
}

unsigned long X11Windows::CurrentCursor() {
  std::lock_guard<std::mutex> lock(_lock);
  return _cursor;
}

int X11Windows::AddEventFilter(x11::EventFilter filter) {
  std::lock_guard<std::mutex> lock(_filterLock);
  const int id = _nextFilter++;
  _filters.emplace_back(id, std::move(filter));
  return id;
}

void X11Windows::RemoveEventFilter(int id) {
  std::lock_guard<std::mutex> lock(_filterLock);
  std::erase_if(_filters, [id](const auto& f) { return f.first == id; });
}

namespace x11 {
namespace {
X11Windows* Self() { return Chosen() == Kind::X11 ? dynamic_cast<X11Windows*>(&Windows()) : nullptr; }
}  // namespace

Display* UiDisplay() {
  X11Windows* x = Self();
  return x ? x->UiDisplay() : nullptr;
}
DWORD UiThread() {
  X11Windows* x = Self();
  return x ? x->UiThread() : 0;
}
void AfterUse() {
  if (X11Windows* x = Self()) x->AfterUse();
}
HWND WindowOfNative(unsigned long xid) {
  X11Windows* x = Self();
  return x ? x->WindowOfNative(xid) : nullptr;
}
unsigned long NativeOf(HWND top) {
  X11Windows* x = Self();
  return x ? x->EnsureNative(top) : 0;
}
void KeepProperty(HWND top, const std::string& name, const std::string& type, int format,
                  const std::vector<long>& data) {
  if (X11Windows* x = Self()) x->KeepProperty(top, name, type, format, data);
}
int GrabKeyboard(HWND top) {
  X11Windows* x = Self();
  return x ? x->GrabKeyboard(top) : GrabNotViewable;
}
void UngrabKeyboard() {
  if (X11Windows* x = Self()) x->UngrabKeyboard();
}
void UngrabPointer() {
  if (X11Windows* x = Self()) x->UngrabPointer();
}
unsigned long CurrentCursor() {
  X11Windows* x = Self();
  return x ? x->CurrentCursor() : 0;
}
int AddEventFilter(EventFilter filter) {
  X11Windows* x = Self();
  return x ? x->AddEventFilter(std::move(filter)) : 0;
}
void RemoveEventFilter(int id) {
  if (X11Windows* x = Self()) x->RemoveEventFilter(id);
}
}  // namespace x11

}  // namespace win::backend
