// The language, files-in-use and additional-components dialogs without a display: the rows
// they start with, the choices they report and the buttons each state allows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "installer/dialogs/testing/DialogBench.h"
#include "installer/wizpane/pane/SetupDialogs.h"
#include "installer/wizpane/tests/TestPictures.h"
#include "installer/wizpane/tests/WizpaneHost.h"
#include "platform/afx/AfxTest.h"

namespace {

using namespace win;
using namespace wizpane;
using installer_test::DialogBench;
using Act = installer_test::DialogDriving::Act;
using Language = CDlgPellowSelectLanguage;
using Option = CDlgSelectOption;

class SetupDialogsTest : public DialogBench {
 protected:
  static std::wstring Chosen(Language& d) {
    const int row = d.panel.Selected(Language::IDC_LANGUAGES);
    return row < 0 ? L"(none)" : d.panel.Rows(Language::IDC_LANGUAGES)[size_t(row)];
  }
};

TEST_F(SetupDialogsTest, TheLanguageDialogStartsAtItsLanguageAndReportsTheChosenRow) {
  {
    Language dialog(2057, nullptr);
    EXPECT_EQ(42u, dialog.panel.Rows(Language::IDC_LANGUAGES).size());
    EXPECT_EQ(L"English(UK)", Chosen(dialog));
    EXPECT_EQ(1, Drive(dialog, {ClickOn(IDOK)}));
    EXPECT_EQ(2057, dialog.chosen);
  }
  {
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    Language dialog(0, nullptr);
    if (before)
      setenv("LC_ALL", saved.c_str(), 1);
    else
      unsetenv("LC_ALL");
    EXPECT_EQ(L"\uD55C\uAD6D\uC5B4", Chosen(dialog)) << "language 0: the thread's";
    // Up chooses the row before in the sorted list.
    const int start = dialog.panel.Selected(Language::IDC_LANGUAGES);
    EXPECT_EQ(1, Drive(dialog, {[](CTemplateDialog& d) { d.panel.Node(Language::IDC_LANGUAGES)->SetFocus(); },
                                [](CTemplateDialog& d) { Key(&d, VK_UP); }, ClickOn(IDOK)}));
    EXPECT_EQ(int(dialog.panel.RowData(Language::IDC_LANGUAGES, start - 1)), dialog.chosen);
    EXPECT_GT(start, 0);
  }
  {
    Language dialog(1027, nullptr);
    EXPECT_EQ(L"(none)", Chosen(dialog)) << "a language the setup does not offer";
    EXPECT_EQ(1, Drive(dialog, {ClickOn(IDOK)}));
    EXPECT_EQ(-1, dialog.chosen);
  }
  {
    Language dialog(1033, nullptr);
    EXPECT_EQ(2, Drive(dialog, {[](CTemplateDialog& d) {
                                  test::SetMessageBoxAnswer(IDNO);
                                  Click(d.panel.Node(IDCANCEL));
                                },
                                [](CTemplateDialog& d) {
                                  test::SetMessageBoxAnswer(IDYES);
                                  Click(d.panel.Node(IDCANCEL));
                                }}));
    EXPECT_EQ(1033, dialog.chosen) << "written on Next only";
    EXPECT_EQ(2u, TakeMessages().size());
  }
}

TEST_F(SetupDialogsTest, TheProgramListSplitsAtItsCommas) {
  struct Case {
    std::wstring list;
    std::vector<std::wstring> rows;
  } cases[] = {
      {L",Editor,Player,", {L"Editor", L"Player"}},
      {L",,Editor, Player", {L"Editor", L" Player"}},
      {L"Editor", {L"Editor"}},
      {L"", {L""}},
      {L",,,", {L""}},
      {L"a,,b", {L"a", L"", L"b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rows, CDlgFileInUse::SplitPrograms(c.list)) << c.list.size();
  CDlgFileInUse dialog(1033, nullptr, L"Zeta,Alpha");
  EXPECT_EQ((std::vector<std::wstring>{L"Alpha", L"Zeta"}), dialog.panel.Rows(CDlgFileInUse::IDC_PROGRAMS))
      << "the list box sorts its rows";
  EXPECT_FALSE(dialog.panel.IsControlEnabled(IDOK)) << "Ignore";
  EXPECT_EQ(4, Drive(dialog, {ClickOn(IDOK), ClickOn(CDlgFileInUse::IDC_RETRY)}));
  CDlgFileInUse other(1033, nullptr, L"Editor");
  test::SetMessageBoxAnswer(IDYES);
  EXPECT_EQ(2, Drive(other, {[](CTemplateDialog& d) { Key(&d, VK_ESCAPE); }}));
  EXPECT_EQ(1u, TakeMessages().size());
}

TEST_F(SetupDialogsTest, TheComponentsDialogOffersWhatTheInternetAndTheCodecAllow) {
  {
    // Without the Internet only Retry and Skip work.
    Option dialog(1033, nullptr, 0, 1);
    EXPECT_FALSE(dialog.panel.IsControlEnabled(IDOK));
    EXPECT_TRUE(dialog.panel.IsControlEnabled(Option::IDC_SKIP));
    EXPECT_FALSE(dialog.panel.IsControlEnabled(Option::IDC_DRIVER));
    EXPECT_FALSE(dialog.panel.IsChecked(Option::IDC_CODEC));
    dialog.driver = 9;
    EXPECT_EQ(4, Drive(dialog, {ClickOn(IDOK), ClickOn(Option::IDC_RETRY)}));
    EXPECT_EQ(9, dialog.driver) << "written on Next only";
  }
  {
    // With it and the codec needed: the codec starts ticked, so Next works; clearing it
    // allows Skip.
    Option dialog(1033, nullptr, 1, 1);
    EXPECT_TRUE(dialog.panel.IsChecked(Option::IDC_CODEC));
    EXPECT_TRUE(dialog.panel.IsControlEnabled(IDOK));
    EXPECT_FALSE(dialog.panel.IsControlEnabled(Option::IDC_SKIP));
    EXPECT_EQ(2, Drive(dialog, {ClickOn(Option::IDC_CODEC), ClickOn(Option::IDC_SKIP)}));
  }
  {
    Option dialog(1033, nullptr, 1, 1);
    EXPECT_EQ(1, Drive(dialog, {ClickOn(Option::IDC_DRIVER), ClickOn(IDOK)}));
    EXPECT_EQ(1, dialog.driver);
    EXPECT_EQ(1, dialog.codec);
    EXPECT_EQ(0, dialog.airMessage);
  }
  {
    // The codec not needed: only the driver shows, and Next waits for it.
    Option dialog(1033, nullptr, 1, 0);
    EXPECT_FALSE(dialog.panel.IsControlEnabled(IDOK));
    EXPECT_FALSE(dialog.panel.IsControlEnabled(Option::IDC_CODEC));
    EXPECT_FALSE(dialog.panel.IsControlEnabled(Option::IDC_RETRY));
    EXPECT_EQ(1, Drive(dialog, {ClickOn(IDOK), ClickOn(Option::IDC_DRIVER), ClickOn(IDOK)}));
    EXPECT_EQ(1, dialog.driver);
    EXPECT_EQ(1, dialog.codec) << "the hidden codec box started ticked";
  }
}

TEST_F(SetupDialogsTest, WithoutTheInternetTheWarningStandsLeftOfTheNotice) {
  const std::string folder = std::string(std::getenv("KELDA_ROOT")) + "/option-resources";
  wizpane_test::WritePicture(folder, 2060, 16, 20);
  test::SetResourceFolder(folder);
  Option offline(1033, nullptr, 0, 1);
  Option online(1033, nullptr, 1, 1);
  test::SetResourceFolder({});
  ASSERT_EQ(1u, offline.panel.pictures.size());
  const SRect notice = CTemplatePanel::ControlRect({0, ControlKind::kText, 27, 184, 231, 36, L""});
  const SRect at = offline.panel.pictures[0].rect;
  EXPECT_DOUBLE_EQ(notice.left - 5, at.right);
  EXPECT_DOUBLE_EQ(16, at.Width());
  EXPECT_DOUBLE_EQ(notice.top, at.top);
  EXPECT_DOUBLE_EQ(20, at.Height());
  EXPECT_TRUE(online.panel.pictures.empty());
}

TEST(SetupDialogExportsTest, WithoutADisplayTheyAnswerMinusOneAndWriteNothing) {
  const auto& host = wizpane_test::Host();
  int a = 5, b = 5, c = 5;
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*)>("PellowLanguageDialog")(nullptr, 0, &a));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, const char*)>("PellowFileInUseDialog")(nullptr, 0, "Editor"));
  EXPECT_EQ(-1, host.Get<int(void*, unsigned, int*, int*, int*, int, int)>("PellowSelectOptionDialog")(
                    nullptr, 0, &a, &b, &c, 1, 1));
  EXPECT_EQ(5, a);
  EXPECT_EQ(5, b);
  EXPECT_EQ(5, c);
}

}  // namespace
