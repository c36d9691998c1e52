#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/service/Service.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

class ServiceConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string config = fs::Root() + "/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::MakeDirectories(config + "/systemd/user");
    _unit = config + "/systemd/user/kelda-probe.service";
    _manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  }
  void TearDown() override { CloseServiceHandle(_manager); }

  // The configuration of the unit written as given.
  std::vector<uint64_t> Query(const std::string& unit, QUERY_SERVICE_CONFIGW*& config) {
    std::ofstream(_unit, std::ios::trunc) << unit;
    std::vector<uint64_t> buffer;
    SC_HANDLE service = OpenServiceW(_manager, L"kelda-probe", SERVICE_QUERY_CONFIG);
    EXPECT_NE(nullptr, service);
    if (!service) return buffer;
    DWORD needed = 0;
    EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
    EXPECT_EQ(DWORD(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    buffer.resize(needed / 8 + 1);
    config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    EXPECT_FALSE(QueryServiceConfigW(service, config, needed - 1, &needed));
    EXPECT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
    CloseServiceHandle(service);
    return buffer;
  }

  std::string _unit;
  SC_HANDLE _manager = nullptr;
};

TEST_F(ServiceConfigTest, BinaryPathIsTheUnitsCommand) {
  struct {
    const char* execStart;
    const wchar_t* binaryPath;
  } cases[] = {
      {"\"/opt/Morvane Kelda/pontisvc\"", L"/opt/Morvane Kelda/pontisvc"},
      {"/opt/kelda/pontisvc", L"/opt/kelda/pontisvc"},
      {"-/opt/kelda/pontisvc", L"/opt/kelda/pontisvc"},
      {"\"/opt/a\\\"b\\\\c/100%%\"", L"/opt/a\"b\\c/100%"},
      {"\"/opt/Morvane Kelda/pontisvc\" --service 'two words'",
       L"\"/opt/Morvane Kelda/pontisvc\" --service \"two words\""},
      {"", L""},
  };
  for (const auto& c : cases) {
    QUERY_SERVICE_CONFIGW* config = nullptr;
    const auto buffer = Query(
        std::string("[Unit]\nDescription=Probe 1\n\n[Service]\nType=simple\nExecStart=") + c.execStart + "\n",
        config);
    ASSERT_NE(nullptr, config);
    EXPECT_STREQ(c.binaryPath, config->lpBinaryPathName) << c.execStart;
    EXPECT_STREQ(L"Probe 1", config->lpDisplayName);
    EXPECT_EQ(SERVICE_WIN32_OWN_PROCESS, config->dwServiceType);
  }
}

TEST_F(ServiceConfigTest, NoUnitAndNothingRunningIsNoService) {
  std::remove(_unit.c_str());
  EXPECT_EQ(nullptr, OpenServiceW(_manager, L"kelda-probe", SERVICE_QUERY_CONFIG));
  EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
}

}  // namespace

namespace {

// The unit that installing writes is one that systemd takes: its own checker reads it without
// a complaint, also for a program whose path holds a blank and a percent sign.
TEST(ServiceUnitTest, SystemdsCheckerTakesTheUnit) {
  if (access("/usr/bin/systemd-analyze", X_OK) != 0) GTEST_SKIP() << "systemd-analyze is not installed";
  const std::string folder = fs::Root() + "/Morvane Kelda/100%";
  ASSERT_TRUE(fs::MakeDirectories(folder));
  const std::string program = folder + "/pontisvc";
  ASSERT_EQ(0, symlink("/bin/true", program.c_str()));
  const std::string unitFolder = fs::Root() + "/units";
  ASSERT_TRUE(fs::MakeDirectories(unitFolder));
  const std::string unit = unitFolder + "/kelda-probe.service";
  const std::string text = svc::UnitText("kelda-probe", "Morvane Mobile Connectivity Service V2", program);
  std::ofstream(unit) << text;
  // The checker wants a runtime folder of the user's own.
  const std::string runtime = fs::Root() + "/runtime";
  ASSERT_TRUE(fs::MakeDirectories(runtime));
  chmod(runtime.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto verify = [&] {
    DWORD code = 99;
    std::string output;
    EXPECT_EQ(DWORD(ERROR_SUCCESS), process::RunAndCapture("/usr/bin/systemd-analyze",
                                                           {"verify", "--user", unit}, output, code, 60000));
    return code;
  };
  EXPECT_EQ(0u, verify()) << text;
  // What systemd is to do with the service: wait for its readiness, restart it after a
  // failure, give it no new privileges.
  for (const char* line : {"\nType=notify\n", "\nRestart=on-failure\n", "\nNoNewPrivileges=yes\n"})
    EXPECT_NE(std::string::npos, text.find(line)) << line;

  // A unit the checker refuses makes the check fail: the check is not a formality.
  std::ofstream(unit, std::ios::trunc) << "[Service]\nType=notify\nExecStart=" + folder + "/missing\n";
  EXPECT_NE(0u, verify());
}

}  // namespace
