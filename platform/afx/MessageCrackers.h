// The ON_WM_... entries of message maps: each unpacks its message's parameters for the
// handler of the framework's signature, in the derived class that names it. Handlers of one
// shape (no arguments; key flags and a point; a key's code, repeat count and flags) share
// one entry template.
#pragma once

#include "platform/afx/Menu.h"
#include "platform/afx/Wnd.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win::afx {

// The window a message names in a parameter, as the framework hands it to handlers.
inline CWnd* Window(uintptr_t handle) { return CWnd::FromHandle(reinterpret_cast<HWND>(handle)); }

// One entry: the message and a call that unpacks the parameters for the handler P.
#define KELDA_AFX_ENTRY(message, ...)                                                        \
  return {                                                                                   \
    message, nullptr, 0, 0, MsgMapEntry::Window,                                             \
        [](CCmdTarget* t, [[maybe_unused]] WPARAM w, [[maybe_unused]] LPARAM l) -> LRESULT { \
          [[maybe_unused]] auto* o = static_cast<ClassOf<P>*>(t);                            \
          __VA_ARGS__                                                                        \
        }                                                                                    \
  }

template <UINT Msg, auto P>
constexpr MsgMapEntry VoidEntry() {
  KELDA_AFX_ENTRY(Msg, (o->*P)(); return 0;);
}

template <UINT Msg, auto P>
constexpr MsgMapEntry FlagsPointEntry() {
  KELDA_AFX_ENTRY(Msg, (o->*P)(UINT(w), CPoint(l)); return 0;);
}

template <UINT Msg, auto P>
constexpr MsgMapEntry KeyEntry() {
  KELDA_AFX_ENTRY(Msg, (o->*P)(UINT(w), UINT(LOWORD(l)), UINT(HIWORD(l))); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnCreateEntry() {
  KELDA_AFX_ENTRY(WM_CREATE, return (o->*P)(reinterpret_cast<CREATESTRUCTW*>(l)););
}

template <auto P>
constexpr MsgMapEntry OnNcCreateEntry() {
  KELDA_AFX_ENTRY(WM_NCCREATE, return (o->*P)(reinterpret_cast<CREATESTRUCTW*>(l)););
}

template <auto P>
constexpr MsgMapEntry OnSizeEntry() {
  KELDA_AFX_ENTRY(WM_SIZE, (o->*P)(UINT(w), int(LOWORD(l)), int(HIWORD(l))); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnMoveEntry() {
  KELDA_AFX_ENTRY(WM_MOVE, (o->*P)(GET_X_LPARAM(l), GET_Y_LPARAM(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnSizingEntry() {
  KELDA_AFX_ENTRY(WM_SIZING, (o->*P)(UINT(w), reinterpret_cast<RECT*>(l)); return TRUE;);
}

template <auto P>
constexpr MsgMapEntry OnGetMinMaxInfoEntry() {
  KELDA_AFX_ENTRY(WM_GETMINMAXINFO, (o->*P)(reinterpret_cast<MINMAXINFO*>(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnTimerEntry() {
  KELDA_AFX_ENTRY(WM_TIMER, (o->*P)(UINT_PTR(w)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnEraseBkgndEntry() {
  KELDA_AFX_ENTRY(WM_ERASEBKGND, return (o->*P)(CDC::FromHandle(reinterpret_cast<HDC>(w))););
}

template <auto P>
constexpr MsgMapEntry OnShowWindowEntry() {
  KELDA_AFX_ENTRY(WM_SHOWWINDOW, (o->*P)(BOOL(w), UINT(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnWindowPosChangingEntry() {
  KELDA_AFX_ENTRY(WM_WINDOWPOSCHANGING, (o->*P)(reinterpret_cast<WINDOWPOS*>(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnWindowPosChangedEntry() {
  KELDA_AFX_ENTRY(WM_WINDOWPOSCHANGED, (o->*P)(reinterpret_cast<WINDOWPOS*>(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnMouseWheelEntry() {
  KELDA_AFX_ENTRY(WM_MOUSEWHEEL, return (o->*P)(UINT(LOWORD(w)), short(HIWORD(w)), CPoint(l)););
}

template <auto P>
constexpr MsgMapEntry OnMouseHWheelEntry() {
  KELDA_AFX_ENTRY(WM_MOUSEHWHEEL, (o->*P)(UINT(LOWORD(w)), short(HIWORD(w)), CPoint(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnNcHitTestEntry() {
  KELDA_AFX_ENTRY(WM_NCHITTEST, return (o->*P)(CPoint(l)););
}

template <auto P>
constexpr MsgMapEntry OnSetCursorEntry() {
  KELDA_AFX_ENTRY(WM_SETCURSOR, return (o->*P)(Window(w), UINT(short(LOWORD(l))), UINT(HIWORD(l))););
}

template <auto P>
constexpr MsgMapEntry OnActivateEntry() {
  KELDA_AFX_ENTRY(WM_ACTIVATE, (o->*P)(UINT(LOWORD(w)), Window(l), BOOL(HIWORD(w))); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnActivateAppEntry() {
  KELDA_AFX_ENTRY(WM_ACTIVATEAPP, (o->*P)(BOOL(w), DWORD(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnMouseActivateEntry() {
  KELDA_AFX_ENTRY(WM_MOUSEACTIVATE, return (o->*P)(Window(w), UINT(short(LOWORD(l))), UINT(HIWORD(l))););
}

template <auto P>
constexpr MsgMapEntry OnSetFocusEntry() {
  KELDA_AFX_ENTRY(WM_SETFOCUS, (o->*P)(Window(w)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnKillFocusEntry() {
  KELDA_AFX_ENTRY(WM_KILLFOCUS, (o->*P)(Window(w)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnSysCommandEntry() {
  KELDA_AFX_ENTRY(WM_SYSCOMMAND, (o->*P)(UINT(w), l); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnCopyDataEntry() {
  KELDA_AFX_ENTRY(WM_COPYDATA, return (o->*P)(Window(w), reinterpret_cast<COPYDATASTRUCT*>(l)););
}

template <auto P>
constexpr MsgMapEntry OnCaptureChangedEntry() {
  KELDA_AFX_ENTRY(WM_CAPTURECHANGED, (o->*P)(Window(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnEnableEntry() {
  KELDA_AFX_ENTRY(WM_ENABLE, (o->*P)(BOOL(w)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnSettingChangeEntry() {
  KELDA_AFX_ENTRY(WM_SETTINGCHANGE, (o->*P)(UINT(w), reinterpret_cast<const wchar_t*>(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnPowerBroadcastEntry() {
  KELDA_AFX_ENTRY(WM_POWERBROADCAST, return LRESULT((o->*P)(UINT(w), l)););
}

template <auto P>
constexpr MsgMapEntry OnDropFilesEntry() {
  KELDA_AFX_ENTRY(WM_DROPFILES, (o->*P)(reinterpret_cast<HDROP>(w)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnChangeCbChainEntry() {
  KELDA_AFX_ENTRY(WM_CHANGECBCHAIN, (o->*P)(reinterpret_cast<HWND>(w), reinterpret_cast<HWND>(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnInitMenuPopupEntry() {
  KELDA_AFX_ENTRY(WM_INITMENUPOPUP,
                  (o->*P)(CMenu::FromHandle(reinterpret_cast<HMENU>(w)), UINT(LOWORD(l)), BOOL(HIWORD(l)));
                  return 0;);
}

template <auto P>
constexpr MsgMapEntry OnMenuSelectEntry() {
  KELDA_AFX_ENTRY(WM_MENUSELECT, (o->*P)(UINT(LOWORD(w)), UINT(HIWORD(w)), reinterpret_cast<HMENU>(l));
                  return 0;);
}

template <auto P>
constexpr MsgMapEntry OnContextMenuEntry() {
  KELDA_AFX_ENTRY(WM_CONTEXTMENU, (o->*P)(Window(w), CPoint(l)); return 0;);
}

template <auto P>
constexpr MsgMapEntry OnSessionChangeEntry() {
  KELDA_AFX_ENTRY(WM_WTSSESSION_CHANGE, (o->*P)(UINT(w), UINT(l)); return 0;);
}

#undef KELDA_AFX_ENTRY

}  // namespace win::afx

#define ON_WM_DESTROY() ::win::afx::VoidEntry<WM_DESTROY, &ThisClass::OnDestroy>(),
#define ON_WM_NCDESTROY() ::win::afx::VoidEntry<WM_NCDESTROY, &ThisClass::OnNcDestroy>(),
#define ON_WM_CLOSE() ::win::afx::VoidEntry<WM_CLOSE, &ThisClass::OnClose>(),
#define ON_WM_PAINT() ::win::afx::VoidEntry<WM_PAINT, &ThisClass::OnPaint>(),
#define ON_WM_MOUSELEAVE() ::win::afx::VoidEntry<WM_MOUSELEAVE, &ThisClass::OnMouseLeave>(),
#define ON_WM_ENTERSIZEMOVE() ::win::afx::VoidEntry<WM_ENTERSIZEMOVE, &ThisClass::OnEnterSizeMove>(),
#define ON_WM_EXITSIZEMOVE() ::win::afx::VoidEntry<WM_EXITSIZEMOVE, &ThisClass::OnExitSizeMove>(),
#define ON_WM_CLIPBOARDUPDATE() ::win::afx::VoidEntry<WM_CLIPBOARDUPDATE, &ThisClass::OnClipboardUpdate>(),
#define ON_WM_DRAWCLIPBOARD() ::win::afx::VoidEntry<WM_DRAWCLIPBOARD, &ThisClass::OnDrawClipboard>(),
#define ON_WM_MOUSEMOVE() ::win::afx::FlagsPointEntry<WM_MOUSEMOVE, &ThisClass::OnMouseMove>(),
#define ON_WM_LBUTTONDOWN() ::win::afx::FlagsPointEntry<WM_LBUTTONDOWN, &ThisClass::OnLButtonDown>(),
#define ON_WM_LBUTTONUP() ::win::afx::FlagsPointEntry<WM_LBUTTONUP, &ThisClass::OnLButtonUp>(),
#define ON_WM_LBUTTONDBLCLK() ::win::afx::FlagsPointEntry<WM_LBUTTONDBLCLK, &ThisClass::OnLButtonDblClk>(),
#define ON_WM_RBUTTONDOWN() ::win::afx::FlagsPointEntry<WM_RBUTTONDOWN, &ThisClass::OnRButtonDown>(),
#define ON_WM_RBUTTONUP() ::win::afx::FlagsPointEntry<WM_RBUTTONUP, &ThisClass::OnRButtonUp>(),
#define ON_WM_RBUTTONDBLCLK() ::win::afx::FlagsPointEntry<WM_RBUTTONDBLCLK, &ThisClass::OnRButtonDblClk>(),
#define ON_WM_MBUTTONDOWN() ::win::afx::FlagsPointEntry<WM_MBUTTONDOWN, &ThisClass::OnMButtonDown>(),
#define ON_WM_MBUTTONUP() ::win::afx::FlagsPointEntry<WM_MBUTTONUP, &ThisClass::OnMButtonUp>(),
#define ON_WM_NCMOUSEMOVE() ::win::afx::FlagsPointEntry<WM_NCMOUSEMOVE, &ThisClass::OnNcMouseMove>(),
#define ON_WM_NCLBUTTONDOWN() ::win::afx::FlagsPointEntry<WM_NCLBUTTONDOWN, &ThisClass::OnNcLButtonDown>(),
#define ON_WM_NCLBUTTONUP() ::win::afx::FlagsPointEntry<WM_NCLBUTTONUP, &ThisClass::OnNcLButtonUp>(),
#define ON_WM_NCLBUTTONDBLCLK() \
  ::win::afx::FlagsPointEntry<WM_NCLBUTTONDBLCLK, &ThisClass::OnNcLButtonDblClk>(),
#define ON_WM_KEYDOWN() ::win::afx::KeyEntry<WM_KEYDOWN, &ThisClass::OnKeyDown>(),
#define ON_WM_KEYUP() ::win::afx::KeyEntry<WM_KEYUP, &ThisClass::OnKeyUp>(),
#define ON_WM_SYSKEYDOWN() ::win::afx::KeyEntry<WM_SYSKEYDOWN, &ThisClass::OnSysKeyDown>(),
#define ON_WM_SYSKEYUP() ::win::afx::KeyEntry<WM_SYSKEYUP, &ThisClass::OnSysKeyUp>(),
#define ON_WM_CHAR() ::win::afx::KeyEntry<WM_CHAR, &ThisClass::OnChar>(),
#define ON_WM_SYSCHAR() ::win::afx::KeyEntry<WM_SYSCHAR, &ThisClass::OnSysChar>(),
#define ON_WM_CREATE() ::win::afx::OnCreateEntry<&ThisClass::OnCreate>(),
#define ON_WM_NCCREATE() ::win::afx::OnNcCreateEntry<&ThisClass::OnNcCreate>(),
#define ON_WM_SIZE() ::win::afx::OnSizeEntry<&ThisClass::OnSize>(),
#define ON_WM_MOVE() ::win::afx::OnMoveEntry<&ThisClass::OnMove>(),
#define ON_WM_SIZING() ::win::afx::OnSizingEntry<&ThisClass::OnSizing>(),
#define ON_WM_GETMINMAXINFO() ::win::afx::OnGetMinMaxInfoEntry<&ThisClass::OnGetMinMaxInfo>(),
#define ON_WM_TIMER() ::win::afx::OnTimerEntry<&ThisClass::OnTimer>(),
#define ON_WM_ERASEBKGND() ::win::afx::OnEraseBkgndEntry<&ThisClass::OnEraseBkgnd>(),
#define ON_WM_SHOWWINDOW() ::win::afx::OnShowWindowEntry<&ThisClass::OnShowWindow>(),
#define ON_WM_WINDOWPOSCHANGING() ::win::afx::OnWindowPosChangingEntry<&ThisClass::OnWindowPosChanging>(),
#define ON_WM_WINDOWPOSCHANGED() ::win::afx::OnWindowPosChangedEntry<&ThisClass::OnWindowPosChanged>(),
#define ON_WM_MOUSEWHEEL() ::win::afx::OnMouseWheelEntry<&ThisClass::OnMouseWheel>(),
#define ON_WM_MOUSEHWHEEL() ::win::afx::OnMouseHWheelEntry<&ThisClass::OnMouseHWheel>(),
#define ON_WM_NCHITTEST() ::win::afx::OnNcHitTestEntry<&ThisClass::OnNcHitTest>(),
#define ON_WM_SETCURSOR() ::win::afx::OnSetCursorEntry<&ThisClass::OnSetCursor>(),
#define ON_WM_ACTIVATE() ::win::afx::OnActivateEntry<&ThisClass::OnActivate>(),
#define ON_WM_ACTIVATEAPP() ::win::afx::OnActivateAppEntry<&ThisClass::OnActivateApp>(),
#define ON_WM_MOUSEACTIVATE() ::win::afx::OnMouseActivateEntry<&ThisClass::OnMouseActivate>(),
#define ON_WM_SETFOCUS() ::win::afx::OnSetFocusEntry<&ThisClass::OnSetFocus>(),
#define ON_WM_KILLFOCUS() ::win::afx::OnKillFocusEntry<&ThisClass::OnKillFocus>(),
#define ON_WM_SYSCOMMAND() ::win::afx::OnSysCommandEntry<&ThisClass::OnSysCommand>(),
#define ON_WM_COPYDATA() ::win::afx::OnCopyDataEntry<&ThisClass::OnCopyData>(),
#define ON_WM_CAPTURECHANGED() ::win::afx::OnCaptureChangedEntry<&ThisClass::OnCaptureChanged>(),
#define ON_WM_ENABLE() ::win::afx::OnEnableEntry<&ThisClass::OnEnable>(),
#define ON_WM_SETTINGCHANGE() ::win::afx::OnSettingChangeEntry<&ThisClass::OnSettingChange>(),
#define ON_WM_POWERBROADCAST() ::win::afx::OnPowerBroadcastEntry<&ThisClass::OnPowerBroadcast>(),
#define ON_WM_DROPFILES() ::win::afx::OnDropFilesEntry<&ThisClass::OnDropFiles>(),
#define ON_WM_CHANGECBCHAIN() ::win::afx::OnChangeCbChainEntry<&ThisClass::OnChangeCbChain>(),
#define ON_WM_INITMENUPOPUP() ::win::afx::OnInitMenuPopupEntry<&ThisClass::OnInitMenuPopup>(),
#define ON_WM_MENUSELECT() ::win::afx::OnMenuSelectEntry<&ThisClass::OnMenuSelect>(),
#define ON_WM_CONTEXTMENU() ::win::afx::OnContextMenuEntry<&ThisClass::OnContextMenu>(),
#define ON_WM_WTSSESSION_CHANGE() ::win::afx::OnSessionChangeEntry<&ThisClass::OnSessionChange>(),

PLATFORM_API_END
