#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "CorvexTestSupport.h"
#include "corvex/EnvironVar.h"
#include "platform/fs/Fs.h"

using namespace corvex_test;
using win::HKEY_LOCAL_MACHINE;

namespace {

const wchar_t* const kDriverKey = L"SOFTWARE\\MORVANE\\USB_DRIVER\\{D0795B21-0CDA-4a92-AB9E-6E92D8111E44}";

// The driver's record in the machine's 64-bit view, where the installer writes it.
void PutDriverVersion(const wchar_t* version) {
  HKEY k = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS,
            win::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, 0, nullptr, 0,
                                 win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &k, nullptr));
  const std::string bytes = win::WideToUtf16LeBytes(version, true);
  win::RegSetValueExW(k, L"Version", 0, win::REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                      DWORD(bytes.size()));
  win::RegCloseKey(k);
}

void RemoveDriverKey() { win::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kDriverKey, win::KEY_WOW64_64KEY, 0); }

void WriteFile(const std::string& path, const std::string& text) {
  win::fs::MakeDirectories(path.substr(0, path.rfind('/')));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class DriverChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearSettings();
    RemoveDriverKey();
    EnvironVar::CreateSettingRegistryKey();
    _program = win::fs::FolderPath(win::fs::Folder::Program);
    PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
            win::Utf8ToWide(_program + "/MorvaneKelda"));
    setenv("XDG_CONFIG_HOME", (win::fs::Root() + "/config").c_str(), 1);
  }
  void TearDown() override { RemoveDriverKey(); }
  std::string Package() const { return _program + "/USB Driver/MORVANE_USB_Driver_for_Mobile_Phones.rules"; }
  std::string Unit() const { return win::fs::Root() + "/config/systemd/user/pontisvc.service"; }

  std::string _program;
};

TEST_F(DriverChecksTest, DriverIsInstalledWhenItsRecordHasAVersion) {
  DebugCapture log;
  EXPECT_EQ(0, EnvironVar::IsUSBDriverInstalled());
  EXPECT_TRUE(log.Saw(L"Driver is NOT installed -> (USB_DRIVER Key not found)"));
  PutDriverVersion(L"");
  EXPECT_EQ(0, EnvironVar::IsUSBDriverInstalled());
  const auto lines = log.Take();
  bool notInstalled = false, needsRule = false;
  for (const auto& l : lines) {
    notInstalled |= l.find(L"Driver is NOT installed ()") != std::wstring::npos;
    needsRule |= l.find(L"udev rule") != std::wstring::npos &&
                 l.find(win::Utf8ToWide(Package())) != std::wstring::npos;
  }
  EXPECT_TRUE(notInstalled);
  EXPECT_TRUE(needsRule);

  PutDriverVersion(L"2.17.16.0");
  EXPECT_EQ(1, EnvironVar::IsUSBDriverInstalled());
  EXPECT_TRUE(log.Saw(L"Driver is installed 2.17.16.0"));

  // The 32-bit view of the machine's key is not the driver's record.
  RemoveDriverKey();
  PutText(HKEY_LOCAL_MACHINE, kDriverKey, L"Version", L"2.17.16.0");
  EXPECT_EQ(0, EnvironVar::IsUSBDriverInstalled());
}

TEST_F(DriverChecksTest, VersionComparisons) {
  struct {
    const wchar_t* installed;  // null: no record
    const char* package;       // null: no package
    int latest;
  } cases[] = {
      {L"2.17.16.0", "2.17.16.0", 1},
      {L"2.17.9.0", "2.17.16.0", 0},
      {L"3.0.0.0", "2.99.99.99", 1},
      {L"2.17.16.1", "2.17.16.0", 1},
      {L"2.17.16.0", "2.17.16.1", 0},
      {L"1.2.3.4.5", "1.2.3.4", 1},
      {L"1.2.3.4.5", "1.2.3.5", 0},
      {L"1..2", "1.2.0.0", 1},
      {L"1..2", "1.2.0.1", 0},
      {L"1.2", "1.2.0.1", 0},
      {L"a.3", " 0.3", 1},
      {L"10.0.0.0", "9.0.0.0", 1},
      {nullptr, "1.0.0.0", 0},
      {L"1.0.0.0", nullptr, 1},
      {nullptr, nullptr, 1},
  };
  for (const auto& c : cases) {
    RemoveDriverKey();
    if (c.installed) PutDriverVersion(c.installed);
    std::remove(Package().c_str());
    if (c.package)
      WriteFile(Package(), std::string("# udev rule\n# Version: ") + c.package + "\nSUBSYSTEM==\"usb\"\n");
    EXPECT_EQ(c.latest, EnvironVar::IsLatestDriver())
        << (c.installed ? std::string(c.installed, c.installed + wcslen(c.installed)) : "-") << " vs "
        << (c.package ? c.package : "-");
  }
}

TEST_F(DriverChecksTest, PackageIsFoundBesideTheProgramOnly) {
  // A folder named like the program keeps its name; only the file name is replaced.
  const std::string folder = win::fs::Root() + "/MorvaneKelda";
  PutText(win::HKEY_CURRENT_USER, L"Software\\Morvane\\Morvane Kelda", L"InstallPath",
          win::Utf8ToWide(folder + "/MorvaneKelda"));
  WriteFile(folder + "/USB Driver/MORVANE_USB_Driver_for_Mobile_Phones.rules", "# Version: 5.0.0.0\n");
  PutDriverVersion(L"4.0.0.0");
  EXPECT_EQ(0, EnvironVar::IsLatestDriver());
  PutDriverVersion(L"5.0.0.0");
  EXPECT_EQ(1, EnvironVar::IsLatestDriver());

  DebugCapture log;
  EnvironVar::InstallUSBDriver();
  EXPECT_TRUE(log.Saw(win::Utf8ToWide(folder + "/USB Driver/MORVANE_USB_Driver_for_Mobile_Phones.rules")));
}

TEST_F(DriverChecksTest, ServiceIsInstalledWhenItsProgramExists) {
  const std::string program = win::fs::Root() + "/bin/pontisvc";
  const std::string spaced = win::fs::Root() + "/Program Files/pontisvc";
  WriteFile(program, "#!/bin/sh\n");
  WriteFile(spaced, "#!/bin/sh\n");
  struct {
    const char* unit;  // null: no unit
    int installed;
    const wchar_t* log;
  } cases[] = {
      {nullptr, 0, L"CONN Service is NOT installed (failed to get registry)"},
      {"[Unit]\nDescription=x\n", 0, L"CONN Service is NOT installed(path's length is lower than 0)"},
      {"[Service]\nExecStart=\"\"\n", 0, L"CONN Service is NOT installed(path's length is lower than 0)"},
      {"[Service]\nExecStart=\"PROGRAM\"\n", 1, L"CONN Service is installed"},
      {"[Service]\nExecStart=\"SPACED\"\n", 1, L"CONN Service is installed"},
      {"[Service]\nType=simple\nExecStart=-PROGRAM\n", 1, L"CONN Service is installed"},
      {"[Service]\nExecStart=\"PROGRAM\" --service\n", 0,
       L"CONN Service is NOT installed(file is not exist)"},
      {"[Service]\nExecStart=\"PROGRAM.missing\"\n", 0, L"CONN Service is NOT installed(file is not exist)"},
      {"[Service]\nExecStart=\"FOLDER\"\n", 0, L"CONN Service is NOT installed(file is not exist)"},
      {"[Install]\nExecStart=\"PROGRAM\"\n", 0,
       L"CONN Service is NOT installed(path's length is lower than 0)"},
  };
  for (const auto& c : cases) {
    std::remove(Unit().c_str());
    if (c.unit) {
      std::string unit = c.unit;
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"PROGRAM", program},
                                        {"SPACED", spaced},
                                        {"FOLDER", win::fs::Root() + "/Program Files"}})
        for (size_t at; (at = unit.find(mark)) != std::string::npos;) unit.replace(at, mark.size(), value);
      WriteFile(Unit(), unit);
    }
    DebugCapture log;
    EXPECT_EQ(c.installed, EnvironVar::IsConnServiceInstalled()) << (c.unit ? c.unit : "-");
    EXPECT_TRUE(log.Saw(c.log)) << (c.unit ? c.unit : "-");
  }
}

// Where systemd does not run, the service runs by hand holding its pid file locked.
TEST_F(DriverChecksTest, ServiceRunningByHandCountsAsInstalled) {
  std::remove(Unit().c_str());
  const std::string pidFile = win::fs::FolderPath(win::fs::Folder::Run) + "/pontisvc.pid";
  WriteFile(pidFile, std::to_string(getpid()) + "\n");
  EXPECT_EQ(0, EnvironVar::IsConnServiceInstalled());  // a pid file that nobody holds is stale
  const int fd = open(pidFile.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, flock(fd, LOCK_EX));
  EXPECT_EQ(1, EnvironVar::IsConnServiceInstalled());
  close(fd);
  EXPECT_EQ(0, EnvironVar::IsConnServiceInstalled());
}

TEST_F(DriverChecksTest, SixtyFourBitSystem) { EXPECT_EQ(1, EnvironVar::Is64bitOS()); }

}  // namespace
