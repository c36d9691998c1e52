// The popups' test bench: the window layer's fake clock with the animation engine on it, one
// 1920 x 1080 monitor with a 40-pixel taskbar, an owner frame, and a script that runs inside a
// modal loop: each of its passes lets 10 ms go by and then does what is due, so the loop's
// animations and timers run on the fake clock as they would on the real one. Mouse and keys
// reach the popups as window messages.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/WinApp.h"
#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SWindowFrame.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SDisplayValues.h"
#include "toolkit/rendering/SFont.h"

// Rectangles compared and shown in failure messages.
inline bool operator==(const SRect& a, const SRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const SRect& r, std::ostream* out) {
  *out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace popups_test {

using namespace win;

// Every face the tests ask for is DejaVu Sans, whatever else is installed.
inline const bool kFontsPinned = [] {
  setenv("FONTCONFIG_FILE", KELDA_SOURCE_DIR "/tests/fonts/pinned.conf", 1);
  return true;
}();

// A frame with a plain root that owns the popups; it records what its SetDisable is told.
class OwnerFrame : public SWindowFrame {
 public:
  OwnerFrame() { opaque = 0; }
  ~OwnerFrame() override {
    if (m_hWnd) DestroyWindow();
  }
  bool Make(const SRect& rect) {
    return CreateFrame(0, nullptr, L"Owner", WS_POPUP, rect, nullptr, 0, nullptr, 0) != FALSE;
  }
  void SetDisable(int flag) override { disables.push_back(flag); }
  std::vector<int> disables;
  SWindowBase root;

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* cs) {
    if (SWindowFrame::OnCreate(cs) == -1) return -1;
    root.CreateRoot(L"root", &agent);
    return 0;
  }
  const MessageMap* GetMessageMap() const override { return GetThisMessageMap(); }
  static const MessageMap* GetThisMessageMap() {
    static constexpr MsgMapEntry entries[] = {
        afx::OnCreateEntry<&OwnerFrame::OnCreate>(),
        {0, nullptr, 0, 0, MsgMapEntry::Window, nullptr},
    };
    static const MessageMap map{&SWindowFrame::GetThisMessageMap, entries};
    return &map;
  }
};

// Steps of a test run inside modal loops. Each pass (a queued call the loop delivers) lets
// 10 ms pass on the clock, queues the next pass and then runs the steps that are due, each
// once; a step may run a modal loop of its own, in which the passes go on. Time is counted
// from Start. A script that runs past its limit quits every loop, so that a loop that would
// never end fails the test instead of hanging it.
class Script : public IDispatcherInvokeDelegate {
 public:
  Script(test::FakeClock& clock, uint64_t limit = 20000) : _clock(clock), _limit(limit) {}

  Script& At(uint64_t ms, std::function<void()> step) {
    _steps.push_back({ms, std::move(step), false});
    return *this;
  }
  void Start() {
    _start = _clock.TickMs();
    Post();
  }
  uint64_t Now() const { return _clock.TickMs() - _start; }
  bool TimedOut() const { return _timedOut; }

  void Dispatcher_Invoked(SInvokeArgument*) override {
    if (Now() >= _limit) {
      _timedOut = true;
      PostQuitMessage(0);
      return;
    }
    _clock.Advance(10);
    Post();
    for (size_t i = 0; i < _steps.size(); ++i) {
      if (_steps[i].done || _steps[i].at > Now()) continue;
      _steps[i].done = true;
      // Copied: a step may add steps.
      std::function<void()> step = _steps[i].step;
      step();
    }
  }

 private:
  struct Step {
    uint64_t at;
    std::function<void()> step;
    bool done;
  };
  void Post() {
    if (SDispatcher* d = SDispatcher::GetInstance())
      d->PostInvoke(std::make_unique<SInvokeArgument>(1), this);
  }

  test::FakeClock& _clock;
  uint64_t _limit;
  uint64_t _start = 0;
  bool _timedOut = false;
  std::vector<Step> _steps;
};

class PopupsBench : public ::testing::Test {
 protected:
  static constexpr uint64_t kStart = 100000;

  void SetUp() override {
    test::ResetInput();
    test::UseFakeClock(clock);
    test::SetMonitors("0,0,1920,1080", 40);
    SetDisplayValuesFromDpi(96, 96);
    const SFontEntry fonts[] = {{0, -12, 0}, {17, -12, 0}};
    SFontTable::Initialize(L"en-US", 2, fonts);
    SAnimationEngine::SetTickSource([this] { return DWORD(clock.TickMs()); });
    SAnimationEngine::SetEnabled(1);
    SAnimationEngine::ResetLastDrawTick();
    ASSERT_TRUE(owner.Make(SRect(100, 100, 900, 700)));
    owner.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (owner.m_hWnd) owner.DestroyWindow();
    SAnimationEngine::SetEnabled(0);
    SAnimationEngine::SetTickSource(nullptr);
    SetDisplayValuesFromDpi(96, 96);
    test::UseRealClock();
    test::ResetInput();
  }

  // A click at a node's centre, as the window's messages (client pixels).
  static void Click(SWindowBase* node) {
    SRect r;
    node->GetRect(r, kSurfacePixels, 1);
    CWnd* frame = node->GetFrame();
    ASSERT_NE(nullptr, frame);
    const LPARAM at = MAKELPARAM(int(r.left + r.Width() / 2), int(r.top + r.Height() / 2));
    frame->SendMessage(WM_MOUSEMOVE, 0, at);
    frame->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    frame->SendMessage(WM_LBUTTONUP, 0, at);
  }
  // A key pressed in a frame, through the loop's translation as a person's would be.
  static void Key(CWnd* frame, UINT key) {
    MSG m{};
    m.hwnd = frame->m_hWnd;
    m.message = WM_KEYDOWN;
    m.wParam = key;
    if (!AfxPreTranslateMessage(&m)) frame->SendMessage(WM_KEYDOWN, key, 0);
  }
  static std::wstring WindowText(HWND hwnd) {
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
  }

  SDispatcher dispatcher;
  test::FakeClock clock{kStart};
  OwnerFrame owner;
};

// A pixel of a picture as 0xAARRGGBB (premultiplied).
inline uint32_t PixelAt(SDC* dc, int x, int y) {
  cairo_surface_t* s = dc->GetCore()->GetSurface();
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s) + x * 4);
}

// 0xAARRGGBB of an opaque toolkit colour.
constexpr uint32_t Opaque(unsigned colour) {
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace popups_test
