// Activation and focus: which messages each change sends, clicks that activate and clicks
// that do not, disabled owners and their popups, activation moving on when a window goes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/input/InputTest.h"
#include "platform/win/Input.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;
using win::test::MessageLog;

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM state;  // WM_ACTIVATE's state, WM_ACTIVATEAPP's flag; 0 for the focus messages
  bool operator==(const Seen& o) const { return hwnd == o.hwnd && msg == o.msg && state == o.state; }
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{" << s.hwnd << " 0x" << std::hex << s.msg << std::dec << " " << s.state << "}";
}

class ActivationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::test::ResetInput();
    _log.Only({WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS, WM_KILLFOCUS});
    _a = _log.Create(L"A", WS_POPUP, RECT{0, 0, 100, 100});
    _b = _log.Create(L"B", WS_POPUP, RECT{200, 0, 300, 100});
  }
  void TearDown() override {
    DestroyWindow(_a);
    DestroyWindow(_b);
    win::test::ResetInput();
  }

  std::vector<Seen> Take() {
    std::vector<Seen> seen;
    for (const auto& e : _log.Entries())
      seen.push_back(
          Seen{e.hwnd, e.msg,
               e.msg == WM_ACTIVATE ? WPARAM(LOWORD(e.wParam)) : (e.msg == WM_ACTIVATEAPP ? e.wParam : 0)});
    _log.Clear();
    return seen;
  }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  MessageLog _log;
  HWND _a = nullptr;
  HWND _b = nullptr;
};

TEST_F(ActivationTest, OnlyCrossingTheProcessSendsActivateApp) {
  struct Step {
    const char* what;
    std::function<void(HWND a, HWND b)> act;
    std::function<std::vector<Seen>(HWND a, HWND b)> expected;
  } steps[] = {
      {"showing A enters the process", [](HWND a, HWND) { ShowWindow(a, SW_SHOW); },
       [](HWND a, HWND b) {
         return std::vector<Seen>{{a, WM_ACTIVATEAPP, TRUE},
                                  {b, WM_ACTIVATEAPP, TRUE},
                                  {a, WM_ACTIVATE, WA_ACTIVE},
                                  {a, WM_SETFOCUS, 0}};
       }},
      {"showing B moves inside the process", [](HWND, HWND b) { ShowWindow(b, SW_SHOW); },
       [](HWND a, HWND b) {
         return std::vector<Seen>{{a, WM_ACTIVATE, WA_INACTIVE},
                                  {a, WM_KILLFOCUS, 0},
                                  {b, WM_ACTIVATE, WA_ACTIVE},
                                  {b, WM_SETFOCUS, 0}};
       }},
      {"another program takes the foreground", [](HWND, HWND) { win::test::ActivateForeign(); },
       [](HWND a, HWND b) {
         return std::vector<Seen>{{b, WM_ACTIVATE, WA_INACTIVE},
                                  {b, WM_ACTIVATEAPP, FALSE},
                                  {a, WM_ACTIVATEAPP, FALSE},
                                  {b, WM_KILLFOCUS, 0}};
       }},
      {"SetForegroundWindow brings us back", [](HWND a, HWND) { SetForegroundWindow(a); },
       [](HWND a, HWND b) {
         return std::vector<Seen>{{a, WM_ACTIVATEAPP, TRUE},
                                  {b, WM_ACTIVATEAPP, TRUE},
                                  {a, WM_ACTIVATE, WA_ACTIVE},
                                  {a, WM_SETFOCUS, 0}};
       }},
      {"showing without activation changes nothing",
       [](HWND, HWND b) { SetWindowPos(b, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
       [](HWND, HWND) { return std::vector<Seen>{}; }},
  };
  Take();
  for (const auto& step : steps) {
    step.act(_a, _b);
    EXPECT_EQ(step.expected(_a, _b), Take()) << step.what;
  }
  EXPECT_EQ(_a, GetActiveWindow());
  EXPECT_EQ(_a, GetFocus());
  EXPECT_EQ(_a, GetForegroundWindow());
  win::test::ActivateForeign();
  EXPECT_EQ(win::test::ForeignWindow(), GetForegroundWindow());
  EXPECT_EQ(nullptr, GetActiveWindow());
  EXPECT_EQ(nullptr, GetFocus());
}

TEST_F(ActivationTest, ClickActivatesUnlessTheWindowSaysNo) {
  for (LRESULT answer : {MA_ACTIVATE, MA_NOACTIVATE, MA_ACTIVATEANDEAT}) {
    win::test::ResetInput();
    ShowWindow(_a, SW_SHOW);
    ShowWindow(_b, SW_SHOWNA);
    Pump();
    MessageLog clicks;
    clicks.Attach(_b);
    clicks.Only({WM_MOUSEACTIVATE, WM_LBUTTONDOWN, WM_ACTIVATE});
    clicks.On(WM_MOUSEACTIVATE,
              [answer](HWND, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> { return answer; });
    win::test::Click(POINT{250, 50});
    Pump();
    const bool activates = answer != MA_NOACTIVATE;
    EXPECT_EQ(activates ? _b : _a, GetActiveWindow()) << answer;
    EXPECT_EQ(activates ? _b : _a, GetFocus()) << answer;
    ASSERT_FALSE(clicks.Of(WM_MOUSEACTIVATE).empty()) << answer;
    EXPECT_EQ(WPARAM(_b), clicks.Of(WM_MOUSEACTIVATE)[0].wParam) << answer;
    EXPECT_EQ(MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), clicks.Of(WM_MOUSEACTIVATE)[0].lParam) << answer;
    EXPECT_EQ(answer == MA_ACTIVATEANDEAT ? 0u : 1u, clicks.Of(WM_LBUTTONDOWN).size()) << answer;
    if (activates) {
      ASSERT_EQ(1u, clicks.Of(WM_ACTIVATE).size());
      EXPECT_EQ(WA_CLICKACTIVE, LOWORD(clicks.Of(WM_ACTIVATE)[0].wParam));
    }
    // A click on the window that is active already asks nothing.
    clicks.Clear();
    win::test::Click(POINT{activates ? 250 : 50, 50});
    EXPECT_TRUE(clicks.Of(WM_MOUSEACTIVATE).empty()) << answer;
  }
}

TEST_F(ActivationTest, DisabledOwnerGetsNoInputAndItsPopupComesForward) {
  HWND popup = _log.Create(L"popup", WS_POPUP, RECT{0, 200, 50, 250}, _a);
  ShowWindow(_a, SW_SHOW);
  ShowWindow(popup, SW_SHOW);
  SetForegroundWindow(_a);
  EnableWindow(_a, FALSE);
  Pump();
  MessageLog owner;
  owner.Attach(_a);
  owner.Only({WM_NCHITTEST, WM_LBUTTONDOWN, WM_KEYDOWN});
  win::test::Click(POINT{50, 50});
  win::test::KeyPress('A');
  Pump();
  EXPECT_TRUE(owner.Entries().empty());
  EXPECT_EQ(popup, GetActiveWindow());
  EnableWindow(_a, TRUE);
  DestroyWindow(popup);
}

TEST_F(ActivationTest, ActivationMovesOnWhenTheActiveWindowGoes) {
  HWND popup = _log.Create(L"popup", WS_POPUP, RECT{0, 200, 50, 250}, _b);
  ShowWindow(_a, SW_SHOW);
  ShowWindow(_b, SW_SHOW);
  ShowWindow(popup, SW_SHOW);
  EXPECT_EQ(popup, GetActiveWindow());
  ShowWindow(popup, SW_HIDE);  // to its owner
  EXPECT_EQ(_b, GetActiveWindow());
  ShowWindow(_b, SW_MINIMIZE);  // to the front-most other window
  EXPECT_EQ(_a, GetActiveWindow());
  EXPECT_EQ(_a, GetFocus());
  Take();
  DestroyWindow(_a);  // nothing else can take it: the process loses the foreground
  _a = nullptr;
  EXPECT_EQ(nullptr, GetActiveWindow());
  const auto seen = Take();
  EXPECT_NE(seen.end(), std::find(seen.begin(), seen.end(), Seen{_b, WM_ACTIVATEAPP, FALSE}));
  DestroyWindow(popup);
}

TEST_F(ActivationTest, FlashingLastsUntilActivation) {
  ShowWindow(_a, SW_SHOW);
  ShowWindow(_b, SW_SHOWNA);
  FLASHWINFO flash{sizeof(FLASHWINFO), _b, FLASHW_ALL | FLASHW_TIMERNOFG, 3, 1000};
  EXPECT_FALSE(FlashWindowEx(&flash));
  EXPECT_TRUE(FlashWindowEx(&flash));  // it was flashing
  SetForegroundWindow(_b);
  EXPECT_FALSE(FlashWindowEx(&flash));  // activation stopped it; an active window does not start
  EXPECT_FALSE(FlashWindowEx(&flash));
}

}  // namespace
