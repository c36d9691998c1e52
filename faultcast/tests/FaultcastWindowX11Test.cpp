// The error reporter's window on a display of the test's own: the collection, the issue panel,
// Report Issue with the support page and the notice near the taskbar, Cancel, and the failed
// panel, answered with xdotool clicks. Screenshots go to test-screenshots/ of the build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "faultcast/SMainDialogFrame.h"
#include "faultcast/tests/ReportTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "toolkit/rendering/SFont.h"
#include "toolkit/testing/ProgramOnDisplay.h"

namespace {

using namespace faultcast_test;
using namespace std::chrono_literals;

const std::string kFaultcast = std::string(KELDA_BINARY_DIR) + "/bin/faultcast";
const wchar_t* const kUserKey = L"Software\\Morvane\\Morvane Kelda";

void PutCount(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegCreateKeyExW(win::HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0,
                                                     win::KEY_ALL_ACCESS, nullptr, &key, nullptr));
  win::RegSetValueExW(key, L"ShowReportErrorNoticePopupCount", 0, win::REG_DWORD,
                      reinterpret_cast<const BYTE*>(&value), 4);
  win::RegCloseKey(key);
}

long long Count() {
  HKEY key = nullptr;
  if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, kUserKey, 0, win::KEY_READ, &key) != win::ERROR_SUCCESS)
    return -1;
  DWORD value = 0, size = 4, type = 0;
  const LONG rc = win::RegQueryValueExW(key, L"ShowReportErrorNoticePopupCount", nullptr, &type,
                                        reinterpret_cast<BYTE*>(&value), &size);
  win::RegCloseKey(key);
  return rc == win::ERROR_SUCCESS ? (long long)value : -1;
}

std::vector<std::string> Archives(const std::string& desktop) {
  std::vector<std::string> found;
  if (!std::filesystem::exists(desktop)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(desktop))
    if (entry.path().extension() == ".zip") found.push_back(entry.path());
  return found;
}

class FaultcastWindowX11Test : public gallery_test::ProgramOnDisplay {
 protected:
  void SetUp() override {
    ProgramOnDisplay::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    world = std::make_unique<ReportWorld>();
    world->FillSources();
    world->WriteStubs();
    // The desktop's browser: records the address it was asked to open.
    world->Stub("xdg-open", "echo \"$1\" >> '" + world->root + "/opened'");
  }

  std::string Opened() const { return Slurp(world->root + "/opened"); }

  // The window once the collection has ended on the panel of that code.
  bool WaitForPanel(const std::string& line, gallery_test::XInfo& info, Window& xid) {
    if (!WaitForLog(world->roaming, line)) return false;
    if (!WaitForWindow("Morvane Kelda", info)) return false;
    xid = WindowId("Morvane Kelda");
    // Drawn: the panel's button is on the screen.
    std::this_thread::sleep_for(300ms);
    return xid != 0;
  }

  // The middle of the panel button at the window's foot.
  void ClickPanelButton(const gallery_test::XInfo& window) {
    ClickAt(window.x + window.width / 2, window.y + window.height - 24 - 22);
  }

  std::unique_ptr<ReportWorld> world;
};

// Report Issue opens the support page; 2 s later the notice shows beside the taskbar (a
// desktop without panels: the bottom right corner) for 5 s, once per press up to five times
// for the user; from the sixth on the window just closes.
TEST_F(FaultcastWindowX11Test, ReportIssueOpensTheSupportPageThenTheNotice) {
  const struct {
    DWORD countBefore;
    bool notice;
    long long countAfter;
  } cases[] = {{0, true, 1}, {5, false, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.countBefore);
    PutCount(c.countBefore);
    std::filesystem::remove(world->root + "/opened");
    for (const std::string& archive : Archives(world->desktop)) std::filesystem::remove(archive);
    for (const auto& entry : std::filesystem::directory_iterator(world->roaming))
      if (entry.path().extension() == ".log") std::filesystem::remove(entry.path());
    ASSERT_NO_FATAL_FAILURE(StartProgram({kFaultcast}));
    gallery_test::XInfo window;
    Window xid = 0;
    ASSERT_TRUE(WaitForPanel("UM_SHOW_ISSUE_PANEL is called", window, xid));
    const std::vector<std::string> archives = Archives(world->desktop);
    ASSERT_EQ(1u, archives.size());
    // Wide enough for the path line: this test's desktop lies deep in a temporary folder.
    const std::shared_ptr<SFont> font = SFont::Create(L"Segoe UI", -14, 400, 0);
    const SSize size = SMainDialogFrame::WindowSize(CString(win::Utf8ToWide(archives[0])), font.get());
    EXPECT_EQ(int(size.width), window.width);
    EXPECT_EQ(300, window.height);
    if (c.notice) ASSERT_NO_FATAL_FAILURE(Screenshot(xid, "faultcast-issue"));
    ClickPanelButton(window);
    ASSERT_TRUE(WaitForLog(world->roaming, "UM_SHOW_NOTICE_PANEL is called"));
    if (c.notice) {
      gallery_test::XInfo notice;
      ASSERT_TRUE(WaitForWindow("Morvane Kelda", notice, [](const gallery_test::XInfo& i) {
        return i.width == 446 && i.height == 120;
      })) << "the notice did not show";
      // 20 from the right edge of a 1920 x 1080 screen and 20 above its bottom.
      EXPECT_EQ(1920 - 446 - 20, notice.x);
      EXPECT_EQ(1080 - 120 - 20, notice.y);
      std::this_thread::sleep_for(300ms);
      ASSERT_NO_FATAL_FAILURE(Screenshot(WindowId("Morvane Kelda"), "faultcast-notice"));
    }
    std::vector<std::string> lines;
    EXPECT_EQ(0, program->Finish(lines, 30s));
    EXPECT_NE(std::string::npos, Opened().find("/csweb/auth/gosupport.do")) << Opened();
    EXPECT_EQ(c.countAfter, Count());
    // The archive stays for the user to attach.
    EXPECT_EQ(archives, Archives(world->desktop));
    program.reset();
  }
}

// The title bar's close button on the issue panel closes and keeps the archive.
TEST_F(FaultcastWindowX11Test, ClosingTheIssuePanelKeepsTheArchive) {
  ASSERT_NO_FATAL_FAILURE(StartProgram({kFaultcast}));
  gallery_test::XInfo window;
  Window xid = 0;
  ASSERT_TRUE(WaitForPanel("UM_SHOW_ISSUE_PANEL is called", window, xid));
  const std::vector<std::string> archives = Archives(world->desktop);
  ASSERT_EQ(1u, archives.size());
  // The close button: 40 x 32 in the title bar's right corner.
  ClickAt(window.x + window.width - 1 - 20, window.y + 1 + 16);
  std::vector<std::string> lines;
  EXPECT_EQ(0, program->Finish(lines, 30s));
  EXPECT_EQ(archives, Archives(world->desktop));
  EXPECT_TRUE(Opened().empty()) << Opened();
}

// Cancel while collecting closes at once and leaves no archive and no temporary files.
TEST_F(FaultcastWindowX11Test, CancelWhileCollectingLeavesNothing) {
  // The network report never ends: the click comes while it runs.
  world->Stub("nmcli", "exec sleep 600");
  ASSERT_NO_FATAL_FAILURE(StartProgram({kFaultcast}));
  ASSERT_TRUE(WaitForLog(world->roaming, "[SReportErrorPanel::SetProgress](+) 10"));
  gallery_test::XInfo window;
  ASSERT_TRUE(WaitForWindow("Morvane Kelda", window));
  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(Screenshot(WindowId("Morvane Kelda"), "faultcast-collecting"));
  ClickPanelButton(window);
  std::vector<std::string> lines;
  EXPECT_EQ(1, program->Finish(lines, 30s));
  EXPECT_TRUE(Archives(world->desktop).empty());
  EXPECT_TRUE(world->TemporaryFolderGone());
}

// An archive that cannot be written: the failed panel, whose OK closes.
TEST_F(FaultcastWindowX11Test, TheFailedPanelClosesWithOk) {
  // The desktop is a file: nothing can be written into it.
  std::filesystem::remove_all(world->desktop);
  std::ofstream(world->desktop.substr(0, world->desktop.size() - 1)) << "not a folder";
  ASSERT_NO_FATAL_FAILURE(StartProgram({kFaultcast}));
  gallery_test::XInfo window;
  Window xid = 0;
  ASSERT_TRUE(WaitForPanel("UM_SHOW_FAILED_PANEL is called", window, xid));
  ASSERT_NO_FATAL_FAILURE(Screenshot(xid, "faultcast-failed"));
  ClickPanelButton(window);
  ASSERT_TRUE(WaitForLog(world->roaming, "UM_CLOSE_REPORT_WINDOW is called"));
  std::vector<std::string> lines;
  EXPECT_EQ(1, program->Finish(lines, 30s));
  EXPECT_TRUE(world->TemporaryFolderGone());
}

}  // namespace
