// The notification-area icon on a real X display: x11_peer is the tray manager, xdotool the
// user's hand.
#include "platform/input/tests/X11InputFixture.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/Timers.h"
#include "platform/win/Tray.h"
#include "platform/win/WinIpc.h"

#include <X11/Xutil.h>

namespace win::test {
namespace {

constexpr UINT kCallback = WM_APP + 1;
constexpr UINT kIcon = 1;

class X11TrayTest : public X11InputFixture {
 protected:
  void TearDown() override {
    ResetTray();
    X11InputFixture::TearDown();
  }

  static BOOL Add(HWND hwnd, const std::wstring& tip = L"Kelda", DWORD message = NIM_ADD) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kIcon;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kCallback;
    std::memcpy(data.szTip, tip.c_str(), (tip.size() + 1) * sizeof(WCHAR));
    return Shell_NotifyIconW(message, &data);
  }
  static BOOL Delete(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kIcon;
    return Shell_NotifyIconW(NIM_DELETE, &data);
  }

  // The override-redirect window on the root that is mapped now (None for none), as the
  // root's events on the test's own connection tell it: the tip is the only such window
  // that comes while the tray is up.
  Window Tip() {
    while (XPending(_x)) {
      XEvent e;
      XNextEvent(_x, &e);
      if (e.type == MapNotify && e.xmap.override_redirect)
        _tip = e.xmap.window;
      else if (e.type == UnmapNotify && e.xunmap.window == _tip)
        _tip = None;
    }
    return _tip;
  }
  // From now on; what came before (the manager's own window) is no tip.
  void WatchTips() {
    XSelectInput(_x, DefaultRootWindow(_x), SubstructureNotifyMask);
    XSync(_x, True);
    _tip = None;
  }
  bool TipShows() {
    return PumpUntil([&] { return Tip() != None; });
  }
  bool TipGoes() {
    return PumpUntil([&] { return Tip() == None; });
  }
  unsigned TipWidth() {
    XWindowAttributes a{};
    return XGetWindowAttributes(_x, Tip(), &a) ? unsigned(a.width) : 0;
  }

  // The tip's pixels: how many are the text's (dark) and the background's (pale).
  struct Ink {
    int text = 0, background = 0;
  };
  Ink InkOf(Window tip, int w, int h) {
    Ink ink;
    XImage* image = XGetImage(_x, tip, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return ink;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r < 0x60 && g < 0x60 && b < 0x60) ++ink.text;
        if (r > 0xF0 && g > 0xF0 && b > 0xC0 && b < 0xF0) ++ink.background;
      }
    XDestroyImage(image);
    return ink;
  }

  // The mouse moves onto the icon, and the move has reached the icon (its WM_MOUSEMOVE came).
  void MoveOnto(MessageLog& log, int x, int y) {
    log.Clear();
    Xdotool({"mousemove", std::to_string(x), std::to_string(y)});
    ASSERT_TRUE(PumpUntil([&] {
      for (const auto& e : log.Of(kCallback))
        if (e.lParam == WM_MOUSEMOVE) return true;
      return false;
    }));
  }

  Window _tip = None;
};

TEST_F(X11TrayTest, TheManagerDocksOurIconWhichReportsClicksAndDocksAgainAfterARestart) {
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  MessageLog log;
  int readded = 0;
  // As the tray agent does: the icon is added again when a tray comes.
  log.On(taskbarCreated, [&](HWND h, UINT, WPARAM, LPARAM) -> std::optional<LRESULT> {
    ++readded;
    Add(h);
    return 0;
  });
  HWND w = log.Create(L"tray agent");
  auto manager = Peer({"tray"});
  ASSERT_TRUE(Add(w));
  const auto docked = NextLine(*manager);
  ASSERT_TRUE(docked);
  EXPECT_EQ("docked ", docked->substr(0, 7)) << *docked;

  // The manager put the icon at (8, 4) of its window at the screen's top left, 32 pixels wide.
  log.Clear();
  Xdotool({"mousemove", "20", "20"});
  Xdotool({"click", "3"});
  auto callbacks = [&] {
    std::vector<LPARAM> seen;
    for (const auto& e : log.Of(kCallback))
      if (e.wParam == kIcon && e.lParam != WM_MOUSEMOVE) seen.push_back(e.lParam);
    return seen;
  };
  ASSERT_TRUE(PumpUntil([&] { return callbacks().size() >= 2; }));
  EXPECT_EQ((std::vector<LPARAM>{WM_RBUTTONDOWN, WM_RBUTTONUP}), callbacks());
  EXPECT_EQ(LPARAM(517), callbacks().back());
  log.Clear();
  Xdotool({"click", "1"});
  Xdotool({"click", "1"});
  ASSERT_TRUE(PumpUntil([&] { return callbacks().size() >= 4; }));
  EXPECT_EQ((std::vector<LPARAM>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}), callbacks());

  // The tray restarts: its successor is told about us.
  manager.reset();
  EXPECT_EQ(0, readded);
  auto successor = Peer({"tray"});
  ASSERT_TRUE(PumpUntil([&] { return readded == 1; })) << "TaskbarCreated did not come";
  const auto again = NextLine(*successor);
  ASSERT_TRUE(again);
  EXPECT_EQ("docked ", again->substr(0, 7)) << *again;
  log.Clear();
  Xdotool({"mousemove", "21", "20"});
  Xdotool({"click", "3"});
  ASSERT_TRUE(PumpUntil([&] { return callbacks().size() >= 2; }));
  EXPECT_EQ(LPARAM(WM_RBUTTONUP), callbacks().back());
  DestroyWindow(w);
}

TEST_F(X11TrayTest, WithoutAManagerTheRecordIsKept) {
  MessageLog log;
  HWND w = log.Create(L"tray agent");
  ASSERT_TRUE(Add(w));
  const auto icons = TrayIcons();
  ASSERT_EQ(1u, icons.size());
  EXPECT_EQ(L"Kelda", icons[0].tip);
  EXPECT_TRUE(ClickTray(w, kIcon, WM_RBUTTONUP));
  ASSERT_TRUE(PumpUntil([&] { return !log.Of(kCallback).empty(); }));
  EXPECT_EQ(LPARAM(WM_RBUTTONUP), log.Of(kCallback).back().lParam);
  DestroyWindow(w);
}

TEST_F(X11TrayTest, TheTipShowsBesideTheRestingPointerInsideTheMonitorAndGoesWhenItLeaves) {
  MessageLog log;
  HWND w = log.Create(L"tray agent");
  std::string managerId;
  auto manager = Peer({"tray"}, &managerId);
  WatchTips();
  ASSERT_TRUE(Add(w, L"Kelda is connected"));
  const auto docked = NextLine(*manager);
  ASSERT_TRUE(docked);
  ASSERT_EQ("docked ", docked->substr(0, 7)) << *docked;
  // The tray at the screen's top left, and at its bottom right with the icon at the very edge.
  struct Case {
    const char* what;
    int trayX, trayY;
  };
  const int screenW = DisplayWidth(_x, DefaultScreen(_x)), screenH = DisplayHeight(_x, DefaultScreen(_x));
  for (const Case& c : {Case{"top left", 0, 0}, Case{"bottom right", screenW - 40, screenH - 40}}) {
    SCOPED_TRACE(c.what);
    XMoveWindow(_x, Window(std::stoul(managerId, nullptr, 0)), c.trayX, c.trayY);
    XSync(_x, False);
    const int px = c.trayX + 24, py = c.trayY + 20;  // the middle of the icon
    MoveOnto(log, px, py);
    ASSERT_TRUE(TipShows()) << "no tip after the pointer rested on the icon";

    Window root;
    int x = 0, y = 0;
    unsigned tw = 0, th = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(_x, Tip(), &root, &x, &y, &tw, &th, &border, &depth));
    const int right = x + int(tw), bottom = y + int(th);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(right, screenW);
    EXPECT_LE(bottom, screenH);
    // Near the pointer, not under it.
    EXPECT_FALSE(px >= x && px < right && py >= y && py < bottom) << x << "," << y;
    EXPECT_LE(std::max({x - px, px - right, y - py, py - bottom}), 24) << x << "," << y;
    Ink ink;
    EXPECT_TRUE(PumpUntil([&] {
      ink = InkOf(Tip(), int(tw), int(th));
      return ink.text > 0 && ink.background > 0;
    })) << "the tip shows no text: "
        << ink.text << " dark, " << ink.background << " pale";

    Xdotool({"mousemove", std::to_string(screenW / 2), std::to_string(screenH / 2)});
    EXPECT_TRUE(TipGoes()) << "the tip stayed after the pointer left";
  }
  DestroyWindow(w);
}

TEST_F(X11TrayTest, APressANewTipOrTheIconsEndTakesTheTipAwayAndAnEmptyTipShowsNone) {
  MessageLog log;
  HWND w = log.Create(L"tray agent");
  auto manager = Peer({"tray"});
  WatchTips();
  ASSERT_TRUE(Add(w));
  ASSERT_TRUE(NextLine(*manager));
  MoveOnto(log, 20, 20);
  ASSERT_TRUE(TipShows());
  Xdotool({"click", "1"});
  EXPECT_TRUE(TipGoes()) << "a press left the tip";
  // Resting again brings it back.
  MoveOnto(log, 21, 20);
  ASSERT_TRUE(TipShows());
  const unsigned shortTip = TipWidth();
  ASSERT_TRUE(Add(w, L"Kelda is not connected", NIM_MODIFY));
  EXPECT_TRUE(TipGoes()) << "the old text stayed";
  MoveOnto(log, 20, 20);
  ASSERT_TRUE(TipShows());
  EXPECT_GT(TipWidth(), shortTip) << "the tip does not show the new text";
  ASSERT_TRUE(Delete(w));
  EXPECT_TRUE(TipGoes()) << "the tip of a deleted icon stayed";

  // An icon without a tip: the pointer rests well past the tip's time (the tray's timer is due
  // before ours, on this same thread) and nothing shows.
  ASSERT_TRUE(Add(w, L""));
  ASSERT_TRUE(NextLine(*manager));
  MoveOnto(log, 56, 20);  // the manager's second place
  constexpr UINT_PTR kRested = 7;
  ASSERT_TRUE(SetTimer(w, kRested, 1000, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return !log.Of(WM_TIMER).empty(); }));
  KillTimer(w, kRested);
  XSync(_x, False);
  EXPECT_EQ(Window(None), Tip()) << "an empty tip showed a window";
  // The tip as it is set now shows on the next rest.
  ASSERT_TRUE(Add(w, L"Kelda", NIM_MODIFY));
  MoveOnto(log, 57, 20);
  EXPECT_TRUE(TipShows());
  DestroyWindow(w);
}

}  // namespace
}  // namespace win::test
