#include "platform/input/Hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/input/Inject.h"
#include "platform/input/Keys.h"
#include "platform/input/backend/DisplayInput.h"
#include "platform/input/backend/HookChain.h"
#include "platform/registry/Registry.h"
#include "platform/sync/Clock.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"
#include "platform/win/Input.h"
#include "platform/win/Monitors.h"
#include "platform/win/core/ThreadQueue.h"

namespace win {
namespace {

constexpr DWORD kDefaultHookTimeoutMs = 5000;

struct Hook {
  HHOOK handle;
  int kind;
  HOOKPROC proc;
  DWORD thread;
  std::weak_ptr<core::ThreadQueue> queue;
  DWORD timeoutMs;
};

std::mutex gHooksLock;
std::vector<Hook> gHooks;  // oldest first
uintptr_t gNextHook = 0x1000;

// The setting a user may have made; it is read, never written.
DWORD HookTimeoutSetting() {
  DWORD value = kDefaultHookTimeoutMs;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return value;
  BYTE data[64] = {};
  DWORD size = sizeof(data);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key, L"LowLevelHooksTimeout", nullptr, &type, data, &size) == ERROR_SUCCESS) {
    if (type == REG_DWORD && size == sizeof(DWORD)) {
      std::memcpy(&value, data, sizeof(DWORD));
    } else if (type == REG_SZ) {
      const int n = _wtoi(Utf16LeBytesToWide(data, size).c_str());
      value = n > 0 ? DWORD(n) : kDefaultHookTimeoutMs;
    }
  }
  RegCloseKey(key);
  return value ? value : kDefaultHookTimeoutMs;
}

void LogTimedOut(HHOOK hook) {
  OutputDebugStringA(FormatA("[input] hook %p timed out\n", static_cast<void*>(hook)).c_str());
}

// The hooks of one kind, newest first.
std::vector<Hook> Chain(int kind) {
  std::vector<Hook> chain;
  std::lock_guard<std::mutex> lock(gHooksLock);
  for (auto it = gHooks.rbegin(); it != gHooks.rend(); ++it)
    if (it->kind == kind) chain.push_back(*it);
  return chain;
}

// Runs the chain of one kind, newest first, on each hook's thread. True when a hook
// swallowed the event.
template <typename Record>
bool RunChain(int kind, WPARAM message, const Record& record) {
  for (const Hook& hook : Chain(kind)) {
    LRESULT answer = 0;
    if (hook.thread == GetCurrentThreadId()) {
      Record copy = record;
      answer = hook.proc(HC_ACTION, message, LPARAM(&copy));
    } else {
      std::shared_ptr<core::ThreadQueue> queue = hook.queue.lock();
      if (!queue) continue;
      // The record lives as long as the call, even when the hook answers after its time.
      auto copy = std::make_shared<Record>(record);
      auto call = std::make_shared<core::SentMessage>();
      call->kind = core::SentMessage::Kind::Call;
      call->call = [proc = hook.proc, message, copy] { return proc(HC_ACTION, message, LPARAM(copy.get())); };
      bool timedOut = false;
      answer = core::SendToThread(queue, call, hook.timeoutMs, &timedOut);
      if (timedOut) {
        LogTimedOut(hook.handle);
        continue;
      }
    }
    if (answer) return true;
  }
  return false;
}

POINT Cursor() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

bool Down(UINT vk) { return core::AsyncKey(vk) & 0x80; }

}  // namespace

namespace input {

bool InjectMouse(const core::MouseInput& event, bool injected) {
  const MSLLHOOKSTRUCT record{event.pt, event.mouseData, injected ? LLMHF_INJECTED : 0, event.time,
                              event.extraInfo};
  if (RunChain(WH_MOUSE_LL, event.message, record)) return true;
  core::RouteMouse(event);
  return false;
}

KeyHookEvent KeyHookFor(const core::KeyInput& event, bool injected, bool altHeld) {
  const bool isAlt = event.vk == VK_LMENU || event.vk == VK_RMENU || event.vk == VK_MENU;
  const bool altAfter = isAlt ? !event.up : altHeld;
  const DWORD flags = (event.extended ? LLKHF_EXTENDED : 0) | (injected ? LLKHF_INJECTED : 0) |
                      (altAfter ? LLKHF_ALTDOWN : 0) | (event.up ? LLKHF_UP : 0);
  const WPARAM message =
      altAfter ? (event.up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (event.up ? WM_KEYUP : WM_KEYDOWN);
  return KeyHookEvent{message, KBDLLHOOKSTRUCT{event.vk, event.scan, flags, event.time, event.extraInfo}};
}

bool InjectKey(core::KeyInput event, bool injected) {
  const KeyHookEvent hook = KeyHookFor(event, injected, Down(VK_MENU));
  if (RunChain(WH_KEYBOARD_LL, hook.message, hook.record)) return true;
  if (!event.up && event.chars.empty()) {
    event.chars = TypedText(core::GenericKey(event.vk), Down(VK_SHIFT), core::AsyncKey(VK_CAPITAL) & 0x01,
                            Down(VK_CONTROL) && !Down(VK_MENU));
  }
  core::RouteKey(event);
  return false;
}

std::vector<HHOOK> InstalledHooks(int kind) {
  std::vector<HHOOK> handles;
  for (const Hook& h : Chain(kind)) handles.push_back(h.handle);
  return handles;
}

DWORD LongestHookTimeoutMs(int kind) {
  DWORD longest = 0;
  for (const Hook& h : Chain(kind)) longest = std::max(longest, h.timeoutMs);
  return longest;
}

HookChain::HookChain(int kind, WPARAM message, const KBDLLHOOKSTRUCT& record)
    : _message(message), _record(std::make_shared<const KBDLLHOOKSTRUCT>(record)) {
  Begin(kind);
}

HookChain::HookChain(int kind, WPARAM message, const MSLLHOOKSTRUCT& record)
    : _message(message), _record(std::make_shared<const MSLLHOOKSTRUCT>(record)) {
  Begin(kind);
}

void HookChain::Begin(int kind) {
  _started = Clock::now();
  for (const Hook& h : Chain(kind)) _members.push_back(Member{h.handle, h.proc, h.queue, h.timeoutMs});
}

HookChain::Step HookChain::Advance() {
  for (;;) {
    if (_call) {
      if (!_call->done.load(std::memory_order_acquire)) {
        if (Clock::now() < _callDue) return Step{false, _callDue};
        // Too late: the event passes this hook, which stays installed.
        LogTimedOut(_members[_next].handle);
        _call.reset();
        ++_next;
        continue;
      }
      const LRESULT answer = _call->result;
      _call.reset();
      if (answer) {
        _swallower = _members[_next].handle;
        _next = _members.size();
        return Step{true, {}};
      }
      ++_next;
      continue;
    }
    if (_next >= _members.size()) return Step{true, {}};
    const Member& m = _members[_next];
    std::shared_ptr<core::ThreadQueue> queue = m.queue.lock();
    if (!queue) {
      ++_next;
      continue;
    }
    auto call = std::make_shared<core::SentMessage>();
    call->kind = core::SentMessage::Kind::Call;
    call->call = [proc = m.proc, message = _message, record = _record] {
      return proc(HC_ACTION, message, LPARAM(record.get()));
    };
    if (!core::StartSend(queue, call)) {
      ++_next;
      continue;
    }
    _call = std::move(call);
    _callDue = Clock::now() + std::chrono::milliseconds(m.timeoutMs);
  }
}

POINT AbsoluteMoveTarget(const MOUSEINPUT& mi) {
  const bool desk = mi.dwFlags & MOUSEEVENTF_VIRTUALDESK;
  const int x0 = desk ? GetSystemMetrics(SM_XVIRTUALSCREEN) : 0;
  const int y0 = desk ? GetSystemMetrics(SM_YVIRTUALSCREEN) : 0;
  const int w = GetSystemMetrics(desk ? SM_CXVIRTUALSCREEN : SM_CXSCREEN);
  const int h = GetSystemMetrics(desk ? SM_CYVIRTUALSCREEN : SM_CYSCREEN);
  return POINT{LONG(x0 + int64_t(mi.dx) * w / 65536), LONG(y0 + int64_t(mi.dy) * h / 65536)};
}

}  // namespace input

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (idHook != WH_KEYBOARD_LL && idHook != WH_MOUSE_LL) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (threadId != 0) {
    SetLastError(ERROR_GLOBAL_ONLY_HOOK);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  const DWORD timeout = HookTimeoutSetting();
  static std::once_flag waylandNotice;
  std::call_once(waylandNotice, [] {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (session && std::string_view(session) == "wayland")
      OutputDebugStringA("[input] Wayland session: low-level hooks see X11 clients only\n");
  });
  HHOOK handle;
  {
    std::lock_guard<std::mutex> lock(gHooksLock);
    handle = reinterpret_cast<HHOOK>(gNextHook);
    gNextHook += 4;
    gHooks.push_back(Hook{handle, idHook, proc, GetCurrentThreadId(), core::CurrentQueueShared(), timeout});
  }
  // On a display the hooks see its events from now on.
  if (input::DisplayInput* display = input::TheDisplayInput()) display->HooksChanged();
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  {
    std::lock_guard<std::mutex> lock(gHooksLock);
    const size_t removed = std::erase_if(gHooks, [hook](const Hook& h) { return h.handle == hook; });
    if (!removed) {
      SetLastError(ERROR_INVALID_HOOK_HANDLE);
      return FALSE;
    }
  }
  if (input::DisplayInput* display = input::TheDisplayInput()) display->HooksChanged();
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

namespace {

void KeyEvent(const KEYBDINPUT& ki) {
  core::KeyInput event;
  event.extended = ki.dwFlags & KEYEVENTF_EXTENDEDKEY;
  event.up = ki.dwFlags & KEYEVENTF_KEYUP;
  event.time = ki.time ? ki.time : core::InputTime();
  event.extraInfo = ki.dwExtraInfo;
  if (ki.dwFlags & KEYEVENTF_SCANCODE) {
    event.scan = ki.wScan;
    if (auto row = input::KeyByScan(ki.wScan & 0xFF, event.extended)) {
      const bool numLock = core::AsyncKey(VK_NUMLOCK) & 0x01;
      event.vk = row->vkNumLockOff && !numLock ? row->vkNumLockOff : row->vk;
    }
  } else {
    event.vk = ki.wVk;
    auto row = input::KeyByVk(ki.wVk, event.extended);
    event.scan = ki.wScan ? ki.wScan : (row ? row->scan : 0);
  }
  input::InjectKey(event, true);
}

void MouseEvents(const MOUSEINPUT& mi) {
  const DWORD time = mi.time ? mi.time : core::InputTime();
  if (mi.dwFlags & MOUSEEVENTF_MOVE) {
    POINT to;
    if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
      to = input::AbsoluteMoveTarget(mi);
    } else {
      const POINT at = Cursor();
      to = POINT{at.x + mi.dx, at.y + mi.dy};
    }
    input::InjectMouse(core::MouseInput{WM_MOUSEMOVE, to, 0, time, mi.dwExtraInfo}, true);
  }
  struct Button {
    DWORD flag;
    UINT message;
  };
  static const Button kButtons[] = {
      {MOUSEEVENTF_LEFTDOWN, WM_LBUTTONDOWN},   {MOUSEEVENTF_LEFTUP, WM_LBUTTONUP},
      {MOUSEEVENTF_RIGHTDOWN, WM_RBUTTONDOWN},  {MOUSEEVENTF_RIGHTUP, WM_RBUTTONUP},
      {MOUSEEVENTF_MIDDLEDOWN, WM_MBUTTONDOWN}, {MOUSEEVENTF_MIDDLEUP, WM_MBUTTONUP},
      {MOUSEEVENTF_XDOWN, WM_XBUTTONDOWN},      {MOUSEEVENTF_XUP, WM_XBUTTONUP},
      {MOUSEEVENTF_WHEEL, WM_MOUSEWHEEL},       {MOUSEEVENTF_HWHEEL, WM_MOUSEHWHEEL},
  };
  for (const Button& b : kButtons) {
    if (!(mi.dwFlags & b.flag)) continue;
    // Hooks carry the wheel's delta and the X button in the high word.
    const bool wide = b.message == WM_MOUSEWHEEL || b.message == WM_MOUSEHWHEEL ||
                      b.message == WM_XBUTTONDOWN || b.message == WM_XBUTTONUP;
    input::InjectMouse(
        core::MouseInput{b.message, Cursor(), wide ? mi.mouseData << 16 : 0, time, mi.dwExtraInfo}, true);
  }
}

}  // namespace

UINT SendInput(UINT count, const INPUT* inputs, int size) {
  if (size != int(sizeof(INPUT)) || (count && !inputs)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // On a display the events go into the server, and come back to the hooks from there.
  input::DisplayInput* display = input::TheDisplayInput();
  UINT sent = 0;
  for (UINT i = 0; i < count; ++i) {
    const INPUT& in = inputs[i];
    if (in.type == INPUT_KEYBOARD && !(in.ki.dwFlags & KEYEVENTF_UNICODE)) {
      if (!display || !display->InjectKey(in.ki)) KeyEvent(in.ki);
      ++sent;
    } else if (in.type == INPUT_MOUSE) {
      if (!display || !display->InjectMouse(in.mi)) MouseEvents(in.mi);
      ++sent;
    }
  }
  return sent;
}

void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki = KEYBDINPUT{vk, scan, flags, 0, extraInfo};
  SendInput(1, &in, sizeof(in));
}

void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi = MOUSEINPUT{LONG(dx), LONG(dy), data, flags, 0, extraInfo};
  SendInput(1, &in, sizeof(in));
}

}  // namespace win
