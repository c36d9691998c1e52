#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"
#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/sysinfo/SysInfo.h"

using namespace corvex_test;

struct SUtilPrivateAccess {
  static int IsMorvaneComputer() { return SUtil::IsMorvaneComputer(); }
  static unsigned long FindProcessWaitForInputIdle(CString name) {
    return SUtil::FindProcessWaitForInputIdle(name);
  }
};

namespace {

namespace fsys = std::filesystem;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dmi = TestFolder("dmi");
    win::sysinfo::test::SetRoots({dmi, "/proc"});
  }
  void TearDown() override { win::sysinfo::test::SetRoots({}); }
  void Describe(const char* vendor, const char* chassis) {
    fsys::remove(dmi + "/sys_vendor");
    fsys::remove(dmi + "/chassis_type");
    if (vendor) std::ofstream(dmi + "/sys_vendor") << vendor << "\n";
    if (chassis) std::ofstream(dmi + "/chassis_type") << chassis << "\n";
  }
  std::string dmi;
};

TEST_F(MachineTest, ChassisKindsFromTheFirmwareDescription) {
  const struct {
    const char* chassis;  // null: the file is missing
    int desktop;
    bool logged;  // "Failed to get valid ChassisTypes"
  } cases[] = {
      {"3", 1, false}, {"9", 0, false}, {"10", 0, false}, {"14", 0, false},
      {"12", 1, true}, {"2", 1, true},  {"35", 1, true},  {nullptr, 1, true},
  };
  DebugCapture debug;
  for (const auto& c : cases) {
    Describe("Some Maker", c.chassis);
    debug.Take();
    EXPECT_EQ(c.desktop, SUtil::IsDesktop()) << (c.chassis ? c.chassis : "(missing)");
    EXPECT_EQ(c.logged, debug.Saw(L"SUtil::IsDesktop", L"Failed to get valid ChassisTypes"))
        << (c.chassis ? c.chassis : "(missing)");
  }
  // No firmware description at all: a desktop, and nothing to say about it.
  win::sysinfo::test::SetRoots({dmi + "/none", "/proc"});
  debug.Take();
  EXPECT_EQ(1, SUtil::IsDesktop());
  EXPECT_FALSE(debug.Saw(L"Failed to get valid ChassisTypes"));
}

TEST_F(MachineTest, MakerAndItsOlderSuite) {
  const struct {
    const char* vendor;
    int maker;
  } cases[] = {{"MORVANE ELECTRONICS", 1},
               {"Morvane Electronics Co., Ltd.", 1},
               {"morvane", 1},
               {"Other Inc.", 0},
               {"", 0},
               {nullptr, 0}};
  for (const auto& c : cases) {
    Describe(c.vendor, "3");
    EXPECT_EQ(c.maker, SUtilPrivateAccess::IsMorvaneComputer()) << (c.vendor ? c.vendor : "(missing)");
  }
  EnvironVar::CreateSettingRegistryKey();
  const std::string installed = TestFolder("Program/Morvane/Duetto2");
  Describe("Morvane", "3");
  PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
          CString(W(installed)).str());
  EXPECT_EQ(1, SUtil::IsDuetto2Installed());
  // The folder recorded with the 64-bit placeholder is also looked for in the 32-bit one.
  PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
          CString(L"%PROGRAMFILES%/Morvane/Duetto2").str());
  ::setenv("PROGRAMFILES(X86)", (win::fs::Root() + "/Program").c_str(), 1);
  ::setenv("PROGRAMFILES", (win::fs::Root() + "/elsewhere").c_str(), 1);
  EXPECT_EQ(1, SUtil::IsDuetto2Installed());
  PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
          CString(W(installed + "-gone")).str());
  EXPECT_EQ(0, SUtil::IsDuetto2Installed());
  Describe("Other", "3");
  PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
          CString(W(installed)).str());
  EXPECT_EQ(0, SUtil::IsDuetto2Installed());
}

TEST(WindowsVersionTest, TheNewestWindowsThePartsKnow) {
  EXPECT_EQ(0, SUtil::IsWindows7());
  EXPECT_EQ(1, SUtil::IsWindows7OrLater());
  EXPECT_EQ(1, SUtil::IsWindows10());
  int64_t frequency = 0;
  ASSERT_EQ(1, SUtil::GetQPF(&frequency));
  EXPECT_EQ(10000000, frequency);
  const int64_t a = SUtil::GetQPCTick();
  EXPECT_LE(a, SUtil::GetQPCTick());
  EXPECT_EQ(0, SUtil::GetQPF(nullptr));
}

// A copy of sleep under the name, so that the process list shows it.
std::string Program(const std::string& name) {
  const std::string path = TestFolder("bin") + "/" + name;
  fsys::copy_file("/bin/sleep", path, fsys::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
  return path;
}

struct Child {
  explicit Child(const std::string& path) {
    std::wstring line = L"\"" + win::Utf8ToWide(path) + L"\" 60";
    started = win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                                  &info);
  }
  ~Child() {
    if (!started) return;
    win::TerminateProcess(info.hProcess, 0);
    win::WaitForSingleObject(info.hProcess, 5000);
    win::CloseHandle(info.hProcess);
    win::CloseHandle(info.hThread);
  }
  win::PROCESS_INFORMATION info{};
  BOOL started = FALSE;
};

TEST(ProcessQueriesTest, RunningProcessesByTheirExecutableNames) {
  EXPECT_EQ(0, SUtil::IsCKLInstalled());
  {
    Child keys(Program("UNIKEYNT.EXE"));
    ASSERT_TRUE(keys.started);
    DebugCapture debug;
    EXPECT_EQ(1, SUtil::IsCKLInstalled());
    EXPECT_TRUE(debug.Saw(L"strProcessName[UniKeyNT.exe],szExeName[UNIKEYNT.EXE]"));
    EXPECT_TRUE(SUtil::IsProcessRunning(L"unikeynt.exe"));
    EXPECT_TRUE(debug.Saw(L"process [unikeynt.exe] is found as running..."));
    // The exact-name search is case-sensitive, and waits until the process takes input.
    EXPECT_EQ(keys.info.dwProcessId, SUtilPrivateAccess::FindProcessWaitForInputIdle(L"UNIKEYNT.EXE"));
    EXPECT_EQ(0u, SUtilPrivateAccess::FindProcessWaitForInputIdle(L"UniKeyNT.exe"));
  }
  EXPECT_EQ(0, SUtil::IsCKLInstalled());
  EXPECT_FALSE(SUtil::IsProcessRunning(L"KeldaNoSuchProgram.exe"));
}

TEST(ProcessQueriesTest, ServicesThatDoNotRunAreStopped) {
  DebugCapture debug;
  EXPECT_FALSE(SUtil::IsServiceRunning(L"kelda-no-such-service"));
  EXPECT_TRUE(debug.Saw(L"OpenService failed (1060)"));
}

TEST(ProgramsTest, StartedProgramsAreReadyOrEnded) {
  const std::string sleeper = Program("KeldaWaits");
  DebugCapture debug;
  EXPECT_EQ(1, SUtil::ExecuteProcess(W("\"" + sleeper + "\" 0.5"), 5000));
  EXPECT_TRUE(debug.Saw(L"[MorvaneKelda Connection] process is executed"));
  // Never waiting for anything: ended at the time-out.
  EXPECT_EQ(0, SUtil::ExecuteProcess(L"sh -c \"while :; do :; done\"", 200));
  EXPECT_TRUE(debug.Saw(L"[MorvaneKelda Connection] process was timed out."));
  EXPECT_EQ(0, SUtil::ExecuteProcess(L"sh -c true", 2000));
  EXPECT_EQ(0, SUtil::ExecuteProcess(W("\"" + win::fs::Root() + "/missing.exe\""), 1000));
  EXPECT_TRUE(debug.Saw(L"[MorvaneKelda Connection] creating process is failed"));
}

TEST(ProgramsTest, SwitchOnToolIsLookedForBesideTheProgram) {
  DebugCapture debug;
  EXPECT_EQ(0, SUtil::EnableNetworkInterfaceCard());
  const std::vector<std::wstring> lines = debug.Take();
  const std::wstring quoted =
      L"sParam : , sExePath : \"" + win::Utf8ToWide(win::fs::ModuleFolder()) + L"/radiowake.exe\"";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [&](const std::wstring& l) { return l.find(quoted) != std::wstring::npos; }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& l) {
    return l.find(L"[SUtil::EnableNetworkInterfaceCard]") != std::wstring::npos;
  }));
}

TEST(InstalledProductsTest, PathsLeftInTheRegistry) {
  EnvironVar::CreateSettingRegistryKey();
  const std::string exe = TestFolder("Ferry") + "/Ferrylink.exe";
  std::ofstream(exe) << "x";
  const std::string folder = TestFolder("Pellow");
  const struct {
    const char* what;
    std::wstring ferry;  // empty: no value
    std::wstring pellow;
    bool installed;
  } cases[] = {
      {"plain paths", W(exe).str(), W(folder).str(), true},
      {"trailing backslashes and blanks", W(exe + " ").str(), W(folder + "/ ").str(), true},
      {"200 characters", W(exe + std::string(200 - exe.size(), ' ')).str(),
       W(folder + std::string(200, '/')).str(), false},
      {"missing", L"", L"", false},
      {"gone", W(exe + ".old").str(), W(folder + "-old").str(), false},
  };
  for (const auto& c : cases) {
    DeleteValue(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Ferrylink", L"CurrentFerrylinkFilePath");
    DeleteValue(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Pellow2.0", L"InstallPath");
    if (!c.ferry.empty())
      PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Ferrylink", L"CurrentFerrylinkFilePath", c.ferry);
    if (!c.pellow.empty())
      PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Pellow2.0", L"InstallPath", c.pellow);
    CString path(L"stale");
    EXPECT_EQ(c.installed, SUtil::IsInstall_Ferrylink(path)) << c.what;
    if (c.installed) {
      EXPECT_EQ(W(exe), path) << c.what;
    }
    EXPECT_EQ(c.installed, SUtil::IsInstall_Pellow2()) << c.what;
  }
  EXPECT_FALSE(SUtil::Execute_Ferrylink());
}

// The shortcut stages, each on a file made for it.
TEST(ShortcutTest, TargetsAndTheStagesOfFailure) {
  const std::string folder = TestFolder("links");
  auto made = [&](const std::string& kind) {
    const std::string path = folder + "/" + kind + ".lnk";
    EXPECT_EQ(
        0, kelda_test::Run(
               {"/usr/bin/python3", std::string(KELDA_SOURCE_DIR) + "/platform/fs/tests/make_shortcut.py", path, kind})
               .exitCode);
    return path;
  };
  const std::wstring target = L"C:\\Users\\Public\\R\u00e9sum\u00e9 report.txt";
  wchar_t out[MAX_PATH] = L"unchanged";
  ASSERT_EQ(1, SUtil::GetShortcutPathAlt(W(made("file")), out));
  EXPECT_EQ(target, std::wstring(out));
  wchar_t viaLink[MAX_PATH] = {};
  ASSERT_EQ(1, SUtil::GetShortcutPath(W(made("info-only")), viaLink));
  EXPECT_EQ(target, std::wstring(viaLink));

  const std::string good = Slurp(made("file"));
  std::string badClass = good, noList = good;
  badClass[4] ^= 0x01;
  noList[20] &= ~0x01;
  WriteBytes(folder + "/empty.lnk", "");
  WriteBytes(folder + "/text.lnk", "just some words in a file that merely has the extension\n");
  WriteBytes(folder + "/class.lnk", badClass);
  WriteBytes(folder + "/nolist.lnk", noList);
  WriteBytes(folder + "/short.lnk", good.substr(0, 90));
  const struct {
    std::string path;
    int stage;
  } failures[] = {
      {folder + "/missing.lnk", 1}, {folder + "/empty.lnk", 2},  {folder + "/text.lnk", 5},
      {folder + "/class.lnk", 6},   {folder + "/nolist.lnk", 7}, {made("virtual"), 8},
      {folder + "/short.lnk", 8},
  };
  DebugCapture debug;
  for (const auto& f : failures) {
    wchar_t kept[MAX_PATH] = L"unchanged";
    EXPECT_EQ(0, SUtil::GetShortcutPathAlt(W(f.path), kept)) << f.path;
    EXPECT_STREQ(L"unchanged", kept) << f.path;
    EXPECT_TRUE(debug.Saw(L"Failed to get actual path of shortcut at stage: " + std::to_wstring(f.stage)))
        << f.path;
  }
  wchar_t kept[MAX_PATH] = L"unchanged";
  EXPECT_EQ(0, SUtil::GetShortcutPath(W(folder + "/text.lnk"), kept));
  EXPECT_STREQ(L"unchanged", kept);
}

}  // namespace
