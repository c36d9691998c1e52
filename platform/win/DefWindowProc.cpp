// What a window does with a message that its procedure leaves to the system.
#include <cwchar>

#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/Window.h"
#include "platform/win/backend/Backend.h"
#include "platform/win/core/SizeLoop.h"
#include "platform/win/core/WindowOps.h"
#include "platform/win/core/WindowTable.h"

namespace win {

using namespace core;

namespace {

void SetTitle(HWND hwnd, const wchar_t* text) {
  WindowTable& table = WindowTable::Get();
  ExclusiveLock lock(table.Lock());
  if (WindowRecord* r = table.Find(hwnd)) {
    r->title = text ? text : L"";
    backend::Windows().ApplyTitle(*r);
  }
}

std::wstring Title(HWND hwnd) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  return r ? r->title : std::wstring();
}

bool IsChildWindow(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD; }

HCURSOR ClassCursor(HWND hwnd) {
  WindowTable& table = WindowTable::Get();
  SharedLock lock(table.Lock());
  const WindowRecord* r = table.Find(hwnd);
  return r ? r->cls->cursor : nullptr;
}

// The cursor of the window's area: the class cursor inside, a sizing arrow on the borders.
void ShowAreaCursor(HWND hwnd, LRESULT hit) {
  const wchar_t* shape = IDC_ARROW;
  switch (hit) {
    case HTCLIENT:
      if (HCURSOR own = ClassCursor(hwnd)) {
        SetCursor(own);
        return;
      }
      break;
    case HTLEFT:
    case HTRIGHT:
      shape = IDC_SIZEWE;
      break;
    case HTTOP:
    case HTBOTTOM:
      shape = IDC_SIZENS;
      break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      shape = IDC_SIZENWSE;
      break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      shape = IDC_SIZENESW;
      break;
    default:
      break;
  }
  SetCursor(LoadCursorW(nullptr, shape));
}

LRESULT SysCommand(HWND hwnd, WPARAM command) {
  switch (command & 0xFFF0) {
    case SC_SIZE:
    case SC_MOVE:
      RunSizeLoop(hwnd, command);
      return 0;
    case SC_CLOSE:
      SendMessageW(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      return 0;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      return 0;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_MAXIMIZE);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) SetTitle(hwnd, cs->lpszName);
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      return SysCommand(hwnd, wParam);
    case WM_NCHITTEST: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT client;
      ScreenToClient(hwnd, &p);
      GetClientRect(hwnd, &client);
      return PtInRect(&client, p) ? HTCLIENT : HTNOWHERE;
    }
    case WM_SETCURSOR: {
      // A child's parent has the first say.
      if (IsChildWindow(hwnd))
        if (HWND parent = GetParent(hwnd); parent && SendMessageW(parent, WM_SETCURSOR, wParam, lParam))
          return TRUE;
      ShowAreaCursor(hwnd, LRESULT(short(LOWORD(uintptr_t(lParam)))));
      return FALSE;
    }
    case WM_MOUSEACTIVATE:
      if (IsChildWindow(hwnd))
        if (HWND parent = GetParent(hwnd))
          if (LRESULT answer = SendMessageW(parent, WM_MOUSEACTIVATE, wParam, lParam)) return answer;
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(hwnd);
      return 0;
    case WM_NCLBUTTONDOWN:
      // The caption moves the window, the borders size it.
      if (wParam == WPARAM(HTCAPTION))
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_MOVE | WPARAM(HTCAPTION), lParam);
      else if (wParam >= WPARAM(HTLEFT) && wParam <= WPARAM(HTBOTTOMRIGHT))
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - WPARAM(HTLEFT) + WMSZ_LEFT), lParam);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the window the way its system menu would.
      if (wParam == VK_F4 && (HIWORD(uintptr_t(lParam)) & 0x2000))
        PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* wp = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOSIZE) || (wp->flags & kSwpStateChanged)) {
        const WPARAM kind =
            IsIconic(hwnd) ? SIZE_MINIMIZED : (IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED);
        const SIZE size = ClientSize(hwnd);
        SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(size.cx, size.cy));
      }
      if (!(wp->flags & SWP_NOMOVE)) {
        const POINT origin = ClientOrigin(hwnd);
        SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
      }
      return 0;
    }
    case WM_PAINT:
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_SETTEXT:
      SetTitle(hwnd, reinterpret_cast<const wchar_t*>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      const int count = int(wParam);
      if (!buffer || count <= 0) return 0;
      const std::wstring title = Title(hwnd);
      const int n = std::min<int>(int(title.size()), count - 1);
      std::wmemcpy(buffer, title.data(), size_t(n));
      buffer[n] = L'\0';
      return n;
    }
    case WM_GETTEXTLENGTH:
      return LRESULT(Title(hwnd).size());
    default:
      return 0;
  }
}

}  // namespace win
