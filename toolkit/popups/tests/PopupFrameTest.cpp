// Popup frames on the fake clock: nested modal popups, the zoom that drops clicks, closing
// during the opening zoom and without animation, placement on the monitor or over the owner,
// and what each style makes and draws.
#include <gtest/gtest.h>

#include "PopupsTestSupport.h"
#include "toolkit/popups/SPopupFrame.h"
#include "toolkit/popups/SToolTipContent.h"

namespace {

using namespace popups_test;

class PopupFrameTest : public PopupsBench {};

// A popup with a panel in its content area, the way a popup subsystem fills it.
class FilledPopup : public SPopupFrame {
 public:
  FilledPopup(CWnd* owner, int style, int centreOnMonitor = 0) : SPopupFrame(owner, style, centreOnMonitor) {
    clientSize = SSize(300, 160);
    UpdateScale();
  }
  bool Open() const { return m_hWnd && ::win::IsWindow(m_hWnd); }
};

TEST_F(PopupFrameTest, ClosingTheInnerOfTwoPopupsEndsOnlyTheInnerLoop) {
  FilledPopup outer(&owner, 3), inner(&outer, 3);
  Script script(clock);
  uint64_t innerReturned = 0;
  bool outerOpenAfterInner = false;
  script.At(300, [&] {
    EXPECT_EQ(1, inner.DoModal());
    innerReturned = script.Now();
    outerOpenAfterInner = outer.Open() && outer.IsWindowVisible();
  });
  script.At(400, [&] { EXPECT_TRUE(inner.Open()) << "the inner popup runs over the outer one"; });
  script.At(700, [&] { inner.CloseWithAnimation(); });
  script.At(1200, [&] {
    EXPECT_TRUE(outer.Open()) << "the outer loop goes on";
    outer.CloseWithAnimation();
  });
  script.Start();
  EXPECT_EQ(1, outer.DoModal());
  EXPECT_FALSE(script.TimedOut());
  EXPECT_GE(innerReturned, 950u);
  EXPECT_LT(innerReturned, 1200u);
  EXPECT_TRUE(outerOpenAfterInner);
  EXPECT_GE(script.Now(), 1450u);
  EXPECT_FALSE(outer.Open());
}

TEST_F(PopupFrameTest, ClicksDuringTheZoomAreDroppedAndTheCloseButtonWorksAfterIt) {
  struct Case {
    const char* what;
    uint64_t clickAt;   // the close button's click
    uint64_t closesAt;  // the loop ends between this and 50 ms later; 0: not by the click
  } cases[] = {
      {"during the opening zoom", 120, 0},
      {"just before it ends", 230, 0},
      {"after it", 300, 550},
  };
  for (const Case& c : cases) {
    FilledPopup popup(&owner, 1);
    Script script(clock);
    bool zooming = false;
    script.At(c.clickAt, [&] {
      zooming = popup.rootPanel.FindTransitionAnimation() != nullptr;
      Click(&popup.titleBar.closeButton);
    });
    // During the zoom out a click is dropped too: it would start the zoom again.
    if (c.closesAt) script.At(c.clickAt + 100, [&] { Click(&popup.titleBar.closeButton); });
    script.At(1000, [&] { popup.SendMessage(WM_CLOSE); });
    script.Start();
    popup.DoModal();
    EXPECT_EQ(c.clickAt < 250, zooming) << c.what;
    if (c.closesAt) {
      EXPECT_GE(script.Now(), c.closesAt) << c.what << ": the zoom out runs 250 ms";
      EXPECT_LT(script.Now(), c.closesAt + 50) << c.what;
    } else {
      EXPECT_GE(script.Now(), 1000u) << c.what << ": the click was dropped";
    }
  }
}

TEST_F(PopupFrameTest, ClosingReplacesTheOpeningZoomOrHappensAtOnceWithoutAnimation) {
  struct Case {
    const char* what;
    int animated;
    uint64_t closeAt;
    uint64_t closedFrom, closedBefore;
  } cases[] = {
      {"during the opening zoom", 1, 100, 350, 400},
      {"without animation", 0, 100, 100, 120},
  };
  for (const Case& c : cases) {
    FilledPopup popup(&owner, 3);
    popup.animated = c.animated;
    Script script(clock);
    bool zoomedAtOpening = false;
    int phaseWhileClosing = -1;
    script.At(10, [&] { zoomedAtOpening = popup.rootPanel.FindTransitionAnimation() != nullptr; });
    script.At(c.closeAt, [&] { popup.CloseWithAnimation(); });
    script.At(c.closeAt + 10, [&] { phaseWhileClosing = popup.rootPanel.phase; });
    script.Start();
    popup.DoModal();
    EXPECT_EQ(c.animated == 1, zoomedAtOpening) << c.what;
    EXPECT_GE(script.Now(), c.closedFrom) << c.what;
    EXPECT_LT(script.Now(), c.closedBefore) << c.what;
    if (c.animated) {
      EXPECT_EQ(0, phaseWhileClosing) << c.what;
    }
    EXPECT_FALSE(popup.Open()) << c.what;
  }
}

TEST_F(PopupFrameTest, APopupStandsInTheMiddleOfTheWholeMonitorOrOverItsOwner) {
  // The monitor is 1920 x 1080 with a 40-pixel taskbar; the owner is (100, 100)-(900, 700).
  struct Case {
    const char* what;
    int centreOnMonitor;
    double dpi;
    RECT expected;
  } cases[] = {
      {"on the monitor, taskbar included", 1, 96, {810, 460, 1110, 620}},
      {"over the owner", 0, 96, {350, 320, 650, 480}},
      {"on the monitor at 150 %", 1, 144, {735, 420, 1185, 660}},
  };
  for (const Case& c : cases) {
    SetDisplayValuesFromDpi(int(c.dpi), int(c.dpi));
    FilledPopup popup(&owner, 3, c.centreOnMonitor);
    Script script(clock);
    RECT seen{};
    std::wstring text;
    LONG_PTR exStyle = 0;
    script.At(10, [&] {
      popup.GetWindowRect(&seen);
      text = WindowText(popup.m_hWnd);
      exStyle = GetWindowLongPtrW(popup.m_hWnd, GWL_EXSTYLE);
      popup.SendMessage(WM_CLOSE);
    });
    script.Start();
    popup.DoModal();
    EXPECT_EQ(c.expected.left, seen.left) << c.what;
    EXPECT_EQ(c.expected.top, seen.top) << c.what;
    EXPECT_EQ(c.expected.right, seen.right) << c.what;
    EXPECT_EQ(c.expected.bottom, seen.bottom) << c.what;
    EXPECT_EQ(L"Modal Popup", text) << c.what;
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << c.what;
    EXPECT_TRUE(exStyle & WS_EX_LAYERED) << c.what;
  }
}

TEST_F(PopupFrameTest, EachStyleMakesAndDrawsItsOwnParts) {
  struct Case {
    const char* what;
    int style;
    bool titleBar, contentArea;
    uint32_t inside;   // a pixel of the root panel away from the edges and the title bar
    const char* edge;  // its left edge: "outline" (opaque and dark), "round" (a transparent
                       // corner, an opaque edge), "none" (transparent)
  } cases[] = {
      {"captioned", 1, true, true, Opaque(0xF6F6F6), "outline"},
      {"rounded", 3, false, true, Opaque(0xFCFCFC), "round"},
      {"bare", 0, false, false, 0, "none"},
      {"another number", 7, false, false, 0, "none"},
  };
  for (const Case& c : cases) {
    FilledPopup popup(&owner, c.style);
    ASSERT_TRUE(popup.CreateModalWindow(nullptr, popup.clientSize, 0)) << c.what;
    EXPECT_EQ(c.titleBar, popup.titleBar.IsCreated() != 0) << c.what;
    EXPECT_EQ(c.contentArea, popup.contentArea.IsCreated() != 0) << c.what;
    std::unique_ptr<SDC> picture = popup.rootPanel.CreateSnapshot();
    EXPECT_EQ(c.inside, PixelAt(picture.get(), 150, 100)) << c.what;
    const uint32_t corner = PixelAt(picture.get(), 0, 0), edge = PixelAt(picture.get(), 0, 80);
    const std::string kind = c.edge;
    if (kind == "outline") {
      EXPECT_EQ(0xFFu, edge >> 24) << c.what;
      EXPECT_LT(edge & 0xFF, 0x80u) << c.what << ": the outline is dark";
    } else if (kind == "round") {
      EXPECT_EQ(0u, corner) << c.what;
      EXPECT_EQ(Opaque(0xFCFCFC), edge) << c.what;
    } else {
      EXPECT_EQ(0u, corner | edge) << c.what << ": nothing drawn";
    }
    if (c.titleBar) {
      SRect content;
      popup.contentArea.GetRect(content, kRootLogical, 1);
      EXPECT_EQ(SRect(1, 33, 299, 159), content) << c.what << ": below the title bar, inside the outline";
    }
  }
}

TEST_F(PopupFrameTest, TheTitleBarIsACaptionAndItsButtonsCloseAndMinimise) {
  FilledPopup popup(&owner, 1);
  popup.animated = 0;
  ASSERT_TRUE(popup.CreateModalWindow(nullptr, popup.clientSize, 0));
  popup.ShowWindow(SW_SHOW);
  EXPECT_EQ(2, popup.titleBar.OnNcHitTest(SEvent()));
  EXPECT_EQ(L"SPopupTitleBar", popup.titleBar.GetClassName());
  EXPECT_EQ(L"STitleBar", popup.titleBar.GetTypeName());
  EXPECT_EQ(L"SMainPanel", popup.rootPanel.GetClassName());
  SRect close, minimise;
  popup.titleBar.closeButton.GetRect(close, kRootLogical, 1);
  popup.titleBar.minButton.GetRect(minimise, kRootLogical, 1);
  EXPECT_EQ(SRect(259, 1, 299, 33), close) << "40 x 32 in the top-right corner";
  EXPECT_EQ(SRect(219, 1, 251, 33), minimise) << "32 x 32, 48 from the right";
  for (const auto& picture : popup.titleBar.images) EXPECT_NE(nullptr, picture) << "the skin's pictures";
  ASSERT_NE(nullptr, popup.titleBar.closeButton.GetToolTip());
  EXPECT_EQ(L"Close", popup.titleBar.closeButton.GetToolTip()->text);

  popup.Button_Clicked(&popup.titleBar.minButton);
  EXPECT_TRUE(popup.IsIconic());
  popup.Button_Clicked(&popup.titleBar.closeButton);
  EXPECT_FALSE(popup.Open()) << "without animation the close button closes at once";
}

}  // namespace
