// Activation, focus, capture, flashing, leave tracking and the cursor's shape.
#include <algorithm>

#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/InputRouter.h"
#include "platform/win/core/InputService.h"
#include "platform/win/core/InputState.h"
#include "platform/win/core/Remote.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace {

// Another program's window, as our foreground query answers it while that program has the
// foreground (the form the X11 backend gives foreign windows).
HWND const kForeignWindow = reinterpret_cast<HWND>(uintptr_t(0x2000000000000001ULL));

std::vector<HWND> OurTopLevels() {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  return table.TopLevels();
}

bool InTree(HWND root, HWND hwnd) { return hwnd && (hwnd == root || IsChild(root, hwnd)); }

bool OwnedByCaller(HWND hwnd) {
  return hwnd && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
}

// One window of the input state, when it belongs to the calling thread (as the active, focus
// and capture windows are answered on Windows: per thread).
HWND CallersOwn(HWND InputState::*field) {
  InputState& s = InputState::Get();
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    hwnd = s.*field;
  }
  return OwnedByCaller(hwnd) ? hwnd : nullptr;
}

// A window that activation can move to: visible, enabled, not minimised, not going.
bool CanTakeActivation(const WindowRecord& r, HWND leaving) {
  if (r.h == leaving || r.destroying || r.owner == leaving) return false;
  if (!(r.style & WS_VISIBLE) || (r.style & (WS_DISABLED | WS_MINIMIZE))) return false;
  // Tooltips and menus never take activation.
  if ((r.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) == (WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) return false;
  return !(r.exStyle & WS_EX_NOACTIVATE);
}

HWND NextActive(HWND leaving) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* gone = table.Find(leaving);
  if (gone && gone->owner)
    if (const WindowRecord* owner = table.Find(gone->owner); owner && CanTakeActivation(*owner, leaving))
      return owner->h;
  for (HWND top : table.TopLevels())
    if (const WindowRecord* r = table.Find(top); r && CanTakeActivation(*r, leaving)) return top;
  return nullptr;
}

HWND FocusHere(HWND hwnd) {
  InputState& s = InputState::Get();
  if (hwnd) {
    const HWND top = GetAncestor(hwnd, GA_ROOT);
    bool activate;
    {
      std::lock_guard<std::mutex> lock(s.lock);
      activate = s.active != top || !s.appActive;
    }
    if (activate) Activate(top, WA_ACTIVE);
  }
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = s.focus;
    if (old == hwnd) return old;
    s.focus = hwnd;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_SETFOCUS, WPARAM(old), 0);
  return old;
}

}  // namespace

namespace core {

InputState& InputState::Get() {
  static InputState* state = new InputState();  // lives until exit, like the window table
  return *state;
}

void Activate(HWND top, WORD how) {
  InputState& s = InputState::Get();
  HWND old, focus;
  bool wasActive;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = s.active;
    wasActive = s.appActive;
    if (old == top && wasActive) return;
    s.active = top;
    s.appActive = true;
    s.foreground = top;
    s.flashing.erase(top);
    focus = s.focus;
  }
  {
    WindowTable& table = WindowTable::Get();
    ExclusiveLock lock(table.Lock());
    if (WindowRecord* r = table.Find(top)) table.BringToFront(*r);
  }
  // The focus leaves with the window it was in; the new window takes it in its WM_ACTIVATE.
  HWND lostFocus = nullptr;
  if (focus && !InTree(top, focus)) {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.focus == focus) {
      s.focus = nullptr;
      lostFocus = focus;
    }
  }
  if (!wasActive)
    for (HWND t : OurTopLevels()) SendMessageW(t, WM_ACTIVATEAPP, TRUE, 0);
  if (old && old != top && IsWindow(old))
    SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), LPARAM(top));
  if (lostFocus && IsWindow(lostFocus)) SendMessageW(lostFocus, WM_KILLFOCUS, WPARAM(top), 0);
  if (IsWindow(top)) SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top)), LPARAM(old));
  // The display follows: the window goes in front and takes the keyboard.
  if (IsWindow(top)) backend::Windows().Activated(top);
  if (InputService* service = GetInputService()) service->ActiveChanged(IsWindow(top) ? top : nullptr);
}

void Deactivate(HWND next) {
  InputState& s = InputState::Get();
  HWND old, focus;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.foreground = next;
    if (!s.appActive) return;
    old = std::exchange(s.active, nullptr);
    focus = std::exchange(s.focus, nullptr);
    s.appActive = false;
  }
  if (old && IsWindow(old)) SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), 0);
  for (HWND t : OurTopLevels()) SendMessageW(t, WM_ACTIVATEAPP, FALSE, 0);
  if (focus && IsWindow(focus)) SendMessageW(focus, WM_KILLFOCUS, 0, 0);
  if (InputService* service = GetInputService()) service->ActiveChanged(nullptr);
}

void WindowLeaving(HWND hwnd, bool destroyed) {
  InputState& s = InputState::Get();
  HWND active, capture, focus, tracking;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    active = s.active;
    capture = s.capture;
    focus = s.focus;
    tracking = s.tracking;
  }
  const bool lostCapture = destroyed && InTree(hwnd, capture);
  const bool lostFocus = InTree(hwnd, focus) && active != hwnd;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (lostCapture && s.capture == capture) s.capture = nullptr;
    if (InTree(hwnd, tracking) && s.tracking == tracking) s.tracking = nullptr;
    if (lostFocus && s.focus == focus) s.focus = nullptr;
    if (destroyed) s.flashing.erase(hwnd);
  }
  if (lostCapture) SendMessageW(capture, WM_CAPTURECHANGED, 0, 0);
  if (active == hwnd) {
    if (HWND next = NextActive(hwnd))
      Activate(next, WA_ACTIVE);
    else
      Deactivate(nullptr);
  }
}

HWND WindowUnder(POINT screen) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  auto contains = [&](const WindowRecord& r) {
    if (!(r.style & WS_VISIBLE) || r.destroying) return false;
    const RECT rect = table.ScreenRect(r);
    return PtInRect(&rect, screen) != FALSE;
  };
  for (HWND top : table.TopLevels()) {
    const WindowRecord* r = table.Find(top);
    if (!r || !contains(*r)) continue;
    for (bool descended = true; descended;) {
      descended = false;
      for (HWND child : r->children)
        if (const WindowRecord* c = table.Find(child); c && contains(*c)) {
          r = c;
          descended = true;
          break;
        }
    }
    return r->h;
  }
  return nullptr;
}

}  // namespace core

BOOL SetForegroundWindow(HWND hwnd) {
  if (ipc::IsRemote(hwnd)) return ipc::RemoteActivate(hwnd);
  if (hwnd == kForeignWindow) {
    Deactivate(hwnd);
    return TRUE;
  }
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RunOnOwner(top, [top] {
    Activate(top, WA_ACTIVE);
    return LRESULT(0);
  });
  return TRUE;
}

HWND GetForegroundWindow() {
  InputState& s = InputState::Get();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.foreground;
}

HWND SetActiveWindow(HWND hwnd) {
  const HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND previous;
  {
    InputState& s = InputState::Get();
    std::lock_guard<std::mutex> lock(s.lock);
    previous = s.active;
  }
  RunOnOwner(top, [top] {
    Activate(top, WA_ACTIVE);
    return LRESULT(0);
  });
  return previous;
}

HWND GetActiveWindow() { return CallersOwn(&InputState::active); }

HWND SetFocus(HWND hwnd) {
  if (!hwnd) return FocusHere(nullptr);
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HWND>(
      RunOnOwner(hwnd, [hwnd] { return reinterpret_cast<LRESULT>(FocusHere(hwnd)); }));
}

HWND GetFocus() { return CallersOwn(&InputState::focus); }

BOOL FlashWindowEx(const FLASHWINFO* info) {
  if (!info || info->cbSize != sizeof(FLASHWINFO) || !IsWindow(info->hwnd)) {
    SetLastError(info && info->cbSize == sizeof(FLASHWINFO) ? ERROR_INVALID_WINDOW_HANDLE
                                                            : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = InputState::Get();
  bool was, now;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    was = s.flashing.count(info->hwnd) > 0;
    // Flashing a window that is active already asks nothing of the user.
    if (info->dwFlags == FLASHW_STOP || (s.appActive && s.active == info->hwnd))
      s.flashing.erase(info->hwnd);
    else
      s.flashing.insert(info->hwnd);
    now = s.flashing.count(info->hwnd) > 0;
  }
  if (was != now) backend::Windows().Flash(info->hwnd, now);
  return was ? TRUE : FALSE;
}

BOOL FlashWindow(HWND hwnd, BOOL invert) {
  FLASHWINFO info{sizeof(FLASHWINFO), hwnd, invert ? FLASHW_ALL : FLASHW_STOP, 1, 0};
  return FlashWindowEx(&info);
}

HWND SetCapture(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  InputState& s = InputState::Get();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = std::exchange(s.capture, hwnd);
  }
  if (old != hwnd) backend::Windows().CaptureChanged(hwnd);
  if (old && old != hwnd && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  InputState& s = InputState::Get();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = std::exchange(s.capture, nullptr);
  }
  if (old) backend::Windows().CaptureChanged(nullptr);
  if (old && IsWindow(old)) SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return CallersOwn(&InputState::capture); }

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InputState& s = InputState::Get();
  if (track->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> lock(s.lock);
    track->dwFlags = s.tracking ? TME_LEAVE : 0;
    track->hwndTrack = s.tracking;
    return TRUE;
  }
  if (!IsWindow(track->hwndTrack)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(track->dwFlags & TME_LEAVE)) return TRUE;
  if (track->dwFlags & TME_CANCEL) {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.tracking == track->hwndTrack) s.tracking = nullptr;
    return TRUE;
  }
  POINT pt = backend::Windows().CursorPos();
  if (WindowUnder(pt) != track->hwndTrack) {
    // Not over the window now: the leave is reported at once.
    PostMessageW(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  std::lock_guard<std::mutex> lock(s.lock);
  s.tracking = track->hwndTrack;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  *point = backend::Windows().CursorPos();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (backend::Windows().WarpReportsMotion()) {
    backend::Windows().WarpCursor(ClampToScreen(POINT{x, y}));
    return TRUE;
  }
  RouteMouse(MouseInput{WM_MOUSEMOVE, POINT{x, y}, 0, InputTime(), 0});
  return TRUE;
}

HWND WindowFromPoint(POINT point) { return WindowUnder(point); }

UINT GetDoubleClickTime() { return 500; }

HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name) {
  static const WORD kSystem[] = {32512, 32513, 32514, 32642, 32643, 32644, 32645, 32646, 32648, 32649};
  const uintptr_t id = reinterpret_cast<uintptr_t>(name);
  if (!instance && IS_INTRESOURCE(name) &&
      std::find(std::begin(kSystem), std::end(kSystem), id) != std::end(kSystem))
    return reinterpret_cast<HCURSOR>(id);
  SetLastError(1814);  // ERROR_RESOURCE_NAME_NOT_FOUND
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  InputState& s = InputState::Get();
  HCURSOR old;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    old = std::exchange(s.cursor, cursor);
  }
  if (cursor && cursor != old) backend::Windows().SetCursor(cursor);
  return old;
}

HCURSOR GetCursor() {
  InputState& s = InputState::Get();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.cursor;
}

SHORT GetKeyState(int vk) {
  const BYTE state = CurrentQueue().keyState[size_t(vk & 0xFF)];
  return SHORT(((state & 0x80) ? 0xFF80 : 0) | (state & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
  // The display's own view, once the input area watches it: keys typed into other programs count.
  InputService* service = GetInputService();
  const BYTE state = service ? service->AsyncKey(UINT(vk) & 0xFF) : AsyncKey(UINT(vk) & 0xFF);
  return SHORT((state & 0x80) ? 0x8000 : 0);
}

namespace test {

void ActivateForeign() { Deactivate(kForeignWindow); }

void ResetInput() {
  InputState& s = InputState::Get();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.active = s.focus = s.foreground = s.capture = s.tracking = nullptr;
    s.appActive = false;
    s.cursor = nullptr;
    s.flashing.clear();
    s.keys.fill(0);
    s.lastPress = 0;
    s.lastPressWindow = nullptr;
    s.lastWasDouble = false;
  }
  backend::Windows().WarpCursor(POINT{0, 0});
}
HWND ForeignWindow() { return kForeignWindow; }

}  // namespace test

}  // namespace win
