// Where the programs keep their files without a platform root: the XDG folders of the user,
// each of the program's folders closed to other users and its log files too. A second process
// (the probe) runs with the environment of such a user.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "CorvexTestSupport.h"
#include "platform/fs/Fs.h"
#include "tests/support/RunProgram.h"

using namespace corvex_test;

namespace {

int ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The probe's folders, started through env(1) so that the variables the test names are the
// only ones of their kind it sees.
std::vector<std::string> ProbeFolders(const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {"env",
                                   "-u",
                                   "KELDA_ROOT",
                                   "-u",
                                   "XDG_CONFIG_HOME",
                                   "-u",
                                   "XDG_DATA_HOME",
                                   "-u",
                                   "XDG_STATE_HOME",
                                   "-u",
                                   "XDG_CACHE_HOME",
                                   "-u",
                                   "XDG_RUNTIME_DIR"};
  argv.insert(argv.end(), environment.begin(), environment.end());
  argv.push_back(std::string(KELDA_BINARY_DIR) + "/bin/corvex_probe");
  argv.push_back("folders");
  argv.push_back("a line of the probe");
  return Lines(kelda_test::Run(argv).out);
}

TEST(LinuxFoldersTest, FilesGoWhereLinuxKeepsThemAndStayTheUsers) {
  const std::string home = TestFolder("home"), elsewhere = TestFolder("xdg");
  struct {
    std::vector<std::string> environment;
    std::string config, state, cache, run;
  } cases[] = {
      {{"HOME=" + home},
       home + "/.config/kelda",
       home + "/.local/state/kelda",
       home + "/.cache/kelda",
       home + "/.cache/kelda/run"},
      {{"HOME=" + home, "XDG_CONFIG_HOME=" + elsewhere + "/c", "XDG_STATE_HOME=" + elsewhere + "/s",
        "XDG_CACHE_HOME=" + elsewhere + "/k", "XDG_RUNTIME_DIR=" + elsewhere + "/r"},
       elsewhere + "/c/kelda",
       elsewhere + "/s/kelda",
       elsewhere + "/k/kelda",
       elsewhere + "/r/kelda"},
      // A relative base is no base: the defaults hold.
      {{"HOME=" + home, "XDG_STATE_HOME=relative"},
       home + "/.config/kelda",
       home + "/.local/state/kelda",
       home + "/.cache/kelda",
       home + "/.cache/kelda/run"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = ProbeFolders(c.environment);
    ASSERT_EQ(6u, got.size()) << c.environment.back();
    const std::string logs = c.state + "/Morvane/Morvane Kelda";
    EXPECT_EQ(logs, got[0].substr(0, got[0].rfind('/')));
    EXPECT_NE(std::string::npos, Slurp(got[0]).find("a line of the probe"));
    EXPECT_EQ(c.state + "/MorvaneKeldaDumpFile", got[1]);
    EXPECT_EQ(c.cache + "/TempFiles/Avatar", got[2]);
    EXPECT_EQ(c.cache + "/Temp", got[3]);
    EXPECT_EQ(c.run, got[4]);
    EXPECT_EQ(c.config + "/registry.db", got[5]);
    // The folders of the program (what it makes inside them is covered by them).
    for (const std::string& folder : {c.config, c.state, c.state + "/Morvane", logs, got[1], c.cache,
                                      c.cache + "/TempFiles", got[3], got[4]})
      EXPECT_EQ(0700, ModeOf(folder)) << folder;
    for (const std::string& file : {got[0], got[5]}) EXPECT_EQ(0600, ModeOf(file)) << file;
  }
}

// With a platform root the layout stays the Windows one, and the logs are the user's alone
// there too.
TEST(LinuxFoldersTest, UnderAPlatformRootTheLogsKeepTheirPlaceAndAreTheUsers) {
  const std::string root = win::fs::Root();
  const std::string path = Probe({"log", "1", "rooted-line"});
  const std::string logs = root + "/AppData/Roaming/Morvane/Morvane Kelda";
  EXPECT_EQ(logs, path.substr(0, path.rfind('/')));
  EXPECT_EQ(0700, ModeOf(logs));
  EXPECT_EQ(0600, ModeOf(path));
  EXPECT_EQ(0600, ModeOf(root + "/registry.db"));
}

}  // namespace
