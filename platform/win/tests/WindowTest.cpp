// Window records: the message sequences of creation, showing, minimising and destruction,
// the geometry kept exactly, and handles that never come back.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "platform/win/Window.h"

using namespace win;
using win::test::MessageLog;

namespace {

using Ids = std::vector<UINT>;

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b); }

// The WINDOWPOS of every WM_WINDOWPOSCHANGED, copied while it is valid.
struct PosRecorder {
  std::vector<WINDOWPOS> changed;
  explicit PosRecorder(MessageLog& log) {
    log.On(WM_WINDOWPOSCHANGED, [this](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      changed.push_back(*reinterpret_cast<const WINDOWPOS*>(l));
      return DefWindowProcW(h, m, w, l);
    });
  }
};

TEST(WindowCreation, SendsMinMaxNcCreateCreateSizeMove) {
  MessageLog log;
  HWND h = log.Create(L"Vesk Frame", WS_POPUP, RECT{10, 20, 110, 70});
  ASSERT_NE(nullptr, h);
  EXPECT_EQ((Ids{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}), log.Messages(h));
  const auto size = log.Of(WM_SIZE).at(0);
  EXPECT_EQ(SIZE_RESTORED, size.wParam);
  EXPECT_EQ(MAKELPARAM(100, 50), size.lParam);
  EXPECT_EQ(MAKELPARAM(10, 20), log.Of(WM_MOVE).at(0).lParam);
  wchar_t title[32];
  EXPECT_EQ(10, GetWindowTextW(h, title, 32));
  EXPECT_STREQ(L"Vesk Frame", title);
  EXPECT_FALSE(IsWindowVisible(h));
  DestroyWindow(h);
}

// A window that places itself while it is being created is told the place it took, not the
// one it was asked for.
TEST(WindowCreation, SizeAndMoveAfterCreationReportWhereCreateLeftIt) {
  MessageLog log;
  log.On(WM_CREATE, [](HWND h, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    SetWindowPos(h, nullptr, 40, 60, 230, 90, SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  });
  HWND h = log.Create(L"", WS_POPUP, RECT{0, 0, 0, 0});
  ASSERT_NE(nullptr, h);
  ASSERT_FALSE(log.Of(WM_SIZE).empty());
  ASSERT_FALSE(log.Of(WM_MOVE).empty());
  EXPECT_EQ(MAKELPARAM(230, 90), log.Of(WM_SIZE).back().lParam);
  EXPECT_EQ(MAKELPARAM(40, 60), log.Of(WM_MOVE).back().lParam);
  EXPECT_TRUE(Same(RECT{40, 60, 270, 150}, WindowRect(h)));
  DestroyWindow(h);
}

TEST(WindowCreation, VisibleStyleShowsAfterTheMove) {
  MessageLog log;
  log.Only({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
            WM_WINDOWPOSCHANGED});
  HWND h = log.Create(L"", WS_POPUP | WS_VISIBLE);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ((Ids{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                 WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}),
            log.Messages(h));
  EXPECT_TRUE(IsWindowVisible(h));
  DestroyWindow(h);
}

TEST(WindowCreation, RefusedCreationLeavesNoWindow) {
  struct Case {
    UINT refuse;
    LRESULT answer;
    Ids expected;
  } cases[] = {
      {WM_CREATE, -1, {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
      {WM_NCCREATE, FALSE, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
  };
  for (const Case& c : cases) {
    MessageLog log;
    HWND seen = nullptr;
    log.On(c.refuse, [&](HWND h, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
      seen = h;
      return c.answer;
    });
    EXPECT_EQ(nullptr, log.Create()) << c.refuse;
    EXPECT_EQ(c.expected, log.Messages()) << c.refuse;
    EXPECT_FALSE(IsWindow(seen)) << c.refuse;
  }
}

TEST(WindowCreation, BadArgumentsFailWithTheirErrors) {
  EXPECT_EQ(nullptr, CreateWindowExW(0, L"No Such Class", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_CANNOT_FIND_WND_CLASS), GetLastError());
  MessageLog log;
  EXPECT_EQ(nullptr, log.Create(L"", WS_CHILD));
  EXPECT_EQ(1406u, GetLastError());  // ERROR_TLW_WITH_WSCHILD
  WNDCLASSEXW again{};
  again.cbSize = sizeof(again);
  again.lpfnWndProc = DefWindowProcW;
  again.lpszClassName = log.ClassName();
  EXPECT_EQ(0, RegisterClassExW(&again));
  EXPECT_EQ(DWORD(ERROR_CLASS_ALREADY_EXISTS), GetLastError());
}

TEST(WindowShow, ShowAndHideSendTheirMessagesOnlyOnAChange) {
  MessageLog log;
  PosRecorder pos(log);
  log.Only({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED});
  HWND h = log.Create(L"", WS_POPUP, RECT{0, 0, 200, 100});
  log.Clear();
  const UINT showFlags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;

  EXPECT_FALSE(ShowWindow(h, SW_SHOW));
  EXPECT_EQ((Ids{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}), log.Messages(h));
  EXPECT_EQ(WPARAM(TRUE), log.Of(WM_SHOWWINDOW).at(0).wParam);
  ASSERT_EQ(1u, pos.changed.size());
  EXPECT_EQ(showFlags, pos.changed[0].flags & showFlags);

  log.Clear();
  EXPECT_TRUE(ShowWindow(h, SW_SHOW));
  EXPECT_EQ((Ids{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}), log.Messages(h));
  EXPECT_EQ(0u, pos.changed.back().flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW));

  log.Clear();
  EXPECT_TRUE(ShowWindow(h, SW_HIDE));
  EXPECT_EQ((Ids{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}), log.Messages(h));
  EXPECT_EQ(WPARAM(FALSE), log.Of(WM_SHOWWINDOW).at(0).wParam);
  EXPECT_EQ(SWP_HIDEWINDOW, pos.changed.back().flags & SWP_HIDEWINDOW);
  EXPECT_FALSE(IsWindowVisible(h));

  log.Clear();
  EXPECT_FALSE(ShowWindow(h, SW_HIDE));
  EXPECT_TRUE(log.Messages(h).empty());

  // SetWindowPos shows without WM_SHOWWINDOW.
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ((Ids{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}), log.Messages(h));
  EXPECT_TRUE(IsWindowVisible(h));
  DestroyWindow(h);
}

TEST(WindowShow, ChildIsVisibleOnlyWithItsParent) {
  MessageLog log;
  HWND parent = log.Create(L"", WS_POPUP, RECT{100, 100, 300, 300});
  HWND child = log.Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 20, 60, 40}, parent);
  ASSERT_NE(nullptr, child);
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(parent, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child));
  EXPECT_TRUE(IsChild(parent, child));
  EXPECT_EQ(parent, GetParent(child));
  EXPECT_TRUE(Same(RECT{110, 120, 160, 140}, WindowRect(child)));
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(110, p.x);
  EXPECT_EQ(120, p.y);
  // Moving the parent carries the child along.
  MoveWindow(parent, 0, 0, 200, 200, TRUE);
  EXPECT_TRUE(Same(RECT{10, 20, 60, 40}, WindowRect(child)));
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(child));
}

TEST(WindowMinimize, ParksAtMinus32000AndRestores) {
  MessageLog log;
  PosRecorder pos(log);
  HWND h = log.Create(L"", WS_POPUP | WS_MINIMIZEBOX | WS_VISIBLE, RECT{100, 50, 400, 250});
  log.Clear();

  ShowWindow(h, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(Same(RECT{-32000, -32000, -31840, -31972}, WindowRect(h)));
  ASSERT_EQ(1u, log.Of(WM_SIZE).size());
  EXPECT_EQ(SIZE_MINIMIZED, log.Of(WM_SIZE)[0].wParam);
  EXPECT_EQ(0, log.Of(WM_SIZE)[0].lParam);
  EXPECT_EQ(MAKELPARAM(-32000, -32000), log.Of(WM_MOVE).at(0).lParam);
  EXPECT_EQ(-32000, pos.changed.back().x);
  EXPECT_EQ(160, pos.changed.back().cx);
  EXPECT_TRUE(log.Of(WM_SHOWWINDOW).empty());  // it stays visible: only its state changes
  RECT client{1, 1, 1, 1};
  GetClientRect(h, &client);
  EXPECT_TRUE(IsRectEmpty(&client));

  log.Clear();
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  EXPECT_TRUE(Same(RECT{100, 50, 400, 250}, WindowRect(h)));
  ASSERT_EQ(1u, log.Of(WM_SIZE).size());
  EXPECT_EQ(SIZE_RESTORED, log.Of(WM_SIZE)[0].wParam);
  EXPECT_EQ(MAKELPARAM(300, 200), log.Of(WM_SIZE)[0].lParam);

  // The framework's minimise command takes the same road.
  SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(h));
  DestroyWindow(h);
}

// The rectangle a window goes back to: where it was before minimising or maximising (also
// after a move made while normal, and through a maximise then a minimise), where it is now
// while normal.
TEST(WindowMinimize, PlacementNamesTheRectangleOfTheRestore) {
  MessageLog log;
  HWND h = log.Create(L"", WS_POPUP | WS_VISIBLE, RECT{100, 50, 400, 250});
  auto placement = [h] {
    WINDOWPLACEMENT p{};
    p.length = sizeof(p);
    EXPECT_TRUE(GetWindowPlacement(h, &p));
    return p;
  };
  struct Step {
    int command;  // -1: a move to (300, 200, 500, 380) while normal
    UINT showCmd;
    RECT normal;
    POINT minPosition;
  } steps[] = {
      {SW_SHOW, SW_SHOWNORMAL, {100, 50, 400, 250}, {-1, -1}},
      {SW_MINIMIZE, SW_SHOWMINIMIZED, {100, 50, 400, 250}, {-32000, -32000}},
      {SW_RESTORE, SW_SHOWNORMAL, {100, 50, 400, 250}, {-1, -1}},
      {-1, SW_SHOWNORMAL, {300, 200, 500, 380}, {-1, -1}},
      {SW_MAXIMIZE, SW_SHOWMAXIMIZED, {300, 200, 500, 380}, {-1, -1}},
      {SW_MINIMIZE, SW_SHOWMINIMIZED, {300, 200, 500, 380}, {-32000, -32000}},
  };
  for (const Step& s : steps) {
    if (s.command < 0)
      SetWindowPos(h, nullptr, 300, 200, 200, 180, SWP_NOZORDER | SWP_NOACTIVATE);
    else
      ShowWindow(h, s.command);
    const WINDOWPLACEMENT p = placement();
    EXPECT_EQ(s.showCmd, p.showCmd) << "after " << s.command;
    EXPECT_TRUE(Same(s.normal, p.rcNormalPosition)) << "after " << s.command;
    EXPECT_EQ(s.minPosition.x, p.ptMinPosition.x) << "after " << s.command;
    EXPECT_EQ(-1, p.ptMaxPosition.y);
  }

  WINDOWPLACEMENT unsized{};
  EXPECT_FALSE(GetWindowPlacement(h, &unsized)) << "the length is the caller's promise of the record's size";
  DestroyWindow(h);
  WINDOWPLACEMENT gone{};
  gone.length = sizeof(gone);
  EXPECT_FALSE(GetWindowPlacement(h, &gone));
  EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
}

TEST(WindowGeometry, KeepsEveryRectangleExactlyAndReportsWhatChanged) {
  struct Case {
    RECT to;
    UINT flags;
    RECT expected;
    bool moves, sizes;
  } cases[] = {
      {{-33333, -33333, -33333, -33333}, SWP_NOZORDER, {-33333, -33333, -33333, -33333}, true, true},
      {{70000, -40000, 70001, -39999}, SWP_NOZORDER, {70000, -40000, 70001, -39999}, true, true},
      {{5, 6, 0, 0}, SWP_NOSIZE | SWP_NOZORDER, {5, 6, 105, 56}, true, false},
      {{0, 0, 300, 20}, SWP_NOMOVE | SWP_NOZORDER, {0, 0, 300, 20}, false, true},
      {{0, 0, 100, 50}, SWP_NOZORDER, {0, 0, 100, 50}, false, false},
  };
  for (const Case& c : cases) {
    MessageLog log;
    PosRecorder pos(log);
    HWND h = log.Create(L"", WS_POPUP, RECT{0, 0, 100, 50});
    log.Clear();
    ASSERT_TRUE(SetWindowPos(h, nullptr, c.to.left, c.to.top, c.to.right - c.to.left, c.to.bottom - c.to.top,
                             c.flags));
    EXPECT_TRUE(Same(c.expected, WindowRect(h))) << c.to.left;
    ASSERT_EQ(1u, pos.changed.size());
    EXPECT_EQ(!c.moves, bool(pos.changed[0].flags & SWP_NOMOVE)) << c.to.left;
    EXPECT_EQ(!c.sizes, bool(pos.changed[0].flags & SWP_NOSIZE)) << c.to.left;
    EXPECT_EQ(c.moves, !log.Of(WM_MOVE).empty()) << c.to.left;
    EXPECT_EQ(c.sizes, !log.Of(WM_SIZE).empty()) << c.to.left;
    DestroyWindow(h);
  }
}

TEST(WindowGeometry, ChangingHandlerDecidesTheRectangle) {
  MessageLog log;
  log.On(WM_WINDOWPOSCHANGING, [](HWND, UINT, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    auto* wp = reinterpret_cast<WINDOWPOS*>(l);
    if (!(wp->flags & SWP_NOSIZE)) wp->cy = wp->cx * 9 / 16;
    return 0;
  });
  HWND h = log.Create(L"", WS_POPUP, RECT{0, 0, 100, 100});
  SetWindowPos(h, nullptr, 0, 0, 960, 100, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Same(RECT{0, 0, 960, 540}, WindowRect(h)));
  EXPECT_EQ(MAKELPARAM(960, 540), log.Of(WM_SIZE).back().lParam);
  DestroyWindow(h);
}

TEST(WindowDestroy, OwnedFirstThenDestroyDownAndNcDestroyUp) {
  MessageLog log;
  log.Only({WM_DESTROY, WM_NCDESTROY, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED});
  PosRecorder pos(log);
  HWND owner = log.Create(L"owner", WS_POPUP | WS_VISIBLE);
  HWND child = log.Create(L"child", WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10}, owner);
  HWND grandchild = log.Create(L"grandchild", WS_CHILD, RECT{0, 0, 5, 5}, child);
  HWND owned = log.Create(L"owned", WS_POPUP, RECT{0, 0, 10, 10}, owner);
  EXPECT_EQ(owner, GetWindow(owned, GW_OWNER));
  log.Clear();
  pos.changed.clear();

  ASSERT_TRUE(DestroyWindow(owner));
  std::vector<std::pair<HWND, UINT>> seen;
  for (const auto& e : log.Entries())
    if (e.msg == WM_DESTROY || e.msg == WM_NCDESTROY) seen.emplace_back(e.hwnd, e.msg);
  const std::vector<std::pair<HWND, UINT>> expected = {
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {owner, WM_DESTROY},   {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {owner, WM_NCDESTROY},
  };
  EXPECT_EQ(expected, seen);
  // The visible window was hidden first, without WM_SHOWWINDOW.
  EXPECT_TRUE(log.Of(WM_SHOWWINDOW).empty());
  ASSERT_EQ(1u, pos.changed.size());
  EXPECT_EQ(owner, pos.changed[0].hwnd);
  EXPECT_EQ(SWP_HIDEWINDOW, pos.changed[0].flags & SWP_HIDEWINDOW);

  for (HWND h : {owner, child, grandchild, owned}) {
    EXPECT_FALSE(IsWindow(h));
    RECT r;
    SetLastError(0);
    EXPECT_FALSE(GetWindowRect(h, &r));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
    EXPECT_EQ(DWORD(ERROR_INVALID_WINDOW_HANDLE), GetLastError());
    EXPECT_EQ(0, SendMessageW(h, WM_USER, 0, 0));
    EXPECT_FALSE(DestroyWindow(h));
  }
}

TEST(WindowDestroy, HandlesAreNeverGivenTwice) {
  MessageLog log;
  std::vector<HWND> seen;
  for (int i = 0; i < 50; ++i) {
    HWND h = log.Create();
    ASSERT_NE(nullptr, h);
    EXPECT_GE(uintptr_t(h), 0x10000u);
    EXPECT_EQ(0u, uintptr_t(h) % 4);
    for (HWND old : seen) EXPECT_NE(old, h);
    seen.push_back(h);
    DestroyWindow(h);
  }
  // A message posted before the window went is not delivered to anything afterwards.
  HWND h = log.Create();
  PostMessageW(h, WM_USER + 9, 0, 0);
  DestroyWindow(h);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 9, WM_USER + 9, PM_REMOVE));
}

TEST(WindowData, StylesTitlesAndLongsRoundTrip) {
  MessageLog log;
  HWND h = log.Create(L"before", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, WS_EX_TOOLWINDOW);
  log.Clear();
  EXPECT_EQ(LONG_PTR(WS_EX_TOOLWINDOW), SetWindowLongPtrW(h, GWL_EXSTYLE, WS_EX_APPWINDOW | WS_EX_LAYERED));
  EXPECT_EQ(LONG_PTR(WS_EX_APPWINDOW | WS_EX_LAYERED), GetWindowLongPtrW(h, GWL_EXSTYLE));
  EXPECT_EQ((Ids{WM_STYLECHANGING, WM_STYLECHANGED}), log.Messages(h));

  EXPECT_TRUE(SetWindowTextW(h, L"PC_KELDA_BODY_FILE_TRANSFERRING"));
  wchar_t text[8];
  EXPECT_EQ(7, GetWindowTextW(h, text, 8));  // cut to the buffer, NUL included
  EXPECT_STREQ(L"PC_KELD", text);
  EXPECT_EQ(31, GetWindowTextLengthW(h));

  EXPECT_EQ(0, SetWindowLongPtrW(h, GWLP_USERDATA, 1234));
  EXPECT_EQ(1234, GetWindowLongPtrW(h, GWLP_USERDATA));
  SetLastError(0);
  EXPECT_EQ(0, GetWindowLongPtrW(h, 12345));
  EXPECT_EQ(DWORD(ERROR_INVALID_INDEX), GetLastError());
  DestroyWindow(h);
}

TEST(MulDivTest, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  } cases[] = {
      {9, 960, 16, 540},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {3, 1, 2, 2},
      {5, 1, 4, 1},
      {-5, 1, 2, -3},
      {1, 1, -2, -1},
      {-1, -1, -2, -1},
      {7, 3, 0, -1},
      {INT_MAX, 2, 1, -1},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {1920, 144, 96, 2880},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, MulDiv(c.a, c.b, c.c)) << c.a << " " << c.b << " " << c.c;
}

}  // namespace
