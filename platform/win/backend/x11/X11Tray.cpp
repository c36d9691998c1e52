#include "platform/win/backend/x11/X11Tray.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/Format.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Queue.h"
#include "platform/win/Timers.h"
#include "platform/win/Tray.h"
#include "platform/win/WinIpc.h"
#include "platform/win/Window.h"
#include "platform/win/backend/x11/X11Access.h"
#include "platform/win/core/WindowTable.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace win::backend::x11 {
namespace {

constexpr long kRequestDock = 0;
constexpr long kXembedMapped = 1;
constexpr int kFirstSize = 22;  // until the manager gives the icon its size
constexpr uint32_t kBackground = 0xC0C0C0;
constexpr UINT kHoverMs = 500;  // the pointer's rest on an icon before its tip shows
// The tip sits below the pointer, clear of its shape, or above it where the monitor ends.
constexpr int kTipBelowPointer = 20;
constexpr int kTipAbovePointer = 4;

struct Icon {
  HWND hwnd = nullptr;
  UINT id = 0;
  UINT callback = 0;
  HICON picture = nullptr;
  std::wstring tip{};
  Window xid = None;
  int width = kFirstSize, height = kFirstSize;
  unsigned lastButton = 0;
  Time lastPress = 0;
};

struct Post {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class Tray {
 public:
  static Tray& Get() {
    static Tray* t = new Tray;  // lives as long as U's filter
    return *t;
  }

  void Put(HWND hwnd, UINT id, UINT callback, HICON picture, const std::wstring& tip) {
    std::lock_guard<std::mutex> lock(_lock);
    if (!Start()) return;
    auto it = Find(hwnd, id);
    if (it == _icons.end()) it = _icons.insert(_icons.end(), Icon{hwnd, id});
    it->callback = callback;
    it->picture = picture;
    // A shown tip whose text changed goes; one still to come shows the new text.
    if (it->tip != tip && _tipShown && Hovers(*it)) EndHover();
    it->tip = tip;
    if (!_manager) FindManager();
    if (it->xid) {
      Draw(*it);
    } else if (_manager) {
      Dock(*it);
    }
    XFlush(_d);
    AfterUse();
  }

  void Drop(HWND hwnd, UINT id) {
    std::lock_guard<std::mutex> lock(_lock);
    auto it = Find(hwnd, id);
    if (it == _icons.end()) return;
    if (Hovers(*it)) EndHover();
    if (it->xid) XDestroyWindow(_d, it->xid);
    _icons.erase(it);
    if (_d) XFlush(_d);
    AfterUse();
  }

 private:
  std::vector<Icon>::iterator Find(HWND hwnd, UINT id) {
    return std::find_if(_icons.begin(), _icons.end(),
                        [&](const Icon& i) { return i.hwnd == hwnd && i.id == id; });
  }

  // Under _lock: the pointer rests on this icon, or its tip shows.
  bool Hovers(const Icon& icon) const {
    return _hovering && _hover.hwnd == icon.hwnd && _hover.id == icon.id;
  }

  // Under _lock: no tip shows, and none is coming (a timer still due finds nothing to do).
  void EndHover() {
    _hovering = false;
    if (_tipShown) XUnmapWindow(_d, _tip);
    _tipShown = false;
  }

  // Under _lock.
  bool Start() {
    if (_d) return true;
    _d = UiDisplay();
    if (!_d) return false;
    _root = DefaultRootWindow(_d);
    const std::string selection = FormatA("_NET_SYSTEM_TRAY_S%d", DefaultScreen(_d));
    _selection = XInternAtom(_d, selection.c_str(), False);
    _opcode = XInternAtom(_d, "_NET_SYSTEM_TRAY_OPCODE", False);
    _managerAtom = XInternAtom(_d, "MANAGER", False);
    _xembedInfo = XInternAtom(_d, "_XEMBED_INFO", False);
    _visualAtom = XInternAtom(_d, "_NET_SYSTEM_TRAY_VISUAL", False);
    _typeAtom = XInternAtom(_d, "_NET_WM_WINDOW_TYPE", False);
    _tooltipAtom = XInternAtom(_d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    _filter = AddEventFilter([this](XEvent& e) { return Filter(e); });
    return true;
  }

  // Under _lock: the manager now, with the visual it wants its icons in.
  void FindManager() {
    _manager = XGetSelectionOwner(_d, _selection);
    _visual = nullptr;
    _depth = 0;
    if (!_manager) return;
    // Its end must reach us.
    XSelectInput(_d, _manager, StructureNotifyMask);
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(_d, _manager, _visualAtom, 0, 1, False, XA_VISUALID, &type, &format, &items,
                           &after, &data) == Success &&
        data && format == 32 && items == 1) {
      XVisualInfo want{};
      want.visualid = VisualID(*reinterpret_cast<long*>(data));
      int n = 0;
      if (XVisualInfo* found = XGetVisualInfo(_d, VisualIDMask, &want, &n)) {
        if (n > 0 && found[0].depth == 32) {
          _visual = found[0].visual;
          _depth = 32;
          if (_colormap) XFreeColormap(_d, _colormap);
          _colormap = XCreateColormap(_d, _root, _visual, AllocNone);
        }
        XFree(found);
      }
    }
    if (data) XFree(data);
  }

  // Under _lock: the icon's window, docked with the manager.
  void Dock(Icon& icon) {
    XSetWindowAttributes a{};
    a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                   LeaveWindowMask | ExposureMask | StructureNotifyMask;
    a.border_pixel = 0;
    a.background_pixel = _depth == 32 ? 0 : kBackground;
    unsigned long mask = CWEventMask | CWBorderPixel | CWBackPixel;
    int depth = CopyFromParent;
    Visual* visual = CopyFromParent;
    if (_depth == 32) {
      a.colormap = _colormap;
      mask |= CWColormap;
      depth = 32;
      visual = _visual;
    }
    icon.width = icon.height = kFirstSize;
    icon.xid = XCreateWindow(_d, _root, 0, 0, unsigned(icon.width), unsigned(icon.height), 0, depth,
                             InputOutput, visual, mask, &a);
    const long info[2] = {0, kXembedMapped};
    XChangeProperty(_d, icon.xid, _xembedInfo, _xembedInfo, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    XStoreName(_d, icon.xid, "Kelda");
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = _manager;
    e.xclient.message_type = _opcode;
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = kRequestDock;
    e.xclient.data.l[2] = long(icon.xid);
    XSendEvent(_d, _manager, False, NoEventMask, &e);
  }

  // Under _lock: the picture scaled into the window, over the tray's grey where the window
  // has no alpha.
  void Draw(const Icon& icon) {
    if (!icon.xid || icon.width <= 0 || icon.height <= 0) return;
    std::optional<Pixels> picture;
    if (tray::IconPixelSource source = tray::GetIconPixelSource(); source && icon.picture)
      picture = source(icon.picture);
    const int w = icon.width, h = icon.height;
    std::vector<uint32_t> bits(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t p = 0xFF808080;  // no picture: a plain square
        if (picture && picture->width > 0 && picture->height > 0)
          p = picture->At(x * picture->width / w, y * picture->height / h);
        if (_depth != 32) {
          const uint32_t alpha = p >> 24;
          uint32_t out = 0;
          for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t c = (p >> shift) & 0xFF, bg = (kBackground >> shift) & 0xFF;
            out |= std::min<uint32_t>(255, c + bg * (255 - alpha) / 255) << shift;
          }
          p = out;
        }
        bits[size_t(y) * size_t(w) + size_t(x)] = p;
      }
    if (_depth == 32)
      PutPixels(icon.xid, _visual, 32, bits.data(), w, h);
    else
      PutPixels(icon.xid, DefaultVisual(_d, DefaultScreen(_d)), DefaultDepth(_d, DefaultScreen(_d)),
                bits.data(), w, h);
  }

  // Under _lock: 32-bit pixels (0xAARRGGBB, or 0x..RRGGBB on a 24-bit visual) onto the window.
  void PutPixels(Window xid, Visual* visual, int depth, uint32_t* bits, int w, int h) {
    XImage* image = XCreateImage(_d, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(bits),
                                 unsigned(w), unsigned(h), 32, 0);
    if (!image) return;
    image->byte_order = (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) ? LSBFirst : MSBFirst;
    GC gc = XCreateGC(_d, xid, 0, nullptr);
    XPutImage(_d, xid, gc, image, 0, 0, 0, 0, unsigned(w), unsigned(h));
    XFreeGC(_d, gc);
    image->data = nullptr;  // the caller's
    XDestroyImage(image);
  }

  // On the UI thread, under _lock: the pointer rests on the icon at root (x, y) from now; the
  // answer says whether the tip's time starts (again).
  bool Rest(const Icon& icon, int x, int y) {
    if (_tipShown && Hovers(icon)) return false;  // the shown tip stays while the pointer is on the icon
    _hovering = true;
    _hover = Hover{icon.hwnd, icon.id, x, y};
    return true;
  }

  // On the UI thread, when the pointer has rested long enough.
  static void HoverElapsed(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    Get().ShowTip();
  }

  void ShowTip() {
    std::lock_guard<std::mutex> lock(_lock);
    if (!_hovering || _tipShown) return;
    auto it = Find(_hover.hwnd, _hover.id);
    if (it == _icons.end() || !it->xid || it->tip.empty()) return;
    const tray::TipPixelSource source = tray::GetTipPixelSource();
    if (!source) return;
    std::optional<Pixels> picture = source(it->tip);
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->data.size() != size_t(picture->width) * size_t(picture->height))
      return;
    _tipPicture = std::move(*picture);
    const int w = _tipPicture.width, h = _tipPicture.height;
    // Beside the pointer, inside the pointer's monitor.
    RECT area{0, 0, DisplayWidth(_d, DefaultScreen(_d)), DisplayHeight(_d, DefaultScreen(_d))};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(POINT{_hover.x, _hover.y}, MONITOR_DEFAULTTONEAREST), &info))
      area = info.rcMonitor;
    int top = _hover.y + kTipBelowPointer;
    if (top + h > area.bottom) top = _hover.y - kTipAbovePointer - h;
    const int left = std::clamp(_hover.x, int(area.left), std::max(int(area.left), int(area.right) - w));
    top = std::clamp(top, int(area.top), std::max(int(area.top), int(area.bottom) - h));
    if (!_tip) {
      XSetWindowAttributes a{};
      a.override_redirect = True;
      a.save_under = True;
      a.event_mask = ExposureMask;
      a.border_pixel = 0;
      _tip =
          XCreateWindow(_d, _root, left, top, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect | CWSaveUnder | CWEventMask | CWBorderPixel, &a);
      const long type = long(_tooltipAtom);
      XChangeProperty(_d, _tip, _typeAtom, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&type), 1);
    } else {
      XMoveResizeWindow(_d, _tip, left, top, unsigned(w), unsigned(h));
    }
    XMapRaised(_d, _tip);
    _tipShown = true;
    XFlush(_d);
  }

  // Under _lock: the tip's picture, on a 24-bit visual (the picture is opaque).
  void DrawTip() {
    if (!_tipShown || _tipPicture.data.empty()) return;
    PutPixels(_tip, DefaultVisual(_d, DefaultScreen(_d)), DefaultDepth(_d, DefaultScreen(_d)),
              _tipPicture.data.data(), _tipPicture.width, _tipPicture.height);
  }

  // On the UI thread.
  bool Filter(XEvent& e) {
    std::vector<Post> posts;
    bool handled = false, rest = false;
    {
      std::lock_guard<std::mutex> lock(_lock);
      handled = Handle(e, posts, rest);
      XFlush(_d);
    }
    // The same timer each time: the rest starts again with every move.
    if (rest) _timer = SetTimer(nullptr, _timer, kHoverMs, &HoverElapsed);
    for (const Post& p : posts) PostMessageW(p.hwnd, p.message, p.wParam, p.lParam);
    return handled;
  }

  bool Handle(XEvent& e, std::vector<Post>& posts, bool& rest) {
    if (_tip && e.xany.window == _tip) {
      if (e.type == Expose && e.xexpose.count == 0) DrawTip();
      return true;
    }
    if (e.type == ClientMessage && e.xclient.window == _root && e.xclient.message_type == _managerAtom &&
        Atom(e.xclient.data.l[1]) == _selection) {
      // The announcement of the manager that we dock with already changes nothing.
      if (_manager && Window(e.xclient.data.l[2]) == _manager) return false;
      // A tray appeared or restarted: the embeddings are gone, the programs add again.
      EndHover();
      for (Icon& icon : _icons)
        if (icon.xid) {
          XDestroyWindow(_d, icon.xid);
          icon.xid = None;
        }
      FindManager();
      const UINT created = RegisterWindowMessageW(L"TaskbarCreated");
      core::WindowTable& table = core::WindowTable::Get();
      core::SharedLock tableLock(table.Lock());
      for (HWND top : table.TopLevels()) posts.push_back(Post{top, created, 0, 0});
      return false;  // the window layer may want it too
    }
    if (e.type == DestroyNotify && e.xdestroywindow.window == _manager && _manager) {
      _manager = None;
      return false;
    }
    auto it = std::find_if(_icons.begin(), _icons.end(),
                           [&](const Icon& i) { return i.xid && i.xid == e.xany.window; });
    if (it == _icons.end()) return false;
    Icon& icon = *it;
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) Draw(icon);
        break;
      case ConfigureNotify:
        if (e.xconfigure.width != icon.width || e.xconfigure.height != icon.height) {
          icon.width = e.xconfigure.width;
          icon.height = e.xconfigure.height;
          Draw(icon);
        }
        break;
      case DestroyNotify:
        // The manager went and took the embedding with it.
        if (Hovers(icon)) EndHover();
        icon.xid = None;
        break;
      case EnterNotify:
        rest = Rest(icon, e.xcrossing.x_root, e.xcrossing.y_root);
        break;
      case LeaveNotify:
        if (Hovers(icon)) EndHover();
        break;
      case MotionNotify:
        rest = Rest(icon, e.xmotion.x_root, e.xmotion.y_root);
        if (icon.callback)
          posts.push_back(Post{icon.hwnd, icon.callback, WPARAM(icon.id), LPARAM(WM_MOUSEMOVE)});
        break;
      case ButtonPress:
      case ButtonRelease: {
        // Any press ends the tip; moving again brings it back.
        if (e.type == ButtonPress && Hovers(icon)) EndHover();
        const unsigned button = e.xbutton.button;
        if (button != 1 && button != 3) break;
        const bool left = button == 1;
        UINT message = 0;
        if (e.type == ButtonPress) {
          const bool twice =
              icon.lastButton == button && e.xbutton.time - icon.lastPress <= GetDoubleClickTime();
          icon.lastButton = twice ? 0 : button;
          icon.lastPress = e.xbutton.time;
          message =
              twice ? (left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK) : (left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN);
        } else {
          message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        }
        if (icon.callback) posts.push_back(Post{icon.hwnd, icon.callback, WPARAM(icon.id), LPARAM(message)});
        break;
      }
      default:
        break;
    }
    return true;
  }

  std::mutex _lock;
  Display* _d = nullptr;
  Window _root = None;
  Atom _selection = None, _opcode = None, _managerAtom = None, _xembedInfo = None, _visualAtom = None,
       _typeAtom = None, _tooltipAtom = None;
  int _filter = 0;
  Window _manager = None;
  Visual* _visual = nullptr;
  int _depth = 0;
  Colormap _colormap = None;
  std::vector<Icon> _icons;
  // The icon the pointer rests on and where (root coordinates), and its tip window.
  struct Hover {
    HWND hwnd = nullptr;
    UINT id = 0;
    int x = 0, y = 0;
  };
  bool _hovering = false;
  Hover _hover;
  bool _tipShown = false;
  Window _tip = None;
  Pixels _tipPicture;
  UINT_PTR _timer = 0;  // the UI thread's alone
};

}  // namespace

void TrayPut(HWND hwnd, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip) {
  Tray::Get().Put(hwnd, id, callbackMessage, icon, tip);
}

void TrayDrop(HWND hwnd, UINT id) { Tray::Get().Drop(hwnd, id); }

}  // namespace win::backend::x11
