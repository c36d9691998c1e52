// The crash dump writer: its command line, and dumps of a live process that readelf and gdb
// read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <set>

#include "tests/support/ChildProcess.h"
#include "tools/tests/ToolsTestSupport.h"

namespace {

using namespace tools_test;

kelda_test::RunResult Dumpscribe(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Program("dumpscribe")};
  argv.insert(argv.end(), args.begin(), args.end());
  return kelda_test::Run(argv);
}

std::string Usage() {
  const std::string program = Program("dumpscribe");
  return program + " [--help | -? | /?]\n" + program +
         " --processId <processId> --dumpType <dumpType> --fileName <fileName>\n\nSee core(5)\n";
}

TEST(DumpscribeTest, CommandLineMessagesAndExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;  // "usage" for the usage text
  };
  const std::string file = Root() + "/never.dmp";
  const Case cases[] = {
      {{}, 0, "usage"},
      {{"--help"}, 0, "usage"},
      {{"--HELP"}, 0, "usage"},
      {{"-?"}, 0, "usage"},
      {{"/?"}, 0, "usage"},
      {{"/?", "x"}, 1, "ERROR: Unexpected argument: /?\n"},
      {{"--processId", "12a", "--dumpType", "0", "--fileName", file},
       1,
       "ERROR: Could not parse process ID 12a\n"},
      {{"--processId", "1", "--processId", "2"}, 1, "ERROR: Multiple --processId arguments\n"},
      {{"--dumpType", "1", "--dumpType", "2"}, 1, "ERROR: Multiple --dumpType arguments\n"},
      {{"--fileName", "a", "--fileName", "b"}, 1, "ERROR: Multiple --fileName arguments\n"},
      {{"--processId"}, 1, "ERROR: --processId is missing the process ID\n"},
      {{"--processId", "1", "--dumpType"}, 1, "ERROR: --dumpType is missing the dump type\n"},
      {{"--fileName"}, 1, "ERROR: --fileName is missing the file name\n"},
      {{"--dumpType", "0x1g"}, 1, "ERROR: Could not parse dump type 0x1g\n"},
      {{"--dumpType", "4294967296"}, 1, "ERROR: Could not parse dump type 4294967296\n"},
      {{"--dumpType", "-1"}, 1, "ERROR: Could not parse dump type -1\n"},
      {{"--dumpType", "08"}, 1, "ERROR: Could not parse dump type 08\n"},
      {{"--processId", "1", "--fileName", file}, 1, "ERROR: --dumpType <dumpType> is required\n"},
      {{"--dumpType", "0", "--fileName", file}, 1, "ERROR: --processId <processId> is required\n"},
      {{"--processId", "1", "--dumpType", "0"}, 1, "ERROR: --fileName <fileName> is required\n"},
      // The value is the next argument, even one that looks like an option.
      {{"--fileName", "--processId", "--dumpType", "0"}, 1, "ERROR: --processId <processId> is required\n"},
      {{"--bogus", "1"}, 1, "ERROR: Unexpected argument: --bogus\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const kelda_test::RunResult result = Dumpscribe(c.args);
    EXPECT_EQ(c.exitCode, result.exitCode);
    EXPECT_EQ(c.out == "usage" ? Usage() : c.out, result.out);
  }
  EXPECT_NE(0, access(file.c_str(), F_OK)) << "an argument error creates no file";
}

// A process that is not there: the file stays, empty, and the open's error is the exit's reason.
TEST(DumpscribeTest, MissingProcessLeavesAnEmptyFile) {
  const std::string file = Root() + "/missing.dmp";
  // Larger than any pid the kernel hands out.
  const kelda_test::RunResult result =
      Dumpscribe({"--PROCESSID", "0x7FFFFFF0", "--DUMPTYPE", "0x2", "--FILENAME", file});
  EXPECT_EQ(2, result.exitCode);
  EXPECT_EQ("ERROR: Opening process 2147483632 failed with error 87\n", result.out);
  struct stat st {};
  ASSERT_EQ(0, stat(file.c_str(), &st));
  EXPECT_EQ(0, st.st_size);
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST(DumpscribeTest, FileErrorsAreSystemErrors) {
  const std::string target = Root() + "/elsewhere";
  const std::string link = Root() + "/link.dmp";
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  const std::string pid = std::to_string(getpid());
  const kelda_test::RunResult linked =
      Dumpscribe({"--processId", pid, "--dumpType", "0", "--fileName", link});
  EXPECT_EQ(2, linked.exitCode);
  EXPECT_EQ("ERROR: Creating file " + link + " failed with error 5\n", linked.out);
  EXPECT_NE(0, access(target.c_str(), F_OK)) << "the link was followed";
  const std::string missing = Root() + "/no/such/folder.dmp";
  const kelda_test::RunResult absent =
      Dumpscribe({"--processId", pid, "--dumpType", "0", "--fileName", missing});
  EXPECT_EQ(2, absent.exitCode);
  EXPECT_EQ("ERROR: Creating file " + missing + " failed with error 2\n", absent.out);
}

class LiveDump : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(kelda_test::FindProgram("readelf").empty()) << "binutils is in tools/packages.sh";
    ASSERT_FALSE(kelda_test::FindProgram("gdb").empty()) << "gdb is in tools/packages.sh";
    _target =
        std::make_unique<kelda_test::ChildProcess>(std::vector<std::string>{Program("tools_dump_target")});
    ASSERT_TRUE(_target->Started());
    std::string line;
    ASSERT_TRUE(_target->ReadLine(line, std::chrono::seconds(60)));
    std::istringstream in(line);
    in >> _marker >> _secondThread;
    ASSERT_FALSE(_marker.empty());
  }
  void TearDown() override {
    if (_target) {
      _target->CloseInput();
      EXPECT_EQ(0, _target->Wait(std::chrono::seconds(30))) << "the dumped process goes on and ends normally";
    }
  }

  std::string Dump(const std::string& type) {
    const std::string file = Root() + "/type" + type + ".dmp";
    const kelda_test::RunResult result =
        Dumpscribe({"--processId", std::to_string(_target->Pid()), "--dumpType", type, "--filename", file});
    EXPECT_EQ(0, result.exitCode) << result.out;
    EXPECT_EQ("", result.out);
    return file;
  }
  static std::string Capture(const std::vector<std::string>& argv) {
    const kelda_test::RunResult result = kelda_test::Run(argv);
    EXPECT_EQ(0, result.exitCode) << result.out;
    return result.out;
  }
  std::string Gdb(const std::string& core) {
    return Capture({"gdb", "-nx", "-batch", "-c", core, "-ex", "info threads", "-ex", "x/s " + _marker});
  }
  std::string MarkerText() const { return "kelda-marker-" + std::to_string(_target->Pid()); }

  std::unique_ptr<kelda_test::ChildProcess> _target;
  std::string _marker;
  long _secondThread = 0;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(LiveDump, FullMemoryHoldsBothThreadsAndTheHeap) {
  const std::string core = Dump("2");
  struct stat st {};
  ASSERT_EQ(0, stat(core.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  const std::string notes = Capture({"readelf", "-n", core});
  EXPECT_EQ(2u, Count(notes, "NT_PRSTATUS")) << notes;
  EXPECT_EQ(1u, Count(notes, "NT_PRPSINFO")) << notes;
  EXPECT_EQ(1u, Count(notes, "NT_AUXV")) << notes;
  EXPECT_EQ(1u, Count(notes, "NT_FILE")) << notes;
  const std::string gdb = Gdb(core);
  // NT_FILE names the program's mappings.
  const std::string mappings = Capture({"gdb", "-nx", "-batch", "-c", core, "-ex", "info proc mappings"});
  EXPECT_NE(std::string::npos, mappings.find(Program("tools_dump_target"))) << mappings;
  EXPECT_NE(std::string::npos, gdb.find("LWP " + std::to_string(_target->Pid()))) << gdb;
  EXPECT_NE(std::string::npos, gdb.find("LWP " + std::to_string(_secondThread))) << gdb;
  EXPECT_NE(std::string::npos, gdb.find("\"" + MarkerText() + "\"")) << gdb;
  // With the program beside it, the registers, the stacks and the loader's list give each thread's calls.
  const std::string calls = Capture(
      {"gdb", "-nx", "-batch", Program("tools_dump_target"), "-c", core, "-ex", "thread apply all bt"});
  EXPECT_NE(std::string::npos, calls.find("in main () at")) << calls;
  EXPECT_NE(std::string::npos, calls.find("DumpTarget.cpp")) << calls;
  EXPECT_NE(std::string::npos, calls.find("start_thread")) << calls;
  EXPECT_NE(std::string::npos, calls.find("DumpTarget.cpp:44")) << "the main thread waits in its read";
}

TEST_F(LiveDump, StacksOnlyLeaveTheHeapOut) {
  const std::string core = Dump("0");
  const std::string notes = Capture({"readelf", "-n", core});
  EXPECT_EQ(2u, Count(notes, "NT_PRSTATUS")) << notes;
  const std::string gdb = Gdb(core);
  EXPECT_NE(std::string::npos, gdb.find("LWP " + std::to_string(_secondThread))) << gdb;
  EXPECT_EQ(std::string::npos, gdb.find(MarkerText())) << gdb;
  EXPECT_NE(std::string::npos, gdb.find("Cannot access memory")) << gdb;
  EXPECT_EQ(std::string::npos, ReadFile(core).find(MarkerText()));
}

TEST_F(LiveDump, HandleDataListsTheDescriptors) {
  // A file of that name is replaced whole, and others lose the right to read it.
  const std::string existing = Root() + "/type4.dmp";
  std::ofstream(existing) << std::string(1 << 20, 'x');
  chmod(existing.c_str(), 0644);
  const std::string core = Dump("4");
  ASSERT_EQ(existing, core);
  struct stat st {};
  ASSERT_EQ(0, stat(core.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(0u, ReadFile(core).rfind("\x7f"
                                     "ELF",
                                     0));
  EXPECT_EQ(std::string::npos, ReadFile(core).find(std::string(4096, 'x')));
  const std::string notes = Capture({"readelf", "-n", core});
  EXPECT_EQ(1u, Count(notes, "KELDA")) << notes;
  // Its standard input is the test's pipe.
  const std::string dump = ReadFile(core);
  EXPECT_NE(std::string::npos, dump.find("0 pipe:[")) << "descriptor 0 is listed";
}

}  // namespace
