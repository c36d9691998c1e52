// The program as the main program starts it, against a loopback server.
#include <gtest/gtest.h>
#include <signal.h>

#include "novaup/SGUIMain.h"
#include "novaup/tests/UpdateTestSupport.h"
#include "platform/sync/Sync.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace novaup_test;

const std::string kNovaup = std::string(KELDA_BINARY_DIR) + "/bin/novaup";

class NovaupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(0, peer.Port()); }

  // An installer whose body stops after its first bytes until the test releases it.
  void ServeHeldInstaller(const std::string& release) {
    const std::string installer = world.Installer(20000);
    peer.SetRoutes(UpdateWorld::Routes("/d/Setup_2.1.exe", installer, world.Signature(installer, "maker"),
                                       ", \"hold\": 5000, \"release\": \"" + release + "\""));
  }
  std::string Url() const { return peer.Base() + "/d/Setup_2.1.exe?x=1"; }
  bool WaitForStall(kelda_test::ChildProcess& novaup) {
    std::string line;
    return peer.WaitForRequests(2, std::chrono::milliseconds(30000)) &&
           novaup.WaitForLine([](const std::string& l) { return l.find('%') != std::string::npos; }, line,
                              std::chrono::milliseconds(30000));
  }

  UpdateWorld world;
  kelda_test::HttpPeer peer;
};

TEST_F(NovaupProgramTest, RunsTheSignedInstallerAndHoldsTheFlagMeanwhile) {
  ServeHeldInstaller("go");
  kelda_test::ChildProcess novaup({kNovaup, "/v", "2.1", "/u", Url()});
  ASSERT_TRUE(WaitForStall(novaup));
  EXPECT_EQ(1, UserDword(L"LiveUpdating"));
  peer.Release("go");
  std::vector<std::string> lines;
  EXPECT_EQ(0, novaup.Finish(lines, std::chrono::milliseconds(60000)));
  EXPECT_EQ(0, UserDword(L"LiveUpdating"));
  ASSERT_TRUE(WaitFor([&] { return world.InstallerRuns().size() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"/Liveupdate=1|"}, world.InstallerRuns());
  EXPECT_TRUE(world.Exists("Setup_2.1.exe"));
  EXPECT_FALSE(world.Exists("Setup_2.1.temp"));
  EXPECT_TRUE(world.MainRuns().empty());
  // The progress in the console: the heading, then the heading with each new percent.
  lines = novaup.Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Downloading", lines.front());
  EXPECT_EQ(0u, lines[1].find("Downloading ")) << lines[1];
  EXPECT_EQ('%', lines[1].back()) << lines[1];
}

// SIGINT and SIGTERM are a confirmed Cancel, heard while the body stalls.
TEST_F(NovaupProgramTest, SignalCancelsAStalledDownload) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const size_t mains = world.MainRuns().size();
    ServeHeldInstaller("never" + std::to_string(signal));
    kelda_test::ChildProcess novaup({kNovaup, "/v", "2.1", "/u", Url()});
    ASSERT_TRUE(WaitForStall(novaup));
    novaup.Signal(signal);
    std::vector<std::string> lines;
    EXPECT_EQ(0, novaup.Finish(lines, std::chrono::milliseconds(30000)));
    ASSERT_TRUE(WaitFor([&] { return world.MainRuns().size() == mains + 1; }));
    EXPECT_EQ(0, UserDword(L"LiveUpdating"));
    EXPECT_TRUE(world.InstallerRuns().empty());
  }
}

// Start-ups that end at once leave the flag to whoever set it, and fetch nothing.
TEST_F(NovaupProgramTest, StartUpsThatEndAtOnce) {
  PutDword(win::HKEY_CURRENT_USER, kUserKey, L"LiveUpdating", 7);
  const std::string url = Url();
  EXPECT_EQ(0, kelda_test::Run({kNovaup, "/v", "2.1", "/u", ""}).exitCode);
  EXPECT_EQ(0, kelda_test::Run({kNovaup, "/v", "2.1"}).exitCode);
  EXPECT_EQ(0, kelda_test::Run({kNovaup}).exitCode);
  {
    // Another instance holds the program's mutex.
    HANDLE other = win::CreateMutexW(nullptr, FALSE, SGUIMain::kMutexName);
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(0, kelda_test::Run({kNovaup, "/v", "2.1", "/u", url}).exitCode);
    win::CloseHandle(other);
  }
  EXPECT_EQ(7, UserDword(L"LiveUpdating"));
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_TRUE(world.MainRuns().empty());
}

TEST(NovaupCommandLineTest, OptionsAsTheMainProgramWritesThem) {
  const struct {
    const wchar_t* line;
    const wchar_t* version;
    const wchar_t* url;
  } cases[] = {
      {L"/v \"2.1\" /u \"http://h/Setup.exe?x=1\"", L"2.1", L"http://h/Setup.exe?x=1"},
      {L"/u \"http://h/S.exe\" /v \"2.1\"", L"2.1", L"http://h/S.exe"},
      {L"/v 1.0 /x /u http://h/S.exe", L"1.0", L"http://h/S.exe"},
      {L"/v \"2.1\" /u \"\"", L"2.1", L""},
      {L"", L"", L""},
  };
  for (const auto& c : cases) {
    SGUIMain app(CString(c.line), -1, stdout);
    app.ReadCommandLine();
    EXPECT_EQ(CString(c.version), app.Version()) << win::WideToUtf8(c.line);
    EXPECT_EQ(CString(c.url), app.DownloadUrl()) << win::WideToUtf8(c.line);
  }
}

}  // namespace
