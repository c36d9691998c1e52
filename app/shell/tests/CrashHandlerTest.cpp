// The crash handler end to end: a program that installs it crashes in four ways, from a folder
// whose name has a blank, with a platform root whose name has one too. What it leaves is read
// with the real tools: readelf and addr2line for the frame list, nm and c++filt for the call
// stack's names, readelf and gdb for the dumps; dumpscribe is a stand-in that records its
// arguments, or the real one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using kelda_test::RunOptions;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// The program's output, each line without its end.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Crash {
  int exitCode = -1;
  long pid = 0;
  std::string base;  // the program's own view of its load address
  std::string log;   // the log file, CR LF as LF
  std::vector<fs::path> dumps;
  std::vector<std::string> writerArgs;  // what the recording dumpscribe was given
  fs::path program;
};

class CrashHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes the fatal signals of the programs these tests crash";
#endif
    const char* root = std::getenv("KELDA_ROOT");
    ASSERT_NE(root, nullptr) << "runs under tests/isolate.sh";
    _folder = fs::path(root) / "program folder";
    _childRoot = fs::path(root) / "root with blank";
    fs::create_directories(_folder);
    fs::create_directories(_childRoot);
    for (const char* name : {"app_shell_crash_child", "kelda-crashhelper"})
      fs::copy_file(fs::path(BuildFolder()) / name, _folder / name);
    fs::copy_file(fs::path(BuildFolder()) / "crashchild" / "libpeerweave.so", _folder / "libpeerweave.so");
  }

  void UseRecordingWriter() {
    std::ofstream(_folder / "dumpscribe") << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$(dirname \"$0\")/writer.args\"\n";
    fs::permissions(_folder / "dumpscribe", fs::perms::owner_all);
  }
  void UseRealWriter() { fs::copy_file(fs::path(BuildFolder()) / "dumpscribe", _folder / "dumpscribe"); }

  Crash CrashIn(const std::string& mode) {
    Crash crash;
    crash.program = _folder / "app_shell_crash_child";
    RunOptions options;
    // The sanitizers' runtime is in the program for the libraries it links; the faults are
    // the handler's to take.
    const std::string off =
        "handle_segv=0:handle_abort=0:handle_sigill=0:handle_sigfpe=0:handle_sigbus=0:"
        "allow_user_segv_handler=1:detect_leaks=0";
    options.env = {{"KELDA_ROOT", _childRoot.string()}, {"ASAN_OPTIONS", off}, {"UBSAN_OPTIONS", off}};
    const auto result = kelda_test::Run({crash.program.string(), mode}, options);
    crash.exitCode = result.exitCode;
    std::smatch m;
    if (std::regex_search(result.out, m, std::regex("pid (\\d+) base ([0-9A-F]+)"))) {
      crash.pid = std::stol(m[1]);
      crash.base = m[2];
    }
    for (const auto& entry : fs::recursive_directory_iterator(_childRoot)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_" + std::to_string(crash.pid) + "_") == std::string::npos) continue;
      if (entry.path().extension() == ".log") crash.log = std::regex_replace(ReadFile(entry.path()), std::regex("\r\n"), "\n");
      if (entry.path().extension() == ".dmp") crash.dumps.push_back(entry.path());
    }
    std::sort(crash.dumps.begin(), crash.dumps.end());
    const std::string args = ReadFile(_folder / "writer.args");
    for (size_t start = 0, end; (end = args.find('\0', start)) != std::string::npos; start = end + 1)
      crash.writerArgs.push_back(args.substr(start, end - start));
    return crash;
  }

  fs::path _folder;
  fs::path _childRoot;
};

// Each needle found after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& needles) {
  size_t at = 0;
  for (const std::string& needle : needles) {
    const size_t found = text.find(needle, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << needle << "\n" << text;
    at = found + needle.size();
  }
}

// The text of the last log line that carries marker, up to the next log line.
std::string LastEntry(const std::string& log, const std::string& marker) {
  const size_t at = log.rfind(marker);
  if (at == std::string::npos) return {};
  const size_t end = log.find("\n[MorvaneKelda] ", at);
  return log.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
}

TEST_F(CrashHandlerTest, EachFaultLeavesItsLinesAndEndsTheProgramByItsSignal) {
  UseRecordingWriter();
  struct Case {
    const char* mode;
    int signal;
    std::vector<std::string> typeLines;
    const char* errorMessage;
    const char* code;
  } cases[] = {
      {"write", SIGSEGV, {"Exception Type : EXCEPTION_ACCESS_VIOLATION"}, "1", "C0000005"},
      {"read", SIGSEGV, {"Exception Type : EXCEPTION_ACCESS_VIOLATION"}, "0", "C0000005"},
      {"abort", SIGABRT, {"Exception Type : UNKNOWN EXCEPTION", "Exception Code : 1073741845"}, "0", "40000015"},
      {"throw", SIGABRT, {"Exception Type : UNKNOWN EXCEPTION", "Exception Code : -529697949"}, "0", "E06D7363"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Crash crash = CrashIn(c.mode);
    EXPECT_EQ(crash.exitCode, 128 + c.signal);
    ASSERT_NE(crash.pid, 0);
    std::vector<std::string> lines = {
        "[CMiniDumper::UnhandledExceptionHandler-(",
        ")] -------##########-------Exception Occured--------##########--------\n"};
    for (const std::string& line : c.typeLines) lines.push_back("] " + line + "\n");
    const std::string base = std::string(16 - crash.base.size(), '0') + crash.base;
    lines.insert(lines.end(), {"] Base Address : 0x" + base + "\n", "] Exception Address : 0x",
                               std::string("] Error Message : ") + c.errorMessage + "\n", "] Minidump type : 0\n",
                               "[GenerateDump-(", ")] [MiniDump] Minidump created.\n", "[CreateDumpMMF-(",
                               std::string(")] [MiniDump] Exception code : ") + c.code + " \n",
                               "] [MiniDump] szDebugMsg = ", "] [MiniDump] szDebugMsg End\n",
                               "] [MiniDump] szDebugMsg(CallStack Added) = ", "\n[StackWalker Start]\n",
                               "] [MiniDump] szDebugMsg(CallStack Added End)\n",
                               "[CMiniDumper::GenerateDumpExternally-(", ")] ShellExecute = "});
    ExpectInOrder(crash.log, lines);
    EXPECT_EQ(crash.log.find("lattixLib"), std::string::npos);
    EXPECT_EQ(crash.dumps.size(), 1u) << "the recording writer writes none";
    ASSERT_EQ(crash.writerArgs.size(), 6u);
    fs::remove(_folder / "writer.args");
  }
}

TEST_F(CrashHandlerTest, TheCrashTextNamesTheCrashingFunctionAsTheToolsDo) {
  UseRecordingWriter();
  const Crash crash = CrashIn("write");
  const std::string text = LastEntry(crash.log, "[MiniDump] szDebugMsg(CallStack Added) = ");
  ASSERT_FALSE(text.empty()) << crash.log;

  // The first frame line: instruction, frame, section:offset and module.
  std::smatch frame;
  ASSERT_TRUE(std::regex_search(text, frame,
                                std::regex("^([0-9A-F]{16}) \t ([0-9A-F]{16}) \t ([0-9A-F]{4}):([0-9A-F]{8}) \t (.*)\n")))
      << text;
  EXPECT_EQ(frame[5].str(), crash.program.string());
  const unsigned section = std::stoul(frame[3], nullptr, 16);
  const unsigned long long offset = std::stoull(frame[4], nullptr, 16);
  const auto sections = kelda_test::Run({"readelf", "-S", "-W", crash.program.string()});
  std::smatch header;
  const std::string index = "[" + std::string(section < 10 ? " " : "") + std::to_string(section) + "]";
  ASSERT_TRUE(std::regex_search(sections.out, header,
                                std::regex("\\" + index.substr(0, index.size() - 1) + "\\] (\\S+)\\s+\\S+\\s+([0-9a-f]+)")))
      << sections.out;
  EXPECT_EQ(header[1].str(), ".text");
  const unsigned long long address = std::stoull(header[2], nullptr, 16) + offset;
  char hex[32];
  std::snprintf(hex, sizeof(hex), "0x%llx", address);
  const auto where = kelda_test::Run({"addr2line", "-f", "-C", "-e", crash.program.string(), hex});
  EXPECT_EQ(Lines(where.out).at(0), "Level3(int)");

  // The walker's lines name the four functions as c++filt spells their symbols, innermost first.
  const auto symbols = kelda_test::Run({"nm", crash.program.string()});
  std::vector<std::string> names;
  for (const char* plain : {"Level3", "Level2", "Level1"}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_search(symbols.out, m, std::regex(std::string(" [Tt] (_Z\\d+") + plain + "\\w*)\n")));
    names.push_back(Lines(kelda_test::Run({"c++filt", m[1].str()}).out).at(0));
  }
  EXPECT_EQ(names.front(), "Level3(int)");
  names.push_back("main");
  const std::string walk = text.substr(text.find("\n[StackWalker Start]\n"));
  std::vector<std::string> needles;
  for (const std::string& name : names) needles.push_back("): " + name + "\n");
  ExpectInOrder(walk, needles);
}

TEST_F(CrashHandlerTest, TheInProcessDumpOpensAtTheFaultAndTheWriterGetsItsCommandLine) {
  UseRecordingWriter();
  const Crash crash = CrashIn("write");
  ASSERT_EQ(crash.dumps.size(), 1u);
  const std::string pid = std::to_string(crash.pid);
  // The main thread faulted: the thread id is the process id; the version is empty here.
  const std::regex name("MorvaneKelda_\\d{8}_\\d{8,9}_" + pid + "_" + pid + "_v\\.dmp");
  EXPECT_TRUE(std::regex_match(crash.dumps[0].filename().string(), name)) << crash.dumps[0];
  struct stat st {};
  ASSERT_EQ(stat(crash.dumps[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(crash.dumps[0].parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto notes = kelda_test::Run({"readelf", "-n", crash.dumps[0].string()});
  EXPECT_NE(notes.out.find("NT_SIGINFO"), std::string::npos) << notes.out;
  const auto gdb = kelda_test::Run({"gdb", "-batch", "-nx", "-ex", "bt", crash.program.string(), crash.dumps[0].string()});
  // gdb leaves out the address when the fault's instruction begins its line.
  EXPECT_TRUE(std::regex_search(gdb.out, std::regex("\n#0 +(0x[0-9a-f]+ in )?Level3 \\("))) << gdb.out;
  EXPECT_NE(gdb.out.find("SIGSEGV"), std::string::npos) << gdb.out;

  ASSERT_EQ(crash.writerArgs.size(), 6u);
  EXPECT_EQ(crash.writerArgs[0], "--processId");
  EXPECT_EQ(crash.writerArgs[1], pid);
  EXPECT_EQ(crash.writerArgs[2], "--dumpType");
  EXPECT_EQ(crash.writerArgs[3], "0");
  EXPECT_EQ(crash.writerArgs[4], "--filename");
  const fs::path external = crash.writerArgs[5];
  EXPECT_EQ(external.parent_path(), crash.dumps[0].parent_path());
  EXPECT_TRUE(std::regex_match(external.filename().string(), name)) << external;
  EXPECT_NE(crash.log.find("ShellExecute = " + (_folder / "dumpscribe").string() + "  --processId " + pid +
                           " --dumpType 0 --filename \"" + external.string() + "\"\n"),
            std::string::npos)
      << crash.log;
}

TEST_F(CrashHandlerTest, TheRealWriterLeavesACoreThatOpens) {
  UseRealWriter();
  const Crash crash = CrashIn("read");
  EXPECT_EQ(crash.exitCode, 128 + SIGSEGV);
  ASSERT_EQ(crash.dumps.size(), 2u) << crash.log;
  for (const fs::path& dump : crash.dumps) {
    const auto notes = kelda_test::Run({"readelf", "-n", dump.string()});
    EXPECT_NE(notes.out.find("NT_PRSTATUS"), std::string::npos) << dump;
    const auto gdb = kelda_test::Run({"gdb", "-batch", "-nx", "-ex", "info threads", crash.program.string(), dump.string()});
    EXPECT_NE(gdb.out.find("Core was generated by"), std::string::npos) << gdb.out;
  }
}

TEST_F(CrashHandlerTest, AStackThroughThePeerToPeerLibraryIsReported) {
  UseRecordingWriter();
  const Crash crash = CrashIn("p2p");
  EXPECT_EQ(crash.exitCode, 128 + SIGSEGV);
  ExpectInOrder(crash.log, {"/libpeerweave.so\n", "] [MiniDump] szDebugMsg(CallStack Added End)\n",
                            "[CreateDumpMMF-(", ")] [MiniDump] Exception from lattixLib.\n", "[GenerateDump-(",
                            ")] [Lattix Lib Exception Handler] res : -9999\n", "] ShellExecute = "});
  EXPECT_EQ(crash.writerArgs.size(), 6u);
}

TEST_F(CrashHandlerTest, WithoutTheHelperTheFrameListStillComes) {
  UseRecordingWriter();
  fs::remove(_folder / "kelda-crashhelper");
  const Crash crash = CrashIn("write");
  EXPECT_EQ(crash.exitCode, 128 + SIGSEGV);
  ExpectInOrder(crash.log, {"] Minidump type : 0\n", "] [MiniDump] MiniDumpWriteDump failed. Error: 1460\n",
                            "] [MiniDump] szDebugMsg(CallStack Added) = ", " \t " + crash.program.string() + "\n",
                            "\n[StackWalker Start]\n[MorvaneKelda] ", "] ShellExecute = "});
  EXPECT_TRUE(crash.dumps.empty());
  EXPECT_EQ(crash.writerArgs.size(), 6u);
}

TEST_F(CrashHandlerTest, ADumpFolderThatIsALinkIsRefused) {
  UseRecordingWriter();
  const fs::path elsewhere = _childRoot / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(_childRoot / "Temp");
  fs::create_directory_symlink(elsewhere, _childRoot / "Temp" / "MorvaneKeldaDumpFile");
  const Crash crash = CrashIn("write");
  EXPECT_EQ(crash.exitCode, 128 + SIGSEGV);
  ExpectInOrder(crash.log, {"] Minidump type : 0\n", "[GenerateDump-(", ")] [MiniDump] CreateFile failed : 5\n"});
  EXPECT_EQ(crash.log.find("szDebugMsg"), std::string::npos) << "no crash text without the dump file";
  EXPECT_EQ(crash.log.find("ShellExecute"), std::string::npos) << "no dump through the link either";
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_TRUE(crash.writerArgs.empty());
}

TEST_F(CrashHandlerTest, AThreadThatOverflowsItsStackStillRunsTheHandler) {
  UseRecordingWriter();
  const Crash crash = CrashIn("overflow");
  EXPECT_EQ(crash.exitCode, 128 + SIGSEGV);
  ExpectInOrder(crash.log, {"] Exception Type : EXCEPTION_STACK_OVERFLOW\n", "] Error Message : 1\n",
                            "] [MiniDump] Minidump created.\n", "] [MiniDump] Exception code : C00000FD \n",
                            "\n[StackWalker Start]\n", "): Deeper(int)\n", "] ShellExecute = "});
  // The dump is named after the thread that faulted, not the main thread.
  ASSERT_EQ(crash.dumps.size(), 1u);
  const std::string pid = std::to_string(crash.pid);
  EXPECT_TRUE(std::regex_match(crash.dumps[0].filename().string(),
                               std::regex("MorvaneKelda_\\d+_\\d+_" + pid + "_(?!" + pid + "_)\\d+_v\\.dmp")))
      << crash.dumps[0];
}

}  // namespace
