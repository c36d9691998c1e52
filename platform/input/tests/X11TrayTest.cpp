// The notification-area icon on a real X display: x11_peer is the tray manager, xdotool the
// user's hand.
#include "platform/input/tests/X11InputFixture.h"

#include <cstring>

#include "platform/win/Tray.h"
#include "platform/win/WinIpc.h"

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

  static BOOL Add(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof(data);
    data.hWnd = hwnd;
    data.uID = kIcon;
    data.uFlags = NIF_MESSAGE | NIF_TIP;
    data.uCallbackMessage = kCallback;
    std::memcpy(data.szTip, L"Kelda", 6 * sizeof(WCHAR));
    return Shell_NotifyIconW(NIM_ADD, &data);
  }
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

}  // namespace
}  // namespace win::test
