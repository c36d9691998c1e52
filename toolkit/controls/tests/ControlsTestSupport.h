// The controls' test bench: a frame window of the window layer that embeds an agent and hands
// it its messages, a root node, the window layer's fake clock (which runs window timers) and
// the animation engine on the same clock, a delegate that records what buttons tell it with
// the time, and pixel reads of a control drawn alone.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/gdi/GdiPlus.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SWindowAgent.h"
#include "toolkit/core/SWindowBase.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/rendering/SImage.h"
#include "toolkit/rendering/tests/Pixels.h"

namespace controls_test {

using namespace win;

class TestFrame : public CWnd, public ISWindowAgentFrame {
 public:
  ~TestFrame() override {
    if (m_hWnd) DestroyWindow();
  }
  bool Make(int width, int height) {
    return CreateEx(WS_EX_LAYERED, AfxRegisterWndClass(CS_DBLCLKS), L"Controls", WS_POPUP, 0, 0, width,
                    height, nullptr, nullptr);
  }
  CWnd* GetFrameWnd() override { return this; }
  double GetFrameScale() override { return 1.0; }
  SSize GetFrameLogicalSize() override {
    RECT client{};
    GetClientRect(&client);
    return SSize(client.right, client.bottom);
  }
  int IsMirrorAllowed() override { return 1; }

  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case WM_CREATE: {
        const LRESULT result = CWnd::WindowProc(m, w, l);
        if (SDispatcher* dispatcher = SDispatcher::GetInstance()) dispatcher->SetCurrentFrameWindow(this);
        agent.Attach(0, this);
        return result;
      }
      case WM_SIZE:
        CWnd::WindowProc(m, w, l);
        agent.OnSize(UINT(w), LOWORD(l), HIWORD(l));
        return 0;
      case WM_TIMER:
        agent.OnTimer(w);
        return 0;
      case WM_DESTROY:
        agent.OnDestroy();
        break;
      default:
        break;
    }
    return CWnd::WindowProc(m, w, l);
  }

  SWindowAgent agent{this};
};

// What a button told its delegate, each with the fake clock's time since the bench started.
struct Report {
  std::string what;  // "pressed", "clicked", "down", "up", "move", "enter", "leave", "function"
  std::wstring name;
  uint64_t at;
};

class Recorder : public IButtonDelegate {
 public:
  explicit Recorder(test::FakeClock* clock_, uint64_t start_) : clock(clock_), start(start_) {}
  void Button_Pressed(SButton* b) override { Note("pressed", b); }
  void Button_Clicked(SButton* b) override { Note("clicked", b); }
  void Button_Down(SButton* b, const SEvent&) override { Note("down", b); }
  void Button_Up(SButton* b, const SEvent&) override { Note("up", b); }
  void Button_MouseMove(SButton* b, const SEvent&) override { Note("move", b); }
  void Button_MouseEnter(SButton* b) override { Note("enter", b); }
  void Button_MouseLeave(SButton* b) override { Note("leave", b); }
  void Function_Button_Clicked(int id) override {
    reports.push_back({"function", std::to_wstring(id), Now()});
  }

  int Count(const std::string& what) const {
    int n = 0;
    for (const Report& r : reports) n += r.what == what;
    return n;
  }
  // The kinds in order, as "clicked down ...".
  std::string Kinds() const {
    std::string out;
    for (const Report& r : reports) out += (out.empty() ? "" : " ") + r.what;
    return out;
  }
  std::vector<uint64_t> Times(const std::string& what) const {
    std::vector<uint64_t> out;
    for (const Report& r : reports)
      if (r.what == what) out.push_back(r.at);
    return out;
  }

  std::vector<Report> reports;

 private:
  uint64_t Now() const { return clock->TickMs() - start; }
  void Note(const char* what, SButton* b) { reports.push_back({what, b->GetName(), Now()}); }
  test::FakeClock* clock;
  uint64_t start;
};

class ControlsBench : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 100000;

  void SetUp() override {
    test::ResetInput();
    test::UseFakeClock(clock);
    SAnimationEngine::SetTickSource([this] { return DWORD(clock.TickMs()); });
    SAnimationEngine::SetEnabled(1);
    frame = std::make_unique<TestFrame>();
    ASSERT_TRUE(frame->Make(400, 300));
    frame->ShowWindow(SW_SHOW);
    font = SFont::Create(L"Segoe UI", -13, 400, 0);
    root.font = font.get();
    ASSERT_EQ(1, root.CreateRoot(L"root", &frame->agent));
    frame->agent.OnSize(0, 400, 300);
    Pump();
    dispatcher.RedrawDirty();
  }
  void TearDown() override {
    frame.reset();
    SAnimationEngine::SetEnabled(0);
    SAnimationEngine::SetTickSource(nullptr);
    test::UseRealClock();
    test::ResetInput();
  }

  // Handles what is waiting on the thread's queue, timers included, as the loop would.
  static void Pump() {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // Lets ms pass one millisecond at a time, each due timer handled at its millisecond.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) {
      clock.Advance(1);
      Pump();
    }
  }
  // Lets ms pass in steps of 10 ms, the animations stepped after each.
  void Animate(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      Pump();
      SAnimationEngine::AnimationStep(1);
    }
  }
  // Milliseconds since the bench started.
  uint64_t Now() { return clock.TickMs() - kStart; }

  // A point in a node's own logical units as the frame's client pixel.
  static POINT Client(SWindowBase* node, double x, double y) {
    SRect r;
    node->GetRect(r, kSurfacePixels, 1);
    return POINT{LONG(r.left + x), LONG(r.top + y)};
  }
  void Move(SWindowBase* node, double x, double y) {
    const POINT p = Client(node, x, y);
    frame->agent.OnMouseMove(0, p.x, p.y);
  }
  void Press(SWindowBase* node, double x, double y) {
    const POINT p = Client(node, x, y);
    frame->agent.OnMouseMove(0, p.x, p.y);
    frame->agent.OnLButtonDown(MK_LBUTTON, p.x, p.y);
  }
  void Release(SWindowBase* node, double x, double y) {
    const POINT p = Client(node, x, y);
    frame->agent.OnLButtonUp(0, p.x, p.y);
  }
  void Click(SWindowBase* node, double x, double y) {
    Press(node, x, y);
    Release(node, x, y);
  }
  // A wheel notch over the node (screen coordinates, as the frame gets them).
  void Wheel(SWindowBase* node, double x, double y, short delta) {
    POINT p = Client(node, x, y);
    frame->ClientToScreen(&p);
    frame->agent.OnMouseWheel(0, delta, p.x, p.y);
  }
  // Whether the node has asked for a redraw since the last pass.
  bool Dirty() { return frame->agent.GetDirtyTarget() != nullptr; }
  void Redrawn() { dispatcher.RedrawDirty(); }

  SDispatcher dispatcher;
  test::FakeClock clock{kStart};
  std::unique_ptr<TestFrame> frame;
  std::shared_ptr<SFont> font;
  SWindowBase root;
};

// A picture of one colour (a COLORREF), w x h pixels; the caller owns it.
inline std::unique_ptr<SImage> SolidPicture(unsigned colour, int w = 10, int h = 10) {
  auto* bitmap = new GpBitmap;
  bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(bitmap->surface);
  cairo_set_source_rgb(cr, (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                       ((colour >> 16) & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return SImage::FromBitmap(bitmap);
}

// A node drawn alone on a surface of its own, and a pixel of it as 0xAARRGGBB (premultiplied).
class Snapshot {
 public:
  explicit Snapshot(SWindowBase* node) : _dc(node->CreateSnapshot()) {}
  uint32_t At(int x, int y) const { return kelda_test::PixelAt(_dc->GetCore()->GetSurface(), x, y); }
  int Width() const { return cairo_image_surface_get_width(_dc->GetCore()->GetSurface()); }
  int Height() const { return cairo_image_surface_get_height(_dc->GetCore()->GetSurface()); }

 private:
  std::unique_ptr<SDC> _dc;
};

// 0xAARRGGBB of an opaque COLORREF.
constexpr uint32_t Opaque(unsigned colorref) {
  return 0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

}  // namespace controls_test
