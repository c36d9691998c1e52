// The finish, maintenance and removal dialogs without a display: their texts, the choices they
// start with, what each way of ending them answers and reports, and the exports' answer when
// nothing can be shown.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "installer/dialogs/testing/DialogBench.h"
#include "installer/wizpane/pane/FinishDialogs.h"
#include "installer/wizpane/tests/WizpaneHost.h"
#include "platform/afx/AfxTest.h"

namespace {

using namespace win;
using namespace wizpane;
using installer_test::DialogBench;
using Act = installer_test::DialogDriving::Act;

class FinishDialogsTest : public DialogBench {};

TEST_F(FinishDialogsTest, BothFinishExportsShowTheUninstallTextsAndOnlyFinishEndsThem) {
  for (int mode : {1, 0}) {
    CDlgFinish dialog(1033, nullptr, mode);
    EXPECT_EQ(0, dialog.mode);
    EXPECT_EQ(L"Uninstall Complete", dialog.panel.Text(CDlgFinish::IDC_TITLE));
    EXPECT_EQ(L"InstallShield Wizard has finished uninstalling Morvane Pellow 3.\n",
              dialog.panel.Text(CDlgFinish::IDC_TEXT));
    // Escape and a close from outside change nothing; Finish ends it.
    EXPECT_EQ(1, Drive(dialog, {[](CTemplateDialog& d) { Key(&d, VK_ESCAPE); },
                                [](CTemplateDialog& d) { d.SendMessage(WM_CLOSE); }, ClickOn(IDOK)}));
  }
}

TEST_F(FinishDialogsTest, TheRebootDialogReportsWhetherRestartNowStayedChosen) {
  struct Case {
    const char* what;
    std::vector<Act> acts;
    int restartNow;
  } cases[] = {
      {"unchanged", {ClickOn(IDOK)}, 1},
      {"later", {ClickOn(CDlgFinishReboot::IDC_RESTART_LATER), ClickOn(IDOK)}, 0},
      {"later, then now again",
       {ClickOn(CDlgFinishReboot::IDC_RESTART_LATER), ClickOn(CDlgFinishReboot::IDC_RESTART_NOW), ClickOn(IDOK)},
       1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgFinishReboot dialog(1033, nullptr);
    EXPECT_EQ(L"Yes, I want to restart my computer now.", dialog.panel.Text(CDlgFinishReboot::IDC_RESTART_NOW));
    EXPECT_EQ(1, Drive(dialog, c.acts));
    EXPECT_EQ(c.restartNow, dialog.restartNow);
  }
}

TEST_F(FinishDialogsTest, TheRenewalDialogReportsItsTwoBoxesAndAThirdZero) {
  struct Case {
    std::vector<Act> acts;
    int shortcut, run;
  } cases[] = {
      {{ClickOn(IDOK)}, 1, 1},
      {{ClickOn(CDlgFinishRenewal::IDC_SHORTCUT), ClickOn(CDlgFinishRenewal::IDC_RUN), ClickOn(IDOK)}, 0, 0},
      {{ClickOn(CDlgFinishRenewal::IDC_RUN), ClickOn(IDOK)}, 1, 0},
  };
  for (Case& c : cases) {
    CDlgFinishRenewal dialog(1033, nullptr);
    dialog.third = 7;
    EXPECT_EQ(1, Drive(dialog, c.acts));
    EXPECT_EQ(c.shortcut, dialog.shortcut);
    EXPECT_EQ(c.run, dialog.run);
    EXPECT_EQ(0, dialog.third);
  }
}

TEST_F(FinishDialogsTest, TheMaintenanceDialogReportsTheChoiceAndAsksBeforeCancel) {
  {
    CDlgMaintenance dialog(1033, nullptr);
    EXPECT_FALSE(dialog.panel.IsControlEnabled(CDlgMaintenance::IDC_BACK));
    EXPECT_EQ(L"Morvane Pellow 3 Installation Management Program. You can edit current installation using this program. "
              L"Please select one of the options below.",
              dialog.panel.Text(2028));
    EXPECT_EQ(1, Drive(dialog, {ClickOn(IDOK)}));
    EXPECT_EQ(1, dialog.reinstall);
  }
  {
    CDlgMaintenance dialog(1033, nullptr);
    EXPECT_EQ(1, Drive(dialog, {ClickOn(CDlgMaintenance::IDC_REMOVE), ClickOn(IDOK)}));
    EXPECT_EQ(0, dialog.reinstall);
  }
  {
    // Cancel, No: it stays; Escape, Yes: it ends with 2 and reports nothing.
    CDlgMaintenance dialog(1033, nullptr);
    dialog.reinstall = 9;
    EXPECT_EQ(2, Drive(dialog, {[](CTemplateDialog& d) {
                                  test::SetMessageBoxAnswer(IDNO);
                                  Click(d.panel.Node(IDCANCEL));
                                },
                                [](CTemplateDialog& d) {
                                  test::SetMessageBoxAnswer(IDYES);
                                  Key(&d, VK_ESCAPE);
                                }}));
    EXPECT_EQ(9, dialog.reinstall);
    const std::vector<std::wstring> asked = TakeMessages();
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(L"Setup is not complete. Are you sure you want to exit setup?", asked[0]);
  }
}

TEST_F(FinishDialogsTest, TheRemovalQuestionReportsOnlyTheTemporaryFilesBox) {
  struct Case {
    const char* what;
    int driverOption;
    std::vector<Act> acts;
    int result, removeDriver, deleteTemporary;
  } cases[] = {
      {"Yes with the driver option", 1, {ClickOn(CDlgQuestionRemove::IDC_YES)}, 1, 0, 0},
      // The hidden driver box lies under it: a click there ticks the temporary files box.
      {"a click where the driver box would be", 1,
       {ClickOn(CDlgQuestionRemove::IDC_REMOVE_DRIVER), ClickOn(CDlgQuestionRemove::IDC_YES)}, 1, 0, 1},
      {"temporary files ticked", 0,
       {ClickOn(CDlgQuestionRemove::IDC_DELETE_TEMPORARY), ClickOn(CDlgQuestionRemove::IDC_YES)}, 1, 0, 1},
      {"No", 1, {ClickOn(CDlgQuestionRemove::IDC_NO)}, 2, 0, 0},
      {"the close box", 1, {[](CTemplateDialog& d) { d.PostMessage(WM_CLOSE); }}, 2, 0, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDlgQuestionRemove dialog(1033, nullptr, c.driverOption);
    EXPECT_EQ(c.driverOption != 0, dialog.panel.IsControlEnabled(CDlgQuestionRemove::IDC_REMOVE_DRIVER));
    EXPECT_EQ(c.result, Drive(dialog, c.acts));
    EXPECT_EQ(c.removeDriver, dialog.removeDriver);
    EXPECT_EQ(c.deleteTemporary, dialog.deleteTemporary);
    EXPECT_TRUE(TakeMessages().empty()) << "No ends it without a question";
  }
}

TEST(FinishDialogExportsTest, WithoutADisplayTheyAnswerMinusOneAndWriteNothing) {
  const auto& host = wizpane_test::Host();
  int a = 5, b = 5, c = 5;
  EXPECT_EQ(-1, host.Get<int(void*, unsigned)>("PellowFinishDialog")(nullptr, 1033));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned)>("PellowUninstallFinishDialog")(nullptr, 1033));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*)>("PellowFinishRebootDialog")(nullptr, 1033, &a));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*, int*, int*)>("PellowFinishDialogRenewal")(nullptr, 1033, &a, &b,
                                                                                              &c));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*)>("PellowMaintenanceDialog")(nullptr, 1033, &a));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*, int*, int)>("PellowQuestionRemoveDialog")(nullptr, 1033, &a, &b, 1));
  EXPECT_EQ(5, a);
  EXPECT_EQ(5, b);
  EXPECT_EQ(5, c);
}

}  // namespace
