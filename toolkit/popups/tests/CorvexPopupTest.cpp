// The common popup on the fake clock: what each button of each set answers, its design
// height, one popup at a time, a popup whose window cannot be made, and closing from outside
// with a popup of its own on top.
#include <gtest/gtest.h>

#include "PopupsTestSupport.h"
#include "platform/afx/Dialog.h"
#include "toolkit/popups/CorvexPopup.h"

namespace {

using namespace popups_test;

class CorvexPopupTest : public PopupsBench {
 protected:
  void TearDown() override {
    EXPECT_TRUE(CorvexPopup::s_isFree) << "every Show gives its slot back";
    EXPECT_EQ(nullptr, CorvexPopup::s_current);
    PopupsBench::TearDown();
  }
  // Show with the arguments most callers pass: animated, centred over the owner, owned.
  int Show(int style, int set, int answerYes, const std::wstring& message = L"A short message.",
           int* check = nullptr) {
    int ignored = -1;
    return CorvexPopup::Show(&owner, style, L"Title", message, 1, check ? check : &ignored, set, 0, 0, 1, 0,
                             answerYes, 1);
  }
};

TEST_F(CorvexPopupTest, EachButtonAnswersWhatItsSetSays) {
  struct Case {
    const char* what;
    int style, set, answerYes;
    const char* button;  // clicked 300 ms after the popup opened; null: closed from outside
    bool leftShown, rightShown;
    int answer;
  } cases[] = {
      {"set 0, answerYes 1: yes", 3, 0, 1, "ButtonRight", true, true, IDYES},
      {"set 0, answerYes 1: cancel", 3, 0, 1, "ButtonLeft", true, true, IDCANCEL},
      {"set 0: OK", 3, 0, 0, "ButtonRight", true, true, IDOK},
      {"set 1: OK alone", 3, 1, 0, "ButtonRight", false, true, IDOK},
      {"set 2: retry", 1, 2, 0, "ButtonRight", true, true, IDRETRY},
      {"set 2: cancel", 1, 2, 0, "ButtonLeft", true, true, IDCANCEL},
      {"the close button", 1, 0, 1, "CloseButton", true, true, IDCLOSE},
      {"no buttons, closed from outside", 3, 5, 0, nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    Script script(clock);
    bool left = false, right = false;
    uint64_t clickedAt = 0;
    script.At(300, [&] {
      CorvexPopup* popup = CorvexPopup::s_current;
      ASSERT_NE(nullptr, popup) << c.what;
      left = popup->panel.leftButton.IsVisible() != 0;
      right = popup->panel.rightButton.IsVisible() != 0;
      clickedAt = script.Now();
      if (!c.button)
        popup->ClosePopup();
      else if (std::string(c.button) == "CloseButton")
        Click(&popup->titleBar.closeButton);
      else
        Click(std::string(c.button) == "ButtonLeft" ? &popup->panel.leftButton : &popup->panel.rightButton);
    });
    script.Start();
    EXPECT_EQ(c.answer, Show(c.style, c.set, c.answerYes)) << c.what;
    EXPECT_EQ(c.leftShown, left) << c.what;
    EXPECT_EQ(c.rightShown, right) << c.what;
    // The posted WM_CLOSE ends the loop at once, before the zoom out has run.
    EXPECT_LT(script.Now(), clickedAt + 50) << c.what;
  }
}

TEST_F(CorvexPopupTest, TheButtonsOfTwoStandSideBySideAndOneStandsInTheMiddle) {
  struct Case {
    const char* what;
    int style, set;
    SRect left, right;  // in the popup's root, logical units; left empty when hidden
  } cases[] = {
      {"rounded, two buttons", 3, 0, SRect(43, 140, 198, 176), SRect(202, 140, 357, 176)},
      {"captioned, two buttons", 1, 2, SRect(45, 139, 200, 175), SRect(201, 139, 356, 175)},
      {"rounded, one button", 3, 1, SRect(), SRect(123, 140, 278, 176)},
  };
  for (const Case& c : cases) {
    CorvexPopup popup(&owner, c.style, L"Title", L"A short message.", 1, c.set, 0, 0, 0, 0);
    ASSERT_TRUE(popup.CreateModalWindow(nullptr, popup.clientSize, 0)) << c.what;
    SRect left, right;
    popup.panel.leftButton.GetRect(left, kRootLogical, 1);
    popup.panel.rightButton.GetRect(right, kRootLogical, 1);
    if (c.left.Width() > 0) {
      EXPECT_EQ(c.left, left) << c.what;
    }
    EXPECT_EQ(c.right, right) << c.what;
    EXPECT_EQ(c.style == 1, popup.titleBar.IsCreated() != 0) << c.what;
    if (popup.titleBar.IsCreated()) {
      EXPECT_FALSE(popup.titleBar.minButton.IsVisible()) << c.what << ": a common popup is not minimised";
    }
  }
}

TEST_F(CorvexPopupTest, TheHeightFollowsTheLinesOfTheMessageAndTheTitle) {
  struct Case {
    int style, lines, lineHeight, titleHeight, height;
  } cases[] = {
      {3, 9, 17, 20, 283},                       // nine lines under a title
      {3, 1, 17, 20, 200},                       // a short message
      {1, 9, 17, 20, 296},                       // captioned: no title in the body
      {1, 3, 17, 20, 200}, {0, 9, 17, 20, 200},  // a bare popup
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.height, CorvexPopup::DesignHeight(c.style, c.lines, c.lineHeight, c.titleHeight))
        << "style " << c.style << ", " << c.lines << " lines";

  // Measured with the popup's fonts: a short message keeps 200, a long one grows it.
  CorvexPopup shortOne(&owner, 3, L"Title", L"A short message.", 1, 0, 0, 0, 0, 0);
  EXPECT_EQ(SSize(400, 200).width, shortOne.clientSize.width);
  EXPECT_EQ(200, shortOne.clientSize.height);
  std::wstring words;
  for (int i = 0; i < 60; ++i) words += L"message ";
  CorvexPopup longOne(&owner, 3, L"Title", words, 1, 0, 0, 0, 0, 0);
  CorvexPopup longer(&owner, 3, L"Title", words + words, 1, 0, 0, 0, 0, 0);
  EXPECT_GT(longOne.clientSize.height, 200);
  EXPECT_GT(longer.clientSize.height, longOne.clientSize.height);

  // The window is the design size times the UI scale.
  SetDisplayValuesFromDpi(144, 144);
  CorvexPopup scaled(&owner, 3, L"Title", L"A short message.", 1, 0, 0, 0, 0, 0);
  ASSERT_TRUE(scaled.CreateModalWindow(nullptr, scaled.clientSize, 0));
  RECT window{};
  scaled.GetWindowRect(&window);
  EXPECT_EQ(600, window.right - window.left);
  EXPECT_EQ(300, window.bottom - window.top);
}

TEST_F(CorvexPopupTest, ASecondPopupWhileOneShowsAnswers8AtOnceAndBringsTheOpenOneForward) {
  Script script(clock);
  int second = -1;
  uint64_t before = 0, after = 1;
  HWND active = nullptr, first = nullptr;
  script.At(300, [&] {
    first = CorvexPopup::s_current->m_hWnd;
    owner.SetActiveWindow();
    before = script.Now();
    second = Show(3, 1, 0);
    after = script.Now();
    active = GetActiveWindow();
  });
  script.At(400, [&] { Click(&CorvexPopup::s_current->panel.rightButton); });
  script.Start();
  EXPECT_EQ(IDOK, Show(3, 1, 0)) << "the first one goes on to its own answer";
  EXPECT_EQ(IDCLOSE, second);
  EXPECT_EQ(before, after) << "without a loop of its own";
  EXPECT_EQ(first, active);
}

TEST_F(CorvexPopupTest, APopupWhoseWindowCannotBeMadeAnswers8AndFreesTheSlot) {
  // An owner whose window has gone: the popup's window cannot be made with it.
  CWnd gone;
  gone.m_hWnd = CreateWindowExW(0, AfxRegisterWndClass(0), L"gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(nullptr, gone.m_hWnd);
  ::win::DestroyWindow(gone.m_hWnd);
  Script script(clock, 1000);
  script.Start();
  int check = -1;
  EXPECT_EQ(IDCLOSE, CorvexPopup::Show(&gone, 3, L"Title", L"Message", 1, &check, 0, 0, 0, 1, 0, 0, 1));
  gone.m_hWnd = nullptr;
  EXPECT_EQ(0, check);
  EXPECT_FALSE(script.TimedOut()) << "no loop ran";
  EXPECT_TRUE(CorvexPopup::s_isFree);
  EXPECT_EQ(nullptr, CorvexPopup::s_current);

  // The next one shows.
  script.At(300, [&] { Click(&CorvexPopup::s_current->panel.leftButton); });
  EXPECT_EQ(IDCANCEL, Show(3, 0, 0));
}

TEST_F(CorvexPopupTest, ClosingFromOutsideClosesThePopupOnItsOwnTopAndAnswers0) {
  Script script(clock);
  SPopupFrame* onTop = nullptr;
  bool innerEnded = false;
  script.At(300, [&] {
    SPopupFrame inner(CorvexPopup::s_current, 3, 0);
    inner.clientSize = SSize(200, 100);
    inner.UpdateScale();
    onTop = &inner;
    inner.DoModal();
    innerEnded = true;
    onTop = nullptr;
  });
  bool enabledPopupFound = false;
  script.At(600, [&] {
    ASSERT_NE(nullptr, onTop);
    enabledPopupFound = GetWindow(CorvexPopup::s_current->m_hWnd, GW_ENABLEDPOPUP) == onTop->m_hWnd;
    CorvexPopup::s_current->ClosePopup();
    EXPECT_TRUE(CorvexPopup::s_isFree) << "the slot is free at once";
  });
  script.Start();
  EXPECT_EQ(0, Show(3, 0, 0));
  EXPECT_TRUE(enabledPopupFound);
  EXPECT_TRUE(innerEnded);
  EXPECT_LT(script.Now(), 650u);
}

}  // namespace
