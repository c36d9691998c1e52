// The install log as the installer leaves it, read back by iconv; and the list reader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "installer/setupix/plugin/CStdioFileEx.h"
#include "installer/setupix/tests/SetupixHost.h"
#include "platform/fs/Fs.h"
#include "tests/support/RunProgram.h"

namespace {

using setupix_test::Host;
using LogFn = void(const wchar_t*);

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class InstallLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Host().Loaded()) << dlerror();
    temp = win::fs::FolderPath(win::fs::Folder::Temp);
    folder = temp + "/Morvane Kelda";
    log = folder + "/MorvaneKelda_Install.LOG";
  }
  // The log's text after its byte-order mark, as iconv reads UTF-16LE.
  std::string Decoded() {
    const std::string raw = Slurp(log);
    if (raw.size() < 2) return std::string();
    std::ofstream(temp + "/body.bin", std::ios::binary) << raw.substr(2);
    return kelda_test::Run({"iconv", "-f", "UTF-16LE", "-t", "UTF-8", temp + "/body.bin"}).out;
  }
  std::string temp, folder, log;
};

TEST_F(InstallLogTest, RecordsAreUtf16LinesWithTimeAndPrefix) {
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  auto logW = Host().Get<LogFn>("LogW");
  logW(L"x");
  logW(L"");
  logW(L"Gr\u00FC\u00DFe \uB2E4\uC2DC");
  const std::string raw = Slurp(log);
  ASSERT_GE(raw.size(), 2u);
  EXPECT_EQ("\xFF\xFE", raw.substr(0, 2));
  const std::string text = Decoded();
  const std::regex expected(
      "\r\n\\d\\d:\\d\\d:\\d\\d \\[Morvane Kelda Installer\\] x"
      "\r\n\\d\\d:\\d\\d:\\d\\d \\[Morvane Kelda Installer\\] "
      "\r\n\\d\\d:\\d\\d:\\d\\d \\[Morvane Kelda Installer\\] Gr\u00FC\u00DFe \uB2E4\uC2DC");
  EXPECT_TRUE(std::regex_match(text, expected)) << text;
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(InstallLogTest, NothingIsWrittenWhereTheFolderIsNotTheUsersOwn) {
  auto logW = Host().Get<LogFn>("LogW");
  // No folder: nothing, and no folder is made.
  logW(L"lost");
  EXPECT_NE(0, access(folder.c_str(), F_OK));

  // A folder that others may write into.
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  ASSERT_EQ(0, chmod(folder.c_str(), 0777));
  logW(L"lost");
  EXPECT_NE(0, access(log.c_str(), F_OK));
  ASSERT_EQ(0, rmdir(folder.c_str()));

  // The folder is a link to another one.
  const std::string elsewhere = temp + "/elsewhere";
  ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0700));
  ASSERT_EQ(0, symlink(elsewhere.c_str(), folder.c_str()));
  logW(L"lost");
  EXPECT_NE(0, access((elsewhere + "/MorvaneKelda_Install.LOG").c_str(), F_OK));
  ASSERT_EQ(0, unlink(folder.c_str()));

  // The log file is a link: the file it points at stays as it was.
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string victim = temp + "/victim.txt";
  std::ofstream(victim) << "keep";
  ASSERT_EQ(0, symlink(victim.c_str(), log.c_str()));
  logW(L"lost");
  EXPECT_EQ("keep", Slurp(victim));
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::wstring> lines;
};

TEST(CStdioFileExTest, ReadsUtf16AndSingleByteLinesWhole) {
  const std::string temp = win::fs::FolderPath(win::fs::Folder::Temp);
  const std::wstring longLine(10000, L'q');
  const std::vector<ReadCase> cases = {
      {"utf16 with mark", std::string("\xFF\xFE" "a\0/\0b\0\r\0\n\0c\0", 14), {L"a/b", L"c"}},
      {"ansi crlf", "one\r\ntwo\r\n\r\nthree", {L"one", L"two", L"", L"three"}},
      {"utf8 text", "gr\xC3\xBC\xC3\x9F" "e\n", {L"gr\u00FC\u00DFe"}},
      {"long line", std::string(10000, 'q') + "\r\nend\n", {longLine, L"end"}},
      {"cut at zero", std::string("ab\0cd\nnext", 10), {L"ab", L"next"}},
  };
  for (const ReadCase& c : cases) {
    const std::string path = temp + "/case.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    CStdioFileEx file;
    CStdioFileEx::OpenError error;
    ASSERT_TRUE(file.Open(path, CStdioFileEx::modeRead | CStdioFileEx::typeText, &error)) << c.name;
    std::vector<std::wstring> lines;
    CString line;
    while (file.ReadString(line)) lines.push_back(line.str());
    EXPECT_EQ(c.lines, lines) << c.name;
    EXPECT_TRUE(line.IsEmpty()) << c.name;
  }
}

TEST(CStdioFileExTest, UnicodeWritesStartWithTheMarkAndOpenFailuresAreReported) {
  const std::string temp = win::fs::FolderPath(win::fs::Folder::Temp);
  const std::string path = temp + "/written.txt";
  {
    CStdioFileEx file;
    ASSERT_TRUE(file.Open(path, CStdioFileEx::modeCreate | CStdioFileEx::modeWrite | CStdioFileEx::modeWriteUnicode,
                          nullptr));
    file.WriteString(L"a\n");
    file.WriteString(L"\u00FC");
  }
  EXPECT_EQ(std::string("\xFF\xFE" "a\0\n\0\xFC\0", 8), Slurp(path));
  CStdioFileEx missing;
  CStdioFileEx::OpenError error;
  EXPECT_FALSE(missing.Open(temp + "/none/x.txt", CStdioFileEx::modeRead, &error));
  EXPECT_EQ(ENOENT, error.osError);
}

}  // namespace
