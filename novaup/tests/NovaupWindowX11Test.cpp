// The update client's window on a display of the test's own, against a loopback server: the
// download's progress, Cancel and the title bar's close button with their confirmation, and the
// network-error question, answered with xdotool clicks on the common popup. Screenshots go to
// test-screenshots/ of the build.
#include <gtest/gtest.h>

#include "novaup/tests/UpdateTestSupport.h"
#include "toolkit/testing/ProgramOnDisplay.h"

namespace {

using namespace novaup_test;
using namespace std::chrono_literals;

const std::string kNovaup = std::string(KELDA_BINARY_DIR) + "/bin/novaup";
const char* const kTitle = "Update Morvane Kelda";

class NovaupWindowX11Test : public gallery_test::ProgramOnDisplay {
 protected:
  void SetUp() override {
    ProgramOnDisplay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NE(0, peer.Port());
  }

  std::string Url() const { return peer.Base() + "/d/Setup_2.1.exe"; }
  // An installer whose body stops after its first bytes until the test releases it.
  void ServeHeldInstaller(const std::string& release) {
    const std::string installer = world.Installer(20000);
    peer.SetRoutes(UpdateWorld::Routes("/d/Setup_2.1.exe", installer, world.Signature(installer, "maker"),
                                       ", \"hold\": 5000, \"release\": \"" + release + "\""));
  }
  void ServeInstaller() {
    const std::string installer = world.Installer(20000);
    peer.SetRoutes(UpdateWorld::Routes("/d/Setup_2.1.exe", installer, world.Signature(installer, "maker")));
  }

  // The window, shown at its size.
  gallery_test::XInfo WaitForMainWindow() {
    gallery_test::XInfo window;
    EXPECT_TRUE(WaitForWindow(kTitle, window)) << "the window did not show";
    EXPECT_EQ(500, window.width);
    EXPECT_EQ(237, window.height);
    return window;
  }

  // The common popup over the window, once its zoom is over (a click during it is dropped).
  gallery_test::XInfo WaitForPopup() {
    gallery_test::XInfo popup;
    EXPECT_TRUE(WaitForWindow("Modal Popup", popup)) << "no question came";
    std::this_thread::sleep_for(700ms);
    return Info(WindowId("Modal Popup"));
  }
  // Its buttons, 155 x 36, either side of its middle, 24 above its foot.
  void ClickPopup(const gallery_test::XInfo& popup, bool ok) {
    ClickAt(popup.x + (ok ? 278 : 123), popup.y + popup.height - 43);
  }

  UpdateWorld world;
  kelda_test::HttpPeer peer;
};

// Cancel asks first; OK gives the update up and starts the main program again. The title
// bar's close button asks the same, and Cancel there lets the download go on.
TEST_F(NovaupWindowX11Test, CancelAsksAndOkGivesTheUpdateUp) {
  const struct {
    bool titleBarClose;
    bool confirm;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titleBarClose);
    const size_t mains = world.MainRuns().size(), installs = world.InstallerRuns().size();
    const std::string release = c.titleBarClose ? "close" : "cancel";
    ServeHeldInstaller(release);
    ASSERT_NO_FATAL_FAILURE(StartProgram({kNovaup, "/v", "2.1", "/u", Url()}));
    const gallery_test::XInfo window = WaitForMainWindow();
    ASSERT_TRUE(peer.WaitForRequests(2, 30000ms)) << "the installer was not asked for";
    ASSERT_TRUE(WaitForLog(world.userFolder, "SUpdatePanel::SetProgress](+)"));
    EXPECT_EQ(1, UserDword(L"LiveUpdating"));
    std::this_thread::sleep_for(300ms);
    if (!c.titleBarClose) ASSERT_NO_FATAL_FAILURE(Screenshot(WindowId(kTitle), "novaup-downloading"));
    if (c.titleBarClose)
      ClickAt(window.x + window.width - 1 - 20, window.y + 1 + 16);
    else
      ClickAt(window.x + window.width / 2, window.y + window.height - 24 - 22);
    const gallery_test::XInfo popup = WaitForPopup();
    if (!c.titleBarClose) ASSERT_NO_FATAL_FAILURE(Screenshot(WindowId("Modal Popup"), "novaup-cancel-question"));
    ClickPopup(popup, c.confirm);
    if (!c.confirm) {
      // The question has gone and the download goes on to the installer.
      gallery_test::XInfo still;
      ASSERT_TRUE(
          WaitForWindow(kTitle, still, [&](const gallery_test::XInfo&) { return WindowId("Modal Popup") == 0; }));
      peer.Release(release);
    }
    std::vector<std::string> lines;
    EXPECT_EQ(0, program->Finish(lines, 60000ms));
    EXPECT_EQ(0, UserDword(L"LiveUpdating"));
    if (c.confirm) {
      ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == mains + 1; }));
      EXPECT_EQ(installs, world.InstallerRuns().size());
    } else {
      ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == installs + 1; }));
      EXPECT_EQ(mains, world.MainRuns().size());
    }
    program.reset();
  }
}

// A failed download asks whether to try again: OK fetches it anew and installs it.
TEST_F(NovaupWindowX11Test, NetworkErrorAsksAndOkTriesAgain) {
  peer.SetRoutes("{\"/d/Setup_2.1.exe.sig\": {\"drop\": true}}");
  ASSERT_NO_FATAL_FAILURE(StartProgram({kNovaup, "/v", "2.1", "/u", Url()}));
  WaitForMainWindow();
  const gallery_test::XInfo popup = WaitForPopup();
  ASSERT_NO_FATAL_FAILURE(Screenshot(WindowId("Modal Popup"), "novaup-network-error"));
  // The network mends while the user reads the question.
  ServeInstaller();
  ClickPopup(popup, true);
  std::vector<std::string> lines;
  EXPECT_EQ(0, program->Finish(lines, 60000ms));
  ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == 1; }));
  EXPECT_TRUE(world.MainRuns().empty());
  EXPECT_EQ(0, UserDword(L"LiveUpdating"));
}

}  // namespace
