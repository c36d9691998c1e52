// The phone-screen keyboard hook on the window layer's input road: keys typed on the test's
// keyboard while a phone-screen frame is in front, what the phone gets and what Windows still
// sees; the shortcuts kept for the phone, the gates that leave a key to Windows, Escape during a
// copy, and the modifier helpers.
#include <gtest/gtest.h>

#include "PSSHooksTestSupport.h"
#include "app/screen/PSSKeyboardHandler.h"
#include "app/screen/PSSMouseHandler.h"
#include "corvex/EnvironVar.h"
#include "lindra/Lindra.h"

namespace {

using namespace pss_hooks_test;
using Events = std::vector<std::string>;

class PSSKeyboardHandlerTest : public PSSHookFixture {
 protected:
  void SetUp() override {
    StartFixture(win::WH_KEYBOARD_LL);
    _host.mainWindow = _windows.Make(L"Main", 400, 100, 100, 100);
    EnvironVar::CreateSettingRegistryKey();
    EnvironVar::SetIsAltTabForWindowsOnly(0);
    _handler = PSSKeyboardHandler::GetInstance();
    ASSERT_NE(nullptr, _handler);
    _handler->PSSRunHook();
    ASSERT_TRUE(WaitFor([&] { return _handler->IsHooked(); }));
    win::SetForegroundWindow(_frameWindow);
  }
  void TearDown() override {
    PSSKeyboardHandler::DestroyInstance();
    StopFixture();
  }

  static void Key(UINT vk, bool down) { win::test::Key(vk, down); }
  static void Press(UINT vk) { win::test::KeyPress(vk); }

  PSSKeyboardHandler* _handler = nullptr;
};

TEST_F(PSSKeyboardHandlerTest, KeysReachThePhoneAsItsCodesAndWindowsStillSeesThem) {
  const struct {
    UINT vk;
    int code;
  } cases[] = {
      {win::VK_NUMPAD0, 11}, {win::VK_NUMPAD1, 2},  {win::VK_NUMPAD5, 6},  {win::VK_NUMPAD9, 10},
      {win::VK_DECIMAL, 52}, {win::VK_LEFT, 105},   {win::VK_UP, 103},     {win::VK_RIGHT, 106},
      {win::VK_DOWN, 108},   {win::VK_INSERT, 110}, {'A', 30},             {win::VK_F5, 63},
      {win::VK_RETURN, 28},  {win::VK_DELETE, 83},  {win::VK_RMENU, 100}, {win::VK_LCONTROL, 29},
  };
  for (const auto& c : cases) {
    Press(c.vk);
    const std::string code = std::to_string(c.code);
    EXPECT_EQ((Events{"k0:" + code, "k1:" + code}), _link.Take()) << c.vk;
    EXPECT_EQ((Events{Down(c.vk), Up(c.vk)}), PassedEvents::Take()) << c.vk;
    // An ordinary key carries the keyboard-and-mouse manager's number first.
    EXPECT_EQ((std::vector<int>{7, 7}), _link.TakeUnused()) << c.vk;
  }
}

TEST_F(PSSKeyboardHandlerTest, AltTabGoesToWindowsOnlyWhenTheUserChoseSo) {
  for (DWORD windowsOnly : {1u, 0u}) {
    EnvironVar::SetIsAltTabForWindowsOnly(windowsOnly);
    Key(win::VK_LMENU, true);
    Key(win::VK_TAB, true);
    Key(win::VK_TAB, false);
    Key(win::VK_LMENU, false);
    if (windowsOnly) {
      // The phone lets go of Alt; Windows switches.
      EXPECT_EQ((Events{"k0:56", "k1:56", "k1:56", "k1:56"}), _link.Take());
      EXPECT_EQ((Events{Down(win::VK_LMENU), Down(win::VK_TAB), Up(win::VK_TAB), Up(win::VK_LMENU)}),
                PassedEvents::Take());
    } else {
      EXPECT_EQ((Events{"k0:56", "k0:15", "k1:15", "k1:56"}), _link.Take());
      EXPECT_EQ((Events{Down(win::VK_LMENU), Up(win::VK_LMENU)}), PassedEvents::Take());
    }
  }
}

TEST_F(PSSKeyboardHandlerTest, TheWindowsKeyIsThePhonesAndWinLLocksWindowsOnItsRelease) {
  Press(win::VK_LWIN);
  EXPECT_EQ((Events{"k0:125", "k1:125"}), _link.Take());
  EXPECT_EQ(Events{}, PassedEvents::Take());

  Key(win::VK_LWIN, true);
  Press('L');
  Key(win::VK_LWIN, false);
  EXPECT_EQ((Events{"k0:125", "k0:38", "k1:38", "k1:125", "k1:38", "k1:38", "k1:125", "k1:125"}), _link.Take());
  EXPECT_EQ((Events{Down('L'), Up('L'), Up(win::VK_LWIN)}), PassedEvents::Take());

  // Win+G: the phone lets go of Win and nobody gets the G.
  Key(win::VK_LWIN, true);
  Key('G', true);
  EXPECT_EQ((Events{"k0:125", "k1:125"}), _link.Take());
  EXPECT_EQ(Events{}, PassedEvents::Take());
  Key('G', false);
  Key(win::VK_LWIN, false);
  _link.Take();
  PassedEvents::Take();
}

TEST_F(PSSKeyboardHandlerTest, ShortcutsOfThePhoneAreKeptFromWindows) {
  const struct {
    const char* name;
    UINT modifier;
    UINT key;
    Events sent;
    Events passed;
  } cases[] = {
      {"Ctrl+Esc", win::VK_LCONTROL, win::VK_ESCAPE, {"k0:29", "k0:1", "k1:1", "k1:29"},
       {Down(win::VK_LCONTROL), Up(win::VK_LCONTROL)}},
      {"Shift+Space", win::VK_LSHIFT, win::VK_SPACE, {"k0:42", "k0:57", "k1:57", "k1:42"},
       {Down(win::VK_LSHIFT), Up(win::VK_LSHIFT)}},
      {"Alt+Shift", win::VK_LMENU, win::VK_LSHIFT, {"k0:56", "k0:42", "k1:42", "k1:56"},
       {Down(win::VK_LMENU), Up(win::VK_LMENU)}},
      {"Shift+Alt", win::VK_LSHIFT, win::VK_LMENU, {"k0:42", "k0:56", "k1:56", "k1:42"},
       {Down(win::VK_LSHIFT), Up(win::VK_LSHIFT)}},
      // Alt+Esc: the phone lets go of Alt, Windows has the shortcut.
      {"Alt+Esc", win::VK_LMENU, win::VK_ESCAPE, {"k0:56", "k1:56", "k1:56", "k1:56"},
       {Down(win::VK_LMENU), Down(win::VK_ESCAPE), Up(win::VK_ESCAPE), Up(win::VK_LMENU)}},
  };
  for (const auto& c : cases) {
    Key(c.modifier, true);
    Press(c.key);
    Key(c.modifier, false);
    EXPECT_EQ(c.sent, _link.Take()) << c.name;
    EXPECT_EQ(c.passed, PassedEvents::Take()) << c.name;
  }
  // The language key: one press and release on its press, nothing on its release.
  Press(win::VK_HANGUL);
  EXPECT_EQ((Events{"k0:242", "k1:242"}), _link.Take());
  EXPECT_EQ(Events{}, PassedEvents::Take());
}

TEST_F(PSSKeyboardHandlerTest, HeldCtrlIsOnePressAndCtrlVSendsAnExtraVRelease) {
  Key(win::VK_LCONTROL, true);
  Key(win::VK_LCONTROL, true);
  Key(win::VK_LCONTROL, true);
  EXPECT_EQ((Events{"k0:29"}), _link.Take());
  Press('V');
  Key(win::VK_LCONTROL, false);
  EXPECT_EQ((Events{"k0:47", "k1:47", "k1:47", "k1:47", "k1:29"}), _link.Take());
  EXPECT_EQ(6u, PassedEvents::Take().size());
}

TEST_F(PSSKeyboardHandlerTest, KeysStayWithWindowsWhereThePhoneCannotTakeThem) {
  HWND other = _windows.Make(L"Other program", 600, 100, 50, 50);
  const struct {
    const char* name;
    std::function<void()> set;
  } cases[] = {
      {"another window in front", [&] { win::SetForegroundWindow(other); }},
      {"no screen-sharing interface", [&] { _frame->hasInterface = false; }},
      {"phone screen idle", [&] { _frame->sinkState = 4; }},
      {"phone screen is the working screen", [&] { _frame->sinkState = 5; }},
      {"stream paused behind the resume page", [&] {
         _frame->resumeVisible = true;
         _frame->resumeRequested = true;
       }},
      {"frame minimised", [&] { win::ShowWindow(_frameWindow, win::SW_MINIMIZE); }},
  };
  for (const auto& c : cases) {
    c.set();
    Press('A');
    EXPECT_EQ(Events{}, _link.Take()) << c.name;
    EXPECT_EQ((Events{Down('A'), Up('A')}), PassedEvents::Take()) << c.name;
    _frame->hasInterface = true;
    _frame->sinkState = 3;
    _frame->resumeVisible = false;
    _frame->resumeRequested = false;
    win::ShowWindow(_frameWindow, win::SW_RESTORE);
    win::SetForegroundWindow(_frameWindow);
  }
  // The symmetric mode takes keys as the work sink does.
  _frame->sinkState = 9;
  Press('A');
  EXPECT_EQ((Events{"k0:30", "k1:30"}), _link.Take());
  PassedEvents::Take();

  // Without its hook the handler sees nothing.
  _handler->PSSUnHook();
  ASSERT_TRUE(WaitFor([&] { return !_handler->IsHooked(); }));
  Press('A');
  EXPECT_EQ(Events{}, _link.Take());
  _handler->PSSRunHook();
  _handler->PSSRunHook();
  ASSERT_TRUE(WaitFor([&] { return _handler->IsHooked(); }));
  Press('A');
  EXPECT_EQ((Events{"k0:30", "k1:30"}), _link.Take()) << "a second install adds no second hook";
}

TEST_F(PSSKeyboardHandlerTest, EscapeCancelsTheDragOrTheCopyAndReachesWindows) {
  _host.dropMonitoring = true;
  Key(win::VK_ESCAPE, true);
  EXPECT_TRUE(PSSKeyboardHandler::IsEscapePressedDuringDrag());
  Key(win::VK_ESCAPE, false);
  PSSKeyboardHandler::ClearEscapePressedDuringDrag();
  EXPECT_EQ(Events{}, _link.Take());
  EXPECT_EQ((Events{Down(win::VK_ESCAPE), Up(win::VK_ESCAPE)}), PassedEvents::Take());
  // The next key clears the mark.
  _host.dropMonitoring = false;
  Key(win::VK_ESCAPE, true);
  EXPECT_FALSE(PSSKeyboardHandler::IsEscapePressedDuringDrag());
  Key(win::VK_ESCAPE, false);
  EXPECT_EQ((Events{"k0:1", "k1:1"}), _link.Take());
  EXPECT_GE(_frame->tipsHidden.load(), 1);
  PassedEvents::Take();

  // With the transfer popup in front, Escape closes it through the main window.
  const CString title = AfxGetStrRes(L"PC_KELDA_BODY_FILE_TRANSFERRING");
  HWND popup = _windows.Make(title.GetString(), 300, 300, 80, 40);
  win::SetForegroundWindow(popup);
  Key(win::VK_ESCAPE, true);
  win::MSG msg{};
  ASSERT_TRUE(win::PeekMessageW(&msg, _host.mainWindow, win::WM_COMMAND, win::WM_COMMAND, win::PM_REMOVE));
  EXPECT_EQ(WPARAM(PSSKeyboardHandler::ID_CLOSE_TRANSFER_POPUP), msg.wParam);
  Key(win::VK_ESCAPE, false);
  EXPECT_EQ(Events{}, _link.Take());
}

TEST_F(PSSKeyboardHandlerTest, AKeyResumesAPausedStreamOnceAndOnlyWhileTheSessionIsUnlocked) {
  // The target window is where the mouse last clicked.
  PSSMouseHandler* mouse = PSSMouseHandler::GetInstance();
  ASSERT_NE(nullptr, mouse);
  mouse->PSSRunHook();
  ASSERT_TRUE(WaitFor([&] { return mouse->IsHooked(); }));
  win::test::Click(POINT{150, 150});
  EXPECT_EQ(_frameWindow, PSSMouseHandler::GetTargetWindow());
  _frame->resumeVisible = true;
  _host.sessionLocked = true;
  Press('A');
  EXPECT_EQ(0, _frame->resumes.load());
  _host.sessionLocked = false;
  Press('A');
  EXPECT_EQ(1, _frame->resumes.load());
  EXPECT_TRUE(_frame->resumeRequested.load());
  EXPECT_EQ(Events{}, _link.Take());

  // Over the transfer popup only the paste keys go to the phone of the frame clicked last.
  _frame->resumeVisible = false;
  HWND popup = _windows.Make(AfxGetStrRes(L"PC_KELDA_BODY_FILE_TRANSFERRING").GetString(), 300, 300, 80, 40);
  win::SetForegroundWindow(popup);
  Press(win::VK_LCONTROL);
  Press('A');
  Press('V');
  EXPECT_EQ((Events{"k0:29", "k1:29", "k0:47", "k1:47"}), _link.Take());
  PSSMouseHandler::DestroyInstance();
  EXPECT_EQ(nullptr, PSSMouseHandler::GetTargetWindow());
}

TEST_F(PSSKeyboardHandlerTest, HelpersPressAndReleaseModifiersOnThePhone) {
  PSSKeyboardHandler::PressCtrl();
  PSSKeyboardHandler::PressAltPlusF4();
  PSSKeyboardHandler::PressWinPlusL();
  EXPECT_EQ((Events{"k0:29", "k1:29", "k0:56", "k0:62", "k1:62", "k1:56", "k0:125", "k0:38", "k1:38", "k1:125"}),
            _link.Take());
  EXPECT_EQ((std::vector<int>(10, 0)), _link.TakeUnused());

  // The focus comes with left Alt, left Shift and right Ctrl held.
  _handler->PSSUnHook();
  ASSERT_TRUE(WaitFor([&] { return !_handler->IsHooked(); }));
  Key(win::VK_LMENU, true);
  Key(win::VK_LSHIFT, true);
  Key(win::VK_RCONTROL, true);
  _handler->UpdateAndroidModifierKeysDownState();
  EXPECT_EQ((Events{"k0:42", "k0:56", "k0:29"}), _link.Take());
  _handler->StoreWindowsModifierKeysState();
  Key(win::VK_LSHIFT, false);
  Key(win::VK_RCONTROL, false);
  PassedEvents::Take();

  // It goes with Shift let go: Windows is told both keys of the pair went up.
  _handler->ResetModifierKey();
  EXPECT_EQ((Events{"up:164+injected", "up:160+injected"}), PassedEvents::Take());
  EXPECT_EQ((Events{"k1:56", "k1:100", "k1:42", "k1:54", "k1:125", "k1:29"}), _link.Take());
  EXPECT_FALSE(win::GetAsyncKeyState(win::VK_LMENU) & 0x8000);

  // Without the keyboard-and-mouse link nothing goes to the phone.
  _host.kmsState = 0;
  Key(win::VK_LSHIFT, true);
  _handler->UpdateAndroidModifierKeysDownState();
  _handler->ResetModifierKey();
  Key(win::VK_LSHIFT, false);
  EXPECT_EQ(Events{}, _link.Take());
}

}  // namespace
