#include "toolkit/popups/SDialogEx.h"

#include <cairo.h>

#include <cstring>

#include "corvex/Log.h"
#include "platform/afx/HtmlView.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/GdiPlus.h"
#include "platform/gdi/Presentation.h"
#include "platform/input/GlobalMemory.h"
#include "platform/win/Monitors.h"
#include "toolkit/popups/SMainWindowServices.h"
#include "toolkit/rendering/SFont.h"

namespace {

// The template's header with its three empty arrays (menu, class, title) and the font's size
// and face: 36 bytes, everything but the style 0.
constexpr size_t kTemplateBytes = 36;
constexpr win::COLORREF kBackground = 0xECEBE9;
constexpr win::ARGB kTitleColour = 0xFF373737;

}  // namespace

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SDialogEx, win::CDialog)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_PAINT()
ON_WM_TIMER()
ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

SDialogEx::SDialogEx(win::CWnd* parent_, const wchar_t* title_, float scale_)
    : parent(parent_), title(title_ ? title_ : L""), scale(scale_) {
  font = SFont::Create(L"Segoe UI", int(-12 * scale), 400, 0);
}

SDialogEx::~SDialogEx() {
  // A window still there goes while the object is whole, and its end deletes nothing.
  _made = false;
  if (m_hWnd) DestroyWindow();
  delete view;
  if (dialogTemplate) win::GlobalFree(dialogTemplate);
}

BOOL SDialogEx::Create(win::CWnd* hostedView, int width, int height) {
  view = hostedView;
  size = SSize(width, height);
  if (!dialogTemplate) dialogTemplate = win::GlobalAlloc(win::GMEM_ZEROINIT, kTemplateBytes);
  if (!dialogTemplate) return FALSE;
  auto* header = static_cast<win::DLGTEMPLATE*>(win::GlobalLock(dialogTemplate));
  if (!header) return FALSE;
  header->style = kStyle;
  win::GlobalUnlock(dialogTemplate);
  return CreateIndirect(dialogTemplate, parent);
}

int SDialogEx::OnCreate(win::CREATESTRUCTW* cs) {
  if (CDialog::OnCreate(cs) == -1) return -1;
  SetWindowText(title.c_str());
  SetWindowPos(nullptr, 0, 0, int(size.width), int(size.height), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  const RECT none{0, 0, 0, 0};
  if (view &&
      view->Create(nullptr, nullptr, win::WS_CHILD | win::WS_VISIBLE | win::WS_BORDER, none, this, 0)) {
    _viewWindow = view->m_hWnd;
    view->SetWindowPos(nullptr, 0, 0, int(size.width - 12 * scale), int(size.height - 30 * scale),
                       win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    if (auto* document = dynamic_cast<win::CView*>(view)) document->OnInitialUpdate();
  } else {
    _Log(1, L"SDialogEx::CreateWnd", __LINE__, L"Warning: couldn't create wnd.");
  }
  _made = true;
  return 0;
}

void SDialogEx::OnDestroy() {
  // A view whose window went before the dialog's has deleted itself with it.
  if (view && (!_viewWindow || win::IsWindow(_viewWindow))) delete view;
  view = nullptr;
  _viewWindow = nullptr;
  CDialog::OnDestroy();
}

void SDialogEx::PostNcDestroy() {
  if (_made) delete this;
}

BOOL SDialogEx::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (win::LOWORD(wParam)) {
    case win::IDOK:
    case win::IDCANCEL:
    case win::IDCLOSE:
      EndDialog(win::IDCLOSE);
      return TRUE;
    default:
      return CDialog::OnCommand(wParam, lParam);
  }
}

void SDialogEx::OnClose() { EndDialog(win::IDCLOSE); }

void SDialogEx::OnPaint() {
  win::PAINTSTRUCT paint{};
  HDC dc = win::BeginPaint(m_hWnd, &paint);
  if (!dc) return;
  RECT client{};
  GetClientRect(&client);
  if (cairo_surface_t* surface = win::gdi::SurfaceFromDC(dc)) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, win::GetRValue(kBackground) / 255.0, win::GetGValue(kBackground) / 255.0,
                         win::GetBValue(kBackground) / 255.0);
    cairo_rectangle(cr, client.left, client.top, client.right - client.left, client.bottom - client.top);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }
  const LOGFONTW& lf = font->GetLogFont();
  win::GpFontFamily* family = nullptr;
  win::GpFont* gpFont = nullptr;
  win::GpSolidFill* brush = nullptr;
  win::GpStringFormat* format = nullptr;
  win::GpGraphics* graphics = nullptr;
  win::GdipCreateFontFamilyFromName(lf.lfFaceName, nullptr, &family);
  win::GdipCreateFont(family, win::REAL(-lf.lfHeight), win::FontStyleRegular, win::UnitPixel, &gpFont);
  win::GdipCreateSolidFill(kTitleColour, &brush);
  win::GdipCreateStringFormat(0, 0, &format);
  win::GdipSetStringFormatLineAlign(format, win::StringAlignmentCenter);
  win::GdipCreateFromHDC(dc, &graphics);
  const win::RectF layout{win::REAL(client.left + 10 * scale), 0, win::REAL(400 * scale), 0};
  if (graphics && gpFont && brush)
    win::GdipDrawString(graphics, title.c_str(), -1, gpFont, &layout, format, brush);
  if (graphics) win::GdipDeleteGraphics(graphics);
  if (format) win::GdipDeleteStringFormat(format);
  if (brush) win::GdipDeleteBrush(brush);
  if (gpFont) win::GdipDeleteFont(gpFont);
  if (family) win::GdipDeleteFontFamily(family);
  win::EndPaint(m_hWnd, &paint);
  // The dialog's picture covers its children's part of the window too: the view draws again.
  if (_viewWindow && win::IsWindow(_viewWindow)) win::InvalidateRect(_viewWindow, nullptr, FALSE);
}

void SDialogEx::CentreOnParentMonitor() {
  RECT around{};
  win::CWnd* owner = parent && win::IsWindow(parent->m_hWnd) ? parent : nullptr;
  if (owner && owner->IsIconic()) {
    // Where the main window will be once restored; another window's own placement.
    SMainWindowServices* services = GetMainWindowServices();
    if (services && owner == GetLiveMainWindow()) {
      around = services->restoreRect;
    } else {
      win::WINDOWPLACEMENT placement{};
      placement.length = sizeof(placement);
      win::GetWindowPlacement(owner->m_hWnd, &placement);
      around = placement.rcNormalPosition;
    }
  } else if (owner) {
    owner->GetWindowRect(&around);
  } else {
    GetWindowRect(&around);
  }
  win::MONITORINFO info{};
  info.cbSize = sizeof(info);
  win::GetMonitorInfoW(win::MonitorFromRect(&around, win::MONITOR_DEFAULTTONEAREST), &info);
  const RECT& m = info.rcMonitor;
  const int x = int(m.left + (m.right - m.left - size.width) * 0.5);
  const int y = int(m.top + (m.bottom - m.top - size.height) * 0.5);
  SetWindowPos(nullptr, x, y, int(size.width), int(size.height), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

bool SDialogEx::MakeLayered() {
  ModifyStyleEx(0, win::WS_EX_LAYERED);
  return GetExStyle() & win::WS_EX_LAYERED;
}

void SDialogEx::EndFade() {
  KillTimer(kFadeTimer);
  if (GetExStyle() & win::WS_EX_LAYERED) ModifyStyleEx(win::WS_EX_LAYERED, 0);
}

void SDialogEx::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (!show) return;
  CentreOnParentMonitor();
  _fadeAlpha = -1;
  if (MakeLayered() && win::SetLayeredWindowAttributes(m_hWnd, 0, 0, win::LWA_ALPHA))
    SetTimer(kFadeTimer, kFadeDelay);
  else
    EndFade();
}

void SDialogEx::OnTimer(UINT_PTR id) {
  if (id != kFadeTimer) {
    CDialog::OnTimer(id);
    return;
  }
  int next;
  if (_fadeAlpha < 0) {
    // The delay is over: the steps follow, one each 10 ms.
    KillTimer(kFadeTimer);
    if (!MakeLayered()) {
      EndFade();
      return;
    }
    next = 0;
    SetTimer(kFadeTimer, kFadeStep);
  } else {
    next = _fadeAlpha + 20 < 255 ? _fadeAlpha + 20 : 255;
  }
  if (!win::SetLayeredWindowAttributes(m_hWnd, 0, BYTE(next), win::LWA_ALPHA)) {
    EndFade();
    return;
  }
  _fadeAlpha = next;
  if (next == 255) EndFade();
}
