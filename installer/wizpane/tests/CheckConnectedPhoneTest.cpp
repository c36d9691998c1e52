// The connected-phone check on a USB tree of the test's own: the silent answer, the asking
// loop with a recording stand-in for the user, the test window's log, and the exports without
// a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/wizpane/pane/CCheckConnectedPhone.h"
#include "installer/wizpane/tests/UsbTreeFixture.h"
#include "installer/wizpane/tests/WizpaneHost.h"

namespace {

using namespace wizpane;
using Check = CCheckConnectedPhone;
using wizpane_test::UsbTreeFixture;

class CheckConnectedPhoneTest : public UsbTreeFixture {
 protected:
  // The user's answers in turn, each with what the user does to the tree before answering.
  struct Answer {
    int code;
    std::function<void()> before;
  };
  int Ask(Check& check, std::vector<Answer> answers) {
    size_t next = 0;
    check.askUser = [&, answers](win::LANGID) {
      asked++;
      if (next >= answers.size()) return CDlgCheckConnectedPhone::IDC_EXIT;
      const Answer& a = answers[next++];
      if (a.before) a.before();
      return a.code;
    };
    return check.Run();
  }
  int asked = 0;
};

TEST_F(CheckConnectedPhoneTest, TheSilentCheckFindsAListedPhoneOfTheMakerAnywhereInTheTree) {
  struct Case {
    const char* what;
    const char* where;
    const char* vendor;
    const char* product;
    int found;
  } cases[] = {
      {"no device", nullptr, nullptr, nullptr, 0},
      {"a listed phone behind the hub", "1-2.3", "04e8", "6860", 1},
      {"the last listed phone on a root port", "1-1", "04e8", "6883", 1},
      {"the maker's device that is no phone", "1-1", "04e8", "6884", 0},
      {"another maker's device with a phone's product id", "1-1", "18d1", "6860", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.where) Plug(c.where, c.vendor, c.product);
    Check check(Check::Mode::kSilent, 0);
    check.askUser = [&](win::LANGID) { return ++asked, 2; };
    check.Run();
    EXPECT_EQ(c.found, check.found);
    EXPECT_EQ(0, asked);
    EXPECT_EQ(0u, CUSBEnumerator::ControllersListed());
    if (c.where) Unplug(c.where);
  }
}

TEST_F(CheckConnectedPhoneTest, TheAskingCheckAsksUntilThePhoneIsGoneOrTheUserGivesUp) {
  {
    Check check(Check::Mode::kAsking, 1042);
    EXPECT_EQ(Check::kNoDecision, Ask(check, {}));
    EXPECT_EQ(0, asked) << "no phone, no question";
  }
  Plug("1-2.3", "04e8", "6860");
  {
    asked = 0;
    Check check(Check::Mode::kAsking, 1042);
    EXPECT_EQ(Check::kNoDecision, Ask(check, {{4, [&] { Unplug("1-2.3"); }}})) << "Retry after unplugging";
    EXPECT_EQ(1, asked);
  }
  Plug("1-2.3", "04e8", "6860");
  Plug("1-3", "04e8", "6866");
  {
    asked = 0;
    Check check(Check::Mode::kAsking, 1042);
    // Retry with the phones still there asks again, once per scan for two phones; then Exit.
    EXPECT_EQ(Check::kStop, Ask(check, {{4, nullptr}, {4, nullptr}, {2, nullptr}}));
    EXPECT_EQ(3, asked);
  }
  {
    asked = 0;
    Check check(Check::Mode::kAsking, 1042);
    // A dialog that ended otherwise (it could not be made) decides nothing, so the next phone
    // of the scan is asked about.
    EXPECT_EQ(Check::kStop, Ask(check, {{-1, nullptr}, {2, nullptr}}));
    EXPECT_EQ(2, asked);
  }
  Unplug("1-3");
  {
    asked = 0;
    Check check(Check::Mode::kAsking, 1042);
    EXPECT_EQ(Check::kNoDecision, Ask(check, {{-1, nullptr}}));
    EXPECT_EQ(1, asked);
  }
}

TEST_F(CheckConnectedPhoneTest, TheMakersOtherDevicesAreTracedAndOtherwiseIgnored) {
  Plug("1-1", "04e8", "1234");
  Check check(Check::Mode::kAsking, 0);
  EXPECT_EQ(Check::kNoDecision, Ask(check, {}));
  EXPECT_EQ(0, asked);
  const std::vector<std::wstring> trace = TakeTrace();
  EXPECT_NE(trace.end(), std::find(trace.begin(), trace.end(), L"[PellowInstaller] device pid = 0x1234\n"));
  EXPECT_NE(trace.end(),
            std::find(trace.begin(), trace.end(),
                      L"Pre-Device Connected : 0, Device Connected : 2, Hubs Connected: 1\r\n"));
}

TEST_F(CheckConnectedPhoneTest, InTestModeEveryListedPhoneOfAScanAddsALineToTheLog) {
  Plug("1-2.3", "04e8", "6860");
  Plug("1-3", "04e8", "6866");
  Check check(Check::Mode::kTest, 0);
  std::wstring log;
  check.log = [&](const std::wstring& line) { log += line; };
  check.askUser = [&](win::LANGID) { return ++asked, 2; };
  check.CreateDeviceTree();
  check.ScanUsbDevices();
  check.ScanUsbDevices();
  const std::wstring scan = L"***** Find morvane device *****\r\n***** Find morvane device *****\r\n";
  EXPECT_EQ(L"Pre-Device Connected : 0, Device Connected : 3, Hubs Connected: 1\r\n" + scan +
                L"Pre-Device Connected : 3, Device Connected : 3, Hubs Connected: 1\r\n" + scan,
            log);
  EXPECT_EQ(0, asked);
  EXPECT_EQ(Check::kNoDecision, check.result);
}

TEST_F(CheckConnectedPhoneTest, TheExportsAnswerWithoutADisplay) {
  using Call = int();
  using Test = int(void*, unsigned);
  Call* isConnected = wizpane_test::Host().Get<Call>("IsPhoneConnected");
  Call* checkPhone = wizpane_test::Host().Get<Call>("PellowCheckConnectedPhone");
  Test* testWindow = wizpane_test::Host().Get<Test>("PellowCheckConnectedPhoneTest");
  ASSERT_TRUE(isConnected && checkPhone && testWindow);
  EXPECT_EQ(0, isConnected());
  EXPECT_EQ(0, checkPhone()) << "no phone: nothing to ask";
  Plug("1-2.3", "04e8", "6860");
  EXPECT_EQ(1, isConnected());
  EXPECT_EQ(1, isConnected()) << "a second check sees every controller again";
  // Nobody can be asked to unplug it: the setup is told to stop.
  EXPECT_EQ(1, checkPhone());
  EXPECT_EQ(0, testWindow(nullptr, 1033));
}

}  // namespace
