// The crash filter's signal-safe pieces: the formatter against the C library's printf, the
// exception code of each fatal signal, and the dump folder's check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/crash/Exception.h"
#include "platform/crash/SignalSafe.h"

namespace {

using win::crash::SafeFormat;

TEST(SafeFormatTest, WritesAsPrintfDoes) {
  char ours[128];
  char theirs[128];
  const auto same = [&](int n, int m) {
    EXPECT_EQ(n, m);
    EXPECT_STREQ(ours, theirs);
  };
  same(SafeFormat(ours, sizeof(ours), "%016llX|%08X|%04X:%08X", 0x7FFE1234ABCDull, 0xC0000005u, 15u, 0x58Au),
       std::snprintf(theirs, sizeof(theirs), "%016llX|%08X|%04X:%08X", 0x7FFE1234ABCDull, 0xC0000005u, 15u, 0x58Au));
  same(SafeFormat(ours, sizeof(ours), "%d %d %d %lu %ld", 0, -529697949, 1073741845, 18446744073709551615ul, -7l),
       std::snprintf(theirs, sizeof(theirs), "%d %d %d %lu %ld", 0, -529697949, 1073741845, 18446744073709551615ul,
                     -7l));
  same(SafeFormat(ours, sizeof(ours), "[%s] %c %02d %02d %03d %-4s| %5d %05d %%", "a b", 'x', 7, 123, 5, "ab", -42, -42),
       std::snprintf(theirs, sizeof(theirs), "[%s] %c %02d %02d %03d %-4s| %5d %05d %%", "a b", 'x', 7, 123, 5, "ab",
                     -42, -42));
  same(SafeFormat(ours, sizeof(ours), "%x %zu", 0xbeefu, size_t(99)),
       std::snprintf(theirs, sizeof(theirs), "%x %zu", 0xbeefu, size_t(99)));
}

TEST(SafeFormatTest, ALineThatDoesNotFitIsDroppedWhole) {
  char out[8];
  EXPECT_EQ(SafeFormat(out, sizeof(out), "%s", "1234567"), 7);
  EXPECT_STREQ(out, "1234567");
  EXPECT_EQ(SafeFormat(out, sizeof(out), "%s", "12345678"), -1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(SafeFormat(out, sizeof(out), "%016llX", 1ull), -1);
  EXPECT_STREQ(out, "");

  char text[8] = "abc";
  size_t length = 3;
  EXPECT_FALSE(win::crash::SafeAppend(text, sizeof(text), length, "defgh"));
  EXPECT_STREQ(text, "abc");
  EXPECT_TRUE(win::crash::SafeAppend(text, sizeof(text), length, "defg"));
  EXPECT_STREQ(text, "abcdefg");
  EXPECT_EQ(length, 7u);
}

TEST(ExceptionCodeTest, EachSignalHasItsCode) {
  constexpr uint64_t sp = 0x7ffd00010000;
  struct Case {
    int signal, code;
    uint64_t address;
    bool uncaught;
    DWORD expected;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, false, win::EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_ACCERR, 0x1000, false, win::EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_MAPERR, sp - 24, false, win::EXCEPTION_STACK_OVERFLOW},
      {SIGSEGV, SEGV_ACCERR, sp - 0x10000, false, win::EXCEPTION_STACK_OVERFLOW},
      {SIGSEGV, SEGV_MAPERR, sp - 0x10001, false, win::EXCEPTION_ACCESS_VIOLATION},
      {SIGSEGV, SEGV_MAPERR, sp + 0x1000, false, win::EXCEPTION_ACCESS_VIOLATION},
      {SIGBUS, BUS_ADRALN, 0x1001, false, win::EXCEPTION_DATATYPE_MISALIGNMENT},
      {SIGBUS, BUS_ADRERR, 0x1000, false, win::EXCEPTION_IN_PAGE_ERROR},
      {SIGILL, ILL_ILLOPN, 0, false, win::EXCEPTION_ILLEGAL_INSTRUCTION},
      {SIGILL, ILL_PRVOPC, 0, false, win::EXCEPTION_PRIV_INSTRUCTION},
      {SIGFPE, FPE_INTDIV, 0, false, win::EXCEPTION_INT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_INTOVF, 0, false, win::EXCEPTION_INT_OVERFLOW},
      {SIGFPE, FPE_FLTDIV, 0, false, win::EXCEPTION_FLT_DIVIDE_BY_ZERO},
      {SIGFPE, FPE_FLTINV, 0, false, win::EXCEPTION_FLT_INVALID_OPERATION},
      {SIGFPE, FPE_FLTUND, 0, false, win::EXCEPTION_FLT_UNDERFLOW},
      {SIGTRAP, TRAP_BRKPT, 0, false, win::EXCEPTION_BREAKPOINT},
      {SIGTRAP, SI_KERNEL, 0, false, win::EXCEPTION_BREAKPOINT},
      {SIGTRAP, TRAP_TRACE, 0, false, win::EXCEPTION_SINGLE_STEP},
      {SIGABRT, SI_TKILL, 0, false, win::STATUS_FATAL_APP_EXIT},
      {SIGABRT, SI_TKILL, 0, true, win::EXCEPTION_CPP_UNCAUGHT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::crash::ExceptionCodeOf(c.signal, c.code, c.address, sp, c.uncaught), c.expected)
        << "signal " << c.signal << " code " << c.code << " address " << std::hex << c.address;
}

class DumpFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("KELDA_ROOT");
    std::string pattern = std::string(root ? root : "/tmp") + "/kelda-folder.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _root = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + _root + "'").c_str()); }
  std::string _root;
};

TEST_F(DumpFolderTest, MadePrivateAndLinksRefused) {
  const std::string fresh = _root + "/dumps";
  ASSERT_TRUE(win::crash::SafePrepareFolder(fresh.c_str()));
  struct stat st {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  const std::string wide = _root + "/wide";
  ASSERT_EQ(mkdir(wide.c_str(), 0777), 0);
  chmod(wide.c_str(), 0777);
  EXPECT_TRUE(win::crash::SafePrepareFolder(wide.c_str()));
  ASSERT_EQ(stat(wide.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);

  const std::string link = _root + "/link";
  ASSERT_EQ(symlink(wide.c_str(), link.c_str()), 0);
  chmod(wide.c_str(), 0755);
  EXPECT_FALSE(win::crash::SafePrepareFolder(link.c_str()));
  ASSERT_EQ(stat(wide.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u) << "the link's target was changed";

  const std::string file = _root + "/file";
  std::fclose(std::fopen(file.c_str(), "w"));
  EXPECT_FALSE(win::crash::SafePrepareFolder(file.c_str()));
}

TEST_F(DumpFolderTest, AnotherUsersFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  const std::string theirs = _root + "/theirs";
  ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
  ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(win::crash::SafePrepareFolder(theirs.c_str()));
}

TEST(SafeLocalTimeTest, AgreesWithTheCLibrary) {
  win::crash::SafeKeepLocalOffset();
  SYSTEMTIME st{};
  win::crash::SafeGetLocalTime(&st);
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // The same second, or the next one when the clock ticked in between.
  const int ours = ((st.wDay * 24 + st.wHour) * 60 + st.wMinute) * 60 + st.wSecond;
  const int theirs = ((local.tm_mday * 24 + local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
  EXPECT_LE(std::abs(ours - theirs), 1);
  EXPECT_EQ(st.wYear, local.tm_year + 1900);
  EXPECT_EQ(st.wMonth, local.tm_mon + 1);
  EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
  EXPECT_LT(st.wMilliseconds, 1000);
}

}  // namespace
