// The phone-screen mouse hook on the window layer's input road: buttons and wheels over a
// phone-screen frame reach the phone in its picture's coordinates and Windows alike; the wheel's
// sums on the process clock; the places where only Windows gets the event; and the re-hook
// before Windows' time limit.
#include <gtest/gtest.h>

#include "PSSHooksTestSupport.h"
#include "app/screen/PSSMouseHandler.h"
#include "corvex/EnvironVar.h"

namespace {

using namespace pss_hooks_test;
using Events = std::vector<std::string>;

class PSSMouseHandlerTest : public PSSHookFixture {
 protected:
  void SetUp() override {
    win::test::SetClock(_clock);
    StartFixture(win::WH_MOUSE_LL);
    _other = _windows.Make(L"Other program", 400, 100, 100, 100);
    _handler = PSSMouseHandler::GetInstance();
    ASSERT_NE(nullptr, _handler);
    _handler->PSSRunHook();
    ASSERT_TRUE(WaitFor([&] { return _handler->IsHooked(); }));
  }
  void TearDown() override {
    PSSMouseHandler::DestroyInstance();
    StopFixture();
    win::test::SetClock(nullptr);
  }

  // One wheel turn at the cursor, the process clock then moved on.
  void Turn(short delta, bool horizontal = false, uint64_t thenMs = 0) {
    win::test::Wheel(delta, horizontal);
    _clock->Advance(thenMs);
  }

  std::shared_ptr<win::test::FakeClock> _clock = std::make_shared<win::test::FakeClock>(1000000);
  HWND _other = nullptr;
  PSSMouseHandler* _handler = nullptr;
};

std::string Msg(UINT message) { return "mouse:" + std::to_string(message); }

TEST_F(PSSMouseHandlerTest, ButtonsOverTheFrameReachThePhoneAndWindowsAlike) {
  // (150, 160) is (100, 120) on the phone's picture.
  const POINT at{150, 160};
  const struct {
    UINT button;
    Events sent;
    UINT down;
    UINT up;
  } cases[] = {
      {win::VK_RBUTTON, {"m4@100,120", "m3@100,120"}, win::WM_RBUTTONDOWN, win::WM_RBUTTONUP},
      {win::VK_MBUTTON, {"m6@100,120", "m5@100,120"}, win::WM_MBUTTONDOWN, win::WM_MBUTTONUP},
      {win::VK_XBUTTON1, {"m15@100,120", "m14@100,120"}, win::WM_XBUTTONDOWN, win::WM_XBUTTONUP},
      {win::VK_XBUTTON2, {"m17@100,120", "m16@100,120"}, win::WM_XBUTTONDOWN, win::WM_XBUTTONUP},
      // The left button is the frame's own.
      {win::VK_LBUTTON, {}, win::WM_LBUTTONDOWN, win::WM_LBUTTONUP},
  };
  for (const auto& c : cases) {
    win::test::Click(at, c.button);
    EXPECT_EQ(c.sent, _link.Take()) << c.button;
    EXPECT_EQ((Events{Msg(win::WM_MOUSEMOVE), Msg(c.down), Msg(c.up)}), PassedEvents::Take()) << c.button;
    EXPECT_EQ(_frameWindow, PSSMouseHandler::GetTargetWindow());
  }
  EXPECT_EQ((Events{"right-down", "right-up"}), _frame->Take());

  // Without the mouse on the link, the right button takes the input channel and the others
  // nothing.
  _frame->kmsMouse = false;
  for (UINT button : {win::VK_RBUTTON, win::VK_MBUTTON, win::VK_XBUTTON1, win::VK_XBUTTON2})
    win::test::Click(at, button);
  EXPECT_EQ(Events{}, _link.Take());
  EXPECT_EQ((Events{"right-down", "uibc-down@100,120", "uibc-up@100,120", "right-up"}), _frame->Take());
  EXPECT_EQ(12u, PassedEvents::Take().size());
}

TEST_F(PSSMouseHandlerTest, WheelTurnsAddUpWithinFiftyMillisecondsToWholeNotches) {
  win::test::MouseMove(POINT{150, 160});
  // Three turns of 40, each 10 ms after the last: one notch.
  for (int i = 0; i < 3; ++i) Turn(40, false, 10);
  EXPECT_EQ((Events{"m7@100,120"}), _link.Take());
  // The same turns 60 ms apart never add up.
  for (int i = 0; i < 3; ++i) Turn(40, false, 60);
  EXPECT_EQ(Events{}, _link.Take());
  // Exactly 50 ms still belongs to the series.
  for (int i = 0; i < 3; ++i) Turn(-40, false, 50);
  EXPECT_EQ((Events{"m8@100,120"}), _link.Take());
  _clock->Advance(100);

  // One turn of three notches: one action, three with Ctrl held.
  Turn(360, false, 100);
  EXPECT_EQ((Events{"m7@100,120"}), _link.Take());
  win::test::Key(win::VK_LCONTROL, true);
  Turn(360, false, 100);
  EXPECT_EQ((Events{"m7@100,120", "m7@100,120", "m7@100,120"}), _link.Take());
  win::test::Key(win::VK_LCONTROL, false);

  // The horizontal wheel, over the frame the vertical one turned over last.
  Turn(120, true, 100);
  Turn(-120, true, 100);
  EXPECT_EQ((Events{"m12@100,120", "m11@100,120"}), _link.Take());

  // Any other event in between starts the sum afresh.
  Turn(60);
  win::test::MouseMove(POINT{150, 160});
  Turn(60);
  EXPECT_EQ(Events{}, _link.Take());
  EXPECT_EQ(17u, PassedEvents::Take().size()) << "Windows gets every event";
}

TEST_F(PSSMouseHandlerTest, WhereThePhoneHasNoPartWindowsAloneGetsTheEvent) {
  HWND dummy = _windows.Make(L"Title bar", 100, 0, 200, 40);
  const struct {
    const char* name;
    POINT at;
    std::function<void()> set;
  } cases[] = {
      {"another window", {450, 150}, [] {}},
      {"the settings page shows", {150, 160}, [&] { _host.settingsVisible = true; }},
      {"the dummy title bar", {150, 20}, [&] {
         _host.Add(std::make_shared<FakeFrame>(dummy));
         _host.dummyTitleBar = dummy;
       }},
      {"no screen-sharing interface", {150, 160}, [&] { _frame->hasInterface = false; }},
  };
  for (const auto& c : cases) {
    c.set();
    win::test::Click(c.at, win::VK_RBUTTON);
    Turn(120, false, 100);
    EXPECT_EQ(Events{}, _link.Take()) << c.name;
    EXPECT_EQ(4u, PassedEvents::Take().size()) << c.name;
    _host.settingsVisible = false;
    _frame->hasInterface = true;
  }
  // With the cursor off every frame, the first frame is told to refresh its cursor when the
  // pointer comes back. (A hook sees the cursor where it was before the event.)
  win::test::MouseMove(POINT{450, 150});
  const int off = _frame->cursorRefreshes;
  win::test::MouseMove(POINT{451, 150});
  EXPECT_EQ(off + 1, _frame->cursorRefreshes.load());
  win::test::MouseMove(POINT{150, 160});
  const int back = _frame->cursorRefreshes;
  win::test::MouseMove(POINT{151, 160});
  EXPECT_EQ(back, _frame->cursorRefreshes.load());
  _frame->Take();

  // The horizontal wheel keeps the frame as its target; off the picture it sends nothing.
  win::test::Click(POINT{150, 160}, win::VK_RBUTTON);
  _link.Take();
  win::test::MouseMove(POINT{150, 500});
  Turn(120, true, 100);
  EXPECT_EQ(Events{}, _link.Take());
  win::test::MouseMove(POINT{150, 160});
  Turn(120, true, 100);
  EXPECT_EQ((Events{"m12@100,120"}), _link.Take());
}

TEST_F(PSSMouseHandlerTest, TheHookIsInstalledAgainBeforeWindowsWouldDropIt) {
  const DWORD timeout = EnvironVar::GetLowLevelHooksTimeout();
  ASSERT_EQ(1, _handler->HookCount());
  _clock->Advance(timeout);
  ASSERT_TRUE(WaitFor([&] { return _handler->HookCount() == 2; }));
  EXPECT_TRUE(_handler->IsHooked());
  // Still one hook: a right click sends once.
  win::test::Click(POINT{150, 160}, win::VK_RBUTTON);
  EXPECT_EQ((Events{"m4@100,120", "m3@100,120"}), _link.Take());
  // And again at the next time limit.
  _clock->Advance(timeout);
  ASSERT_TRUE(WaitFor([&] { return _handler->HookCount() == 3; }));

  _handler->PSSUnHook();
  ASSERT_TRUE(WaitFor([&] { return !_handler->IsHooked(); }));
  win::test::Click(POINT{150, 160}, win::VK_RBUTTON);
  EXPECT_EQ(Events{}, _link.Take());
}

}  // namespace
