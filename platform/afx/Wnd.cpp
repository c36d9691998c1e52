#include "platform/afx/Wnd.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/win/Monitors.h"

namespace win {
namespace {

// The messages being handled on this thread, innermost last: what Default() re-issues.
struct CurrentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
thread_local std::vector<CurrentMessage> tCurrent;

// Wrappers for windows without an object of their own, kept until the thread's idle
// clean-up so that a pointer handed to a handler stays valid while it runs.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> tTemporary;
thread_local std::unordered_map<HDC, std::unique_ptr<CDC>> tTemporaryDCs;

struct MessageScope {
  MessageScope(HWND h, UINT m, WPARAM w, LPARAM l) { tCurrent.push_back({h, m, w, l}); }
  ~MessageScope() { tCurrent.pop_back(); }
};

}  // namespace

CDC* CDC::FromHandle(HDC dc) {
  return afx::TemporaryWrapper(tTemporaryDCs, dc, [dc] { return std::make_unique<CDC>(dc); });
}

void DeleteTemporaryWindows() {
  for (auto& [hwnd, wnd] : tTemporary) wnd->m_hWnd = nullptr;
  tTemporary.clear();
  tTemporaryDCs.clear();
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd && !_temporary && GetWindowObject(m_hWnd) == this) {
    // The window outlives nothing of ours: it goes without calling back into this object.
    SetWindowObject(m_hWnd, nullptr);
    ::win::DestroyWindow(m_hWnd);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) { return static_cast<CWnd*>(GetWindowObject(hwnd)); }

CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* own = FromHandlePermanent(hwnd)) return own;
  return afx::TemporaryWrapper(tTemporary, hwnd, [hwnd] {
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = hwnd;
    wrapper->_temporary = true;
    return wrapper;
  });
}

BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd || GetWindowObject(hwnd)) return FALSE;
  m_hWnd = hwnd;
  SetWindowObject(hwnd, this);
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd && GetWindowObject(hwnd) == this) SetWindowObject(hwnd, nullptr);
  m_hWnd = nullptr;
  return hwnd;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCTW&) { return TRUE; }

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU idOrMenu, void* param) {
  CREATESTRUCTW cs{param,       AfxGetInstanceHandle(),
                   idOrMenu,    parent,
                   height,      width,
                   y,           x,
                   LONG(style), windowName,
                   className,   exStyle};
  if (!PreCreateWindow(cs)) {
    PostNcDestroy();
    return FALSE;
  }
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof(cls);
  m_pfnSuper = GetClassInfoExW(cs.hInstance, cs.lpszClass, &cls) ? cls.lpfnWndProc : nullptr;
  SetPendingWindowObject(this, &CWnd::AfxWndProc);
  HWND hwnd = CreateWindowExW(cs.dwExStyle, cs.lpszClass, cs.lpszName, DWORD(cs.style), cs.x, cs.y, cs.cx,
                              cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // A creation that failed before any message leaves the pending object behind.
  SetPendingWindowObject(nullptr, nullptr);
  return hwnd ? TRUE : FALSE;
}

BOOL CWnd::CreateEx(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style,
                    const RECT& rect, CWnd* parent, UINT id, void* param) {
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(uintptr_t(id)), param);
}

BOOL CWnd::Create(const wchar_t* className, const wchar_t* windowName, DWORD style, const RECT& rect,
                  CWnd* parent, UINT id, void*) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::win::DestroyWindow(m_hWnd) : FALSE; }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

const MessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

const MessageMap* CWnd::GetThisMessageMap() {
  static constexpr MsgMapEntry none[] = {{0, nullptr, 0, 0, MsgMapEntry::Window, nullptr}};
  static const MessageMap map{&CCmdTarget::GetThisMessageMap, none};
  return &map;
}

BOOL CWnd::OnCmdMsg(UINT id, WPARAM wParam, LPARAM lParam) {
  if (const MsgMapEntry* e = FindEntry(MsgMapEntry::Command, WM_COMMAND, id)) {
    e->thunk(this, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return OnCmdMsg(LOWORD(wParam), wParam, lParam); }

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    if (result) *result = 0;
    return TRUE;
  }
  const MsgMapEntry* e = FindEntry(MsgMapEntry::Window, message);
  if (!e) return FALSE;
  const LRESULT r = e->thunk(this, wParam, lParam);
  if (result) *result = r;
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_pfnSuper) return CallWindowProcW(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
  if (tCurrent.empty()) return 0;
  const CurrentMessage m = tCurrent.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

void CWnd::PostNcDestroy() {}

LRESULT CWnd::AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = FromHandlePermanent(hwnd);
  if (!wnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  if (!wnd->m_hWnd) wnd->m_hWnd = hwnd;  // the window's first message
  LRESULT result;
  {
    MessageScope scope(hwnd, message, wParam, lParam);
    result = wnd->WindowProc(message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    // The window is gone: the object lets go of it and hears so last. It may delete itself
    // there, so it is not touched again.
    if (GetWindowObject(hwnd) == wnd) {
      SetWindowObject(hwnd, nullptr);
      wnd->m_hWnd = nullptr;
      wnd->PostNcDestroy();
    }
  }
  return result;
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
  return ::win::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::ClientToScreen(RECT* rect) const {
  POINT p{0, 0};
  ::win::ClientToScreen(m_hWnd, &p);
  OffsetRect(rect, p.x, p.y);
}

void CWnd::ScreenToClient(RECT* rect) const {
  POINT p{0, 0};
  ::win::ClientToScreen(m_hWnd, &p);
  OffsetRect(rect, -p.x, -p.y);
}

void CWnd::GetWindowText(CString& text) const {
  const int n = GetWindowTextLength();
  std::wstring buffer(size_t(n) + 1, L'\0');
  const int got = ::win::GetWindowTextW(m_hWnd, buffer.data(), n + 1);
  buffer.resize(size_t(got));
  text = CString(buffer);
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : nullptr;
  if (!owner) owner = (GetStyle() & WS_CHILD) ? ::win::GetParent(m_hWnd) : ::win::GetWindow(m_hWnd, GW_OWNER);
  if (!owner)
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd != m_hWnd) owner = main->m_hWnd;
  CRect window;
  GetWindowRect(&window);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(owner ? owner : m_hWnd, MONITOR_DEFAULTTONEAREST), &info);
  const CRect work(info.rcWork);
  CRect over = work;
  if (owner && ::win::IsWindowVisible(owner) && !::win::IsIconic(owner)) ::win::GetWindowRect(owner, &over);
  int x = (over.left + over.right) / 2 - window.Width() / 2;
  int y = (over.top + over.bottom) / 2 - window.Height() / 2;
  // Kept inside the work area; a window larger than it keeps its top-left corner inside.
  x = std::max<int>(work.left, std::min<int>(x, work.right - window.Width()));
  y = std::max<int>(work.top, std::min<int>(y, work.bottom - window.Height()));
  if (GetStyle() & WS_CHILD) {
    POINT p{x, y};
    ::win::ScreenToClient(::win::GetParent(m_hWnd), &p);
    x = p.x;
    y = p.y;
  }
  ::win::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* CWnd::GetLastActivePopup() const {
  // The enabled popup this window owns, else the window itself.
  HWND popup = ::win::GetWindow(m_hWnd, GW_ENABLEDPOPUP);
  return FromHandle(popup ? popup : m_hWnd);
}

namespace {
// Changes bits of a style; with flags, the frame is told (SWP_FRAMECHANGED).
BOOL ModifyStyleBits(HWND hwnd, int index, DWORD remove, DWORD add, UINT flags) {
  const DWORD old = DWORD(GetWindowLongPtrW(hwnd, index));
  const DWORD next = (old & ~remove) | add;
  if (next == old) return FALSE;
  SetWindowLongPtrW(hwnd, index, LONG_PTR(next));
  if (flags)
    ::win::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | flags);
  return TRUE;
}
}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleBits(m_hWnd, GWL_STYLE, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleBits(m_hWnd, GWL_EXSTYLE, remove, add, flags);
}

BOOL CWnd::FlashWindowEx(DWORD flags, UINT count, DWORD timeout) {
  FLASHWINFO info{sizeof(FLASHWINFO), m_hWnd, flags, count, timeout};
  return ::win::FlashWindowEx(&info);
}

// The framework's handlers: the system's handling of the message being handled.
int CWnd::OnCreate(CREATESTRUCTW*) { return int(Default()); }
BOOL CWnd::OnNcCreate(CREATESTRUCTW*) { return BOOL(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnSizing(UINT, RECT*) { Default(); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return BOOL(Default()); }
void CWnd::OnMouseHWheel(UINT, short, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
LRESULT CWnd::OnNcHitTest(CPoint) { return Default(); }
void CWnd::OnNcMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return int(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return BOOL(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSettingChange(UINT, const wchar_t*) { Default(); }
UINT CWnd::OnPowerBroadcast(UINT, LPARAM) { return UINT(Default()); }
void CWnd::OnEnterSizeMove() { Default(); }
void CWnd::OnExitSizeMove() { Default(); }
void CWnd::OnDropFiles(HDROP) { Default(); }
void CWnd::OnClipboardUpdate() { Default(); }
void CWnd::OnDrawClipboard() { Default(); }
void CWnd::OnChangeCbChain(HWND, HWND) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnSessionChange(UINT, UINT) { Default(); }

}  // namespace win
