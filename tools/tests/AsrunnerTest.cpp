// Launching as the desktop user. The cases as root hand the open to another user; they need
// root, and skip elsewhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tools/tests/ToolsTestSupport.h"

namespace {

using namespace tools_test;

constexpr uid_t kNobody = 65534;

// A folder that another user can enter, with a probe program that records who ran it.
class World {
 public:
  World() {
    char name[] = "/tmp/kelda-asrunner.XXXXXX";
    _folder = mkdtemp(name) ? name : "";
    chmod(_folder.c_str(), 0755);
    _out = _folder + "/out";
    mkdir(_out.c_str(), 0777);
    chmod(_out.c_str(), 0777);
    const std::string probe = _folder + "/probe";
    std::ofstream(probe) << "#!/bin/sh\n{ id -u; id -G; echo \"$HOME\"; echo \"$PATH\"; pwd; echo "
                            "\"${KELDA_STRAY:-none}\"; } > '"
                         << _out << "/seen.part' && mv '" << _out << "/seen.part' '" << _out << "/seen'\n";
    chmod(probe.c_str(), 0755);
  }
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
  }
  const std::string& Folder() const { return _folder; }
  // The probe as the system names a program to open.
  std::string Probe() const { return _folder + "/probe.exe"; }
  std::string Seen() const { return ReadFile(_out + "/seen"); }

 private:
  std::string _folder, _out;
};

int Asrunner(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv{Program("asrunner")};
  argv.insert(argv.end(), args.begin(), args.end());
  kelda_test::RunOptions options;
  options.env = env;
  const int code = kelda_test::Run(argv, options).exitCode;
  EXPECT_TRUE(AwaitNoChildren());
  return code;
}

class AsrunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { AdoptOrphans(); }
  World _world;
};

TEST_F(AsrunnerTest, AsRootTheProgramRunsAsTheUserWhoAskedForIt) {
  if (geteuid() != 0) GTEST_SKIP() << "handing a program to another user needs root";
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    SCOPED_TRACE(variable);
    std::map<std::string, std::string> env{{"SUDO_UID", ""}, {"PKEXEC_UID", ""}};
    env[variable] = std::to_string(kNobody);
    env["KELDA_STRAY"] = "root's";
    ASSERT_EQ(0, Asrunner({_world.Probe()}, env));
    // The user's id and group alone, the user's home and the standard PATH; the working
    // folder is the home, or the root where the home does not exist.
    std::istringstream seen(_world.Seen());
    std::string uid, groups, home, pathList, folder, stray;
    std::getline(seen, uid);
    std::getline(seen, groups);
    std::getline(seen, home);
    std::getline(seen, pathList);
    std::getline(seen, folder);
    std::getline(seen, stray);
    EXPECT_EQ("65534", uid);
    EXPECT_EQ(0u, groups.rfind("65534", 0)) << groups;
    EXPECT_EQ(std::string::npos, (" " + groups + " ").find(" 0 ")) << "root's group stayed: " << groups;
    EXPECT_EQ("/nonexistent", home);
    EXPECT_EQ("/usr/local/bin:/usr/bin:/bin", pathList);
    EXPECT_EQ("/", folder);
    EXPECT_EQ("none", stray) << "nothing of the elevated caller's environment reaches the program";
    unlink((_world.Folder() + "/out/seen").c_str());
  }
}

TEST_F(AsrunnerTest, AsRootOnBehalfOfNobodyNothingStarts) {
  if (geteuid() != 0) GTEST_SKIP() << "the refusal concerns root only";
  const std::vector<std::map<std::string, std::string>> cases = {
      {{"SUDO_UID", ""}, {"PKEXEC_UID", ""}},           {{"SUDO_UID", "0"}, {"PKEXEC_UID", ""}},
      {{"SUDO_UID", "65534x"}, {"PKEXEC_UID", ""}},     {{"SUDO_UID", "-1"}, {"PKEXEC_UID", "0"}},
      {{"SUDO_UID", "3999999999"}, {"PKEXEC_UID", ""}},  // no such user
  };
  for (const auto& env : cases) {
    SCOPED_TRACE(env.at("SUDO_UID"));
    EXPECT_EQ(1, Asrunner({_world.Probe()}, env));
    EXPECT_EQ("", _world.Seen());
  }
}

TEST_F(AsrunnerTest, NoFileOpensNothing) {
  EXPECT_EQ(0, Asrunner({}, {{"SUDO_UID", std::to_string(kNobody)}}));
  EXPECT_EQ("", _world.Seen());
}

// Unelevated, asrunner opens the file itself with the desktop's opener. Run as root, the
// case starts asrunner as the other user (setpriv), so that it is unelevated all the same.
TEST_F(AsrunnerTest, UnelevatedItOpensTheFileItself) {
  std::vector<std::string> prefix;
  if (geteuid() == 0) {
    if (kelda_test::FindProgram("setpriv").empty())
      GTEST_SKIP() << "as root this needs setpriv to drop the rights";
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  StandIns standIns(_world.Folder() + "/bin");
  standIns.Add("xdg-open");
  chmod((_world.Folder() + "/bin").c_str(), 0777);  // the stand-in's record goes beside it
  const std::string document = _world.Folder() + "/a note.txt";
  std::ofstream(document) << "text";
  chmod(document.c_str(), 0644);
  std::vector<std::string> argv = prefix;
  argv.insert(argv.end(), {Program("asrunner"), _world.Folder() + "/a", "note.txt"});
  kelda_test::RunOptions options;
  options.env = {{"SUDO_UID", ""}, {"PKEXEC_UID", ""}};
  EXPECT_EQ(0, kelda_test::Run(argv, options).exitCode);
  EXPECT_TRUE(AwaitNoChildren());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{document}}), standIns.Runs("xdg-open"));
}

}  // namespace
