#include "platform/win/core/InputRouter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/InputService.h"
#include "platform/win/core/InputState.h"
#include "platform/win/core/LayerClock.h"
#include "platform/win/core/ThreadQueue.h"
#include "platform/win/core/WindowTable.h"

namespace win::core {
namespace {

std::atomic<InputService*> gInputService{nullptr};

bool IsPress(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_XBUTTONDOWN;
}
bool IsWheel(UINT m) { return m == WM_MOUSEWHEEL || m == WM_MOUSEHWHEEL; }

UINT ButtonKey(UINT m, DWORD mouseData) {
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return VK_MBUTTON;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
      return HIWORD(mouseData) == XBUTTON2 ? VK_XBUTTON2 : VK_XBUTTON1;
    default:
      return 0;
  }
}

// The key flags of a mouse message, as the buttons and keys are after the event.
WPARAM KeyFlags(const std::array<BYTE, 256>& keys) {
  WPARAM f = 0;
  if (keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (keys[VK_XBUTTON1] & 0x80) f |= MK_XBUTTON1;
  if (keys[VK_XBUTTON2] & 0x80) f |= MK_XBUTTON2;
  if (keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

bool Disabled(HWND hwnd) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  for (const WindowRecord* r = table.Find(hwnd); r; r = r->parent ? table.Find(r->parent) : nullptr)
    if (r->style & WS_DISABLED) return true;
  return false;
}

bool WantsDoubleClicks(HWND hwnd) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  return r && (r->cls->style & CS_DBLCLKS);
}

void Enqueue(HWND hwnd, const MSG& msg, ULONG_PTR extraInfo, std::u16string chars = {}) {
  WindowOwner owner;
  if (!FindOwner(hwnd, owner) || !owner.queue) return;
  const std::shared_ptr<ThreadQueue>& queue = owner.queue;
  {
    std::lock_guard<std::mutex> lock(queue->lock);
    auto& input = queue->input;
    // Moves of one window coalesce: only the newest position is worth handling.
    const bool move = msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE;
    if (move && !input.empty() && input.back().msg.message == msg.message && input.back().msg.hwnd == hwnd)
      input.back() = QueuedMessage{msg, extraInfo, {}};
    else
      input.push_back(QueuedMessage{msg, extraInfo, std::move(chars)});
  }
  queue->Wake();
}

// The generic key follows its two sides.
void SetSidedKey(std::array<BYTE, 256>& keys, UINT sided, bool down) {
  SetKeyBits(keys, sided, down);
  const UINT generic = GenericKey(sided);
  if (generic == sided) return;
  UINT left = 0, right = 0;
  if (generic == VK_SHIFT) left = VK_LSHIFT, right = VK_RSHIFT;
  if (generic == VK_CONTROL) left = VK_LCONTROL, right = VK_RCONTROL;
  if (generic == VK_MENU) left = VK_LMENU, right = VK_RMENU;
  SetKeyBits(keys, generic, (keys[left] & 0x80) || (keys[right] & 0x80));
}

}  // namespace

UINT GenericKey(UINT vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return vk;
  }
}

UINT SidedKey(UINT vk, UINT scan, bool extended) {
  switch (vk) {
    case VK_SHIFT:
      return scan == 0x36 ? VK_RSHIFT : VK_LSHIFT;
    case VK_CONTROL:
      return extended ? VK_RCONTROL : VK_LCONTROL;
    case VK_MENU:
      return extended ? VK_RMENU : VK_LMENU;
    default:
      return vk;
  }
}

POINT ClampToScreen(POINT p) {
  const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (w <= 0 || h <= 0) return p;
  return POINT{std::clamp<LONG>(p.x, x0, x0 + w - 1), std::clamp<LONG>(p.y, y0, y0 + h - 1)};
}

UINT LetterOrDigitKey(unsigned long keysym) {
  if (keysym >= 'a' && keysym <= 'z') return UINT(keysym - 'a' + 'A');
  if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return UINT(keysym);
  return 0;
}

BYTE AsyncKey(UINT vk) {
  InputState& s = InputState::Get();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.keys[vk & 0xFF];
}

void EndLeaveTracking(HWND tracking) {
  InputState& s = InputState::Get();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.tracking != tracking) return;
    s.tracking = nullptr;
  }
  PostMessageW(tracking, WM_MOUSELEAVE, 0, 0);
}

DWORD InputTime() { return DWORD(NowMs()); }

void SetInputService(InputService* service) { gInputService.store(service, std::memory_order_release); }
InputService* GetInputService() { return gInputService.load(std::memory_order_acquire); }

void RouteMouse(const MouseInput& in) {
  InputState& s = InputState::Get();
  const POINT pt = ClampToScreen(in.pt);
  backend::Windows().NotePointer(pt);
  HWND capture, tracking;
  std::array<BYTE, 256> keys;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (const UINT button = ButtonKey(in.message, in.mouseData))
      SetKeyBits(s.keys, button, IsPress(in.message));
    capture = s.capture;
    tracking = s.tracking;
    keys = s.keys;
  }
  if (capture && !IsWindow(capture)) capture = nullptr;

  const HWND under = WindowUnder(pt);
  HWND target = capture ? capture : under;
  LRESULT hit = HTCLIENT;
  if (!capture && target) {
    const HWND top = GetAncestor(target, GA_ROOT);
    if (Disabled(target)) {
      // A press on a window that a modal popup disabled brings that popup forward instead.
      if (IsPress(in.message))
        if (HWND popup = GetWindow(top, GW_ENABLEDPOPUP)) SetForegroundWindow(popup);
      target = nullptr;
    } else {
      hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
      if (!IsWheel(in.message))
        SendMessageW(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(int(hit), int(in.message)));
    }
  }

  // One-shot leave tracking: the pointer left the window's client area.
  if (in.message == WM_MOUSEMOVE && tracking && !capture && (under != tracking || hit != HTCLIENT))
    EndLeaveTracking(tracking);
  if (!target || !IsWindow(target)) return;

  if (IsPress(in.message) && !capture) {
    const HWND top = GetAncestor(target, GA_ROOT);
    bool activeNow;
    {
      std::lock_guard<std::mutex> lock(s.lock);
      activeNow = s.appActive && s.active == top;
    }
    if (!activeNow) {
      const LRESULT answer =
          SendMessageW(target, WM_MOUSEACTIVATE, WPARAM(top), MAKELPARAM(int(hit), int(in.message)));
      if (answer == MA_ACTIVATE || answer == MA_ACTIVATEANDEAT) Activate(top, WA_CLICKACTIVE);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return;
      if (!IsWindow(target)) return;
    }
  }

  MSG msg{target, in.message, 0, 0, in.time, pt};
  if (IsWheel(in.message)) {
    msg.wParam = MAKEWPARAM(int(KeyFlags(keys)), int(HIWORD(in.mouseData)));
    msg.lParam = MAKELPARAM(pt.x, pt.y);
    Enqueue(target, msg, in.extraInfo);
    return;
  }
  const bool client = capture || hit == HTCLIENT;
  const bool xbutton = in.message == WM_XBUTTONDOWN || in.message == WM_XBUTTONUP;
  if (!client && !xbutton) msg.message = in.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;

  if (IsPress(in.message)) {
    const bool wanted = client ? WantsDoubleClicks(target) : true;
    std::lock_guard<std::mutex> lock(s.lock);
    const int halfW = GetSystemMetrics(SM_CXDOUBLECLK) / 2, halfH = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const bool twice = wanted && !s.lastWasDouble && s.lastPress == msg.message &&
                       s.lastPressWindow == target && in.time - s.lastPressTime <= GetDoubleClickTime() &&
                       std::abs(pt.x - s.lastPressPoint.x) <= halfW &&
                       std::abs(pt.y - s.lastPressPoint.y) <= halfH;
    s.lastPress = msg.message;
    s.lastPressWindow = target;
    s.lastPressTime = in.time;
    s.lastPressPoint = pt;
    s.lastWasDouble = twice;
    // The double-click message follows its button's up message: WM_LBUTTONDOWN + 2.
    if (twice) msg.message += 2;
  }

  if (client) {
    POINT local = pt;
    ScreenToClient(target, &local);
    msg.wParam = KeyFlags(keys);
    if (xbutton) msg.wParam |= WPARAM(HIWORD(in.mouseData)) << 16;
    msg.lParam = MAKELPARAM(local.x, local.y);
  } else {
    msg.wParam = WPARAM(hit);
    msg.lParam = MAKELPARAM(pt.x, pt.y);
  }
  Enqueue(target, msg, in.extraInfo);
}

void RouteKey(const KeyInput& in) {
  InputState& s = InputState::Get();
  const UINT sided = SidedKey(in.vk, in.scan, in.extended);
  HWND target;
  bool wasDown, altDown;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    wasDown = s.keys[sided] & 0x80;
    const bool altBefore = s.keys[VK_MENU] & 0x80;
    SetSidedKey(s.keys, sided, !in.up);
    // A released Alt still counts for its own release.
    altDown = in.up ? altBefore : (s.keys[VK_MENU] & 0x80);
    target = s.focus ? s.focus : (s.appActive ? s.active : nullptr);
  }
  if (!target || !IsWindow(target) || Disabled(target)) return;
  const bool sys = altDown || GenericKey(sided) == VK_F10;
  MSG msg{target, 0, WPARAM(GenericKey(sided)), 0, in.time, backend::Windows().CursorPos()};
  msg.message = sys ? (in.up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (in.up ? WM_KEYUP : WM_KEYDOWN);
  DWORD bits = 1 | ((in.scan & 0xFF) << 16);
  if (in.extended) bits |= 1u << 24;
  if (altDown) bits |= 1u << 29;
  if (wasDown || in.up) bits |= 1u << 30;
  if (in.up) bits |= 1u << 31;
  msg.lParam = LPARAM(DWORD(bits));
  Enqueue(target, msg, in.extraInfo, in.up ? std::u16string() : in.chars);
}

}  // namespace win::core
