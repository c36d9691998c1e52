// The machine's store (HKEY_LOCAL_MACHINE) beside the user's: written by the installer, which
// owns its folder; read-only to the user's programs, whose own values it never touches.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "tests/support/RunProgram.h"

namespace {

const char kKey[] = "SOFTWARE\\Morvane\\Morvane Kelda";
const char kUserKey[] = "Software\\Morvane\\Morvane Kelda";
constexpr uid_t kNobody = 65534;

struct Probe {
  std::vector<std::string> prefix;  // how the user's program is started
  std::string root;

  std::string operator()(std::vector<std::string> args) const {
    std::vector<std::string> argv = prefix;
    argv.push_back(std::string(KELDA_BINARY_DIR) + "/bin/platform_registry_probe");
    argv.insert(argv.end(), args.begin(), args.end());
    kelda_test::RunOptions options;
    options.env["KELDA_ROOT"] = root;
    std::string out = kelda_test::Run(argv, options).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

int ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(MachineStoreTest, AReadOnlyMachineStoreRefusesWritesAndLosesNoUserValue) {
  // The user's platform root; its machine store lives in machine/ below it.
  const std::string root = win::fs::Root() + "/user";
  ASSERT_TRUE(win::fs::MakeDirectories(root));
  Probe installer{{}, root};
  ASSERT_EQ("0", installer({"set", "hklm", kKey, "SignatureKeyFile", "/etc/kelda/release.pem"}));
  ASSERT_EQ("0", installer({"set", "hkcu", kUserKey, "Language", "de-DE"}));
  ASSERT_EQ("0", installer({"set", "hkcu", kUserKey, "LastPosition", "10,20"}));
  const std::string machine = win::fs::MachineRegistryFolder();
  ASSERT_EQ(win::fs::Root() + "/machine", machine);  // this process's own root
  const std::string store = root + "/machine/registry.db";
  EXPECT_EQ(0644, ModeOf(store)) << "made by the installer, readable by every user";
  EXPECT_EQ(0600, ModeOf(root + "/registry.db")) << "the user's store is the user's alone";

  // From here on the user's programs see the machine's folder as someone else's: as root the
  // probe runs as nobody, with the user's files given to nobody; otherwise the folder and its
  // file lose their write bits.
  Probe user{{}, root};
  if (geteuid() == 0) {
    ASSERT_FALSE(kelda_test::FindProgram("setpriv").empty()) << "setpriv (util-linux) is missing";
    for (const std::string& path : {win::fs::Root(), root}) ASSERT_EQ(0, chmod(path.c_str(), 0755));
    for (const char* file : {"", "/registry.db", "/registry.db-wal", "/registry.db-shm"})
      if (access((root + file).c_str(), F_OK) == 0)
        ASSERT_EQ(0, chown((root + file).c_str(), kNobody, kNobody));
    user.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  } else {
    ASSERT_EQ(0, chmod(store.c_str(), 0444));
    ASSERT_EQ(0, chmod((root + "/machine").c_str(), 0555));
  }

  struct {
    std::vector<std::string> args;
    const char* answer;
  } cases[] = {
      {{"set", "hklm", kKey, "SignatureKeyFile", "/tmp/other.pem"}, "5"},  // a value of an existing key
      {{"set", "hklm", "SOFTWARE\\Morvane\\Planted", "Value", "x"}, "5"},  // a new key
      {{"delete", "hklm", kKey, "SignatureKeyFile"}, "5"},
      {{"get", "hklm", kKey, "SignatureKeyFile"}, "/etc/kelda/release.pem"},  // reading still works
      {{"get", "hklm", "SOFTWARE\\Morvane\\Planted", "Value"}, "error 2"},
      {{"get", "hkcu", kUserKey, "Language"}, "de-DE"},
      {{"set", "hkcu", kUserKey, "Language", "fr-FR"}, "0"},
      {{"get", "hkcu", kUserKey, "Language"}, "fr-FR"},
      {{"get", "hkcu", kUserKey, "LastPosition"}, "10,20"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.answer, user(c.args)) << c.args[0] << " " << c.args[1] << " " << c.args[3];
  EXPECT_EQ("/etc/kelda/release.pem", installer({"get", "hklm", kKey, "SignatureKeyFile"}));
}

// Without a machine store nothing of the machine's exists, and nothing is made for a read.
TEST(MachineStoreTest, AMissingMachineStoreHasNoKeysAndIsNotMadeByReading) {
  const std::string root = win::fs::Root() + "/fresh";
  ASSERT_TRUE(win::fs::MakeDirectories(root));
  Probe probe{{}, root};
  EXPECT_EQ("error 2", probe({"get", "hklm", kKey, "Version"}));
  EXPECT_NE(0, access((root + "/machine").c_str(), F_OK));
}

}  // namespace
