#include "platform/afx/Dialog.h"

#include <cstring>

#include "platform/afx/WinApp.h"
#include "platform/input/GlobalMemory.h"

namespace win {

const wchar_t* const CDialog::kClassName = L"#32770";

namespace {

void RegisterDialogClass() {
  static const bool registered = [] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = CS_DBLCLKS | CS_SAVEBITS;
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = AfxGetInstanceHandle();
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = CDialog::kClassName;
    return RegisterClassExW(&cls) != 0;
  }();
  (void)registered;
}

}  // namespace

CDialog::CDialog() = default;

BOOL CDialog::CreateIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent) {
  if (!dialogTemplate) return FALSE;
  DLGTEMPLATE t;
  std::memcpy(&t, dialogTemplate, sizeof(t));
  RegisterDialogClass();
  const int x = t.x * 6 / 4, y = t.y * 13 / 8, cx = t.cx * 6 / 4, cy = t.cy * 13 / 8;
  m_nModalResult = -1;
  if (!CreateEx(t.dwExtendedStyle, kClassName, L"", t.style & ~WS_VISIBLE, x, y, cx, cy,
                parent ? parent->m_hWnd : nullptr, nullptr, nullptr))
    return FALSE;
  SendMessage(WM_INITDIALOG, 0, 0);
  if (!m_hWnd) return FALSE;
  if (t.style & DS_CENTER) CenterWindow(parent);
  if (t.style & WS_VISIBLE) ShowWindow(SW_SHOW);
  return TRUE;
}

BOOL CDialog::CreateIndirect(HGLOBAL dialogTemplate, CWnd* parent) {
  const void* bytes = GlobalLock(dialogTemplate);
  if (!bytes || GlobalSize(dialogTemplate) < sizeof(DLGTEMPLATE)) {
    if (bytes) GlobalUnlock(dialogTemplate);
    return FALSE;
  }
  const BOOL made = CreateIndirect(static_cast<const DLGTEMPLATE*>(bytes), parent);
  GlobalUnlock(dialogTemplate);
  return made;
}

BOOL CDialog::OnInitDialog() { return TRUE; }
void CDialog::OnOK() { EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_hWnd) ShowWindow(SW_HIDE);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN) &&
      (msg->hwnd == m_hWnd || ::win::IsChild(m_hWnd, msg->hwnd))) {
    SendMessage(WM_COMMAND, msg->wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0);
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  if (message == WM_CLOSE) {
    SendMessage(WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return CWnd::DefWindowProc(message, wParam, lParam);
}

}  // namespace win
