// The presentation notice on the toolkit's popups bench (fake clock, no display).
#include <gtest/gtest.h>

#include "app/features/PresentationBlockNotice.h"
#include "platform/afx/Dialog.h"
#include "lindra/Lindra.h"
#include "toolkit/popups/CorvexPopup.h"
#include "PopupsTestSupport.h"

namespace {

using namespace popups_test;

class PresentationBlockNoticeTest : public PopupsBench {};

TEST_F(PresentationBlockNoticeTest, ShowsTheLocalisedTextUntitledWithOkAlone) {
  PresentationBlockNotice notice(&owner);
  EXPECT_EQ(AfxGetStrRes(L"QIR_PRESENTATION_CANNOT_TRANSFER"), notice._text);
  EXPECT_NE(CString(L"QIR_PRESENTATION_CANNOT_TRANSFER"), notice._text) << "the key has a text";

  Script script(clock);
  std::wstring title = L"unset", message;
  bool leftShown = true, rightShown = false;
  script.At(300, [&] {
    ASSERT_NE(nullptr, CorvexPopup::s_current);
    title = CorvexPopup::s_current->panel.title;
    message = CorvexPopup::s_current->panel.message;
    leftShown = CorvexPopup::s_current->panel.leftButton.IsVisible();
    rightShown = CorvexPopup::s_current->panel.rightButton.IsVisible();
    Click(&CorvexPopup::s_current->panel.rightButton);
  });
  script.Start();
  EXPECT_EQ(IDOK, notice.ShowPopup());
  EXPECT_FALSE(script.TimedOut());
  EXPECT_EQ(L"", title);
  EXPECT_EQ(std::wstring(notice._text.GetString()), message);
  EXPECT_FALSE(leftShown);
  EXPECT_TRUE(rightShown);
  EXPECT_TRUE(CorvexPopup::s_isFree);
}

}  // namespace
