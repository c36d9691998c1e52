#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/fs/Fs.h"
#include "platform/fs/ReplacingFile.h"
#include "platform/text/Convert.h"

using namespace win;

namespace {

std::string Root() { return fs::Root(); }

TEST(FsTest, KnownFoldersLiveUnderTheRootAndAreCreated) {
  ASSERT_FALSE(Root().empty()) << "tests run with KELDA_ROOT set";
  wchar_t path[MAX_PATH];
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path));
  EXPECT_EQ(Utf8ToWide(Root() + "/AppData/Roaming"), path);
  struct stat st;
  EXPECT_EQ(0, stat(WideToUtf8(path).c_str(), &st));
  ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, path));
  EXPECT_EQ(Utf8ToWide(Root() + "/AppData/Local"), path);
  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, 0x7777, nullptr, 0, path));

  wchar_t temp[MAX_PATH];
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(Utf8ToWide(Root() + "/Temp/"), std::wstring(temp, n));
  wchar_t tiny[4];
  EXPECT_EQ(n + 1, GetTempPathW(4, tiny));  // size needed, with the terminator
  EXPECT_EQ(Root() + "/registry.db", fs::RegistryFile());
}

TEST(FsTest, FreeSpaceIsTheFileSystemsAndAFolderToBeMadeAsksItsParent) {
  const std::wstring root = Utf8ToWide(Root());
  ULONGLONG caller = 0, total = 0, free = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExW(root.c_str(), &caller, &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(caller, free);
  EXPECT_LE(free, total);
  // The same file system below, for a folder that is not there yet.
  ULONGLONG total2 = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExW((root + L"/not/made/yet/").c_str(), nullptr, &total2, nullptr));
  EXPECT_EQ(total, total2);
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"", &caller, nullptr, nullptr));
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"relative-name", &caller, nullptr, nullptr));
}

TEST(FsTest, FindMatchesWildcardsWithoutCaseAndListsDots) {
  const std::string dir = Root() + "/find";
  fs::MakeDirectories(dir + "/sub.log");
  for (const char* name : {"a.log", "B.LOG", "c.txt", "MorvaneKeldaLog_1.log"})
    std::ofstream(dir + "/" + name) << "x";
  symlink("a.log", (dir + "/link.log").c_str());

  struct Case {
    const wchar_t* pattern;
    std::set<std::wstring> want;
  } cases[] = {
      {L"*.log", {L"a.log", L"B.LOG", L"MorvaneKeldaLog_1.log", L"sub.log", L"link.log"}},
      {L"MorvaneKeldaLog_*.log", {L"MorvaneKeldaLog_1.log"}},
      {L"?.txt", {L"c.txt"}},
      {L"*", {L".", L"..", L"a.log", L"B.LOG", L"c.txt", L"MorvaneKeldaLog_1.log", L"sub.log", L"link.log"}},
      {L"*.*",
       {L".", L"..", L"a.log", L"B.LOG", L"c.txt", L"MorvaneKeldaLog_1.log", L"sub.log", L"link.log"}},
  };
  for (const auto& c : cases) {
    std::set<std::wstring> got;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((Utf8ToWide(dir) + L"/" + c.pattern).c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << c.pattern;
    do {
      got.insert(fd.cFileName);
      if (std::wstring(fd.cFileName) == L"sub.log") {
        EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
      }
      if (std::wstring(fd.cFileName) == L"link.log") {
        EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
      }
      if (std::wstring(fd.cFileName) == L"a.log") {
        EXPECT_EQ(1u, fd.nFileSizeLow);
      }
    } while (FindNextFileW(h, &fd));
    EXPECT_EQ(DWORD(ERROR_NO_MORE_FILES), GetLastError());
    FindClose(h);
    EXPECT_EQ(c.want, got) << c.pattern;
  }
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW((Utf8ToWide(dir) + L"/*.none").c_str(), &fd));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(L"/no/such/dir/*", &fd));
}

TEST(FsTest, FileTimesRoundTripAt100NanosecondUnits) {
  const std::string f = Root() + "/stamp";
  std::ofstream(f) << "x";
  const uint64_t t = fs::FileTimeFromUnix(1700000000, 123456700);
  ASSERT_TRUE(fs::SetLastWriteTime(f, t));
  uint64_t back = 0;
  ASSERT_TRUE(fs::LastWriteTime(f, back));
  EXPECT_EQ(t, back);
  EXPECT_EQ(116444736000000000ULL, fs::FileTimeFromUnix(0, 0));
}

TEST(FsTest, EnvironmentStringsExpandVariablesAndKnownFolders) {
  setenv("KELDA_TEST_VAR", "value", 1);
  unsetenv("PROGRAMFILES");
  const struct {
    const wchar_t* in;
    std::wstring out;
  } cases[] = {
      {L"%KELDA_TEST_VAR%/x", L"value/x"},
      {L"%kelda_test_var%", L"value"},  // names compare without regard to case
      {L"%NO_SUCH_VAR%/x", L"%NO_SUCH_VAR%/x"},
      {L"50% of %KELDA_TEST_VAR%", L"50% of value"},
      {L"100%", L"100%"},
      {L"%%", L"%%"},
      {L"%ProgramFiles%/app", Utf8ToWide(Root() + "/Program/app")},
      {L"%APPDATA%", Utf8ToWide(Root() + "/AppData/Roaming")},
  };
  for (const auto& c : cases) {
    wchar_t out[MAX_PATH];
    const DWORD n = ExpandEnvironmentStringsW(c.in, out, MAX_PATH);
    EXPECT_EQ(c.out.size() + 1, n) << WideToUtf8(c.in);
    EXPECT_EQ(c.out, out) << WideToUtf8(c.in);
  }
  wchar_t tiny[3] = {L'k', L'k', 0};
  EXPECT_EQ(6u, ExpandEnvironmentStringsW(L"%KELDA_TEST_VAR%", tiny, 3));  // the size needed; nothing written
  EXPECT_EQ(L'k', tiny[0]);
  unsetenv("KELDA_TEST_VAR");
}

TEST(FsTest, LongPathsAndFoldersThroughLinks) {
  const std::string dir = Root() + "/long";
  fs::MakeDirectories(dir + "/real");
  ASSERT_EQ(0, symlink((dir + "/real").c_str(), (dir + "/link").c_str()));
  wchar_t out[MAX_PATH];
  const std::wstring real = Utf8ToWide(dir + "/real");
  EXPECT_EQ(real.size(), GetLongPathNameW(real.c_str(), out, MAX_PATH));
  EXPECT_EQ(real, out);
  EXPECT_EQ(0u, GetLongPathNameW(Utf8ToWide(dir + "/none").c_str(), out, MAX_PATH));
  EXPECT_EQ(DWORD(ERROR_FILE_NOT_FOUND), GetLastError());
  EXPECT_TRUE(fs::IsDirectory(dir + "/link"));
  EXPECT_FALSE(fs::IsDirectory(dir + "/none"));
}

}  // namespace

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int EntriesIn(const std::string& dir) {
  int n = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Utf8ToWide(dir + "/*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") ++n;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return n;
}

TEST(ReplacingFileTest, TheTargetChangesOnlyOnCommit) {
  const std::string dir = Root() + "/replacing";
  fs::MakeDirectories(dir);
  const std::string target = dir + "/file.bin";
  std::ofstream(target) << "old";
  {
    fs::ReplacingFile file(target);
    ASSERT_TRUE(file.IsOpen());
    std::fputs("half", file.Stream());
    EXPECT_EQ("old", ReadText(target));
  }  // dropped without Commit
  EXPECT_EQ("old", ReadText(target));
  EXPECT_EQ(1, EntriesIn(dir));
  {
    fs::ReplacingFile file(target);
    std::fputs("new content", file.Stream());
    EXPECT_TRUE(file.Commit());
    EXPECT_FALSE(file.Commit());
  }
  EXPECT_EQ("new content", ReadText(target));
  EXPECT_EQ(1, EntriesIn(dir));

  fs::ReplacingFile missing(dir + "/no/such/folder/file");
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.Commit());
}

}  // namespace
