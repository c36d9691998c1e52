// The library's dialogs on a display of the test's own, shown by the exported calls on an
// installer's thread of the test and answered by xdotool clicks on the places their templates
// give: the connected-phone dialog over a USB tree of the test's own, and the maintenance
// choice. Screenshots go to test-screenshots/ of the build. Skipped, saying why, without Xvfb,
// xdotool or xwininfo, or when the process chose its windows without a display before (run the
// test alone, as CTest does).
#include <gtest/gtest.h>

#include <filesystem>

#include "installer/dialogs/testing/DialogsOnDisplay.h"
#include "installer/wizpane/pane/CCheckConnectedPhone.h"
#include "installer/wizpane/pane/FinishDialogs.h"
#include "installer/wizpane/tests/WizpaneHost.h"
#include "platform/usb/CfgMgr.h"
#include "tests/support/FakeUsbTree.h"

namespace {

using namespace std::chrono_literals;
using namespace wizpane;
using wizpane_test::Host;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kTitle[] = L"Morvane Kelda Setup";

class WizpaneDialogsX11Test : public installer_test::DialogsOnDisplay {
 protected:
  WizpaneDialogsX11Test() : DialogsOnDisplay({kTitle}, kTitle) {}
  bool LibraryLoaded() override { return Host().Loaded(); }

  // The message box's button once it shows; false at the deadline.
  bool WaitForBox(int button, RECT& at) {
    HWND box = nullptr;
    const auto deadline = Clock::now() + 20s;
    while (!win::test::MessageBoxButton(button, &at, &box) && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
    return box != nullptr;
  }
  void WaitForNoBox() {
    RECT at{};
    HWND box = nullptr;
    const auto deadline = Clock::now() + 20s;
    while (win::test::MessageBoxButton(win::IDYES, &at, &box) && Clock::now() < deadline)
      std::this_thread::sleep_for(20ms);
  }
};

TEST_F(WizpaneDialogsX11Test, ThePhoneDialogAsksUntilThePhoneIsUnplugged) {
  const std::string root = std::string(std::getenv("KELDA_ROOT")) + "/usb-x11";
  kelda_test::AddUsbNode(root, "usb1",
                         {{"idVendor", "1d6b"}, {"idProduct", "0002"}, {"bDeviceClass", "09"}, {"maxchild", "2"}});
  kelda_test::AddUsbNode(root, "1-1", {{"idVendor", "04e8"}, {"idProduct", "6860"}});
  win::usb::test::SetDeviceTreeRoot(root);
  const auto controls = CDlgCheckConnectedPhone::Template(1033);
  auto call = installer.Call([] { return Host().Get<int()>("PellowCheckConnectedPhone")(); });
  HWND dialog = WaitForDialog(kTitle);
  ASSERT_NE(nullptr, dialog) << "the dialog did not show";
  ASSERT_NO_FATAL_FAILURE(Screenshot(dialog, kTitle, "wizpane-connected-phone"));

  // Exit, then No: the dialog stays.
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, CDlgCheckConnectedPhone::IDC_EXIT)));
  RECT no{};
  ASSERT_TRUE(WaitForBox(win::IDNO, no)) << "no exit question came";
  ASSERT_NO_FATAL_FAILURE(ClickAt(POINT{(no.left + no.right) / 2, (no.top + no.bottom) / 2}));
  WaitForNoBox();
  EXPECT_EQ(std::vector<std::wstring>{L"Setup is not complete. Are you sure you want to exit setup?"}, Messages());
  EXPECT_NE(std::future_status::ready, call.wait_for(0s));

  // Unplugged, Retry: the next scan finds nothing and the call answers 0.
  std::filesystem::remove_all(root + "/1-1");
  dialog = WaitForDialog(kTitle);
  ASSERT_NE(nullptr, dialog);
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, CDlgCheckConnectedPhone::IDC_RETRY)));
  EXPECT_EQ(0, Answer(call, dialog));
  win::usb::test::SetDeviceTreeRoot({});
}

TEST_F(WizpaneDialogsX11Test, TheMaintenanceChoiceReportsRemove) {
  const auto controls = CDlgMaintenance::Template(1033);
  int reinstall = -5;
  auto call = installer.Call(
      [&] { return Host().Get<int(void*, unsigned, int*)>("PellowMaintenanceDialog")(nullptr, 1033, &reinstall); });
  const HWND dialog = WaitForDialog(kTitle);
  ASSERT_NE(nullptr, dialog) << "the dialog did not show";
  ASSERT_NO_FATAL_FAILURE(Screenshot(dialog, kTitle, "wizpane-maintenance"));
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, CDlgMaintenance::IDC_REMOVE)));
  ASSERT_NO_FATAL_FAILURE(ClickAt(ControlCentre(dialog, controls, win::IDOK)));
  EXPECT_EQ(1, Answer(call, dialog));
  EXPECT_EQ(0, reinstall);
}

}  // namespace
