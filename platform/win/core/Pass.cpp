#include "platform/win/core/Pass.h"

#include <algorithm>

#include "platform/sync/Clock.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/InputState.h"
#include "platform/win/core/LayerClock.h"
#include "platform/win/core/WindowTable.h"

namespace win::core {

bool Filter::Matches(HWND hwnd, UINT message) const {
  if ((min || max) && (message < min || message > max)) return false;
  if (threadOnly) return hwnd == nullptr;
  return anyWindow || windows.count(hwnd) > 0;
}

bool MakeFilter(ThreadQueue& queue, HWND hwnd, UINT min, UINT max, Filter& out) {
  out = Filter{};
  out.min = min;
  out.max = max;
  if (!hwnd) return true;
  if (hwnd == reinterpret_cast<HWND>(intptr_t(-1))) {
    out.anyWindow = false;
    out.threadOnly = true;
    return true;
  }
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  if (!r || r->threadId != queue.threadId) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::vector<HWND> tree;
  table.CollectTree(hwnd, tree);
  out.anyWindow = false;
  out.windows.insert(tree.begin(), tree.end());
  return true;
}

namespace {

template <typename Queue>
typename Queue::iterator FirstMatch(Queue& messages, const Filter& filter) {
  return std::find_if(messages.begin(), messages.end(),
                      [&](const QueuedMessage& m) { return filter.Matches(m.msg.hwnd, m.msg.message); });
}

bool FindPaint(ThreadQueue& queue, const Filter& filter, MSG& out) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  for (HWND h : table.WindowsOfThread(queue.threadId)) {
    const WindowRecord* r = table.Find(h);
    if (r->hasInvalid && !r->layeredByUpdate && table.Visible(*r) && filter.Matches(h, WM_PAINT)) {
      out = MSG{h, WM_PAINT, 0, 0, DWORD(NowMs()), CursorPoint()};
      return true;
    }
  }
  return false;
}

// Under the queue's lock: the earliest timer that matches, due or not.
Timer* EarliestTimer(ThreadQueue& queue, const Filter& filter) {
  Timer* best = nullptr;
  for (Timer& t : queue.timers)
    if (filter.Matches(t.hwnd, WM_TIMER) && (!best || t.due < best->due)) best = &t;
  return best;
}

// The thread's key state follows the key and button messages it retrieves.
void NoteKeyState(ThreadQueue& queue, const MSG& msg) {
  auto& keys = queue.keyState;
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      const UINT vk = UINT(msg.wParam & 0xFF);
      const UINT scan = (DWORD(msg.lParam) >> 16) & 0xFF;
      const bool extended = (DWORD(msg.lParam) >> 24) & 1;
      SetKeyBits(keys, vk, down);
      if (vk == VK_SHIFT) SetKeyBits(keys, scan == 0x36 ? VK_RSHIFT : VK_LSHIFT, down);
      if (vk == VK_CONTROL) SetKeyBits(keys, extended ? VK_RCONTROL : VK_LCONTROL, down);
      if (vk == VK_MENU) SetKeyBits(keys, extended ? VK_RMENU : VK_LMENU, down);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetKeyBits(keys, VK_LBUTTON, true);
      break;
    case WM_LBUTTONUP:
      SetKeyBits(keys, VK_LBUTTON, false);
      break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetKeyBits(keys, VK_RBUTTON, true);
      break;
    case WM_RBUTTONUP:
      SetKeyBits(keys, VK_RBUTTON, false);
      break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      SetKeyBits(keys, VK_MBUTTON, true);
      break;
    case WM_MBUTTONUP:
      SetKeyBits(keys, VK_MBUTTON, false);
      break;
    default:
      break;
  }
}

}  // namespace

bool OnePass(ThreadQueue& queue, const Filter& filter, bool remove, MSG& out) {
  HandleSentMessages(queue);
  // The display's events become messages here, and may have sent some to this thread.
  backend::Windows().Pump();
  HandleSentMessages(queue);
  bool found = false;
  ULONG_PTR extra = 0;
  std::u16string chars;
  {
    std::lock_guard<std::mutex> lock(queue.lock);
    if (auto it = FirstMatch(queue.posted, filter); it != queue.posted.end()) {
      out = it->msg;
      if (remove) queue.posted.erase(it);
      found = true;
    } else if (queue.quitPending) {
      // The quit request is retrieved whatever the filter, once nothing posted is left.
      out = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, DWORD(NowMs()), CursorPoint()};
      if (remove) queue.quitPending = false;
      found = true;
    } else if (auto in = FirstMatch(queue.input, filter); in != queue.input.end()) {
      out = in->msg;
      extra = in->extraInfo;
      chars = in->chars;
      if (remove) queue.input.erase(in);
      found = true;
    }
  }
  if (!found) found = FindPaint(queue, filter, out);
  if (!found) {
    std::lock_guard<std::mutex> lock(queue.lock);
    const uint64_t now = NowMs();
    if (Timer* t = EarliestTimer(queue, filter); t && t->due <= now) {
      out = MSG{t->hwnd, WM_TIMER, WPARAM(t->id), LPARAM(t->proc), DWORD(now), CursorPoint()};
      // No catch-up: however late, the timer fires once and starts over from now.
      if (remove) t->due = now + t->elapse;
      found = true;
    }
  }
  if (found && remove) {
    NoteKeyState(queue, out);
    queue.last = out;
    queue.lastExtraInfo = extra;
    queue.lastChars = std::move(chars);
  }
  return found;
}

uint64_t NextTimerWait(ThreadQueue& queue, const Filter& filter) {
  std::lock_guard<std::mutex> lock(queue.lock);
  Timer* t = EarliestTimer(queue, filter);
  if (!t) return INFINITE;
  const uint64_t now = NowMs();
  return t->due <= now ? 0 : t->due - now;
}

bool HasWaiting(ThreadQueue& queue, const Filter& filter, UINT mask) {
  {
    std::lock_guard<std::mutex> lock(queue.lock);
    if ((mask & QS_SENDMESSAGE) && !queue.sent.empty()) return true;
    if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!queue.posted.empty() || queue.quitPending))
      return true;
    if ((mask & QS_INPUT) && !queue.input.empty()) return true;
    if (mask & QS_TIMER) {
      Timer* t = EarliestTimer(queue, filter);
      if (t && t->due <= NowMs()) return true;
    }
  }
  MSG ignored;
  return (mask & QS_PAINT) && FindPaint(queue, filter, ignored);
}

bool TimerExists(ThreadQueue& queue, HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  std::lock_guard<std::mutex> lock(queue.lock);
  return std::any_of(queue.timers.begin(), queue.timers.end(),
                     [&](const Timer& t) { return t.hwnd == hwnd && t.id == id && t.proc == proc; });
}

POINT CursorPoint() { return backend::Windows().CursorPos(); }

}  // namespace win::core
