// The connected-phone dialog and the test window without a display: their texts by language,
// the answers of their buttons and of closing, the exit question, and the log of the scans.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "installer/dialogs/testing/DialogBench.h"
#include "installer/wizpane/pane/CCheckConnectedPhone.h"
#include "installer/wizpane/pane/StringTable.h"
#include "installer/wizpane/tests/UsbTreeFixture.h"
#include "platform/afx/AfxTest.h"
#include "platform/win/Window.h"
#include "toolkit/controls/STextButton.h"

namespace {

using namespace win;
using namespace wizpane;
using installer_test::DialogBench;
using installer_test::DialogDriving;
using installer_test::InLoop;
using Dlg = CDlgCheckConnectedPhone;

class PhoneDialogTest : public DialogBench {
 protected:
  static std::wstring Caption(CTemplateDialog& dialog, int id) {
    auto* button = dynamic_cast<STextButton*>(dialog.panel.Node(id));
    return button ? button->GetCaption() : L"(no button)";
  }
};

TEST_F(PhoneDialogTest, TheTextsAreTheLanguagesWithThePhoneDialogsProductName) {
  for (LANGID language : {LANGID(1042), LANGID(1033), LANGID(1031)}) {
    SCOPED_TRACE(language);
    Dlg dialog(language, nullptr);
    ASSERT_TRUE(dialog.CreateModalWindow(nullptr, dialog.clientSize, 0));
    EXPECT_EQ(L"Morvane Kelda Setup", WindowText(dialog.m_hWnd));
    EXPECT_EQ(LoadDialogString(language, IDS_CHECKING_DEVICE), dialog.panel.Text(Dlg::IDC_TITLE));
    EXPECT_EQ(LoadDialogString(language, IDS_PHONE_CONNECTED), dialog.panel.Text(Dlg::IDC_SUBTITLE));
    EXPECT_EQ(LoadDialogString(language, IDS_PHONE_CONNECTED_NOTICE), dialog.panel.Text(Dlg::IDC_NOTICE));
    EXPECT_EQ(std::vector<std::wstring>{LoadDialogString(language, IDS_MOBILE_DEVICE)},
              dialog.panel.Rows(Dlg::IDC_DEVICES));
    EXPECT_EQ(LoadDialogString(language, IDS_RETRY), Caption(dialog, Dlg::IDC_RETRY));
    EXPECT_EQ(LoadDialogString(language, IDS_IGNORE), Caption(dialog, Dlg::IDC_IGNORE));
    EXPECT_EQ(LoadDialogString(language, IDS_EXIT), Caption(dialog, Dlg::IDC_EXIT));
    EXPECT_FALSE(dialog.panel.IsControlEnabled(Dlg::IDC_IGNORE));
    EXPECT_TRUE(dialog.panel.IsControlEnabled(Dlg::IDC_RETRY));
    dialog.DestroyWindow();
  }
  // Product texts of this dialog name the phone without the version.
  EXPECT_EQ(LoadDialogString(1033, 205, kPhoneDialogProductText).rfind(L"Morvane Pellow is", 0), 0u);
}

TEST_F(PhoneDialogTest, RetryEndsWithFourAndExitAsksFirst) {
  struct Case {
    const char* what;
    int answer;  // of the exit question
    int result;
    size_t questions;
    std::function<void(CTemplateDialog&)> act;
  } cases[] = {
      {"Retry", IDYES, 4, 0, [](CTemplateDialog& d) { Click(d.panel.Node(Dlg::IDC_RETRY)); }},
      {"Return on the default button", IDYES, 4, 0, [](CTemplateDialog& d) { Key(&d, VK_RETURN); }},
      {"Exit, then Yes", IDYES, 2, 1, [](CTemplateDialog& d) { Click(d.panel.Node(Dlg::IDC_EXIT)); }},
      {"Escape, then Yes", IDYES, 2, 1, [](CTemplateDialog& d) { Key(&d, VK_ESCAPE); }},
      {"a close from outside, then Yes", IDYES, 2, 1, [](CTemplateDialog& d) { d.PostMessage(WM_CLOSE); }},
      {"Exit, then No, then Retry", IDNO, 4, 1,
       [](CTemplateDialog& d) {
         Click(d.panel.Node(Dlg::IDC_EXIT));
         Click(d.panel.Node(Dlg::IDC_RETRY));
       }},
      {"Ignore is disabled", IDYES, 4, 0,
       [](CTemplateDialog& d) {
         Click(d.panel.Node(Dlg::IDC_IGNORE));
         Click(d.panel.Node(Dlg::IDC_RETRY));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::SetMessageBoxAnswer(c.answer);
    Dlg dialog(1033, nullptr);
    InLoop loop(dialog, {[] {}, [&] { c.act(dialog); }});
    EXPECT_EQ(c.result, loop.Run());
    EXPECT_FALSE(loop.TimedOut());
    const std::vector<std::wstring> boxes = TakeMessages();
    ASSERT_EQ(c.questions, boxes.size());
    if (c.questions) EXPECT_EQ(LoadDialogString(1033, IDS_EXIT_QUESTION), boxes[0]);
  }
}

class TestWindowTest : public wizpane_test::UsbTreeFixture, public DialogDriving {
 protected:
  void SetUp() override {
    UsbTreeFixture::SetUp();
    Begin();
  }
  void TearDown() override {
    End();
    UsbTreeFixture::TearDown();
  }
};

TEST_F(TestWindowTest, ScansFillTheLogOncePeriodicallyAndCloseEndsWithOne) {
  Plug("1-2.3", "04e8", "6860");
  CCheckPhoneTestWindow window(1033, nullptr);
  using W = CCheckPhoneTestWindow;
  std::wstring afterOne, afterTimer, periodicCaption;
  int periodic = -1;
  InLoop loop(window, {[] {},
                       [&] { Click(window.panel.Node(W::IDC_SCAN_ONCE)); },
                       [&] {
                         afterOne = window.panel.Text(W::IDC_LOG);
                         Click(window.panel.Node(W::IDC_PERIODIC));
                         periodic = window.check.periodic;
                         periodicCaption = dynamic_cast<STextButton*>(window.panel.Node(W::IDC_PERIODIC))->GetCaption();
                         // A tick of the periodic scan, at once.
                         window.SendMessage(WM_TIMER, W::kScanTimer, 0);
                       },
                       [&] {
                         afterTimer = window.panel.Text(W::IDC_LOG);
                         Click(window.panel.Node(W::IDC_PERIODIC));
                       },
                       [&] { Click(window.panel.Node(W::IDC_CLOSE)); }});
  const int result = loop.Run();
  EXPECT_FALSE(loop.TimedOut());
  EXPECT_EQ(1, result);
  const std::wstring scan = L"***** Find morvane device *****\r\n";
  EXPECT_EQ(L"Pre-Device Connected : 0, Device Connected : 2, Hubs Connected: 1\r\n" + scan, afterOne);
  EXPECT_EQ(afterOne + L"Pre-Device Connected : 2, Device Connected : 2, Hubs Connected: 1\r\n" + scan, afterTimer);
  EXPECT_EQ(1, periodic);
  EXPECT_EQ(L"Stop", periodicCaption);
  EXPECT_EQ(0, window.check.periodic);
}

}  // namespace
