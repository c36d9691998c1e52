// File versions from the note that objcopy stamps into a program, compared as the installer
// asks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "installer/setupix/tests/SetupixHost.h"
#include "platform/fs/Fs.h"
#include "tests/support/RunProgram.h"

namespace {

using setupix_test::Host;
using AppVersionFn = int(const char*, unsigned, unsigned);
using CompareFn = int(const char*, const char*);

// The note's bytes: name "Kelda", type 1, the file version's two halves (little-endian).
std::string Note(unsigned major, unsigned minor, unsigned build, unsigned revision) {
  auto le32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
  };
  return le32(6) + le32(8) + le32(1) + std::string("Kelda\0\0\0", 8) + le32(major << 16 | minor) +
         le32(build << 16 | revision);
}

class VersionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Host().Loaded()) << dlerror();
    dir = win::fs::FolderPath(win::fs::Folder::Temp);
  }
  // A copy of a real program with the version stamped in.
  std::string Stamped(const std::string& name, unsigned major, unsigned minor, unsigned build = 0,
                      unsigned revision = 0) {
    const std::string note = dir + "/" + name + ".note", out = dir + "/" + name;
    std::ofstream(note, std::ios::binary) << Note(major, minor, build, revision);
    const auto r = kelda_test::Run({"objcopy", "--add-section", ".note.kelda.version=" + note,
                                    "--set-section-flags", ".note.kelda.version=noload,readonly",
                                    kelda_test::FindProgram("true"), out});
    EXPECT_EQ(0, r.exitCode) << r.out;
    return out;
  }
  std::string dir;
};

TEST_F(VersionsTest, AppVersionComparesMajorAndMinorAsAPair) {
  const std::string v20 = Stamped("v20", 2, 0), v15 = Stamped("v15", 1, 5), v14 = Stamped("v14", 1, 4);
  const std::string plain = dir + "/plain";
  ASSERT_EQ(0, kelda_test::Run({"cp", kelda_test::FindProgram("true"), plain}).exitCode);
  struct Case {
    std::string path;
    unsigned major, minor;
    int expected;
  };
  const Case cases[] = {
      {v20, 1, 5, 1}, {v15, 1, 5, 1}, {v14, 1, 5, 0}, {v15, 2, 0, 0},
      {dir + "/missing", 0, 0, 0}, {plain, 0, 0, 0},
  };
  auto getAppVersion = Host().Get<AppVersionFn>("GetAppVersion");
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, getAppVersion(c.path.c_str(), c.major, c.minor)) << c.path << " " << c.major << "." << c.minor;
}

TEST_F(VersionsTest, VersionNamesCompareNumbersPartByPartAndOtherTextAsText) {
  const std::string v1_10 = Stamped("v1_10", 1, 10), v3 = Stamped("v3", 3, 2, 1, 7);
  const std::string plain = dir + "/plain";
  ASSERT_EQ(0, kelda_test::Run({"cp", kelda_test::FindProgram("true"), plain}).exitCode);
  std::ofstream(dir + "/cut", std::ios::binary) << "\x7F" "ELF\x02\x01\x01";
  struct Case {
    std::string path, text;
    int expected;
  };
  const Case cases[] = {
      {v1_10, "1.9.0.0", 1},       {v1_10, "1.10.0.0", 0},      {v1_10, "1.10", 0},
      {v1_10, "1.11.0.0", -1},     {v3, "3.2.1.7", 0},          {v3, "3.2.1.10", -1},
      {v3, "3.2.1.6", 1},          {dir + "/missing", "0.0.0.0", 0}, {dir + "/missing", "", 1},
      {v3, "3.2.1.7 beta", -1},    {plain, "0.0.0.0", -1},      {dir + "/cut", "1.0", -1},
  };
  auto compare = Host().Get<CompareFn>("GetCompareAppVersionName");
  for (const Case& c : cases) EXPECT_EQ(c.expected, compare(c.path.c_str(), c.text.c_str())) << c.path << " vs " << c.text;
}

TEST_F(VersionsTest, SystemQueriesAnswerTheCurrentPlatform) {
  EXPECT_EQ(10, Host().Get<int()>("GetOSMajorVersion")());
  EXPECT_EQ(0, Host().Get<int()>("GetOSMinorVersion")());
  EXPECT_EQ(1, Host().Get<unsigned char()>("ExistDirect3D")());
  EXPECT_EQ(1, Host().Get<int()>("IsNeedInstallVeltraCodec")());
  EXPECT_EQ(1, Host().Get<int()>("RefreshScreen")());
  setenv("LC_ALL", "ko_KR.UTF-8", 1);
  EXPECT_EQ(1042, Host().Get<int()>("GetPreferredDisplayLanguage")());
  unsetenv("LC_ALL");
}

}  // namespace
