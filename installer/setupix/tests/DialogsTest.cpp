// The string table by language, and the two dialogs without a display: the driver error
// dialog's texts, layout and answers, and the test dialog's buttons with names and addresses
// typed into its edits, which go through the library's exact-name and HTTPS rules. Without a
// display the exported calls answer -1 at once.
#include <gtest/gtest.h>

#include <string>

#include "installer/setupix/plugin/Dialogs.h"
#include "installer/setupix/plugin/StringTable.h"
#include "installer/dialogs/testing/DialogBench.h"
#include "installer/setupix/tests/ProcessCopies.h"
#include "installer/setupix/tests/TlsPeerFixture.h"
#include "platform/text/Convert.h"
#include "platform/win/Input.h"
#include "platform/win/Window.h"
#include "platform/win/WinIpc.h"
#include "toolkit/controls/STextButton.h"

namespace {

using namespace win;
using setupix_test::Alive;
using installer_test::DialogBench;
using setupix_test::Host;
using installer_test::InLoop;

using Dlg = CSetupixTestDlg;

TEST(StringTableTest, LanguagesHoldTheirTextsAndFallBackToUsEnglish) {
  struct Case {
    LANGID language;
    unsigned id;
    std::wstring text;
  };
  const Case cases[] = {
      {1031, IDS_REBOOT_NOW, L"Jetzt neu starten"},
      {1031, IDS_CANCEL, L"Abbrechen"},
      {1042, IDS_REBOOT_NOW, L"\uB2E4\uC2DC \uC2DC\uC791"},
      {1031, IDS_APP_TITLE, L"Morvane Kelda "},
      {2052, IDS_APP_TITLE, L"Duetto "},
      {1033, IDS_CONFIRM_CLOSE,
       L"Morvane Kelda  is running.\nPlease press [OK] to close and install Morvane Kelda ."},
      {1036, IDS_DRIVER_ERROR, L"An error occurred during the installation of the driver."},
      {1033, 57346, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, LoadSetupixString(c.id, c.language)) << c.language << " " << c.id;
}

// --- The driver error dialog -------------------------------------------------------------------

class DriverErrorDialogTest : public DialogBench {
 protected:
  static std::wstring Caption(CTemplateDialog& dialog, int id) {
    auto* button = dynamic_cast<STextButton*>(dialog.panel.Node(id));
    return button ? button->GetCaption() : L"(no button)";
  }
  static std::wstring Label(CTemplateDialog& dialog, int id) {
    auto* label = dynamic_cast<SLabel*>(dialog.panel.Node(id));
    return label ? label->text : L"(no label)";
  }
};

TEST_F(DriverErrorDialogTest, TheControlsShowTheLanguagesTextsWhereTheTemplatePutsThem) {
  const std::wstring first = L"An error occurred during the installation of the driver.";
  const std::wstring second =
      L"To install the driver properly, you must restart your computer. To cancel the installation, press "
      L"the "
      L"[Cancel] button.";
  struct Case {
    LANGID language;
    std::wstring ok, cancel;
  } cases[] = {
      {1031, L"Jetzt neu starten", L"Abbrechen"},
      {1042, L"\uB2E4\uC2DC \uC2DC\uC791", L"\uCDE8\uC18C"},
      {1033, L"Reboot now", L"Cancel"},
      // Chinese (PRC) names the product otherwise in its title, not in the caption.
      {2052, L"Reboot now", L"Cancel"},
  };
  for (const Case& c : cases) {
    CDriverInstallErrorDialog dialog(c.language, nullptr);
    ASSERT_TRUE(dialog.CreateModalWindow(nullptr, dialog.clientSize, 0)) << c.language;
    EXPECT_EQ(L"Morvane Kelda", WindowText(dialog.m_hWnd)) << c.language;
    EXPECT_EQ(L"Morvane Kelda", dialog.captionLabel.text) << c.language;
    EXPECT_EQ(c.ok, Caption(dialog, IDOK)) << c.language;
    EXPECT_EQ(c.cancel, Caption(dialog, IDCANCEL)) << c.language;
    EXPECT_EQ(first, Label(dialog, CDriverInstallErrorDialog::IDC_FIRST_TEXT)) << c.language;
    EXPECT_EQ(second, Label(dialog, CDriverInstallErrorDialog::IDC_SECOND_TEXT)) << c.language;
    // Clicks on the window land where the template puts each control (buttons may grow to
    // their caption to the right).
    for (const DialogControl& control : dialog.panel.Controls()) {
      SWindowBase* node = dialog.panel.Node(control.id);
      if (control.kind == ControlKind::kInfoIcon) continue;
      ASSERT_NE(nullptr, node) << control.id;
      SRect seen;
      node->GetRect(seen, kRootLogical, 1);
      const SRect wanted = CTemplateDialog::ControlRectInWindow(control);
      EXPECT_NEAR(wanted.left, seen.left, 0.5) << control.id;
      EXPECT_NEAR(wanted.top, seen.top, 0.5) << control.id;
      EXPECT_NEAR(wanted.bottom, seen.bottom, 0.5) << control.id;
      EXPECT_GE(seen.right + 0.5, wanted.right) << control.id;
    }
    EXPECT_EQ(dialog.panel.Node(IDOK), dialog.agent.GetFocusTarget())
        << "the first push button has the focus";
    dialog.DestroyWindow();
  }
}

TEST_F(DriverErrorDialogTest, TheAnswerSaysWhatClosedTheDialog) {
  struct Case {
    const char* what;
    int result;
    std::function<void(CTemplateDialog&)> close;
  } cases[] = {
      {"Reboot now", 1, [](CTemplateDialog& d) { Click(d.panel.Node(IDOK)); }},
      {"Cancel", 2, [](CTemplateDialog& d) { Click(d.panel.Node(IDCANCEL)); }},
      {"Return on the default button", 1, [](CTemplateDialog& d) { Key(&d, VK_RETURN); }},
      {"Return once Tab moved to Cancel", 2,
       [](CTemplateDialog& d) {
         Key(&d, VK_TAB);
         Key(&d, VK_RETURN);
       }},
      {"Space on the default button", 1, [](CTemplateDialog& d) { Key(&d, VK_SPACE); }},
      {"Escape", 2, [](CTemplateDialog& d) { Key(&d, VK_ESCAPE); }},
      {"the close button", 2, [](CTemplateDialog& d) { Click(&d.titleBar.closeButton); }},
      {"a close from outside", 2, [](CTemplateDialog& d) { d.PostMessage(WM_CLOSE); }},
  };
  for (const Case& c : cases) {
    CDriverInstallErrorDialog dialog(1033, nullptr);
    InLoop loop(dialog, {[&] { c.close(dialog); }});
    EXPECT_EQ(c.result, loop.Run()) << c.what;
    EXPECT_FALSE(loop.TimedOut()) << c.what;
    EXPECT_EQ(nullptr, dialog.m_hWnd) << c.what << ": the window is gone";
  }
}

TEST_F(DriverErrorDialogTest, TheOwnerIsDisabledWhileItShowsAndAClickWhileItClosesChangesNothing) {
  CWnd owner;
  ASSERT_TRUE(
      owner.CreateEx(0, AfxRegisterWndClass(0), L"Installer", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
  owner.ShowWindow(SW_SHOW);
  // With the animations on, the dialog takes 300 ms to close: the second click comes meanwhile.
  SAnimationEngine::SetEnabled(1);
  CDriverInstallErrorDialog dialog(1033, owner.m_hWnd);
  BOOL enabledMeanwhile = TRUE;
  InLoop loop(dialog, {[&] {
                enabledMeanwhile = IsWindowEnabled(owner.m_hWnd);
                Click(dialog.panel.Node(IDOK));
                Click(dialog.panel.Node(IDCANCEL));
                Key(&dialog, VK_ESCAPE);
              }});
  EXPECT_EQ(1, loop.Run());
  EXPECT_FALSE(loop.TimedOut());
  EXPECT_FALSE(enabledMeanwhile);
  EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
  owner.DestroyWindow();
}

// --- The test dialog ---------------------------------------------------------------------------

class SetupixTestDlgTest : public setupix_test::TlsPeerFixture, public installer_test::DialogDriving {
 protected:
  void SetUp() override {
    TlsPeerFixture::SetUp();
    Begin();
  }
  void TearDown() override {
    End();
    TlsPeerFixture::TearDown();
  }
  // Typed into the edit after its old text is taken away with Backspace.
  static void TypeInto(Dlg& dialog, int edit, const std::u16string& text) {
    Click(dialog.panel.Node(edit));
    Key(&dialog, VK_END);
    for (size_t n = dialog.panel.Text(edit).size(); n > 0; --n) Key(&dialog, VK_BACK);
    Type(&dialog, text);
  }
};

TEST_F(SetupixTestDlgTest, TheProcessButtonsActOnTheTypedNameByTheExactNameRule) {
  setupix_test::ProcessCopies copies;
  ASSERT_NO_FATAL_FAILURE(copies.Make({"dlg-notepad"}));
  auto notepad = copies.Start("dlg-notepad");
  const std::wstring ask = LoadSetupixString(IDS_CONFIRM_CLOSE, 1033);
  const std::wstring prompt = L"Enter the name of a process.";
  struct Case {
    std::u16string typed;
    int button;
    int answer;  // of the confirmation
    std::vector<std::wstring> shown;
    bool alive;  // the copy afterwards
  } cases[] = {
      {u"", Dlg::IDC_IS_EXIST_PROCESS, IDOK, {prompt}, true},
      {u"", Dlg::IDC_PROCESS_KILL, IDOK, {prompt}, true},
      {u"dlg-note", Dlg::IDC_IS_EXIST_PROCESS, IDOK, {L"IsExistProcess - 0"}, true},
      {u"  DLG-NOTEPAD ", Dlg::IDC_IS_EXIST_PROCESS, IDOK, {L"IsExistProcess - 1"}, true},
      {u"dlg-note", Dlg::IDC_PROCESS_KILL, IDOK, {L"ProcessKill - 0"}, true},
      {u"dlg-notepad", Dlg::IDC_PROCESS_KILL, IDCANCEL, {ask, L"ProcessKill - 0"}, true},
      {u"DLG-NOTEPAD.exe", Dlg::IDC_PROCESS_KILL, IDOK, {ask, L"ProcessKill - 1"}, false},
      {u"dlg-notepad", Dlg::IDC_IS_EXIST_PROCESS, IDOK, {L"IsExistProcess - 0"}, false},
  };
  Dlg dialog;
  std::vector<std::function<void()>> steps;
  std::vector<std::vector<std::wstring>> shown;
  std::vector<bool> alive;
  for (const Case& c : cases)
    steps.push_back([&, c] {
      TypeInto(dialog, Dlg::IDC_PROCESS_NAME, c.typed);
      test::SetMessageBoxAnswer(c.answer);
      TakeMessages();
      Click(dialog.panel.Node(c.button));
      shown.push_back(TakeMessages());
      alive.push_back(Alive(notepad->Pid()));
    });
  steps.push_back([&] { Click(dialog.panel.Node(IDOK)); });
  InLoop loop(dialog, steps);
  EXPECT_EQ(1, loop.Run());
  ASSERT_EQ(std::size(cases), shown.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].shown, shown[i]) << "case " << i;
    EXPECT_EQ(cases[i].alive, alive[i]) << "case " << i;
  }
}

TEST_F(SetupixTestDlgTest, HttpGetRequestFetchesOnlyATypedHttpsAddress) {
  const std::string route = R"({"/hello": {"body": "hello over TLS"}})";
  tls->SetRoutes(route);
  plain->SetRoutes(R"({"/hello": {"body": "hello in the clear"}})");
  struct Case {
    std::string typed;
    std::wstring shown;
  } cases[] = {
      {tls->Base() + "/hello", L"hello over TLS"},
      {plain->Base() + "/hello", L""},
      {"ftp://127.0.0.1/hello", L""},
      {"", L""},
  };
  Dlg dialog;
  std::vector<std::function<void()>> steps;
  std::vector<std::vector<std::wstring>> shown;
  for (const Case& c : cases)
    steps.push_back([&, c] {
      const std::wstring wide = Utf8ToWide(c.typed);
      TypeInto(dialog, Dlg::IDC_URL, std::u16string(wide.begin(), wide.end()));
      TakeMessages();
      Click(dialog.panel.Node(Dlg::IDC_HTTP_GET_REQUEST));
      shown.push_back(TakeMessages());
    });
  steps.push_back([&] { Key(&dialog, VK_ESCAPE); });
  InLoop loop(dialog, steps);
  EXPECT_EQ(2, loop.Run());
  ASSERT_EQ(std::size(cases), shown.size());
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::vector<std::wstring>{cases[i].shown}, shown[i]) << cases[i].typed;
  EXPECT_EQ(1u, tls->Requests().size());
  EXPECT_TRUE(plain->Requests().empty()) << "nothing goes out in the clear";
}

TEST_F(SetupixTestDlgTest, TheOtherButtonsAndTheAnswers) {
  Dlg dialog;
  std::vector<std::wstring> codec, crm, empty;
  std::vector<int> flags;
  std::vector<std::pair<bool, bool>> checked;
  unsigned long duration = 0;
  InLoop loop(dialog, {
                          [&] {
                            TakeMessages();
                            Click(dialog.panel.Node(Dlg::IDC_UNINSTALL));
                            flags.push_back(dialog.installFlag);
                            checked.emplace_back(dialog.panel.IsChecked(Dlg::IDC_INSTALL),
                                                 dialog.panel.IsChecked(Dlg::IDC_UNINSTALL));
                            Click(dialog.panel.Node(Dlg::IDC_INSTALL));
                            flags.push_back(dialog.installFlag);
                            checked.emplace_back(dialog.panel.IsChecked(Dlg::IDC_INSTALL),
                                                 dialog.panel.IsChecked(Dlg::IDC_UNINSTALL));
                          },
                          [&] {
                            TypeInto(dialog, Dlg::IDC_DURATION, u"1500");
                            Click(dialog.panel.Node(Dlg::IDC_SEND_TO_CRM));
                            duration = dialog.durationValue;
                            crm = TakeMessages();
                          },
                          [&] {
                            Click(dialog.panel.Node(Dlg::IDC_NEED_CODEC));
                            codec = TakeMessages();
                            Click(dialog.panel.Node(Dlg::IDC_CODEC_VERSION));
                            empty = TakeMessages();
                          },
                          // Return in an edit ends the dialog with OK, as in the system's dialogs.
                          [&] {
                            Click(dialog.panel.Node(Dlg::IDC_URL));
                            Key(&dialog, VK_RETURN);
                          },
                      });
  EXPECT_EQ(1, loop.Run());
  EXPECT_EQ((std::vector<int>{0, 1}), flags);
  EXPECT_EQ((std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}), checked);
  EXPECT_EQ(1500u, duration);
  EXPECT_TRUE(crm.empty()) << "Send to CRM shows nothing";
  EXPECT_TRUE(tls->Requests().empty() && plain->Requests().empty()) << "and sends nothing";
  EXPECT_EQ(std::vector<std::wstring>{L"IsNeedInstallVeltraCodec() - 1"}, codec);
  EXPECT_EQ(std::vector<std::wstring>{L""}, empty);

  struct Case {
    const char* what;
    int result;
    std::function<void(Dlg&)> close;
  } answers[] = {
      {"OK", 1, [](Dlg& d) { Click(d.panel.Node(IDOK)); }},
      {"Cancel", 2, [](Dlg& d) { Click(d.panel.Node(IDCANCEL)); }},
      {"the close button", 2, [](Dlg& d) { Click(&d.titleBar.closeButton); }},
  };
  for (const Case& c : answers) {
    Dlg again;
    InLoop run(again, {[&] { c.close(again); }});
    EXPECT_EQ(c.result, run.Run()) << c.what;
    EXPECT_FALSE(run.TimedOut()) << c.what;
    EXPECT_EQ(L"setupix Test", again.captionLabel.text);
  }
}

TEST_F(SetupixTestDlgTest, TheEditTakesTypedCharactersAndItsEditingKeys) {
  Dlg dialog;
  std::wstring seen[4];
  InLoop loop(dialog, {[&] {
                auto* edit = static_cast<CDialogEdit*>(dialog.panel.Node(Dlg::IDC_PROCESS_NAME));
                Click(edit);
                Type(&dialog, u"abd");
                Key(&dialog, VK_LEFT);
                Type(&dialog, u"c");
                seen[0] = edit->GetText();
                Key(&dialog, VK_HOME);
                Key(&dialog, VK_DELETE);
                Key(&dialog, VK_END);
                Key(&dialog, VK_BACK);
                seen[1] = edit->GetText();
                // A character beyond the first plane arrives as two units; control characters
                // stay out.
                Type(&dialog, u"\U0001F600\u0001\u007F");
                seen[2] = edit->GetText();
                // Tab moves on to the next control of the template.
                Key(&dialog, VK_TAB);
                seen[3] = dialog.agent.GetFocusTarget() == dialog.panel.Node(Dlg::IDC_IS_EXIST_PROCESS)
                              ? L"next"
                              : L"elsewhere";
                Key(&dialog, VK_ESCAPE);
              }});
  EXPECT_EQ(2, loop.Run());
  EXPECT_EQ(L"abcd", seen[0]);
  EXPECT_EQ(L"bc", seen[1]);
  EXPECT_EQ(L"bc\U0001F600", seen[2]);
  EXPECT_EQ(L"next", seen[3]);
  // Shown again, the dialog keeps what was typed and answers as before.
  std::wstring again;
  InLoop second(dialog, {[&] {
                  again = static_cast<CDialogEdit*>(dialog.panel.Node(Dlg::IDC_PROCESS_NAME))->GetText();
                  Click(dialog.panel.Node(IDOK));
                }});
  EXPECT_EQ(1, second.Run());
  EXPECT_EQ(L"bc\U0001F600", again);
}

// --- The exports without a display -------------------------------------------------------------

TEST(DialogExportsTest, WithoutADisplayTheDialogsAnswerMinusOneAtOnce) {
  ASSERT_TRUE(Host().Loaded()) << dlerror();
  EXPECT_EQ(-1, Host().Get<int()>("ShowDriverErrorBox")());
  EXPECT_EQ(-1, Host().Get<int(void*)>("SetupixTestDlg")(nullptr));
  EXPECT_EQ(nullptr, FindWindowW(nullptr, L"Morvane Kelda"));
  EXPECT_EQ(nullptr, FindWindowW(nullptr, L"setupix Test"));
}

}  // namespace
