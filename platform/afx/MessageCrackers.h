// The ON_WM_... entries of message maps: each unpacks its message's parameters for the
// handler of the framework's signature, in the derived class that names it.
#pragma once

#include "platform/afx/Menu.h"
#include "platform/afx/Wnd.h"

namespace win::afx {

template <auto P>
constexpr MsgMapEntry OnCreateEntry() {
  return {WM_CREATE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(reinterpret_cast<CREATESTRUCTW*>(l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcCreateEntry() {
  return {WM_NCCREATE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(reinterpret_cast<CREATESTRUCTW*>(l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnDestroyEntry() {
  return {WM_DESTROY,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcDestroyEntry() {
  return {WM_NCDESTROY,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnCloseEntry() {
  return {WM_CLOSE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSizeEntry() {
  return {WM_SIZE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), int(LOWORD(l)), int(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMoveEntry() {
  return {WM_MOVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(GET_X_LPARAM(l), GET_Y_LPARAM(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSizingEntry() {
  return {WM_SIZING,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), reinterpret_cast<RECT*>(l));
            return TRUE;
          }};
}
template <auto P>
constexpr MsgMapEntry OnGetMinMaxInfoEntry() {
  return {WM_GETMINMAXINFO,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(reinterpret_cast<MINMAXINFO*>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnTimerEntry() {
  return {WM_TIMER,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT_PTR(w));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnPaintEntry() {
  return {WM_PAINT,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnEraseBkgndEntry() {
  return {WM_ERASEBKGND,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(CDC::FromHandle(reinterpret_cast<HDC>(w)));
          }};
}
template <auto P>
constexpr MsgMapEntry OnShowWindowEntry() {
  return {WM_SHOWWINDOW,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(BOOL(w), UINT(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnWindowPosChangingEntry() {
  return {WM_WINDOWPOSCHANGING,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(reinterpret_cast<WINDOWPOS*>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnWindowPosChangedEntry() {
  return {WM_WINDOWPOSCHANGED,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(reinterpret_cast<WINDOWPOS*>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMouseMoveEntry() {
  return {WM_MOUSEMOVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnLButtonDownEntry() {
  return {WM_LBUTTONDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnLButtonUpEntry() {
  return {WM_LBUTTONUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnLButtonDblClkEntry() {
  return {WM_LBUTTONDBLCLK,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnRButtonDownEntry() {
  return {WM_RBUTTONDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnRButtonUpEntry() {
  return {WM_RBUTTONUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnRButtonDblClkEntry() {
  return {WM_RBUTTONDBLCLK,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMButtonDownEntry() {
  return {WM_MBUTTONDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMButtonUpEntry() {
  return {WM_MBUTTONUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMouseWheelEntry() {
  return {WM_MOUSEWHEEL,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(UINT(LOWORD(w)), short(HIWORD(w)), CPoint(l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnMouseHWheelEntry() {
  return {WM_MOUSEHWHEEL,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(LOWORD(w)), short(HIWORD(w)), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMouseLeaveEntry() {
  return {WM_MOUSELEAVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcHitTestEntry() {
  return {WM_NCHITTEST,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(CPoint(l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcMouseMoveEntry() {
  return {WM_NCMOUSEMOVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcLButtonDownEntry() {
  return {WM_NCLBUTTONDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcLButtonUpEntry() {
  return {WM_NCLBUTTONUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnNcLButtonDblClkEntry() {
  return {WM_NCLBUTTONDBLCLK,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSetCursorEntry() {
  return {WM_SETCURSOR,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), UINT(short(LOWORD(l))),
                           UINT(HIWORD(l)));
          }};
}
template <auto P>
constexpr MsgMapEntry OnActivateEntry() {
  return {WM_ACTIVATE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(LOWORD(w)), CWnd::FromHandle(reinterpret_cast<HWND>(l)), BOOL(HIWORD(w)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnActivateAppEntry() {
  return {WM_ACTIVATEAPP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(BOOL(w), DWORD(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMouseActivateEntry() {
  return {WM_MOUSEACTIVATE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), UINT(short(LOWORD(l))),
                           UINT(HIWORD(l)));
          }};
}
template <auto P>
constexpr MsgMapEntry OnSetFocusEntry() {
  return {WM_SETFOCUS,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnKillFocusEntry() {
  return {WM_KILLFOCUS,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnKeyDownEntry() {
  return {WM_KEYDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnKeyUpEntry() {
  return {WM_KEYUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSysKeyDownEntry() {
  return {WM_SYSKEYDOWN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSysKeyUpEntry() {
  return {WM_SYSKEYUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnCharEntry() {
  return {WM_CHAR,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSysCharEntry() {
  return {WM_SYSCHAR,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSysCommandEntry() {
  return {WM_SYSCOMMAND,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), l);
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnCopyDataEntry() {
  return {WM_COPYDATA,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), reinterpret_cast<COPYDATASTRUCT*>(l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnCaptureChangedEntry() {
  return {WM_CAPTURECHANGED,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnEnableEntry() {
  return {WM_ENABLE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(BOOL(w));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSettingChangeEntry() {
  return {WM_SETTINGCHANGE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), reinterpret_cast<const wchar_t*>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnPowerBroadcastEntry() {
  return {WM_POWERBROADCAST,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            return LRESULT((o->*P)(UINT(w), l));
          }};
}
template <auto P>
constexpr MsgMapEntry OnEnterSizeMoveEntry() {
  return {WM_ENTERSIZEMOVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnExitSizeMoveEntry() {
  return {WM_EXITSIZEMOVE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnDropFilesEntry() {
  return {WM_DROPFILES,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(reinterpret_cast<HDROP>(w));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnClipboardUpdateEntry() {
  return {WM_CLIPBOARDUPDATE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnDrawClipboardEntry() {
  return {WM_DRAWCLIPBOARD,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)();
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnChangeCbChainEntry() {
  return {WM_CHANGECBCHAIN,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(reinterpret_cast<HWND>(w), reinterpret_cast<HWND>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnInitMenuPopupEntry() {
  return {WM_INITMENUPOPUP,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(CMenu::FromHandle(reinterpret_cast<HMENU>(w)), UINT(LOWORD(l)), BOOL(HIWORD(l)));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnMenuSelectEntry() {
  return {WM_MENUSELECT,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(LOWORD(w)), UINT(HIWORD(w)), reinterpret_cast<HMENU>(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnContextMenuEntry() {
  return {WM_CONTEXTMENU,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(CWnd::FromHandle(reinterpret_cast<HWND>(w)), CPoint(l));
            return 0;
          }};
}
template <auto P>
constexpr MsgMapEntry OnSessionChangeEntry() {
  return {WM_WTSSESSION_CHANGE,
          nullptr,
          0,
          0,
          MsgMapEntry::Window,
          [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT {
            auto* o = static_cast<ClassOf<P>*>(t);
            (o->*P)(UINT(w), UINT(l));
            return 0;
          }};
}
}  // namespace win::afx

#define ON_WM_CREATE() ::win::afx::OnCreateEntry<&ThisClass::OnCreate>(),
#define ON_WM_NCCREATE() ::win::afx::OnNcCreateEntry<&ThisClass::OnNcCreate>(),
#define ON_WM_DESTROY() ::win::afx::OnDestroyEntry<&ThisClass::OnDestroy>(),
#define ON_WM_NCDESTROY() ::win::afx::OnNcDestroyEntry<&ThisClass::OnNcDestroy>(),
#define ON_WM_CLOSE() ::win::afx::OnCloseEntry<&ThisClass::OnClose>(),
#define ON_WM_SIZE() ::win::afx::OnSizeEntry<&ThisClass::OnSize>(),
#define ON_WM_MOVE() ::win::afx::OnMoveEntry<&ThisClass::OnMove>(),
#define ON_WM_SIZING() ::win::afx::OnSizingEntry<&ThisClass::OnSizing>(),
#define ON_WM_GETMINMAXINFO() ::win::afx::OnGetMinMaxInfoEntry<&ThisClass::OnGetMinMaxInfo>(),
#define ON_WM_TIMER() ::win::afx::OnTimerEntry<&ThisClass::OnTimer>(),
#define ON_WM_PAINT() ::win::afx::OnPaintEntry<&ThisClass::OnPaint>(),
#define ON_WM_ERASEBKGND() ::win::afx::OnEraseBkgndEntry<&ThisClass::OnEraseBkgnd>(),
#define ON_WM_SHOWWINDOW() ::win::afx::OnShowWindowEntry<&ThisClass::OnShowWindow>(),
#define ON_WM_WINDOWPOSCHANGING() ::win::afx::OnWindowPosChangingEntry<&ThisClass::OnWindowPosChanging>(),
#define ON_WM_WINDOWPOSCHANGED() ::win::afx::OnWindowPosChangedEntry<&ThisClass::OnWindowPosChanged>(),
#define ON_WM_MOUSEMOVE() ::win::afx::OnMouseMoveEntry<&ThisClass::OnMouseMove>(),
#define ON_WM_LBUTTONDOWN() ::win::afx::OnLButtonDownEntry<&ThisClass::OnLButtonDown>(),
#define ON_WM_LBUTTONUP() ::win::afx::OnLButtonUpEntry<&ThisClass::OnLButtonUp>(),
#define ON_WM_LBUTTONDBLCLK() ::win::afx::OnLButtonDblClkEntry<&ThisClass::OnLButtonDblClk>(),
#define ON_WM_RBUTTONDOWN() ::win::afx::OnRButtonDownEntry<&ThisClass::OnRButtonDown>(),
#define ON_WM_RBUTTONUP() ::win::afx::OnRButtonUpEntry<&ThisClass::OnRButtonUp>(),
#define ON_WM_RBUTTONDBLCLK() ::win::afx::OnRButtonDblClkEntry<&ThisClass::OnRButtonDblClk>(),
#define ON_WM_MBUTTONDOWN() ::win::afx::OnMButtonDownEntry<&ThisClass::OnMButtonDown>(),
#define ON_WM_MBUTTONUP() ::win::afx::OnMButtonUpEntry<&ThisClass::OnMButtonUp>(),
#define ON_WM_MOUSEWHEEL() ::win::afx::OnMouseWheelEntry<&ThisClass::OnMouseWheel>(),
#define ON_WM_MOUSEHWHEEL() ::win::afx::OnMouseHWheelEntry<&ThisClass::OnMouseHWheel>(),
#define ON_WM_MOUSELEAVE() ::win::afx::OnMouseLeaveEntry<&ThisClass::OnMouseLeave>(),
#define ON_WM_NCHITTEST() ::win::afx::OnNcHitTestEntry<&ThisClass::OnNcHitTest>(),
#define ON_WM_NCMOUSEMOVE() ::win::afx::OnNcMouseMoveEntry<&ThisClass::OnNcMouseMove>(),
#define ON_WM_NCLBUTTONDOWN() ::win::afx::OnNcLButtonDownEntry<&ThisClass::OnNcLButtonDown>(),
#define ON_WM_NCLBUTTONUP() ::win::afx::OnNcLButtonUpEntry<&ThisClass::OnNcLButtonUp>(),
#define ON_WM_NCLBUTTONDBLCLK() ::win::afx::OnNcLButtonDblClkEntry<&ThisClass::OnNcLButtonDblClk>(),
#define ON_WM_SETCURSOR() ::win::afx::OnSetCursorEntry<&ThisClass::OnSetCursor>(),
#define ON_WM_ACTIVATE() ::win::afx::OnActivateEntry<&ThisClass::OnActivate>(),
#define ON_WM_ACTIVATEAPP() ::win::afx::OnActivateAppEntry<&ThisClass::OnActivateApp>(),
#define ON_WM_MOUSEACTIVATE() ::win::afx::OnMouseActivateEntry<&ThisClass::OnMouseActivate>(),
#define ON_WM_SETFOCUS() ::win::afx::OnSetFocusEntry<&ThisClass::OnSetFocus>(),
#define ON_WM_KILLFOCUS() ::win::afx::OnKillFocusEntry<&ThisClass::OnKillFocus>(),
#define ON_WM_KEYDOWN() ::win::afx::OnKeyDownEntry<&ThisClass::OnKeyDown>(),
#define ON_WM_KEYUP() ::win::afx::OnKeyUpEntry<&ThisClass::OnKeyUp>(),
#define ON_WM_SYSKEYDOWN() ::win::afx::OnSysKeyDownEntry<&ThisClass::OnSysKeyDown>(),
#define ON_WM_SYSKEYUP() ::win::afx::OnSysKeyUpEntry<&ThisClass::OnSysKeyUp>(),
#define ON_WM_CHAR() ::win::afx::OnCharEntry<&ThisClass::OnChar>(),
#define ON_WM_SYSCHAR() ::win::afx::OnSysCharEntry<&ThisClass::OnSysChar>(),
#define ON_WM_SYSCOMMAND() ::win::afx::OnSysCommandEntry<&ThisClass::OnSysCommand>(),
#define ON_WM_COPYDATA() ::win::afx::OnCopyDataEntry<&ThisClass::OnCopyData>(),
#define ON_WM_CAPTURECHANGED() ::win::afx::OnCaptureChangedEntry<&ThisClass::OnCaptureChanged>(),
#define ON_WM_ENABLE() ::win::afx::OnEnableEntry<&ThisClass::OnEnable>(),
#define ON_WM_SETTINGCHANGE() ::win::afx::OnSettingChangeEntry<&ThisClass::OnSettingChange>(),
#define ON_WM_POWERBROADCAST() ::win::afx::OnPowerBroadcastEntry<&ThisClass::OnPowerBroadcast>(),
#define ON_WM_ENTERSIZEMOVE() ::win::afx::OnEnterSizeMoveEntry<&ThisClass::OnEnterSizeMove>(),
#define ON_WM_EXITSIZEMOVE() ::win::afx::OnExitSizeMoveEntry<&ThisClass::OnExitSizeMove>(),
#define ON_WM_DROPFILES() ::win::afx::OnDropFilesEntry<&ThisClass::OnDropFiles>(),
#define ON_WM_CLIPBOARDUPDATE() ::win::afx::OnClipboardUpdateEntry<&ThisClass::OnClipboardUpdate>(),
#define ON_WM_DRAWCLIPBOARD() ::win::afx::OnDrawClipboardEntry<&ThisClass::OnDrawClipboard>(),
#define ON_WM_CHANGECBCHAIN() ::win::afx::OnChangeCbChainEntry<&ThisClass::OnChangeCbChain>(),
#define ON_WM_INITMENUPOPUP() ::win::afx::OnInitMenuPopupEntry<&ThisClass::OnInitMenuPopup>(),
#define ON_WM_MENUSELECT() ::win::afx::OnMenuSelectEntry<&ThisClass::OnMenuSelect>(),
#define ON_WM_CONTEXTMENU() ::win::afx::OnContextMenuEntry<&ThisClass::OnContextMenu>(),
#define ON_WM_WTSSESSION_CHANGE() ::win::afx::OnSessionChangeEntry<&ThisClass::OnSessionChange>(),
