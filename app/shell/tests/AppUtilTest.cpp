// The program's shared utilities on real folders of the test's own root and on its registry.
#include "app/shell/AppUtil.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/registry/Registry.h"
#include "platform/sysinfo/SysInfo.h"
#include "platform/text/Convert.h"
#include "tests/support/RunProgram.h"

namespace {

namespace fsys = std::filesystem;

constexpr uid_t kNobody = 65534;

CString W(const std::string& utf8) { return CString(win::Utf8ToWide(utf8)); }
std::string U(const CString& wide) { return win::WideToUtf8(wide.str()); }

void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

bool Present(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Folder(const std::string& name) {
  const std::string path = win::fs::Root() + "/" + name;
  fsys::create_directories(path);
  return path;
}

TEST(AppUtilTest, FileExistKnowsFilesAndFoldersAndIgnoresOneTrailingSeparator) {
  const std::string base = Folder("exist");
  Touch(base + "/file");
  fsys::create_directories(base + "/x");
  const struct {
    std::string path;
    bool exists;
  } cases[] = {
      {base + "/x", true},
      {base + "/x/", true},
      {base + "/file", true},
      {base + "/file/", true},
      {base + "/none", false},
      {base + "/none/", false},
      {"", false},
      {"/", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.exists, FileExist(W(c.path))) << c.path;
}

TEST(AppUtilTest, FilePathMakeUniqueNumbersBeforeTheFileNamesExtension) {
  const std::string base = Folder("unique");
  fsys::create_directories(base + "/a.b");
  for (const char* name : {"report.txt", "report(1).txt", "README", "a.b/file", "x.tar.gz"})
    Touch(base + "/" + name);
  const struct {
    const char* given;
    const char* made;
  } cases[] = {{"report.txt", "report(2).txt"},
               {"README", "README(1)"},
               {"a.b/file", "a.b/file(1)"},
               {"x.tar.gz", "x.tar(1).gz"},
               {"missing.txt", "missing.txt"}};
  for (const auto& c : cases) {
    CString path = W(base + "/" + c.given);
    FilePathMakeUnique(path);
    EXPECT_EQ(base + "/" + c.made, U(path)) << c.given;
  }
}

// Runs body in a child process, as nobody when the test runs as root (root may remove what a
// user may not, which would hide a fault); the child reports what it found wrong.
std::string InChildAsUser(const std::string& home, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    std::string failure;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      failure = "cannot become nobody";
    if (failure.empty()) failure = body();
    [[maybe_unused]] ssize_t written = ::write(out[1], failure.data(), failure.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string failure;
  char buffer[512];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof(buffer))) > 0;) failure.append(buffer, size_t(got));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child did not end normally in " + home;
  return failure;
}

// A folder that its owner cannot write, with read-only files two levels down, an unreadable
// folder, and links to a file and a folder outside: all of the folder goes, nothing outside.
TEST(AppUtilTest, DirectoryDeleteRemovesReadOnlyTreesAndNeverFollowsLinks) {
  const std::string home = Folder("delete");
  if (::geteuid() == 0) {
    ASSERT_EQ(0, ::chmod(win::fs::Root().c_str(), 0755));
    ASSERT_EQ(0, ::chown(home.c_str(), kNobody, kNobody));
  }
  const std::string failure = InChildAsUser(home, [&home]() -> std::string {
    const std::string victim = home + "/victim", outside = home + "/outside";
    fsys::create_directories(victim + "/sub/deeper");
    fsys::create_directories(victim + "/closed");
    fsys::create_directories(outside);
    Touch(outside + "/keep.txt", "kept");
    for (const char* file : {"/a.txt", "/sub/b.txt", "/sub/deeper/c.txt", "/closed/d.txt"}) {
      Touch(victim + file);
      ::chmod((victim + file).c_str(), 0444);
    }
    fsys::create_symlink(outside + "/keep.txt", victim + "/sub/to-file");
    fsys::create_symlink(outside, victim + "/sub/to-folder");
    for (const char* folder : {"/sub/deeper", "/sub", ""}) ::chmod((victim + folder).c_str(), 0555);
    ::chmod((victim + "/closed").c_str(), 0);
    DirectoryDelete(W(victim + "/"));
    std::string wrong;
    if (Present(victim)) wrong += "the folder is still there; ";
    std::string kept;
    if (!Present(outside + "/keep.txt") || (std::ifstream(outside + "/keep.txt") >> kept, kept != "kept"))
      wrong += "the file behind a link was touched; ";
    return wrong;
  });
  EXPECT_EQ("", failure);
}

TEST(AppUtilTest, DirectoryDeleteLeavesWhatIsNoFolderAndRemovesALinkItself) {
  const std::string base = Folder("not-folders");
  Touch(base + "/file");
  fsys::create_directories(base + "/target");
  Touch(base + "/target/inside");
  fsys::create_symlink(base + "/target", base + "/link");
  DirectoryDelete(CString());
  DirectoryDelete(W(base + "/missing"));
  DirectoryDelete(W(base + "/file"));
  DirectoryDelete(W(base + "/link"));
  EXPECT_TRUE(Present(base + "/file"));
  EXPECT_FALSE(Present(base + "/link"));
  EXPECT_TRUE(Present(base + "/target/inside"));
}

TEST(AppUtilTest, RegistryValuesAreWrittenAsTerminatedTextsAndDeletedOnce) {
  const CString key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  ASSERT_TRUE(RegistryValueWrite(key, L"Kelda", L"\"/opt/kelda/MorvaneKelda\" --autorun"));

  HKEY opened = nullptr;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegOpenKeyExW(win::HKEY_CURRENT_USER, key, 0, win::KEY_READ, &opened));
  DWORD type = 0, size = 256;
  BYTE data[256] = {};
  EXPECT_EQ(win::ERROR_SUCCESS, win::RegQueryValueExW(opened, L"Kelda", nullptr, &type, data, &size));
  win::RegCloseKey(opened);
  EXPECT_EQ(win::REG_SZ, type);
  const std::wstring expected = L"\"/opt/kelda/MorvaneKelda\" --autorun";
  EXPECT_EQ(DWORD(2 * (expected.size() + 1)), size) << "the terminating zero is stored";
  EXPECT_EQ(win::WideToUtf16LeBytes(expected, true), std::string(reinterpret_cast<char*>(data), size));

  EXPECT_TRUE(RegistryValueDelete(key, L"Kelda"));
  EXPECT_FALSE(RegistryValueDelete(key, L"Kelda")) << "nothing left to delete";
  EXPECT_FALSE(RegistryValueDelete(key, L"Never written"));
  EXPECT_FALSE(RegistryValueWrite(CString(), L"Kelda", L"x"));
  EXPECT_FALSE(RegistryValueDelete(CString(), L"Kelda"));
}

TEST(AppUtilTest, ModuleFilePathGetIsTheWholePathOfTheRunningProgram) {
  EXPECT_EQ(fsys::read_symlink("/proc/self/exe").string(), U(ModuleFilePathGet()));
}

TEST(AppUtilTest, OsVersionCodeFollowsTheVersionTable) {
  constexpr win::WORD kX64 = win::PROCESSOR_ARCHITECTURE_AMD64, kX86 = 0;
  constexpr win::BYTE kWorkstation = win::VER_NT_WORKSTATION, kServer = 3;
  const struct {
    DWORD platform, major, minor;
    win::BYTE productType;
    win::WORD architecture;
    int code;
  } cases[] = {
      {win::VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, kX86, 1},  // 98
      {win::VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0, kX86, 1},  // ME
      {win::VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0, kX86, 0},   // 95
      {win::VER_PLATFORM_WIN32_NT, 5, 0, kWorkstation, kX86, 2},
      {win::VER_PLATFORM_WIN32_NT, 5, 1, kWorkstation, kX86, 3},
      {win::VER_PLATFORM_WIN32_NT, 5, 2, kWorkstation, kX64, 4},  // XP Professional x64
      {win::VER_PLATFORM_WIN32_NT, 5, 2, kServer, kX64, 5},
      {win::VER_PLATFORM_WIN32_NT, 5, 2, kServer, kX86, 5},
      {win::VER_PLATFORM_WIN32_NT, 6, 0, kWorkstation, kX64, 6},
      {win::VER_PLATFORM_WIN32_NT, 6, 1, kServer, kX64, 7},
      {win::VER_PLATFORM_WIN32_NT, 6, 2, kWorkstation, kX64, 8},
      {win::VER_PLATFORM_WIN32_NT, 6, 3, kWorkstation, kX64, 0},
      {win::VER_PLATFORM_WIN32_NT, 10, 0, kWorkstation, kX64, 0},
  };
  for (const auto& c : cases) {
    win::OSVERSIONINFOEXW v{};
    v.dwPlatformId = c.platform;
    v.dwMajorVersion = c.major;
    v.dwMinorVersion = c.minor;
    v.wProductType = c.productType;
    EXPECT_EQ(c.code, OsVersionCode(v, c.architecture)) << c.major << "." << c.minor;
  }
}

// The name comes from the system that runs, as its own tools read it.
TEST(AppUtilTest, SystemInfoPrintDescribesTheRunningSystem) {
  EXPECT_EQ(0, SystemInfo().osVersionCode);
  EXPECT_TRUE(SystemInfo().osName.IsEmpty()) << "nothing before it is filled";
  SystemInfoPrint();
  const OsDescription d = SystemInfo();
  const kelda_test::RunResult pretty = kelda_test::Run(
      {"sh", "-c", ". /etc/os-release 2>/dev/null || . /usr/lib/os-release; printf %s \"$PRETTY_NAME\""});
  std::string release = kelda_test::Run({"uname", "-r"}).out;
  while (!release.empty() && release.back() == '\n') release.pop_back();
  ASSERT_FALSE(pretty.out.empty());
  EXPECT_EQ(pretty.out + " build " + release + " 64-bit", U(d.osName));
  EXPECT_EQ(0, d.osVersionCode) << "the layer's record is Windows 10, which the table does not know";
  EXPECT_TRUE(d.is64BitOs);
  EXPECT_FALSE(d.osLanguage.IsEmpty());
}

}  // namespace
