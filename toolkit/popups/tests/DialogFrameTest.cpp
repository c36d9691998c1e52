// Dialog frames and the message dialog on the fake clock: Escape before and after the opening
// animation, the close button clicked twice, WM_CLOSE with and without closeEnabled, the
// transparent strip beside the design, where the button row and the content go, what the
// results say, and dialogs without a running animation engine.
#include <gtest/gtest.h>

#include "PopupsTestSupport.h"
#include "platform/afx/Dialog.h"
#include "toolkit/controls/SPanel.h"
#include "toolkit/popups/SDialogFrame.h"
#include "toolkit/popups/SPopupFrame.h"

namespace {

using namespace popups_test;

class DialogFrameTest : public PopupsBench {};

// A dialog frame with a content of one colour, 300 x 200 units.
class PlainDialog : public SDialogFrame {
 public:
  explicit PlainDialog(CWnd* owner) : SDialogFrame(owner) {
    clientSize = SSize(300, 200);
    UpdateScale();
  }
  bool Open() const { return m_hWnd && ::win::IsWindow(m_hWnd); }
};

// A content panel that wants the dialog's window.
class WindowedContent : public SPopupPanelBase {
 public:
  WindowedContent() = default;
};

TEST_F(DialogFrameTest, EscapeClosesTheDialogOnlyOnceItHasOpened) {
  struct Case {
    const char* what;
    bool withButtons;  // the keys then come to the focused message button
    uint64_t escapeAt;
    uint64_t closedFrom, closedBefore;  // when the loop ended
  } cases[] = {
      {"during the opening animation", false, 100, 2000, 2010},
      {"after it", false, 400, 700, 750},
      {"after it, a message button focused", true, 400, 700, 750},
      {"during it, a message button focused", true, 200, 2000, 2010},
  };
  for (const Case& c : cases) {
    SPanel content;
    SPopupDialog dialog(&content, L"Dialog", &owner);
    dialog.clientSize = SSize(300, 200);
    dialog.UpdateScale();
    dialog.withButtons = c.withButtons ? 1 : 0;
    dialog.messageButtons.buttonSet = kMessageYesNo;
    dialog.messageButtons.frame = &dialog;
    Script script(clock);
    bool buttonFocused = false;
    script.At(c.escapeAt, [&] {
      buttonFocused = dialog.agent.GetFocusTarget() == &dialog.messageButtons.buttons[0];
      Key(&dialog, VK_ESCAPE);
    });
    // Still open then: closed at once, as during a closing animation.
    script.At(2000, [&] {
      dialog.closing = 1;
      dialog.SendMessage(WM_CLOSE);
    });
    script.Start();
    dialog.DoModal();
    EXPECT_FALSE(script.TimedOut()) << c.what;
    EXPECT_EQ(c.withButtons, buttonFocused) << c.what;
    EXPECT_GE(script.Now(), c.closedFrom) << c.what;
    EXPECT_LT(script.Now(), c.closedBefore) << c.what;
    EXPECT_EQ(IDCLOSE, dialog.messageButtons.result) << c.what << ": no button was clicked";
  }
}

TEST_F(DialogFrameTest, TheCloseButtonClickedTwiceClosesOnce) {
  PlainDialog dialog(&owner);
  Script script(clock);
  int animations = 0;
  std::wstring text;
  script.At(400, [&] {
    text = WindowText(dialog.m_hWnd);
    Click(&dialog.titleBar.closeButton);
  });
  script.At(410, [&] { animations += int(dialog.framePanel.GetAnimations().size()); });
  script.At(550, [&] { Click(&dialog.titleBar.closeButton); });
  script.Start();
  dialog.DoModal();
  EXPECT_EQ(L"Modal Dialog", text);
  for (const auto& picture : dialog.titleBar.images) EXPECT_EQ(nullptr, picture) << "released at closing";
  EXPECT_EQ(1, animations);
  EXPECT_GE(script.Now(), 700u) << "300 ms from the first click";
  EXPECT_LT(script.Now(), 750u) << "the second click did not start the animation again";
  EXPECT_FALSE(dialog.Open());
}

TEST_F(DialogFrameTest, WMCloseClosesOnlyWhileCloseIsEnabled) {
  struct Case {
    const char* what;
    int closeEnabled;
    uint64_t closedFrom, closedBefore;
  } cases[] = {
      {"enabled: after the closing animation", 1, 700, 750},
      {"disabled: only the close button", 0, 1300, 1350},
  };
  for (const Case& c : cases) {
    PlainDialog dialog(&owner);
    dialog.titleBar.closeEnabled = c.closeEnabled;
    Script script(clock);
    script.At(400, [&] { dialog.SendMessage(WM_CLOSE); });
    if (!c.closeEnabled) script.At(500, [&] { dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE); });  // Alt+F4
    script.At(1000, [&] { Click(&dialog.titleBar.closeButton); });
    script.Start();
    dialog.DoModal();
    EXPECT_GE(script.Now(), c.closedFrom) << c.what;
    EXPECT_LT(script.Now(), c.closedBefore) << c.what;
  }
}

TEST_F(DialogFrameTest, TheWindowIsAHundredUnitsWiderAndTheStripStaysTransparent) {
  struct Case {
    int dpi;
    LONG width, height;  // pixels
    double scale;
  } cases[] = {{96, 400, 200, 1.0}, {144, 600, 300, 1.5}};
  for (const Case& c : cases) {
    SetDisplayValuesFromDpi(c.dpi, c.dpi);
    SPanel content;
    content.backgroundColour = 0x3366CC;
    SPopupDialog dialog(&content, L"Dialog", &owner);
    dialog.clientSize = SSize(300, 200);
    dialog.UpdateScale();
    ASSERT_TRUE(dialog.CreateModalWindow(nullptr, dialog.clientSize, 0)) << c.dpi;
    RECT client{};
    dialog.GetClientRect(&client);
    EXPECT_EQ(c.width, client.right) << c.dpi;
    EXPECT_EQ(c.height, client.bottom) << c.dpi;
    EXPECT_EQ(L"Dialog", WindowText(dialog.m_hWnd)) << "the window text is the title";
    EXPECT_EQ(0, GetWindowLongPtrW(dialog.m_hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) << "a taskbar window";
    EXPECT_EQ(nullptr, GetWindow(dialog.m_hWnd, GW_OWNER)) << "without a parent window";
    for (const auto& skin : dialog.titleBar.images) EXPECT_NE(nullptr, skin) << "the skin's pictures";
    SRect close;
    dialog.titleBar.closeButton.GetRect(close, kRootLogical, 1);
    EXPECT_EQ(SRect(270, 6, 292, 28), close) << "22 x 22, 3 from the caption's right";
    EXPECT_FALSE(dialog.titleBar.minimizeButton.IsVisible()) << "shown only when asked for";
    std::unique_ptr<SDC> picture = dialog.framePanel.CreateSnapshot();
    const double s = c.scale;
    EXPECT_EQ(Opaque(0x3366CC), PixelAt(picture.get(), int(150 * s), int(100 * s)))
        << c.dpi << ": the content";
    EXPECT_EQ(Opaque(0xFFFFFF), PixelAt(picture.get(), int(150 * s), int(15 * s)))
        << c.dpi << ": the caption";
    EXPECT_EQ(0u, PixelAt(picture.get(), int(350 * s), int(100 * s))) << c.dpi << ": the strip";
    EXPECT_EQ(0u, PixelAt(picture.get(), int(302 * s), int(15 * s))) << c.dpi << ": beside the caption";
  }
}

TEST_F(DialogFrameTest, TheButtonRowTakesTheBottomOfTheContentAreaAndTheContentTheRest) {
  struct Case {
    int withButtons;
    SRect content;  // in the dialog panel, logical units
  } cases[] = {
      {1, SRect(5, 35, 295, 145)},
      {0, SRect(5, 35, 295, 195)},
  };
  for (const Case& c : cases) {
    WindowedContent content;
    SPopupDialog dialog(&content, L"Dialog", &owner);
    dialog.clientSize = SSize(300, 200);
    dialog.UpdateScale();
    dialog.withButtons = c.withButtons;
    ASSERT_TRUE(dialog.CreateModalWindow(nullptr, dialog.clientSize, 0));
    SRect area, row, seen;
    dialog.contentArea.GetRect(area, kRootLogical, 1);
    EXPECT_EQ(SRect(4, 34, 296, 196), area);
    content.GetRect(seen, kRootLogical, 1);
    EXPECT_EQ(c.content, seen) << "with buttons " << c.withButtons;
    EXPECT_EQ(c.withButtons, dialog.messageButtons.IsCreated());
    if (c.withButtons) {
      dialog.messageButtons.GetRect(row, kRootLogical, 1);
      EXPECT_EQ(SRect(5, 145, 295, 195), row) << "50 units along the bottom";
    }
    EXPECT_EQ(L"SContentPanel", content.GetName());
    EXPECT_EQ(dialog.m_hWnd, content.dialogWindow) << "the content was given the dialog's window";
    EXPECT_EQ(&dialog, content.sizeListener);
    content.SetSize(SSize(100, 100));
    RECT client{};
    dialog.GetClientRect(&client);
    EXPECT_EQ(400, client.right) << "the dialog keeps its size";
    dialog.DestroyWindow();
    EXPECT_EQ(nullptr, content.sizeListener) << "the content keeps no pointer to a dialog that went";
  }
}

TEST_F(DialogFrameTest, TheResultsSayWhatClosedTheDialog) {
  struct Case {
    const char* what;
    const char* click;  // "close" or the caption of a message button
    int result, buttons;
  } cases[] = {
      {"the close button", "close", 1, IDCLOSE},
      {"a message button", "No", 0, IDNO},
  };
  for (const Case& c : cases) {
    SPanel content;
    SPopupDialog dialog(&content, L"Dialog", &owner);
    dialog.clientSize = SSize(300, 200);
    dialog.UpdateScale();
    dialog.withButtons = 1;
    dialog.messageButtons.buttonSet = kMessageYesNo;
    dialog.messageButtons.frame = &dialog;
    Script script(clock);
    script.At(400, [&] {
      if (std::string(c.click) == "close")
        Click(&dialog.titleBar.closeButton);
      else
        Click(&dialog.messageButtons.buttons[1]);
    });
    script.Start();
    EXPECT_EQ(1, dialog.DoModal()) << c.what;
    EXPECT_EQ(c.result, dialog.result) << c.what;
    EXPECT_EQ(c.buttons, dialog.messageButtons.result) << c.what;
    EXPECT_GE(script.Now(), 700u) << c.what << ": through the closing animation";
    EXPECT_LT(script.Now(), 750u) << c.what;
  }
}

TEST_F(DialogFrameTest, WithoutARunningAnimationEngineDialogsAndPopupsOpenAndCloseAtOnce) {
  SAnimationEngine::SetEnabled(0);
  PlainDialog dialog(&owner);
  Script script(clock);
  int phase = -1;
  script.At(10, [&] { phase = dialog.framePanel.phase; });
  script.At(20, [&] { Key(&dialog, VK_ESCAPE); });
  script.Start();
  dialog.DoModal();
  EXPECT_EQ(0, phase) << "open at once";
  EXPECT_LT(script.Now(), 40u) << "Escape closed it at once";
  EXPECT_FALSE(script.TimedOut());

  SPopupFrame popup(&owner, 3, 0);
  popup.clientSize = SSize(200, 100);
  popup.UpdateScale();
  Script again(clock);
  bool zoomed = true;
  again.At(10, [&] {
    zoomed = popup.rootPanel.FindTransitionAnimation() != nullptr;
    popup.CloseWithAnimation();
  });
  again.Start();
  popup.DoModal();
  EXPECT_FALSE(zoomed);
  EXPECT_LT(again.Now(), 30u);
}

}  // namespace
