#include "platform/win/core/SizeLoop.h"

#include <algorithm>
#include <functional>

#include "platform/win/Input.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/core/InputState.h"

namespace win::core {
namespace {

thread_local std::function<void()> tIdleHook;

bool IsMouse(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK);
}

bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

struct Tracker {
  HWND hwnd;
  WPARAM edge;
  bool moving;
  RECT start;
  POINT origin;
  MINMAXINFO limits;

  bool Left() const { return edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT; }
  bool Right() const { return edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT; }
  bool Top() const { return edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT; }
  bool Bottom() const { return edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT; }

  // The size stays within the track sizes; the edge being dragged gives way.
  void Clamp(RECT& r) const {
    const LONG w = std::clamp<LONG>(r.right - r.left, limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x);
    const LONG h = std::clamp<LONG>(r.bottom - r.top, limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y);
    if (Left())
      r.left = r.right - w;
    else
      r.right = r.left + w;
    if (Top())
      r.top = r.bottom - h;
    else
      r.bottom = r.top + h;
  }

  void Follow(POINT pt) {
    const LONG dx = pt.x - origin.x, dy = pt.y - origin.y;
    RECT r = start;
    if (moving) {
      OffsetRect(&r, dx, dy);
      SendMessageW(hwnd, WM_MOVING, 0, LPARAM(&r));
    } else {
      if (Left()) r.left += dx;
      if (Right()) r.right += dx;
      if (Top()) r.top += dy;
      if (Bottom()) r.bottom += dy;
      Clamp(r);
      SendMessageW(hwnd, WM_SIZING, edge, LPARAM(&r));
      Clamp(r);
    }
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
};

}  // namespace

void RunModalIdleHook() {
  if (tIdleHook) tIdleHook();
}

void RunSizeLoop(HWND hwnd, WPARAM command) {
  const WPARAM kind = command & 0xFFF0;
  const WPARAM edge = command & 0x000F;
  const bool moving = kind == SC_MOVE;
  if (!moving && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  Tracker t{hwnd, edge, moving, {}, {}, {}};
  if (!GetWindowRect(hwnd, &t.start)) return;
  GetCursorPos(&t.origin);
  t.limits.ptMinTrackSize = POINT{1, 1};
  t.limits.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, LPARAM(&t.limits));

  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  SetCapture(hwnd);
  for (bool done = false; !done && IsWindow(hwnd);) {
    MSG msg;
    // While nothing waits, the program's own work between messages goes on; a wake of the
    // queue (a call queued for this thread) brings the hook round again.
    while (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      RunModalIdleHook();
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) break;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (IsMouse(msg.message)) {
      if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
        done = true;
      else if (msg.message == WM_MOUSEMOVE || msg.message == WM_NCMOUSEMOVE)
        t.Follow(msg.pt);
      continue;
    }
    if (IsKey(msg.message)) {
      if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        if (msg.wParam == VK_ESCAPE) {
          SetWindowPos(hwnd, nullptr, t.start.left, t.start.top, t.start.right - t.start.left,
                       t.start.bottom - t.start.top, SWP_NOZORDER | SWP_NOACTIVATE);
          done = true;
        } else if (msg.wParam == VK_RETURN) {
          done = true;
        }
      }
      continue;
    }
    DispatchMessageW(&msg);
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace win::core

namespace win {
void SetModalLoopIdleHook(std::function<void()> hook) { core::tIdleHook = std::move(hook); }
void RunModalLoopIdleHook() { core::RunModalIdleHook(); }
}  // namespace win
