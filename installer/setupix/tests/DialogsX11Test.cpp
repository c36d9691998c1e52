// The two dialogs on a display of the test's own: shown by the exported calls on an installer's
// thread of the test, answered by xdotool clicks on the places their templates give, the test
// dialog also typed into. Screenshots go to test-screenshots/ of the build. Skipped, saying
// why, without Xvfb, xdotool or xwininfo, or when the process chose its windows without a
// display before (run the test alone, as CTest does).
#include <gtest/gtest.h>

#include "installer/dialogs/testing/DialogsOnDisplay.h"
#include "installer/setupix/plugin/Dialogs.h"
#include "installer/setupix/tests/ProcessCopies.h"
#include "installer/setupix/tests/SetupixHost.h"

namespace {

using namespace std::chrono_literals;
using setupix_test::Host;
using Clock = std::chrono::steady_clock;

class DialogsX11Test : public installer_test::DialogsOnDisplay {
 protected:
  DialogsX11Test() : DialogsOnDisplay({L"Morvane Kelda", L"setupix Test"}, L"Morvane Kelda ") {}
  bool LibraryLoaded() override { return Host().Loaded(); }
};

TEST_F(DialogsX11Test, TheDriverErrorBoxAnswersTheButtonClicked) {
  const auto controls = CDriverInstallErrorDialog::Template(CDriverInstallErrorDialog::InitialTexts(1033));
  struct Case {
    int click;
    int answer;
  } cases[] = {{win::IDOK, 1}, {win::IDCANCEL, 2}};
  for (const Case& c : cases) {
    auto call = installer.Call([] { return Host().Get<int()>("ShowDriverErrorBox")(); });
    const HWND dialog = WaitForDialog(L"Morvane Kelda");
    ASSERT_NE(nullptr, dialog) << "the dialog did not show";
    if (c.click == win::IDOK) {
      ASSERT_NO_FATAL_FAILURE(Screenshot(dialog, L"Morvane Kelda", "setupix-driver-error"));
    }
    ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, c.click)));
    EXPECT_EQ(c.answer, Answer(call, dialog)) << "button " << c.click;
  }
}

TEST_F(DialogsX11Test, TheTestDialogChecksTheTypedNameAndEndsWithOk) {
  setupix_test::ProcessCopies copies;
  ASSERT_NO_FATAL_FAILURE(copies.Make({"x11-dlg-proc"}));
  auto running = copies.Start("x11-dlg-proc");
  const auto controls = CSetupixTestDlg::Template();
  auto call = installer.Call([] { return Host().Get<int(void*)>("SetupixTestDlg")(nullptr); });
  const HWND dialog = WaitForDialog(L"setupix Test");
  ASSERT_NE(nullptr, dialog) << "the dialog did not show";

  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, CSetupixTestDlg::IDC_PROCESS_NAME)));
  ASSERT_NO_FATAL_FAILURE(Xdo({"type", "--delay", "20", "x11-dlg-proc"}));
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, CSetupixTestDlg::IDC_IS_EXIST_PROCESS)));
  RECT ok{};
  HWND box = nullptr;
  auto deadline = Clock::now() + 20s;
  while (!win::test::MessageBoxButton(win::IDOK, &ok, &box) && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NE(nullptr, box) << "no message box came";
  EXPECT_EQ(std::vector<std::wstring>{L"IsExistProcess - 1"}, Messages());
  ASSERT_NO_FATAL_FAILURE(Screenshot(dialog, L"setupix Test", "setupix-test-dialog"));
  ASSERT_NO_FATAL_FAILURE(ClickAt(POINT{(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2}));
  deadline = Clock::now() + 20s;
  while (win::test::MessageBoxButton(win::IDOK, &ok, &box) && Clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, win::IDOK)));
  EXPECT_EQ(1, Answer(call, dialog));
}

}  // namespace
