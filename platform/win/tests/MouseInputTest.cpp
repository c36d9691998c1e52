// The pointer: hit testing and non-client messages, double clicks, leave tracking, capture,
// and the move/size loop that a press on a border starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input/InputTest.h"
#include "platform/sync/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/ModalLoop.h"
#include "platform/win/Monitors.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;
using win::test::FakeClock;
using win::test::MessageLog;

namespace {

using Ids = std::vector<UINT>;

class MouseInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::UseFakeClock(_clock);
    win::test::ResetInput();
    win::test::SetMonitors("0,0,1920,1080;1920,0,1280,1024");
  }
  void TearDown() override {
    win::test::ResetInput();
    win::test::UseRealClock();
  }
  Ids Pump(MessageLog& log, HWND w) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return log.Messages(w);
  }
  FakeClock _clock{100000};
};

TEST_F(MouseInputTest, DoubleClicksNeedTheTimeTheRectangleAndTheClassStyle) {
  struct Case {
    const char* what;
    uint64_t gap;
    int dx, dy;
    bool classWantsThem;
    UINT second;
  } cases[] = {
      {"500 ms and 2 px apart", 500, 2, -2, true, WM_LBUTTONDBLCLK},
      {"501 ms apart", 501, 0, 0, true, WM_LBUTTONDOWN},
      {"3 px apart", 100, 3, 0, true, WM_LBUTTONDOWN},
      {"a class without CS_DBLCLKS", 100, 0, 0, false, WM_LBUTTONDOWN},
  };
  for (const Case& c : cases) {
    win::test::ResetInput();
    MessageLog log;
    log.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    HWND w;
    if (c.classWantsThem) {
      w = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    } else {
      static const bool registered = [] {
        WNDCLASSEXW cls{};
        cls.cbSize = sizeof(WNDCLASSEXW);
        cls.lpfnWndProc = DefWindowProcW;
        cls.lpszClassName = L"Kelda Plain Test";
        return RegisterClassExW(&cls) != 0;
      }();
      ASSERT_TRUE(registered);
      w = CreateWindowExW(0, L"Kelda Plain Test", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                          nullptr, nullptr, nullptr);
      log.Attach(w);
    }
    win::test::Click(POINT{100, 100});
    _clock.Advance(c.gap);
    win::test::Click(POINT{100 + c.dx, 100 + c.dy});
    _clock.Advance(10);
    win::test::Click(POINT{100 + c.dx, 100 + c.dy});  // never a second double click in a row
    const UINT third = c.second == WM_LBUTTONDBLCLK ? WM_LBUTTONDOWN
                                                    : (c.classWantsThem ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    EXPECT_EQ((Ids{WM_LBUTTONDOWN, c.second, third}), Pump(log, w)) << c.what;
    DestroyWindow(w);
  }
}

TEST_F(MouseInputTest, ClientAndNonClientMessagesFollowTheHitTest) {
  MessageLog log;
  log.Only({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_NCMOUSEMOVE, WM_LBUTTONDOWN, WM_NCLBUTTONDOWN,
            WM_MOUSEWHEEL});
  // The top 20 pixels are a caption.
  log.On(WM_NCHITTEST, [](HWND h, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ScreenToClient(h, &p);
    return p.y < 20 ? HTCAPTION : HTCLIENT;
  });
  log.On(WM_NCLBUTTONDOWN, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return 0; });
  HWND w = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 300, 300});
  Pump(log, w);
  log.Clear();

  win::test::MouseMove(POINT{150, 110});
  win::test::MouseDown();
  win::test::MouseMove(POINT{160, 150});
  win::test::Wheel(-120);
  EXPECT_EQ((Ids{WM_NCHITTEST, WM_SETCURSOR, WM_NCHITTEST, WM_SETCURSOR, WM_NCHITTEST, WM_SETCURSOR,
                 WM_NCHITTEST, WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEWHEEL}),
            Pump(log, w));
  const auto nc = log.Of(WM_NCLBUTTONDOWN).at(0);
  EXPECT_EQ(WPARAM(HTCAPTION), nc.wParam);
  EXPECT_EQ(MAKELPARAM(150, 110), nc.lParam);  // screen coordinates
  const auto move = log.Of(WM_MOUSEMOVE).at(0);
  EXPECT_EQ(MK_LBUTTON, move.wParam);
  EXPECT_EQ(MAKELPARAM(60, 50), move.lParam);  // client coordinates
  const auto wheel = log.Of(WM_MOUSEWHEEL).at(0);
  EXPECT_EQ(-120, GET_WHEEL_DELTA_WPARAM(wheel.wParam));
  EXPECT_EQ(MAKELPARAM(160, 150), wheel.lParam);  // the wheel's point is on the screen
  win::test::MouseUp();
  DestroyWindow(w);
}

TEST_F(MouseInputTest, CaptureTakesEveryMouseMessage) {
  MessageLog log;
  log.Only({WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_NCHITTEST});
  HWND a = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND b = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{200, 0, 300, 100});
  Pump(log, a);
  log.Clear();
  EXPECT_EQ(nullptr, SetCapture(a));
  EXPECT_EQ(a, GetCapture());
  win::test::MouseMove(POINT{250, 50});  // over b, outside the screen's other windows
  win::test::MouseUp();
  Pump(log, a);
  EXPECT_EQ((Ids{WM_MOUSEMOVE, WM_LBUTTONUP}), log.Messages(a));
  EXPECT_TRUE(log.Messages(b).empty());
  EXPECT_EQ(MAKELPARAM(250, 50), log.Of(WM_MOUSEMOVE)[0].lParam);  // a's client coordinates
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(1u, log.Of(WM_CAPTURECHANGED).size());
  EXPECT_EQ(nullptr, GetCapture());
  // A destroyed capture window lets go.
  SetCapture(b);
  DestroyWindow(b);
  EXPECT_EQ(nullptr, GetCapture());
  DestroyWindow(a);
}

TEST_F(MouseInputTest, LeaveTrackingIsOneShot) {
  MessageLog log;
  log.Only({WM_MOUSELEAVE});
  HWND w = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  HWND other = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{200, 0, 300, 100});
  TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, w, HOVER_DEFAULT};
  struct Step {
    POINT to;
    bool arm;
    size_t leaves;
  } steps[] = {
      {{50, 50}, true, 0},    // armed while over the window
      {{60, 60}, false, 0},   // still inside
      {{250, 50}, false, 1},  // onto another window of ours: one leave
      {{50, 50}, false, 1},   // back, not armed again
      {{250, 50}, false, 1},  // no second leave
      {{50, 50}, true, 1},    // armed again
      {{150, 50}, false, 2},  // onto no window at all
      {{150, 60}, true, 3},   // asked while outside: at once
  };
  for (const Step& s : steps) {
    win::test::MouseMove(s.to);
    if (s.arm) {
      EXPECT_TRUE(TrackMouseEvent(&track));
    }
    Pump(log, w);
    EXPECT_EQ(s.leaves, log.Of(WM_MOUSELEAVE).size()) << s.to.x << "," << s.to.y;
  }
  DestroyWindow(w);
  DestroyWindow(other);
}

// The main window's rule: 16:9 for its width plus a 34-pixel title bar, at least 770 x 467.
TEST_F(MouseInputTest, BorderPressRunsTheSizeLoopWithTheWindowsRules) {
  struct Case {
    const char* what;
    std::vector<std::function<void()>> script;  // fed one step each time the loop is idle
    RECT expected;
  } cases[] = {
      {"the right edge dragged to 962",
       {[] {
          win::test::MouseMove(POINT{1000, 550});
        },
        [] {
          win::test::MouseMove(POINT{1057, 560});
        },
        [] { win::test::MouseUp(); }},
       {100, 100, 1062, 675}},
      {"dragged below the minimum",
       {[] {
          win::test::MouseMove(POINT{300, 300});
        },
        [] { win::test::MouseUp(); }},
       {100, 100, 870, 567}},
      {"Escape puts it back",
       {[] {
          win::test::MouseMove(POINT{1061, 560});
        },
        [] { win::test::KeyPress(VK_ESCAPE); }},
       {100, 100, 900, 584}},
  };
  for (const Case& c : cases) {
    win::test::ResetInput();
    MessageLog log;
    log.Only({WM_NCHITTEST, WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_SIZING, WM_EXITSIZEMOVE});
    std::vector<LRESULT> hits;
    log.On(WM_NCHITTEST, [&](HWND h, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      RECT r;
      GetWindowRect(h, &r);
      const bool corner = GET_X_LPARAM(l) >= r.right - 15 && GET_Y_LPARAM(l) >= r.bottom - 15;
      hits.push_back(corner ? HTBOTTOMRIGHT : HTCLIENT);
      return hits.back();
    });
    log.On(WM_GETMINMAXINFO, [](HWND, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{770, 467};
      return 0;
    });
    log.On(WM_SIZING, [](HWND, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
      auto* r = reinterpret_cast<RECT*>(l);
      r->bottom = r->top + (r->right - r->left) * 9 / 16 + 34;
      return TRUE;
    });
    HWND w = log.Create(L"Vesk Frame", WS_POPUP | WS_VISIBLE, RECT{100, 100, 900, 584});
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    log.Clear();
    hits.clear();

    std::deque<std::function<void()>> script(c.script.begin(), c.script.end());
    SetModalLoopIdleHook([&] {
      if (script.empty()) return;
      auto step = script.front();
      script.pop_front();
      step();
    });
    win::test::MouseMove(POINT{895, 580});
    win::test::MouseDown();
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    SetModalLoopIdleHook(nullptr);

    EXPECT_TRUE(script.empty()) << c.what;
    ASSERT_FALSE(hits.empty()) << c.what;
    EXPECT_EQ(HTBOTTOMRIGHT, hits[0]) << c.what;
    const Ids ids = log.Messages(w);
    const Ids start{WM_NCHITTEST, WM_NCHITTEST, WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERSIZEMOVE};
    ASSERT_GE(ids.size(), start.size() + 1) << c.what;
    EXPECT_EQ(start, Ids(ids.begin(), ids.begin() + 5)) << c.what;
    EXPECT_EQ(WM_EXITSIZEMOVE, ids.back()) << c.what;
    EXPECT_EQ(WPARAM(HTBOTTOMRIGHT), log.Of(WM_NCLBUTTONDOWN).at(0).wParam) << c.what;
    EXPECT_EQ(SC_SIZE | WMSZ_BOTTOMRIGHT, log.Of(WM_SYSCOMMAND).at(0).wParam) << c.what;
    ASSERT_FALSE(log.Of(WM_SIZING).empty()) << c.what;
    EXPECT_EQ(WMSZ_BOTTOMRIGHT, log.Of(WM_SIZING)[0].wParam) << c.what;
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_TRUE(EqualRect(&c.expected, &r))
        << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_EQ(nullptr, GetCapture()) << c.what;
    win::test::MouseUp();
    DestroyWindow(w);
  }
}

// With the mouse held still in a sizing drag, a wake from another thread (a call queued for
// the window's thread) brings the idle hook round again without any input.
TEST_F(MouseInputTest, AWakeDuringAStillSizeDragRunsTheIdleHookAgain) {
  MessageLog log;
  log.On(WM_NCHITTEST, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return HTBOTTOMRIGHT; });
  HWND w = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{100, 100, 900, 584});
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const DWORD me = GetCurrentThreadId();
  std::atomic<bool> ended{false};
  std::thread waker;
  int calls = 0;
  SetModalLoopIdleHook([&] {
    if (++calls == 1)
      waker = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WakeThread(me);
        // Should the wake be lost, a message ends the wait late, and the test says so.
        for (int i = 0; i < 300 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!ended) PostThreadMessageW(me, WM_NULL, 0, 0);
      });
    else if (calls == 2)
      win::test::MouseUp();
  });
  const auto start = std::chrono::steady_clock::now();
  win::test::MouseMove(POINT{895, 580});
  win::test::MouseDown();
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  const auto took = std::chrono::steady_clock::now() - start;
  ended = true;
  waker.join();
  SetModalLoopIdleHook(nullptr);
  EXPECT_LE(2, calls);
  EXPECT_LT(took, std::chrono::milliseconds(2000)) << "the wake went unnoticed until the late message";
  EXPECT_EQ(nullptr, GetCapture());
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  DestroyWindow(w);
}

TEST_F(MouseInputTest, CursorStaysOnTheScreenAndFollowsTheAreaUnderIt) {
  MessageLog log;
  HWND w = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
  log.On(WM_NCHITTEST, [](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return HTLEFT; });
  const struct {
    POINT to;
    POINT at;
  } moves[] = {{{-5, 5}, {0, 5}}, {{4000, 2000}, {3199, 1079}}, {{50, 50}, {50, 50}}};
  for (const auto& m : moves) {
    SetCursorPos(m.to.x, m.to.y);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(m.at.x, p.x);
    EXPECT_EQ(m.at.y, p.y);
  }
  // The left border shows the horizontal sizing arrow.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_SIZEWE), GetCursor());
  EXPECT_EQ(nullptr, LoadCursorW(nullptr, MAKEINTRESOURCEW(338)));
  DestroyWindow(w);
}

}  // namespace
