// The phone-screen loading panel in a frame of the headless window layer: its sizes for the
// panel's width, its text for the phone, its picture, and the full-screen title bar that the
// pointer shows and hides, on the window layer's fake clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/screen/SPSSLoadingPanel.h"
#include "lindra/Lindra.h"
#include "platform/afx/WinApp.h"
#include "platform/afx/Wnd.h"
#include "platform/sync/Clock.h"
#include "platform/win/Queue.h"
#include "platform/win/WinTest.h"
#include "toolkit/core/SDispatcher.h"
#include "toolkit/core/SWindowAgent.h"

using namespace MorvaneKeldaMain;

namespace {

// The main window as far as the panel meets it: a frame that hands its agent its messages and
// records the timers that fire and the title-bar messages that it is sent.
class Frame : public win::CWnd, public ISWindowAgentFrame {
 public:
  ~Frame() override {
    if (m_hWnd) DestroyWindow();
  }
  bool Make(int width, int height) {
    const wchar_t* cls = win::AfxRegisterWndClass(win::CS_DBLCLKS);
    return CreateEx(0, cls, L"Main", win::WS_POPUP | win::WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
  }
  win::CWnd* GetFrameWnd() override { return this; }
  double GetFrameScale() override { return 1.0; }
  SSize GetFrameLogicalSize() override {
    RECT client{};
    GetClientRect(&client);
    return SSize(client.right, client.bottom);
  }
  int IsMirrorAllowed() override { return 0; }
  LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
    switch (m) {
      case win::WM_CREATE: {
        const LRESULT result = CWnd::WindowProc(m, w, l);
        agent.Attach(1, this);
        return result;
      }
      case win::WM_SIZE:
        CWnd::WindowProc(m, w, l);
        agent.OnSize(UINT(w), win::LOWORD(l), win::HIWORD(l));
        return 0;
      case win::WM_TIMER:
        // The main window's own: it stops the timer and shows or hides its title bar.
        timers.push_back(w);
        KillTimer(w);
        return 0;
      case kFullScreenTitleBarMessage:
        titleBar.push_back(int(l));
        return 0;
      case win::WM_DESTROY:
        agent.OnDestroy();
        break;
      default:
        break;
    }
    return CWnd::WindowProc(m, w, l);
  }

  std::vector<UINT_PTR> timers;
  std::vector<int> titleBar;
  SWindowAgent agent{this};
};

void Pump() {
  MSG m{};
  while (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageW(&m);
}

class Owner : public IPSSLoadingPanelOwner {
 public:
  bool IsDimmed() override { return dimmed; }
  bool IsTouchFlick() override { return flick; }
  bool GetPhone(int& version, int& connection) override {
    version = platformVersion;
    connection = connectionType;
    return hasPhone;
  }
  bool dimmed = false, flick = false, hasPhone = false;
  int platformVersion = 0, connectionType = 0;
};

class LoadingPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELDA_HEADLESS", "1", 1);
    win::test::SetMonitors("0,0,1280,800", 0);
    AfxGetLocale()->SetLanguage(L"en-US");
  }
  // A frame of this size with the panel filling it.
  void Make(int width, int height) {
    ASSERT_TRUE(_frame.Make(width, height));
    ASSERT_EQ(1, _root.CreateRoot(L"root", &_frame.agent));
    _frame.agent.OnSize(0, width, height);
    const SMargin margin(0, 0, 0, 0);
    ASSERT_EQ(1, _panel.Create(L"Loading Panel", &_root, &margin, SSize(width, height), 1, 0));
    Draw();
  }
  void Draw() {
    _panel.Invalidate();
    _dispatcher.RedrawDirty();
  }

  SDispatcher _dispatcher;
  Owner _owner;
  Frame _frame;
  SWindowBase _root;
  SPSSLoadingPanel _panel{&_owner};
};

TEST(LoadingPanelSizes, FollowThePanelsWidth) {
  struct Case {
    double width;
    double imageWidth, imageHeight;
    int fontSize;
  } cases[] = {{1920, 420, 232, 20},
               {960, 420, 232, 20},
               {480, 210, 116, 10},
               {70, 420 * 70 / 960.0, 232 * 70 / 960.0, 2}};
  for (const Case& c : cases) {
    const LoadingPanelSizes s = LoadingPanelSizesFor(c.width);
    EXPECT_DOUBLE_EQ(c.imageWidth, s.imageWidth) << c.width;
    EXPECT_DOUBLE_EQ(c.imageHeight, s.imageHeight) << c.width;
    EXPECT_EQ(c.fontSize, s.fontSize) << c.width;
  }
}

TEST_F(LoadingPanelTest, IllustrationAndTextAreCentredAsOneBlock) {
  Make(480, 400);
  EXPECT_EQ(10, _panel.CurrentFontSize());
  const SRect image = _panel.ImageRect(), text = _panel.TextRect();
  EXPECT_DOUBLE_EQ(135, image.left);
  EXPECT_DOUBLE_EQ(210, image.Width());
  EXPECT_DOUBLE_EQ(116, image.Height());
  EXPECT_DOUBLE_EQ(112, text.left);
  EXPECT_DOUBLE_EQ(480 - 112, text.right);
  EXPECT_DOUBLE_EQ(image.bottom + 20, text.top);
  ASSERT_GT(text.Height(), 0);
  // The block's free space is shared above and below.
  EXPECT_NEAR(image.top, 400 - text.bottom, 1.0);
  // The loading animation lies over the illustration.
  SRect animation;
  _panel.Animation()->GetRect(animation, kRootLogical, 1);
  EXPECT_DOUBLE_EQ(image.left, animation.left);
  EXPECT_DOUBLE_EQ(image.top, animation.top);
  EXPECT_DOUBLE_EQ(image.Width(), animation.Width());

  const win::Pixels shown = win::test::WindowPixels(_frame.GetSafeHwnd());
  ASSERT_EQ(480, shown.width);
  EXPECT_EQ(0xF6F6F6u, shown.At(2, 2) & 0xFFFFFF);
  // The text is drawn: dark pixels in its rectangle.
  int dark = 0;
  for (int y = int(text.top); y < int(text.bottom); ++y)
    for (int x = int(text.left); x < int(text.right); ++x) dark += (shown.At(x, y) & 0xFF) < 0x80;
  EXPECT_GT(dark, 20);

  // Dimmed while the main window shows a modal popup.
  _owner.dimmed = true;
  Draw();
  const uint32_t dimmed = win::test::WindowPixels(_frame.GetSafeHwnd()).At(2, 2) & 0xFF;
  EXPECT_LT(dimmed, 0xF6u);
  EXPECT_GT(dimmed, 0xB0u);
}

TEST_F(LoadingPanelTest, PhonesThatAskForAConfirmationGetASecondLine) {
  Make(960, 600);
  const std::wstring first = AfxGetStrResFormat(L"PC_KELDA_BODY_PS_IS_GETTING_READY_TO_START", 1,
                                                AfxGetStrRes(L"QIR_MorvaneDuetto").GetString())
                                 .GetString();
  const std::wstring second = AfxGetStrRes(L"PC_KELDA_BODY_TAP_START_NOW_ON_YOUR_PHONE").GetString();
  ASSERT_FALSE(first.empty());
  struct Case {
    const char* name;
    bool hasPhone;
    int version, connection;
    bool twoLines;
  } cases[] = {{"no device logic", false, 10, 0, false},
               {"platform 10 over USB", true, 10, 0, true},
               {"platform 10 over Wi-Fi", true, 10, 1, false},
               {"platform 9 over USB", true, 9, 0, false}};
  for (const Case& c : cases) {
    _owner.hasPhone = c.hasPhone;
    _owner.platformVersion = c.version;
    _owner.connectionType = c.connection;
    EXPECT_EQ(c.twoLines ? first + L"\n" + second : first, _panel.Text()) << c.name;
  }
  // Two lines make a taller text block.
  _owner.hasPhone = false;
  Draw();
  const double one = _panel.TextRect().Height();
  _owner.hasPhone = true;
  _owner.platformVersion = 10;
  _owner.connectionType = 0;
  Draw();
  EXPECT_GT(_panel.TextRect().Height(), one);
}

TEST_F(LoadingPanelTest, ClicksAndTouchShowAndHideTheTitleBar) {
  Make(640, 400);
  struct Case {
    const char* name;
    int fullScreen, shown;
    bool touch;
    bool click;  // else a move
    double y;
    std::vector<int> sent;
    int shownAfter;
  } cases[] = {
      {"a click near the top keeps it", 1, 1, false, true, 30, {}, 1},
      {"a click below hides it", 1, 1, false, true, 60, {0}, 0},
      {"not in full screen", 0, 1, false, true, 60, {}, 1},
      {"a touch near the top shows it", 1, 0, true, false, 20, {1}, 1},
      {"a touch while shown", 1, 1, true, false, 20, {}, 1},
      {"a touch outside full screen", 0, 0, true, false, 20, {}, 0},
  };
  for (const Case& c : cases) {
    _frame.titleBar.clear();
    _panel.fullScreen = c.fullScreen;
    _panel.titleBarShown = c.shown;
    _owner.flick = c.touch;
    const SEvent event(SPoint(100, c.y));
    if (c.click)
      _panel.OnLButtonDown(event);
    else
      _panel.OnMouseMove(event);
    EXPECT_EQ(c.sent, _frame.titleBar) << c.name;
    EXPECT_EQ(c.shownAfter, _panel.titleBarShown) << c.name;
  }
}

TEST_F(LoadingPanelTest, ThePointerOnTheTopEdgeShowsTheTitleBarLater) {
  win::test::FakeClock clock(1000);
  win::test::UseFakeClock(clock);
  struct RealClockAfter {
    ~RealClockAfter() { win::test::UseRealClock(); }
  } realClockAfter;
  Make(640, 400);
  _panel.fullScreen = 1;
  auto after = [&](uint64_t ms) {
    clock.Advance(ms);
    Pump();
    std::vector<UINT_PTR> fired;
    fired.swap(_frame.timers);
    return fired;
  };
  const std::vector<UINT_PTR> none, show{kTitleBarShowTimer}, hide{kTitleBarHideTimer};

  // Resting on the edge: 500 ms later.
  _panel.OnMouseMove(SEvent(SPoint(50, 0)));
  _panel.OnMouseMove(SEvent(SPoint(60, 0)));
  EXPECT_EQ(none, after(499));
  EXPECT_EQ(show, after(1));
  FullScreenTopEdgeFlag() = 0;

  // Leaving the edge before then cancels it.
  _panel.OnMouseMove(SEvent(SPoint(50, 0)));
  EXPECT_EQ(none, after(300));
  _panel.OnMouseMove(SEvent(SPoint(50, 5)));
  EXPECT_EQ(0, FullScreenTopEdgeFlag());
  EXPECT_EQ(none, after(1000));

  // Every move further down restarts the hiding timer.
  _panel.OnMouseMove(SEvent(SPoint(50, 100)));
  EXPECT_EQ(none, after(1000));
  _panel.OnMouseMove(SEvent(SPoint(50, 120)));
  EXPECT_EQ(none, after(1499));
  EXPECT_EQ(hide, after(1));
  // Not below 68: no timer.
  _panel.OnMouseMove(SEvent(SPoint(50, 68)));
  EXPECT_EQ(none, after(5000));
}

}  // namespace
