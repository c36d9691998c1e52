#include "platform/win/Window.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Queue.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/InputState.h"
#include "platform/win/core/Remote.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowOps.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace {

constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;

// The rectangle of a minimised window.
constexpr int kIconicX = -32000;
constexpr int kIconicY = -32000;
constexpr int kIconicWidth = 160;
constexpr int kIconicHeight = 28;

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

struct PendingObject {
  void* object = nullptr;
  WNDPROC proc = nullptr;
};
thread_local PendingObject tPending;

WindowTable& Table() { return WindowTable::Get(); }

// Reads a field of a window under the shared lock; false (ERROR_INVALID_WINDOW_HANDLE) for a
// window that does not exist.
template <typename F>
bool Read(HWND hwnd, F&& f) {
  SharedLock lock(Table().Lock());
  const WindowRecord* r = Table().Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  f(*r);
  return true;
}

template <typename F>
bool Change(HWND hwnd, F&& f) {
  ExclusiveLock lock(Table().Lock());
  WindowRecord* r = Table().Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  f(*r);
  return true;
}

// Whether the window exists and has the style bit (the state bits: minimised, maximised,
// disabled).
bool HasStyle(HWND hwnd, DWORD bit) {
  bool set = false;
  Read(hwnd, [&](const WindowRecord& r) { set = r.style & bit; });
  return set;
}

bool Owned(HWND hwnd) {
  bool mine = false;
  Read(hwnd, [&](const WindowRecord& r) { mine = r.threadId == GetCurrentThreadId(); });
  return mine;
}

void FillClass(const WindowClass& c, WNDCLASSEXW* out) {
  std::memset(out, 0, sizeof(*out));
  out->cbSize = sizeof(WNDCLASSEXW);
  out->style = c.style;
  out->lpfnWndProc = c.proc;
  out->hInstance = c.instance;
  out->hIcon = c.icon;
  out->hCursor = c.cursor;
  out->hbrBackground = c.brush;
  out->lpszClassName = c.name.c_str();
  out->hIconSm = c.iconSmall;
}

// Messages still queued for a window that is going, and the timers it had: dropped. Sent
// messages waiting for it complete with 0.
void Forget(HWND hwnd) {
  ThreadQueue& queue = CurrentQueue();
  std::vector<std::shared_ptr<SentMessage>> orphans;
  {
    std::lock_guard<std::mutex> lock(queue.lock);
    auto mine = [hwnd](const QueuedMessage& m) { return m.msg.hwnd == hwnd; };
    std::erase_if(queue.posted, mine);
    std::erase_if(queue.input, mine);
    std::erase_if(queue.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
    for (auto it = queue.sent.begin(); it != queue.sent.end();) {
      if ((*it)->kind == SentMessage::Kind::Message && (*it)->msg.hwnd == hwnd) {
        orphans.push_back(*it);
        it = queue.sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& m : orphans) Complete(*m, 0);
}

void KillTimersOf(HWND hwnd) {
  ThreadQueue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue.lock);
  std::erase_if(queue.timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

void SendDestroy(HWND hwnd) {
  if (!IsWindow(hwnd)) return;
  SendMessageW(hwnd, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  Read(hwnd, [&](const WindowRecord& r) { children = r.children; });
  for (HWND child : children) SendDestroy(child);
}

// Children first, the window last; each handle leaves the table right after its message.
void SendNcDestroy(HWND hwnd) {
  std::vector<HWND> children;
  if (!Read(hwnd, [&](const WindowRecord& r) { children = r.children; })) return;
  for (HWND child : children) SendNcDestroy(child);
  KillTimersOf(hwnd);
  SendMessageW(hwnd, WM_NCDESTROY, 0, 0);
  bool topLevel = false;
  {
    ExclusiveLock lock(Table().Lock());
    if (WindowRecord* r = Table().Find(hwnd)) {
      topLevel = !(r->style & WS_CHILD);
      backend::Windows().DestroyNative(*r);
      Table().Remove(hwnd);
    }
  }
  Forget(hwnd);
  if (topLevel) ipc::TopLevelsChanged();
}

BOOL DestroyHere(HWND hwnd) {
  bool already = false;
  bool visible = false;
  if (!Change(hwnd, [&](WindowRecord& r) {
        already = r.destroying;
        r.destroying = true;
        visible = r.style & WS_VISIBLE;
      }))
    return FALSE;
  if (already) return TRUE;

  std::vector<HWND> owned;
  {
    SharedLock lock(Table().Lock());
    for (HWND top : Table().TopLevels())
      if (const WindowRecord* r = Table().Find(top); r && r->owner == hwnd) owned.push_back(top);
  }
  for (HWND w : owned) DestroyWindow(w);

  if (visible)
    SetPosHere(hwnd, nullptr, 0, 0, 0, 0,
               SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  WindowLeaving(hwnd, true);
  SendDestroy(hwnd);
  SendNcDestroy(hwnd);
  return TRUE;
}

// Top-levels follow z-order requests within their band; HWND_TOPMOST and HWND_NOTOPMOST move
// the window between the bands.
void ApplyZOrder(WindowRecord& r, HWND insertAfter) {
  WindowTable& table = Table();
  if (insertAfter == HWND_TOPMOST) {
    if (!r.parent) r.exStyle |= WS_EX_TOPMOST;
    table.BringToFront(r);
  } else if (insertAfter == HWND_NOTOPMOST) {
    if (!r.parent) r.exStyle &= ~WS_EX_TOPMOST;
    table.BringToFront(r);
  } else if (insertAfter == HWND_TOP) {
    table.BringToFront(r);
  } else if (insertAfter == HWND_BOTTOM) {
    if (!r.parent) r.exStyle &= ~WS_EX_TOPMOST;
    table.SendToBack(r);
  } else {
    table.PlaceAfter(r, insertAfter);
  }
}

void Minimize(HWND hwnd, bool show) {
  Change(hwnd, [&](WindowRecord& r) {
    if (!(r.style & (WS_MINIMIZE | WS_MAXIMIZE))) r.restoreRect = r.rect;
    r.style = (r.style | WS_MINIMIZE) & ~WS_MAXIMIZE;
  });
  SetPosHere(hwnd, nullptr, kIconicX, kIconicY, kIconicWidth, kIconicHeight,
             SWP_NOZORDER | SWP_NOACTIVATE | kSwpStateChanged | (show ? SWP_SHOWWINDOW : 0));
  WindowLeaving(hwnd, false);
}

// The work area of the window's monitor.
void Maximize(HWND hwnd, bool show) {
  MONITORINFO info{sizeof(MONITORINFO), {}, {}, 0};
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
  Change(hwnd, [&](WindowRecord& r) {
    if (!(r.style & (WS_MINIMIZE | WS_MAXIMIZE))) r.restoreRect = r.rect;
    r.style = (r.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
  });
  const RECT& w = info.rcWork;
  SetPosHere(hwnd, nullptr, w.left, w.top, Width(w), Height(w),
             SWP_NOZORDER | kSwpStateChanged | (show ? SWP_SHOWWINDOW : 0));
}

void Restore(HWND hwnd, UINT extraFlags) {
  RECT target{};
  Change(hwnd, [&](WindowRecord& r) {
    r.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    target = r.restoreRect;
  });
  SetPosHere(hwnd, nullptr, target.left, target.top, Width(target), Height(target),
             SWP_NOZORDER | kSwpStateChanged | SWP_SHOWWINDOW | extraFlags);
}

BOOL ShowHere(HWND hwnd, int command) {
  bool wasVisible = false;
  bool iconic = false;
  bool zoomed = false;
  if (!Read(hwnd, [&](const WindowRecord& r) {
        wasVisible = r.style & WS_VISIBLE;
        iconic = r.style & WS_MINIMIZE;
        zoomed = r.style & WS_MAXIMIZE;
      }))
    return FALSE;
  auto announce = [&](bool show) {
    if (show != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  };
  switch (command) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      announce(false);
      SetPosHere(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      announce(true);
      if (!iconic) {
        Minimize(hwnd, true);
      } else if (!wasVisible) {
        SetPosHere(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE: {
      const UINT noActivate = command == SW_SHOWNOACTIVATE ? SWP_NOACTIVATE : 0;
      announce(true);
      if (iconic || zoomed)
        Restore(hwnd, noActivate);
      else
        SetPosHere(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | noActivate);
      break;
    }
    case SW_MAXIMIZE:
      announce(true);
      if (!zoomed)
        Maximize(hwnd, true);
      else
        SetPosHere(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE);
      break;
    case SW_SHOWNA:
      announce(true);
      SetPosHere(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
      break;
    case SW_SHOW:
    default:
      announce(true);
      SetPosHere(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE);
      break;
  }
  return wasVisible ? TRUE : FALSE;
}

BOOL EnableHere(HWND hwnd, BOOL enable) {
  bool wasDisabled = false;
  bool changed = false;
  if (!Change(hwnd, [&](WindowRecord& r) {
        wasDisabled = r.style & WS_DISABLED;
        changed = wasDisabled == bool(enable);
        if (enable)
          r.style &= ~WS_DISABLED;
        else
          r.style |= WS_DISABLED;
      }))
    return FALSE;
  if (changed && !enable)
    if (HWND focus = GetFocus(); focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
  if (changed) SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

LONG_PTR SetStyle(HWND hwnd, int index, DWORD value) {
  DWORD old = 0;
  if (!Read(hwnd, [&](const WindowRecord& r) { old = index == GWL_STYLE ? r.style : r.exStyle; })) return 0;
  STYLESTRUCT change{old, value};
  SendMessageW(hwnd, WM_STYLECHANGING, WPARAM(index), LPARAM(&change));
  Change(hwnd, [&](WindowRecord& r) {
    if (index == GWL_STYLE)
      r.style = change.styleNew;
    else
      r.exStyle = change.styleNew;
    // A window that stops being layered is an ordinary one again: it paints, fully opaque.
    if (!(r.exStyle & WS_EX_LAYERED)) {
      r.layeredByUpdate = false;
      r.constantAlpha = 255;
    }
    backend::Windows().ApplyKind(r);
  });
  SendMessageW(hwnd, WM_STYLECHANGED, WPARAM(index), LPARAM(&change));
  return LONG_PTR(old);
}

}  // namespace

namespace core {

POINT ClientOrigin(HWND hwnd) {
  POINT p{};
  Read(hwnd, [&](const WindowRecord& r) { p = POINT{r.rect.left, r.rect.top}; });
  return p;
}

SIZE ClientSize(HWND hwnd) {
  SIZE s{};
  Read(hwnd, [&](const WindowRecord& r) {
    if (!(r.style & WS_MINIMIZE)) s = SIZE{Width(r.rect), Height(r.rect)};
  });
  return s;
}

BOOL SetPosHere(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  if (!Read(hwnd, [&](const WindowRecord& r) {
        if (flags & SWP_NOMOVE) {
          wp.x = r.rect.left;
          wp.y = r.rect.top;
        }
        if (flags & SWP_NOSIZE) {
          wp.cx = Width(r.rect);
          wp.cy = Height(r.rect);
        }
      }))
    return FALSE;
  if (!(flags & SWP_NOSENDCHANGING)) SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));

  // The handler may have changed the numbers and flags: they are taken as it left them.
  bool moved = false, sized = false, shown = false, hidden = false, topLevel = false, activate = false;
  if (!Change(hwnd, [&](WindowRecord& r) {
        const RECT old = r.rect;
        RECT next = old;
        if (!(wp.flags & SWP_NOMOVE)) next = RECT{wp.x, wp.y, wp.x + Width(old), wp.y + Height(old)};
        if (!(wp.flags & SWP_NOSIZE)) {
          next.right = next.left + wp.cx;
          next.bottom = next.top + wp.cy;
        }
        moved = next.left != old.left || next.top != old.top;
        sized = Width(next) != Width(old) || Height(next) != Height(old);
        r.rect = next;
        const bool wasVisible = r.style & WS_VISIBLE;
        if (wp.flags & SWP_SHOWWINDOW) r.style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) r.style &= ~WS_VISIBLE;
        shown = !wasVisible && (r.style & WS_VISIBLE);
        hidden = wasVisible && !(r.style & WS_VISIBLE);
        if (!(wp.flags & SWP_NOZORDER)) {
          ApplyZOrder(r, wp.hwndInsertAfter);
          backend::Windows().ApplyKind(r);  // the topmost band is a style
        }
        if ((shown || sized) && !(wp.flags & SWP_NOREDRAW) && !(r.style & WS_MINIMIZE)) {
          r.hasInvalid = Width(next) > 0 && Height(next) > 0;
          r.invalid = RECT{0, 0, Width(next), Height(next)};
          r.erasePending = r.hasInvalid;
        }
        if (moved || sized) backend::Windows().ApplyGeometry(r, Table().ScreenRect(r));
        if (shown || hidden) backend::Windows().ApplyVisibility(r, shown);
        topLevel = !(r.style & WS_CHILD);
        // As on Windows, a call without SWP_NOACTIVATE activates a top-level window it leaves
        // visible (and not minimised).
        activate =
            topLevel && !(wp.flags & SWP_NOACTIVATE) && (r.style & WS_VISIBLE) && !(r.style & WS_MINIMIZE);
        wp.x = next.left;
        wp.y = next.top;
        wp.cx = Width(next);
        wp.cy = Height(next);
      }))
    return FALSE;
  wp.flags &= ~(SWP_SHOWWINDOW | SWP_HIDEWINDOW);
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  if (shown) wp.flags |= SWP_SHOWWINDOW;
  if (hidden) wp.flags |= SWP_HIDEWINDOW;
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&wp));
  if (hidden && topLevel) WindowLeaving(hwnd, false);
  if (activate && IsWindow(hwnd)) Activate(hwnd, WA_ACTIVE);
  return TRUE;
}

}  // namespace core

// ---- classes ----

ATOM RegisterClassExW(const WNDCLASSEXW* cls) {
  if (!cls || cls->cbSize != sizeof(WNDCLASSEXW) || !cls->lpszClassName ||
      IS_INTRESOURCE(cls->lpszClassName) || !*cls->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass c;
  c.name = cls->lpszClassName;
  c.style = cls->style;
  c.proc = cls->lpfnWndProc;
  c.instance = cls->hInstance;
  c.icon = cls->hIcon;
  c.iconSmall = cls->hIconSm;
  c.cursor = cls->hCursor;
  c.brush = cls->hbrBackground;
  const ATOM atom = Table().AddClass(std::move(c));
  if (!atom) SetLastError(ERROR_CLASS_ALREADY_EXISTS);
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW* cls) {
  if (!cls) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), cls->style,        cls->lpfnWndProc,   cls->cbClsExtra,
                 cls->cbWndExtra,     cls->hInstance,    cls->hIcon,         cls->hCursor,
                 cls->hbrBackground,  cls->lpszMenuName, cls->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(const wchar_t* className, HINSTANCE) {
  if (Table().RemoveClass(className)) return TRUE;
  SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
  return FALSE;
}

BOOL GetClassInfoExW(HINSTANCE, const wchar_t* className, WNDCLASSEXW* out) {
  std::shared_ptr<const WindowClass> c = Table().FindClass(className);
  if (!c || !out) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClass(*c, out);
  // The name stays valid: the record lives as long as the class is registered.
  return BOOL(c->atom);
}

int GetClassNameW(HWND hwnd, wchar_t* buffer, int count) {
  std::wstring name;
  if (!Read(hwnd, [&](const WindowRecord& r) { name = r.cls->name; })) return 0;
  if (!buffer || count <= 0) return 0;
  const int n = std::min<int>(int(name.size()), count - 1);
  std::wmemcpy(buffer, name.data(), size_t(n));
  buffer[n] = L'\0';
  return n;
}

// ---- creation and destruction ----

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  std::shared_ptr<const WindowClass> cls = Table().FindClass(className);
  if (!cls) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  if ((style & WS_CHILD) && !parent) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  if (parent && !IsWindow(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;

  auto record = std::make_shared<WindowRecord>();
  record->threadId = GetCurrentThreadId();
  record->queue = CurrentQueueShared();
  record->cls = cls;
  record->proc = cls->proc;
  if (tPending.proc) {
    record->object = tPending.object;
    record->proc = tPending.proc;
    tPending = PendingObject{};
  }
  record->instance = instance;
  record->style = style & ~WS_VISIBLE;
  record->exStyle = exStyle;
  record->rect = RECT{x, y, x + width, y + height};
  record->restoreRect = record->rect;
  if (style & WS_CHILD) {
    record->parent = parent;
    record->id = UINT_PTR(menu);
  } else if (parent) {
    record->owner = GetAncestor(parent, GA_ROOT);
  }
  HWND hwnd;
  {
    ExclusiveLock lock(Table().Lock());
    hwnd = Table().Add(record);
    backend::Windows().ApplyKind(*record);
  }

  if (!(style & WS_CHILD)) {
    MINMAXINFO info{};
    info.ptMaxSize = POINT{width, height};
    info.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&info));
  }
  CREATESTRUCTW cs{param,
                   instance,
                   menu,
                   parent,
                   height,
                   width,
                   y,
                   x,
                   LONG(style),
                   windowName,
                   IS_INTRESOURCE(className) ? cls->name.c_str() : className,
                   exStyle};
  if (!IsWindow(hwnd)) return nullptr;
  if (!SendMessageW(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
    SendNcDestroy(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd) || SendMessageW(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  // The size and place the window has now: WM_CREATE may have moved it.
  const SIZE size = core::ClientSize(hwnd);
  const POINT origin = core::ClientOrigin(hwnd);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
  SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  if (!(style & WS_CHILD) && IsWindow(hwnd)) ipc::TopLevelsChanged();
  if ((style & WS_VISIBLE) && IsWindow(hwnd)) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  return BOOL(RunOnOwner(hwnd, [hwnd] { return LRESULT(DestroyHere(hwnd)); }));
}

BOOL IsWindow(HWND hwnd) {
  if (ipc::IsRemote(hwnd)) return ipc::RemoteIsWindow(hwnd);
  SharedLock lock(Table().Lock());
  return Table().Find(hwnd) ? TRUE : FALSE;
}

// ---- procedures and window data ----

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  LONG_PTR value = 0;
  bool valid = true;
  if (!Read(hwnd, [&](const WindowRecord& r) {
        switch (index) {
          case GWL_STYLE:
            value = LONG_PTR(r.style);
            break;
          case GWL_EXSTYLE:
            value = LONG_PTR(r.exStyle);
            break;
          case GWLP_WNDPROC:
            value = reinterpret_cast<LONG_PTR>(r.proc);
            break;
          case GWLP_USERDATA:
            value = r.userData;
            break;
          case GWLP_ID:
            value = LONG_PTR(r.id);
            break;
          case GWLP_HINSTANCE:
            value = reinterpret_cast<LONG_PTR>(r.instance);
            break;
          case GWLP_HWNDPARENT:
            value = reinterpret_cast<LONG_PTR>(r.parent ? r.parent : r.owner);
            break;
          default:
            valid = false;
        }
      }))
    return 0;
  if (!valid) SetLastError(ERROR_INVALID_INDEX);
  return value;
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  SetLastError(0);
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return SetStyle(hwnd, index, DWORD(value));
  LONG_PTR old = 0;
  bool valid = true;
  if (!Change(hwnd, [&](WindowRecord& r) {
        switch (index) {
          case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(r.proc);
            r.proc = reinterpret_cast<WNDPROC>(value);
            break;
          case GWLP_USERDATA:
            old = std::exchange(r.userData, value);
            break;
          case GWLP_ID:
            old = LONG_PTR(std::exchange(r.id, UINT_PTR(value)));
            break;
          case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(std::exchange(r.instance, reinterpret_cast<HINSTANCE>(value)));
            break;
          case GWLP_HWNDPARENT:
            if (r.parent) {
              valid = false;
              break;
            }
            old = reinterpret_cast<LONG_PTR>(std::exchange(r.owner, reinterpret_cast<HWND>(value)));
            break;
          default:
            valid = false;
        }
      }))
    return 0;
  if (!valid) SetLastError(ERROR_INVALID_INDEX);
  return old;
}

LONG GetWindowLongW(HWND hwnd, int index) { return LONG(GetWindowLongPtrW(hwnd, index)); }
LONG SetWindowLongW(HWND hwnd, int index, LONG value) { return LONG(SetWindowLongPtrW(hwnd, index, value)); }

// ---- titles ----

BOOL SetWindowTextW(HWND hwnd, const wchar_t* text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : L"")) ? TRUE : FALSE;
}

int GetWindowTextW(HWND hwnd, wchar_t* buffer, int count) {
  if (!buffer || count <= 0) return 0;
  buffer[0] = L'\0';
  if (ipc::IsRemote(hwnd)) return ipc::RemoteTitle(hwnd, buffer, count);
  // Another thread's window is read from its record, so a reader never waits for a busy owner.
  if (Owned(hwnd)) return int(SendMessageW(hwnd, WM_GETTEXT, WPARAM(count), LPARAM(buffer)));
  std::wstring title;
  if (!Read(hwnd, [&](const WindowRecord& r) { title = r.title; })) return 0;
  const int n = std::min<int>(int(title.size()), count - 1);
  std::wmemcpy(buffer, title.data(), size_t(n));
  buffer[n] = L'\0';
  return n;
}

int GetWindowTextLengthW(HWND hwnd) {
  if (Owned(hwnd)) return int(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  int n = 0;
  Read(hwnd, [&](const WindowRecord& r) { n = int(r.title.size()); });
  return n;
}

// ---- geometry and showing ----

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  return Read(hwnd, [&](const WindowRecord& r) { *rect = Table().ScreenRect(r); }) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return FALSE;
  return Read(hwnd,
              [&](const WindowRecord& r) {
                *rect = r.style & WS_MINIMIZE ? RECT{0, 0, 0, 0} : RECT{0, 0, Width(r.rect), Height(r.rect)};
              })
             ? TRUE
             : FALSE;
}

namespace {
// Moves a point by the window's client origin on the screen: +1 to the screen, -1 back.
BOOL ShiftByOrigin(HWND hwnd, POINT* point, int direction) {
  if (!point) return FALSE;
  return Read(hwnd,
              [&](const WindowRecord& r) {
                const RECT s = Table().ScreenRect(r);
                point->x += direction * s.left;
                point->y += direction * s.top;
              })
             ? TRUE
             : FALSE;
}
}  // namespace

BOOL ClientToScreen(HWND hwnd, POINT* point) { return ShiftByOrigin(hwnd, point, 1); }
BOOL ScreenToClient(HWND hwnd, POINT* point) { return ShiftByOrigin(hwnd, point, -1); }

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(0);
  return MAKELONG(dx, dy);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return BOOL(RunOnOwner(hwnd, [=] { return LRESULT(SetPosHere(hwnd, insertAfter, x, y, cx, cy, flags)); }));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL ShowWindow(HWND hwnd, int command) {
  return BOOL(RunOnOwner(hwnd, [=] { return LRESULT(ShowHere(hwnd, command)); }));
}

BOOL IsWindowVisible(HWND hwnd) {
  bool visible = false;
  Read(hwnd, [&](const WindowRecord& r) { visible = Table().Visible(r); });
  return visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) { return HasStyle(hwnd, WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return HasStyle(hwnd, WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return Read(hwnd,
              [&](const WindowRecord& r) {
                const bool iconic = r.style & WS_MINIMIZE, zoomed = r.style & WS_MAXIMIZE;
                placement->flags = 0;
                placement->showCmd = UINT(iconic   ? SW_SHOWMINIMIZED
                                          : zoomed ? SW_SHOWMAXIMIZED
                                                   : SW_SHOWNORMAL);
                placement->ptMinPosition = iconic ? POINT{kIconicX, kIconicY} : POINT{-1, -1};
                placement->ptMaxPosition = POINT{-1, -1};
                placement->rcNormalPosition = iconic || zoomed ? r.restoreRect : r.rect;
              })
             ? TRUE
             : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  return BOOL(RunOnOwner(hwnd, [=] { return LRESULT(EnableHere(hwnd, enable)); }));
}

BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && !HasStyle(hwnd, WS_DISABLED) ? TRUE : FALSE; }

struct HDWP__ {
  struct Move {
    HWND hwnd, insertAfter;
    int x, y, cx, cy;
    UINT flags;
  };
  std::vector<Move> moves;
};

HDWP BeginDeferWindowPos(int count) {
  if (count < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* batch = new HDWP__();
  batch->moves.reserve(size_t(count));
  return batch;
}

HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  if (!batch) return nullptr;
  if (!IsWindow(hwnd)) {
    // As on Windows, a bad entry ends the batch: nothing of it is applied.
    delete batch;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  batch->moves.push_back({hwnd, insertAfter, x, y, cx, cy, flags});
  return batch;
}

BOOL EndDeferWindowPos(HDWP batch) {
  if (!batch) return FALSE;
  std::unique_ptr<HDWP__> owned(batch);
  BOOL ok = TRUE;
  for (const auto& m : owned->moves)
    if (!SetWindowPos(m.hwnd, m.insertAfter, m.x, m.y, m.cx, m.cy, m.flags)) ok = FALSE;
  return ok;
}

// ---- relations ----

HWND GetParent(HWND hwnd) {
  HWND result = nullptr;
  Read(hwnd, [&](const WindowRecord& r) {
    result = r.parent ? r.parent : (r.style & WS_POPUP ? r.owner : nullptr);
  });
  return result;
}

HWND GetWindow(HWND hwnd, UINT command) {
  SharedLock lock(Table().Lock());
  const WindowRecord* r = Table().Find(hwnd);
  if (!r) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const std::vector<HWND>& siblings = r->parent ? Table().Find(r->parent)->children : Table().TopLevels();
  auto at = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (command) {
    case GW_OWNER:
      return r->owner;
    case GW_CHILD:
      return r->children.empty() ? nullptr : r->children.front();
    case GW_HWNDFIRST:
      return siblings.empty() ? nullptr : siblings.front();
    case GW_HWNDLAST:
      return siblings.empty() ? nullptr : siblings.back();
    case GW_HWNDNEXT:
      return at == siblings.end() || at + 1 == siblings.end() ? nullptr : *(at + 1);
    case GW_HWNDPREV:
      return at == siblings.end() || at == siblings.begin() ? nullptr : *(at - 1);
    case GW_ENABLEDPOPUP:
      // The front-most visible, enabled window that this one owns; NULL when there is none.
      for (HWND top : Table().TopLevels()) {
        const WindowRecord* w = Table().Find(top);
        if (w && w->owner == hwnd && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return top;
      }
      return nullptr;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  SharedLock lock(Table().Lock());
  const WindowRecord* r = Table().Find(hwnd);
  if (!r) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return r->parent;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      while (const WindowRecord* p = r->parent ? Table().Find(r->parent) : nullptr) r = p;
      // An owner chain is short; the bound only keeps a cycle made through GWLP_HWNDPARENT
      // from holding the table for ever.
      for (int depth = 0; flags == GA_ROOTOWNER && depth < 64; ++depth) {
        const WindowRecord* o = r->owner ? Table().Find(r->owner) : nullptr;
        if (!o) break;
        r = o;
      }
      return r->h;
    }
    default:
      return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  SharedLock lock(Table().Lock());
  const WindowRecord* r = Table().Find(hwnd);
  while (r && r->parent) {
    if (r->parent == parent) return TRUE;
    r = Table().Find(r->parent);
  }
  return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  if (ipc::IsRemote(hwnd)) return ipc::RemoteThreadProcess(hwnd, processId);
  DWORD thread = 0;
  if (!Read(hwnd, [&](const WindowRecord& r) { thread = r.threadId; })) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return thread;
}

// ---- the update region ----

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::shared_ptr<ThreadQueue> owner;
  if (!Change(hwnd, [&](WindowRecord& r) {
        const RECT client{0, 0, Width(r.rect), Height(r.rect)};
        RECT add = client;
        if (rect && !IntersectRect(&add, rect, &client)) return;
        if (IsRectEmpty(&add)) return;
        if (r.hasInvalid)
          UnionRect(&r.invalid, &r.invalid, &add);
        else
          r.invalid = add;
        r.hasInvalid = true;
        r.erasePending = r.erasePending || erase;
        owner = r.queue.lock();
      }))
    return FALSE;
  if (owner) owner->Wake();
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  return Change(hwnd,
                [&](WindowRecord& r) {
                  // The region is kept as its bounding rectangle: it goes only when the
                  // validated rectangle covers all of it.
                  RECT both;
                  if (!rect || (IntersectRect(&both, rect, &r.invalid) && EqualRect(&both, &r.invalid))) {
                    r.hasInvalid = false;
                    r.erasePending = false;
                    r.invalid = RECT{};
                  }
                })
             ? TRUE
             : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  bool any = false;
  Read(hwnd, [&](const WindowRecord& r) {
    any = r.hasInvalid;
    if (rect) *rect = any ? r.invalid : RECT{};
  });
  return any ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool paint = false;
  if (!Read(hwnd,
            [&](const WindowRecord& r) { paint = r.hasInvalid && !r.layeredByUpdate && Table().Visible(r); }))
    return FALSE;
  if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// ---- the framework's window objects ----

void SetPendingWindowObject(void* object, WNDPROC proc) { tPending = PendingObject{object, proc}; }

void* GetWindowObject(HWND hwnd) {
  void* object = nullptr;
  Read(hwnd, [&](const WindowRecord& r) { object = r.object; });
  return object;
}

BOOL SetWindowObject(HWND hwnd, void* object) {
  return Change(hwnd, [&](WindowRecord& r) { r.object = object; }) ? TRUE : FALSE;
}

}  // namespace win

namespace win {

unsigned long EnsureNativeWindow(HWND hwnd) { return backend::Windows().EnsureNative(hwnd); }

}  // namespace win
