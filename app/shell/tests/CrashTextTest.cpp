// The crash text's frame list on frame chains laid out by hand in this process, the dump
// file's name, and the stack walker on a missing library and on a stack that never ends.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/shell/crash/CrashText.h"
#include "app/shell/crash/StackWalker.h"
#include "tests/support/RunProgram.h"

namespace {

__attribute__((noinline)) int Somewhere(int x) {
  asm volatile("" ::: "memory");
  return x + 1;
}

uint64_t CodeAddress() { return uint64_t(reinterpret_cast<uintptr_t>(&Somewhere)) + 4; }

std::vector<std::string> FrameLines(uint64_t rip, uint64_t rbp) {
  static char text[4096];
  text[0] = '\0';
  size_t length = 0;
  crashtext::AppendFrameChain(text, sizeof(text), length, rip, rbp, nullptr, nullptr);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = std::string(text).find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(std::string(text).substr(start, end - start));
  return lines;
}

class FrameChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const long page = sysconf(_SC_PAGESIZE);
    _readOnly = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    _anonymousCode = mmap(nullptr, size_t(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(_readOnly, MAP_FAILED);
    ASSERT_NE(_anonymousCode, MAP_FAILED);
    std::memset(_readOnly, 0, size_t(page));
    mprotect(_readOnly, size_t(page), PROT_READ);
    _page = size_t(page);
  }
  void TearDown() override {
    munmap(_readOnly, _page);
    munmap(_anonymousCode, _page);
  }
  static uint64_t At(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

  alignas(16) uint64_t _frames[8] = {};
  void* _readOnly = nullptr;
  void* _anonymousCode = nullptr;
  size_t _page = 0;
};

TEST_F(FrameChainTest, TheChainEndsAtABadFramePointer) {
  const uint64_t rip = CodeAddress();
  struct Case {
    const char* what;
    uint64_t rbp;
    uint64_t savedRbp;  // the word at the first frame
    size_t lines;
  } cases[] = {
      {"a good frame, then the end of the chain", At(&_frames[0]), At(&_frames[2]), 2},
      {"an odd frame pointer", At(&_frames[0]) + 1, At(&_frames[2]), 1},
      {"a frame pointer not aligned to 8", At(&_frames[0]) + 4, At(&_frames[2]), 1},
      {"the next frame equal to this one", At(&_frames[0]), At(&_frames[0]), 1},
      {"the next frame below this one", At(&_frames[2]), At(&_frames[0]), 1},
      {"the next frame in unwritable memory", At(&_frames[0]), At(_readOnly), 1},
      {"a first frame in unwritable memory", At(_readOnly), 0, 1},
      {"a first frame in no memory at all", 8, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(_frames, 0, sizeof(_frames));
    _frames[0] = c.savedRbp;
    _frames[1] = rip;
    _frames[2] = 0;  // the chain's outermost frame
    _frames[3] = rip;
    EXPECT_EQ(FrameLines(rip, c.rbp).size(), c.lines);
  }
}

TEST_F(FrameChainTest, EachLineNamesTheModuleAndSectionOrABlank) {
  _frames[0] = At(&_frames[2]);
  _frames[1] = At(_anonymousCode) + 0x10;
  const std::vector<std::string> lines = FrameLines(CodeAddress(), At(&_frames[0]));
  ASSERT_EQ(lines.size(), 2u);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, std::regex("([0-9A-F]{16}) \t ([0-9A-F]{16}) \t ([0-9A-F]{4}):([0-9A-F]{8}) \t (.*)")))
      << lines[0];
  EXPECT_EQ(std::stoull(m[1], nullptr, 16), CodeAddress());
  EXPECT_EQ(std::stoull(m[2], nullptr, 16), At(&_frames[0]));
  EXPECT_NE(m[3].str(), "0000");
  EXPECT_EQ(m[5].str(), self);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "%016llX \t %016llX \t 0000:00000000 \t  ",
                (unsigned long long)(At(_anonymousCode) + 0x10), (unsigned long long)At(&_frames[2]));
  EXPECT_EQ(lines[1], expected);
}

TEST_F(FrameChainTest, TheSectionIsTheOneThatHoldsTheAddress) {
  crashtext::ModuleLookup where{};
  ASSERT_TRUE(crashtext::FindModule(CodeAddress(), where));
  crashtext::ModuleLookup data{};
  static int someData = 1;
  ASSERT_TRUE(crashtext::FindModule(At(&someData), data));
  EXPECT_STREQ(where.path, data.path);
  EXPECT_EQ(where.base, data.base);
  EXPECT_NE(where.section, data.section) << "code and writable data lie in different sections";
  // readelf's numbering and sh_addr: the section's start plus the offset is the address less
  // the load bias.
  const auto sections = kelda_test::Run({"readelf", "-S", "-W", where.path});
  std::smatch m;
  const std::string index = (where.section < 10 ? "\\[ " : "\\[") + std::to_string(where.section) + "\\]";
  ASSERT_TRUE(std::regex_search(sections.out, m, std::regex(index + " (\\S+)\\s+\\S+\\s+([0-9a-f]+)"))) << sections.out;
  EXPECT_EQ(m[1].str(), ".text");
  EXPECT_EQ(std::stoull(m[2], nullptr, 16) + where.offset, CodeAddress() - where.bias);
  EXPECT_FALSE(crashtext::FindModule(At(_anonymousCode), where));
  EXPECT_STREQ(where.path, "");
}

TEST(DumpNameTest, TheMillisecondsTakeAtLeastTwoDigits) {
  struct Case {
    WORD ms;
    const char* expected;
  } cases[] = {
      {7, "/d/MorvaneKelda_20260305_09080407_41_42_v2.1.dmp"},
      {123, "/d/MorvaneKelda_20260305_090804123_41_42_v2.1.dmp"},
      {0, "/d/MorvaneKelda_20260305_09080400_41_42_v2.1.dmp"},
  };
  for (const Case& c : cases) {
    SYSTEMTIME t{};
    t.wYear = 2026, t.wMonth = 3, t.wDay = 5, t.wHour = 9, t.wMinute = 8, t.wSecond = 4, t.wMilliseconds = c.ms;
    char out[260];
    ASSERT_GT(crashtext::FormatDumpPath(out, sizeof(out), "/d", t, 41, 42, "2.1"), 0);
    EXPECT_STREQ(out, c.expected);
  }
  SYSTEMTIME t{};
  char tiny[16];
  EXPECT_EQ(crashtext::FormatDumpPath(tiny, sizeof(tiny), "/d", t, 1, 2, ""), -1);
}

TEST(ExceptionNameTest, TheTableAndNothingElse) {
  EXPECT_STREQ(crashtext::ExceptionName(0xC0000005), "EXCEPTION_ACCESS_VIOLATION");
  EXPECT_STREQ(crashtext::ExceptionName(0xC00000FD), "EXCEPTION_STACK_OVERFLOW");
  EXPECT_STREQ(crashtext::ExceptionName(0x80000002), "EXCEPTION_DATATYPE_MISALIGNMENT");
  EXPECT_EQ(crashtext::ExceptionName(0xE06D7363), nullptr);
  EXPECT_EQ(crashtext::ExceptionName(0x40000015), nullptr);
  EXPECT_EQ(crashtext::ExceptionName(0), nullptr);
}

// A walker whose output the test reads.
class RecordingWalker : public StackWalker {
 public:
  using StackWalker::StackWalker;
  std::string output;

 protected:
  void WriteOutput(const char* text) override { output += text; }
};

TEST(StackWalkerTest, WithoutTheLibraryTheWalkFails) {
  RecordingWalker walker(StackWalker::OptionsAll, nullptr, 0, nullptr, "libdw-not-here.so.1");
  win::SetLastError(0);
  EXPECT_FALSE(walker.WalkCallstack(0, nullptr));
  EXPECT_EQ(win::GetLastError(), DWORD(win::ERROR_DLL_INIT_FAILED));
  EXPECT_STREQ(walker.Text(), "");
}

TEST(StackWalkerTest, AStackThatReturnsIntoItselfEndsWithItsError) {
  // At the entry of Somewhere the return address is the word at the stack pointer: here that
  // word is Somewhere itself, so the next frame would be this one again.
  alignas(16) static uint64_t stack[16] = {};
  const uint64_t entry = uint64_t(reinterpret_cast<uintptr_t>(&Somewhere));
  stack[0] = entry;
  win::CONTEXT context{};
  context.Rip = entry;
  context.Rsp = uint64_t(reinterpret_cast<uintptr_t>(&stack[0]));
  RecordingWalker walker;
  EXPECT_TRUE(walker.WalkCallstack(DWORD(gettid()), &context));
  char expected[96];
  std::snprintf(expected, sizeof(expected), "ERROR: StackWalk64-Endless-Callstack!, GetLastError: 0 (Address: %016llX)\n",
                (unsigned long long)entry);
  EXPECT_NE(walker.output.find(expected), std::string::npos) << walker.output;
  EXPECT_STREQ(walker.Text(), "");
}

TEST(StackWalkerTest, TheCurrentThreadsWalkNamesItsCaller) {
  RecordingWalker walker;
  EXPECT_TRUE(walker.WalkCallstack(0, nullptr));
  const std::string text = walker.Text();
  EXPECT_NE(text.find("StackWalkerTest_TheCurrentThreadsWalkNamesItsCaller_Test::TestBody()"), std::string::npos)
      << text << walker.output;
  EXPECT_NE(walker.output.find("SymInit: Symbol-SearchPath: '"), std::string::npos);
  EXPECT_LT(text.size(), StackWalker::kTextBytes);
}

}  // namespace
