#include "platform/afx/MessageBox.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/afx/AfxTest.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/WinApp.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/Presentation.h"
#include "platform/text/DebugOutput.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/backend/Backend.h"

namespace win {
namespace {

std::atomic<int> gAnswer{IDOK};

struct Button {
  int id;
  const wchar_t* label;
  RECT rect;  // client coordinates
};

// The buttons of a type, left to right; the first is the default one (Return). Types other
// than these three show OK.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, L"OK", {}}, {IDCANCEL, L"Cancel", {}}};
    case MB_YESNO:
      return {{IDYES, L"Yes", {}}, {IDNO, L"No", {}}};
    default:
      return {{IDOK, L"OK", {}}};
  }
}

// Escape and closing the window answer this; a box without a cancelling button (Yes/No) is
// not closed that way. 0: not at all.
int CloseAnswerOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return 0;
    default:
      return IDOK;
  }
}

void Fill(cairo_t* cr, const RECT& r, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

void Outline(cairo_t* cr, const RECT& r, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
  cairo_set_line_width(cr, 1);
  cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
  cairo_stroke(cr);
}

bool Inside(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A message box on a display: the text wrapped in a white area, the buttons on a grey band
// below it, right-aligned. Lives for one MessageBoxW call, on the calling thread.
class MessageBoxWindow : public CWnd {
 public:
  MessageBoxWindow(std::wstring text, UINT type) : _text(std::move(text)), _buttons(ButtonsOf(type)) {
    _closeAnswer = CloseAnswerOf(type);
  }
  ~MessageBoxWindow() override {
    if (_font) DeleteObject(_font);
  }

  bool Make(HWND owner, const wchar_t* caption, UINT type) {
    HDC screen = GetDC(nullptr);
    const double k = std::max(1.0, GetDeviceCaps(screen, LOGPIXELSY) / 96.0);
    LOGFONTW font{};
    font.lfHeight = LONG(-12 * k);
    font.lfWeight = FW_NORMAL;
    wcsncpy(font.lfFaceName, L"Segoe UI", LF_FACESIZE - 1);
    _font = CreateFontIndirectW(&font);
    const int margin = int(16 * k), buttonWidth = int(80 * k), buttonHeight = int(26 * k), gap = int(8 * k);
    RECT text{0, 0, LONG(360 * k), 0};
    HGDIOBJ previous = SelectObject(screen, _font);
    DrawTextW(screen, _text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    if (previous) SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    const int count = int(_buttons.size());
    const int row = count * buttonWidth + (count - 1) * gap;
    const int width = std::max({int(text.right - text.left), row, int(200 * k)}) + 2 * margin;
    const int textHeight = std::max(int(text.bottom - text.top), int(16 * k));
    _band = margin + textHeight + margin;
    const int height = _band + margin + buttonHeight + margin;
    _textRect = RECT{margin, margin, width - margin, margin + textHeight};
    int x = width - margin - row;
    for (Button& b : _buttons) {
      b.rect = RECT{x, _band + margin, x + buttonWidth, _band + margin + buttonHeight};
      x += buttonWidth + gap;
    }
    const DWORD exStyle = (type & (MB_TOPMOST | MB_SYSTEMMODAL)) ? WS_EX_TOPMOST : 0;
    const wchar_t* cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadCursorW(nullptr, IDC_ARROW));
    if (!CreateEx(exStyle, cls, caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, width, height, owner,
                  nullptr))
      return false;
    CenterWindow(CWnd::FromHandle(owner));
    return true;
  }

  int Answer() const { return _answer; }
  int CloseAnswer() const { return _closeAnswer; }
  const std::vector<Button>& Buttons() const { return _buttons; }

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
      case WM_PAINT:
        Paint();
        return 0;
      case WM_ERASEBKGND:
        return TRUE;
      case WM_LBUTTONDOWN:
        if (const Button* b = At(at)) {
          _pressed = b->id;
          _pressedInside = true;
          ::win::SetCapture(m_hWnd);
          Invalidate(FALSE);
        }
        return 0;
      case WM_MOUSEMOVE:
        if (_pressed) {
          const Button* b = At(at);
          const bool inside = b && b->id == _pressed;
          if (inside != _pressedInside) Invalidate(FALSE);
          _pressedInside = inside;
        }
        return 0;
      case WM_LBUTTONUP:
        if (_pressed) {
          const Button* b = At(at);
          if (b && b->id == _pressed) _answer = b->id;
          _pressed = 0;
          ::win::ReleaseCapture();
          Invalidate(FALSE);
        }
        return 0;
      case WM_KEYDOWN:
        if (wParam == VK_RETURN || wParam == VK_SPACE) _answer = _buttons.front().id;
        if (wParam == VK_ESCAPE && _closeAnswer) _answer = _closeAnswer;
        return 0;
      case WM_CLOSE:
        if (_closeAnswer) _answer = _closeAnswer;
        return 0;
      default:
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  const Button* At(POINT p) const {
    for (const Button& b : _buttons)
      if (Inside(b.rect, p)) return &b;
    return nullptr;
  }

  void Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(&client);
    if (cairo_surface_t* surface = gdi::SurfaceFromDC(dc)) {
      cairo_t* cr = cairo_create(surface);
      Fill(cr, RECT{0, 0, client.right, _band}, RGB(255, 255, 255));
      Fill(cr, RECT{0, _band, client.right, client.bottom}, RGB(240, 240, 240));
      for (const Button& b : _buttons) {
        const bool down = b.id == _pressed && _pressedInside;
        Fill(cr, b.rect, down ? RGB(204, 228, 247) : RGB(225, 225, 225));
        Outline(cr, b.rect, &b == &_buttons.front() ? RGB(0, 120, 215) : RGB(173, 173, 173));
      }
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
    }
    HGDIOBJ previous = SelectObject(dc, _font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT text = _textRect;
    DrawTextW(dc, _text.c_str(), -1, &text, DT_WORDBREAK | DT_NOPREFIX);
    for (const Button& b : _buttons) {
      RECT label = b.rect;
      DrawTextW(dc, b.label, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (previous) SelectObject(dc, previous);
    EndPaint(m_hWnd, &paint);
  }

  std::wstring _text;
  std::vector<Button> _buttons;
  int _closeAnswer = IDOK;
  HFONT _font = nullptr;
  RECT _textRect{};
  int _band = 0;
  int _pressed = 0;
  bool _pressedInside = false;
  int _answer = 0;
};

// The boxes showing, newest last, for the tests' look-up: each box's window and buttons.
struct ShownBox {
  HWND hwnd;
  std::vector<Button> buttons;
};
std::mutex gShowingLock;
std::vector<ShownBox> gShowing;

struct Showing {
  explicit Showing(const MessageBoxWindow& box) : hwnd(box.m_hWnd) {
    std::lock_guard<std::mutex> hold(gShowingLock);
    gShowing.push_back(ShownBox{hwnd, box.Buttons()});
  }
  ~Showing() {
    std::lock_guard<std::mutex> hold(gShowingLock);
    std::erase_if(gShowing, [this](const ShownBox& b) { return b.hwnd == hwnd; });
  }
  HWND hwnd;
};

int ShowOnDisplay(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  MessageBoxWindow box(text ? text : L"", type);
  if (!box.Make(owner, caption ? caption : L"Error", type)) return 0;
  const HWND hwnd = box.m_hWnd;
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  Showing showing(box);
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  SetFocus(hwnd);
  bool quit = false;
  while (!box.Answer() && IsWindow(hwnd)) {
    MSG msg;
    while (!box.Answer() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // Every loop down to the program's own ends: the quit goes on to the next one.
        PostQuitMessage(int(msg.wParam));
        quit = true;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (quit || box.Answer()) break;
    // The program's queued calls and redraws go on while the box waits.
    RunModalLoopIdleHook();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  if (disableOwner) {
    EnableWindow(owner, TRUE);
    SetForegroundWindow(owner);
  }
  const int answer = box.Answer();
  box.DestroyWindow();
  if (answer) return answer;
  // Ended by the quit message or by someone else destroying the box.
  return box.CloseAnswer() ? box.CloseAnswer() : IDNO;
}

}  // namespace

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  std::wstring line = L"MessageBox: ";
  line += caption ? caption : L"Error";
  line += L": ";
  line += text ? text : L"";
  line += L"\n";
  OutputDebugStringW(line.c_str());
  if (backend::Chosen() == backend::Kind::X11) return ShowOnDisplay(owner, text, caption, type);
  return gAnswer.load();
}

int AfxMessageBox(const wchar_t* text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  return MessageBoxW(main ? main->m_hWnd : nullptr, text, app ? app->m_pszAppName : nullptr, type);
}

namespace test {
void SetMessageBoxAnswer(int answer) { gAnswer = answer; }

bool MessageBoxButton(int id, RECT* screen, HWND* boxWindow) {
  std::lock_guard<std::mutex> hold(gShowingLock);
  if (gShowing.empty() || !screen) return false;
  const ShownBox& box = gShowing.back();
  for (const Button& b : box.buttons) {
    if (b.id != id) continue;
    POINT origin{0, 0};
    if (!ClientToScreen(box.hwnd, &origin)) return false;
    *screen = b.rect;
    OffsetRect(screen, origin.x, origin.y);
    if (boxWindow) *boxWindow = box.hwnd;
    return true;
  }
  return false;
}
}  // namespace test

}  // namespace win
