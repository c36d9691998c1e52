// The framework's window object. A CWnd is attached to its window from the window's first
// message on: its WindowProc walks the message map (WM_COMMAND goes to OnCommand), and what
// no entry handles goes to DefWindowProc, the window class's own procedure. Default() hands
// the message being handled to DefWindowProc: "the framework's handling" that handlers call.
//
// When the window goes, the object learns it last: after WM_NCDESTROY it is detached
// (m_hWnd NULL) and PostNcDestroy runs, which may delete the object; nothing touches the
// object after that. Every member runs on the window's owner thread unless it wraps a call
// that may come from any thread.
#pragma once

#include "platform/afx/AfxTypes.h"
#include "platform/afx/CmdTarget.h"
#include "platform/text/CString.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/Timers.h"
#include "platform/win/Window.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CMenu;

class CWnd : public CCmdTarget {
 public:
  CWnd();
  // A window still attached is destroyed (without calling back into the dying object).
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The attached object of a window, or a temporary wrapper (valid until the thread's next
  // idle clean-up) for a window without one; NULL for NULL.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();

  virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU idOrMenu,
                        void* param = nullptr);
  virtual BOOL CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                        const RECT& rect, CWnd* parent, UINT id, void* param = nullptr);
  // A child window.
  virtual BOOL Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id, void* context = nullptr);
  virtual BOOL DestroyWindow();

  virtual BOOL PreCreateWindow(CREATESTRUCTW& cs);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void PostNcDestroy();
  // The message being handled on this thread, given to DefWindowProc.
  LRESULT Default();
  // Runs the entry of the message map that matches; FALSE when none does.
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // The framework's procedure of every window with an object.
  static LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  // Wrappers of the window calls.
  BOOL ShowWindow(int command) { return ::win::ShowWindow(m_hWnd, command); }
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) {
    ::win::MoveWindow(m_hWnd, x, y, width, height, repaint);
  }
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE) {
    MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
  }
  void GetWindowRect(RECT* rect) const { ::win::GetWindowRect(m_hWnd, rect); }
  void GetClientRect(RECT* rect) const { ::win::GetClientRect(m_hWnd, rect); }
  void ClientToScreen(POINT* point) const { ::win::ClientToScreen(m_hWnd, point); }
  void ClientToScreen(RECT* rect) const;
  void ScreenToClient(POINT* point) const { ::win::ScreenToClient(m_hWnd, point); }
  void ScreenToClient(RECT* rect) const;
  void Invalidate(BOOL erase = TRUE) { ::win::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const RECT* rect, BOOL erase = TRUE) { ::win::InvalidateRect(m_hWnd, rect, erase); }
  void UpdateWindow() { ::win::UpdateWindow(m_hWnd); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) {
    return ::win::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) { return ::win::KillTimer(m_hWnd, id); }
  CWnd* SetCapture() { return FromHandle(::win::SetCapture(m_hWnd)); }
  CWnd* SetFocus() { return FromHandle(::win::SetFocus(m_hWnd)); }
  static CWnd* GetFocus() { return FromHandle(::win::GetFocus()); }
  static CWnd* GetCapture() { return FromHandle(::win::GetCapture()); }
  static CWnd* GetForegroundWindow() { return FromHandle(::win::GetForegroundWindow()); }
  static CWnd* GetActiveWindow() { return FromHandle(::win::GetActiveWindow()); }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::win::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::win::IsWindowEnabled(m_hWnd); }
  BOOL IsWindowVisible() const { return ::win::IsWindowVisible(m_hWnd); }
  BOOL IsIconic() const { return ::win::IsIconic(m_hWnd); }
  BOOL IsZoomed() const { return ::win::IsZoomed(m_hWnd); }
  void SetWindowText(const wchar_t* text) { ::win::SetWindowTextW(m_hWnd, text); }
  int GetWindowText(wchar_t* buffer, int count) const { return ::win::GetWindowTextW(m_hWnd, buffer, count); }
  void GetWindowText(CString& text) const;
  int GetWindowTextLength() const { return ::win::GetWindowTextLengthW(m_hWnd); }
  // Over the owner (or the main window), kept inside that monitor's work area; without
  // either, in the middle of the window's own monitor's work area.
  void CenterWindow(CWnd* alternateOwner = nullptr);
  BOOL SetForegroundWindow() { return ::win::SetForegroundWindow(m_hWnd); }
  CWnd* SetActiveWindow() { return FromHandle(::win::SetActiveWindow(m_hWnd)); }
  CWnd* GetParent() const { return FromHandle(::win::GetParent(m_hWnd)); }
  CWnd* GetOwner() const { return FromHandle(::win::GetWindow(m_hWnd, GW_OWNER)); }
  CWnd* GetTopLevelParent() const { return FromHandle(::win::GetAncestor(m_hWnd, GA_ROOT)); }
  CWnd* GetLastActivePopup() const;
  CWnd* GetWindow(UINT command) const { return FromHandle(::win::GetWindow(m_hWnd, command)); }
  BOOL IsWindow() const { return ::win::IsWindow(m_hWnd); }
  DWORD GetStyle() const { return DWORD(GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const { return DWORD(GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  // Answers whether anything changed; with flags, SetWindowPos(SWP_FRAMECHANGED | flags).
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::win::SendMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::win::PostMessageW(m_hWnd, message, wParam, lParam);
  }
  BOOL FlashWindow(BOOL invert) { return ::win::FlashWindow(m_hWnd, invert); }
  BOOL FlashWindowEx(DWORD flags, UINT count, DWORD timeout);

  // The framework's handlers: each does what the system would (Default()); a derived class's
  // handler calls them for the framework's handling.
  afx_msg int OnCreate(CREATESTRUCTW* cs);
  afx_msg BOOL OnNcCreate(CREATESTRUCTW* cs);
  afx_msg void OnDestroy();
  afx_msg void OnNcDestroy();
  afx_msg void OnClose();
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnSizing(UINT side, RECT* rect);
  afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
  afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnRButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMButtonDown(UINT flags, CPoint point);
  afx_msg void OnMButtonUp(UINT flags, CPoint point);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnMouseHWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg void OnNcMouseMove(UINT hit, CPoint point);
  afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
  afx_msg void OnNcLButtonUp(UINT hit, CPoint point);
  afx_msg void OnNcLButtonDblClk(UINT hit, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hit, UINT message);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg void OnActivateApp(BOOL active, DWORD threadId);
  afx_msg int OnMouseActivate(CWnd* topLevel, UINT hit, UINT message);
  afx_msg void OnSetFocus(CWnd* oldFocus);
  afx_msg void OnKillFocus(CWnd* newFocus);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSysKeyUp(UINT key, UINT repeat, UINT flags);
  afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSysChar(UINT ch, UINT repeat, UINT flags);
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg BOOL OnCopyData(CWnd* from, COPYDATASTRUCT* data);
  afx_msg void OnCaptureChanged(CWnd* window);
  afx_msg void OnEnable(BOOL enable);
  afx_msg void OnSettingChange(UINT flags, const wchar_t* section);
  afx_msg UINT OnPowerBroadcast(UINT event, LPARAM data);
  afx_msg void OnEnterSizeMove();
  afx_msg void OnExitSizeMove();
  afx_msg void OnDropFiles(HDROP drop);
  afx_msg void OnClipboardUpdate();
  afx_msg void OnDrawClipboard();
  afx_msg void OnChangeCbChain(HWND removed, HWND after);
  afx_msg void OnInitMenuPopup(CMenu* menu, UINT index, BOOL systemMenu);
  afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
  afx_msg void OnContextMenu(CWnd* window, CPoint point);
  afx_msg void OnSessionChange(UINT state, UINT sessionId);

  static const MessageMap* GetThisMessageMap();

 protected:
  // The procedure of the window's class, which DefWindowProc calls.
  WNDPROC m_pfnSuper = nullptr;
  // Commands of the message map (ON_COMMAND); TRUE when one handled the id.
  BOOL OnCmdMsg(UINT id, WPARAM wParam, LPARAM lParam);
  const MessageMap* GetMessageMap() const override;

 private:
  bool _temporary = false;
  friend void DeleteTemporaryWindows();
};

// Frees the calling thread's temporary wrappers (CWinThread::OnIdle(1) does).
void DeleteTemporaryWindows();

}  // namespace win

#include "platform/afx/MessageCrackers.h"

PLATFORM_API_END
