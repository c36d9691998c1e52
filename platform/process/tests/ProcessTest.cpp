#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/process/Process.h"
#include "platform/sync/Sync.h"
#include "platform/text/Convert.h"

namespace {

namespace fsys = std::filesystem;

std::string Folder(const std::string& name) {
  const std::string path = win::fs::Root() + "/" + name;
  fsys::create_directories(path);
  return path;
}

std::string Slurp(const std::string& path) {
  std::string text;
  win::fs::ReadWholeFile(path, text);
  return text;
}

void WriteScript(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
}

// A copy of sleep under the given name, so that the process list shows that name.
std::string Sleeper(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  fsys::copy_file("/bin/sleep", path, fsys::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
  return path;
}

std::vector<std::pair<DWORD, std::wstring>> ProcessList() {
  std::vector<std::pair<DWORD, std::wstring>> list;
  HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  if (snapshot == win::INVALID_HANDLE_VALUE) return list;
  win::PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL more = win::Process32FirstW(snapshot, &e); more; more = win::Process32NextW(snapshot, &e))
    list.emplace_back(e.th32ProcessID, e.szExeFile);
  win::CloseHandle(snapshot);
  return list;
}

std::wstring NameOf(DWORD pid) {
  for (const auto& [id, name] : ProcessList())
    if (id == pid) return name;
  return {};
}

struct Started {
  win::PROCESS_INFORMATION info{};
  bool ok = false;
};

Started Start(const std::wstring& commandLine) {
  Started s;
  std::wstring line = commandLine;
  s.ok = win::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, win::NORMAL_PRIORITY_CLASS,
                             nullptr, nullptr, nullptr, &s.info) == TRUE;
  return s;
}

void End(Started& s) {
  if (!s.ok) return;
  win::TerminateProcess(s.info.hProcess, 0);
  win::WaitForSingleObject(s.info.hProcess, 5000);
  win::CloseHandle(s.info.hThread);
  win::CloseHandle(s.info.hProcess);
  s.ok = false;
}

TEST(CommandLineTest, SplitLikeWindowsPrograms) {
  const struct {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"prog a b", {L"prog", L"a", L"b"}},
      {L"  \"C:\\Program Files\\x.exe\"  one\t two ", {L"C:\\Program Files\\x.exe", L"one", L"two"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p \"a\"\"b\"", {L"p", L"a\"b"}},
      {L"p \"\"", {L"p", L""}},
      {L"p $(rm -rf x) `id` ;|&", {L"p", L"$(rm", L"-rf", L"x)", L"`id`", L";|&"}},
      {L"", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.args, win::process::CommandLineToArgs(c.line)) << win::WideToUtf8(c.line);
}

TEST(ProcessTest, RealChildIsListedWaitedForAndEnded) {
  const std::string folder = Folder("progs with blanks");
  // Longer than the kernel's 15-character command name: the list must show it whole.
  const std::string program = Sleeper(folder, "KeldaLongSleeperName.exe");
  Started s = Start(L"\"" + win::Utf8ToWide(program) + L"\" 30");
  ASSERT_TRUE(s.ok) << win::GetLastError();
  EXPECT_EQ(s.info.dwProcessId, win::GetProcessId(s.info.hProcess));
  EXPECT_EQ(L"KeldaLongSleeperName.exe", NameOf(s.info.dwProcessId));

  EXPECT_EQ(0u, win::WaitForInputIdle(s.info.hProcess, 5000));
  EXPECT_EQ(win::WAIT_TIMEOUT, win::WaitForSingleObject(s.info.hProcess, 0));
  DWORD code = 0;
  ASSERT_TRUE(win::GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(win::STILL_ACTIVE, code);

  // A second handle of the same process, opened by id, sees the same end.
  HANDLE opened = win::OpenProcess(win::PROCESS_ALL_ACCESS, FALSE, s.info.dwProcessId);
  ASSERT_NE(nullptr, opened);
  ASSERT_TRUE(win::TerminateProcess(s.info.hProcess, 7));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(s.info.hProcess, 5000));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(opened, 5000));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(s.info.hThread, 0));
  ASSERT_TRUE(win::GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(7u, code);
  EXPECT_EQ(win::WAIT_FAILED, win::WaitForInputIdle(s.info.hProcess, 100));
  EXPECT_FALSE(win::TerminateProcess(s.info.hProcess, 1));
  EXPECT_EQ(L"", NameOf(s.info.dwProcessId));
  win::CloseHandle(opened);
  win::CloseHandle(s.info.hThread);
  win::CloseHandle(s.info.hProcess);
}

TEST(ProcessTest, MainModulesAndTheIdListAndAnOrderlyExit) {
  const std::string folder = Folder("modules");
  const std::string program = Sleeper(folder, "KeldaModuleSleeper");
  Started s = Start(L"\"" + win::Utf8ToWide(program) + L"\" 30");
  ASSERT_TRUE(s.ok) << win::GetLastError();

  std::vector<DWORD> ids(8192);
  DWORD bytes = 0;
  ASSERT_TRUE(win::EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes));
  ids.resize(bytes / sizeof(DWORD));
  EXPECT_NE(ids.end(), std::find(ids.begin(), ids.end(), s.info.dwProcessId));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  DWORD one[1] = {0};
  ASSERT_TRUE(win::EnumProcesses(one, sizeof(one), &bytes));
  EXPECT_EQ(sizeof(DWORD), bytes);
  EXPECT_EQ(ids.front(), one[0]);

  wchar_t path[MAX_PATH] = {}, cut[8] = {};
  EXPECT_EQ(win::Utf8ToWide(program).size(), win::GetModuleFileNameExW(s.info.hProcess, nullptr, path, MAX_PATH));
  EXPECT_EQ(win::Utf8ToWide(program), path);
  EXPECT_EQ(18u, win::GetModuleBaseNameW(s.info.hProcess, nullptr, path, MAX_PATH));
  EXPECT_EQ(L"KeldaModuleSleeper", std::wstring(path));
  EXPECT_EQ(7u, win::GetModuleBaseNameW(s.info.hProcess, nullptr, cut, 8));
  EXPECT_EQ(L"KeldaMo", std::wstring(cut));
  EXPECT_EQ(0u, win::GetModuleBaseNameW(nullptr, nullptr, path, MAX_PATH));

  // Asked to exit, the program ends by the signal of an orderly end.
  ASSERT_TRUE(win::process::AskToExit(s.info.hProcess));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(s.info.hProcess, 10000));
  DWORD code = 0;
  ASSERT_TRUE(win::GetExitCodeProcess(s.info.hProcess, &code));
  EXPECT_EQ(128u + 15u, code);
  EXPECT_FALSE(win::process::AskToExit(nullptr));
  win::CloseHandle(s.info.hThread);
  win::CloseHandle(s.info.hProcess);
}

TEST(ProcessTest, ExitCodesAndBusyProcesses) {
  Started quits = Start(L"sh -c \"exit 3\"");
  ASSERT_TRUE(quits.ok);
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(quits.info.hProcess, 5000));
  DWORD code = 0;
  ASSERT_TRUE(win::GetExitCodeProcess(quits.info.hProcess, &code));
  EXPECT_EQ(3u, code);
  EXPECT_EQ(win::WAIT_FAILED, win::WaitForInputIdle(quits.info.hProcess, 100));
  win::CloseHandle(quits.info.hThread);
  win::CloseHandle(quits.info.hProcess);

  // Never asleep, so never ready for input.
  Started busy = Start(L"sh -c \"while :; do :; done\"");
  ASSERT_TRUE(busy.ok);
  EXPECT_EQ(win::WAIT_TIMEOUT, win::WaitForInputIdle(busy.info.hProcess, 150));
  End(busy);
}

TEST(ProcessTest, ProgramsAreFoundAndRefused) {
  const std::string folder = Folder("bin");
  WriteScript(folder + "/tool", "exit 5");
  // A Windows program name stands for the program without ".exe".
  Started s = Start(L"\"" + win::Utf8ToWide(folder) + L"/tool.exe\"");
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(s.info.hProcess, 5000));
  DWORD code = 0;
  win::GetExitCodeProcess(s.info.hProcess, &code);
  EXPECT_EQ(5u, code);
  win::CloseHandle(s.info.hThread);
  win::CloseHandle(s.info.hProcess);

  const Started missing = Start(L"\"" + win::Utf8ToWide(folder) + L"/nothing.exe\" a");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(DWORD(win::ERROR_FILE_NOT_FOUND), win::GetLastError());
  // A text that a shell would run is one program name here, and there is no such program.
  const Started injected = Start(L"true;touch " + win::Utf8ToWide(folder) + L"/owned");
  EXPECT_FALSE(injected.ok);
  EXPECT_FALSE(fsys::exists(folder + "/owned"));

  EXPECT_EQ(nullptr, win::OpenProcess(win::PROCESS_ALL_ACCESS, FALSE, 0x7FFFFFF0));
  EXPECT_EQ(DWORD(win::ERROR_INVALID_PARAMETER), win::GetLastError());
}

// The file that was opened runs, not whatever is at its path by the time it starts.
TEST(ProcessTest, AnOpenFileRunsAsItWasOpened) {
  const std::string folder = Folder("open programs");
  const std::string record = folder + "/record";
  const std::string script = folder + "/setup";
  WriteScript(script, "printf '%s|' \"$@\" >> '" + record + "'; echo >> '" + record + "'");
  const int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  WriteScript(folder + "/other", "echo other >> '" + record + "'");
  ASSERT_EQ(0, ::rename((folder + "/other").c_str(), script.c_str()));

  win::PROCESS_INFORMATION info{};
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS),
            win::process::StartOpenProgram(fd, script, {"/Liveupdate=1", "two words"}, &info));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(info.hProcess, 10000));
  DWORD code = 1;
  win::GetExitCodeProcess(info.hProcess, &code);
  EXPECT_EQ(0u, code);
  win::CloseHandle(info.hThread);
  win::CloseHandle(info.hProcess);
  EXPECT_EQ("/Liveupdate=1|two words|\n", Slurp(record));
  ::close(fd);

  // A program file (not a script) runs the same way; what cannot run says why.
  const int binary = ::open("/bin/true", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(binary, 0);
  ASSERT_EQ(DWORD(win::ERROR_SUCCESS), win::process::StartOpenProgram(binary, "/bin/true", {}, &info));
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(info.hProcess, 10000));
  win::CloseHandle(info.hThread);
  win::CloseHandle(info.hProcess);
  ::close(binary);

  const std::string plain = folder + "/plain";
  std::ofstream(plain) << "#!/bin/sh\necho ran >> '" << record << "'\n";
  ::chmod(plain.c_str(), 0644);
  const int notExecutable = ::open(plain.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(DWORD(win::ERROR_ACCESS_DENIED), win::process::StartOpenProgram(notExecutable, plain, {}));
  ::close(notExecutable);
  EXPECT_EQ(DWORD(win::ERROR_INVALID_HANDLE), win::process::StartOpenProgram(notExecutable, plain, {}));
  EXPECT_EQ("/Liveupdate=1|two words|\n", Slurp(record));
}

// A captured program is ended by its time limit or by the caller's cancel, whichever comes first.
TEST(ProcessTest, CapturedProgramEndsAtItsLimitOrOnCancel) {
  std::string output;
  DWORD code = 0;
  EXPECT_EQ(DWORD(win::ERROR_TIMEOUT),
            win::process::RunAndCapture("/bin/sh", {"-c", "echo early; exec sleep 600"}, output, code, 200));
  const int cancel = ::eventfd(1, EFD_CLOEXEC);
  ASSERT_GE(cancel, 0);
  EXPECT_EQ(DWORD(win::process::ERROR_CANCELLED),
            win::process::RunAndCapture("/bin/sh", {"-c", "exec sleep 600"}, output, code, 600000, cancel));
  ::close(cancel);
  const int idle = ::eventfd(0, EFD_CLOEXEC);
  EXPECT_EQ(DWORD(win::ERROR_SUCCESS),
            win::process::RunAndCapture("/bin/sh", {"-c", "echo done; exit 3"}, output, code, 600000, idle));
  ::close(idle);
  EXPECT_EQ("done\n", output);
  EXPECT_EQ(3u, code);
}

TEST(ProcessListTest, NamesFromAFixtureTree) {
  const std::string root = Folder("proc");
  auto process = [&](const std::string& pid, const std::string& stat, const std::string& exe,
                     const std::string& cmdline) {
    const std::string dir = root + "/" + pid;
    fsys::create_directories(dir);
    std::ofstream(dir + "/stat") << stat;
    if (!exe.empty()) fsys::create_symlink(exe, dir + "/exe");
    std::ofstream(dir + "/cmdline", std::ios::binary) << cmdline;
  };
  process("42", "42 (UniKeyNT.exe) S 1 42 42 0 -1 0 0 0 0 0 0 0 0 0 20 0 3 0", "",
          std::string("/opt/keys/UniKeyNT.exe\0--tray\0", 30));
  process("1", "1 (systemd) S 0 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", "/usr/lib/systemd/systemd", "");
  process("7", "7 (kworker/0:1 (x)) I 2 0 0 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", "", "");
  process("300", "300 (Deleted) S 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0", "/tmp/Old Tool.exe (deleted)", "");
  fsys::create_directories(root + "/self");  // not a process folder
  std::ofstream(root + "/uptime") << "1.0 1.0";
  win::process::test::SetProcRoot(root);
  HANDLE snapshot = win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(win::INVALID_HANDLE_VALUE, snapshot);
  std::vector<std::wstring> names;
  std::vector<DWORD> ids, parents, threads;
  win::PROCESSENTRY32W e{};
  e.dwSize = sizeof(e);
  for (BOOL more = win::Process32FirstW(snapshot, &e); more; more = win::Process32NextW(snapshot, &e)) {
    names.push_back(e.szExeFile);
    ids.push_back(e.th32ProcessID);
    parents.push_back(e.th32ParentProcessID);
    threads.push_back(e.cntThreads);
  }
  EXPECT_EQ(DWORD(win::ERROR_NO_MORE_FILES), win::GetLastError());
  EXPECT_EQ((std::vector<std::wstring>{L"systemd", L"kworker/0:1 (x)", L"UniKeyNT.exe", L"Old Tool.exe"}),
            names);
  EXPECT_EQ((std::vector<DWORD>{1, 7, 42, 300}), ids);
  EXPECT_EQ((std::vector<DWORD>{0, 2, 1, 1}), parents);
  EXPECT_EQ((std::vector<DWORD>{1, 1, 3, 1}), threads);
  e.dwSize = 12;
  EXPECT_FALSE(win::Process32FirstW(snapshot, &e));
  win::CloseHandle(snapshot);
  win::process::test::SetProcRoot("");
  EXPECT_EQ(win::INVALID_HANDLE_VALUE, win::CreateToolhelp32Snapshot(0, 0));
}

// The desktop's side of "open": xdg-open and xdg-mime, with the desktop's folders of the test.
class ShellOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (win::process::ResolveProgram("xdg-open").empty() || win::process::ResolveProgram("xdg-mime").empty())
      GTEST_SKIP() << "xdg-utils is not installed";
    home = Folder("desktop");
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                          "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
      ::unsetenv(v);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home + "/etc").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home + "/share").c_str(), 1);
    fsys::create_directories(home + "/config");
    fsys::create_directories(home + "/data/applications");
    std::ofstream(home + "/config/mimeapps.list")
        << "[Default Applications]\ntext/plain=kelda-notes.desktop\n";
    std::ofstream(home + "/data/applications/kelda-notes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Notes\nExec=true %f\n";
    // Without a display xdg-open hands a file to $BROWSER: a recorder of its arguments.
    recorder = home + "/recorder";
    WriteScript(recorder, "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + home + "/opened\"");
    ::setenv("BROWSER", recorder.c_str(), 1);
  }

  // What xdg-open handed on, once it has ended.
  std::string Opened(HANDLE process) {
    EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(process, 20000));
    win::CloseHandle(process);
    return Slurp(home + "/opened");
  }

  int Open(const std::wstring& file, const std::wstring& params, HANDLE* process,
           const wchar_t* verb = L"Open") {
    win::SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = win::SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.nShow = win::SW_SHOWNORMAL;
    win::ShellExecuteExW(&info);
    *process = info.hProcess;
    return int(reinterpret_cast<intptr_t>(info.hInstApp));
  }

  std::string home;
  std::string recorder;
};

TEST_F(ShellOpenTest, DocumentsGoToTheDesktopAsOneArgument) {
  const std::string doc = home + "/notes; rm -rf ~.txt";
  std::ofstream(doc) << "plain words\n";
  HANDLE process = nullptr;
  EXPECT_GT(Open(win::Utf8ToWide(doc), L"", &process), 32);
  ASSERT_NE(nullptr, process);
  EXPECT_EQ(doc + "\n", Opened(process));

  // The open-with chooser is the desktop's open too.
  EXPECT_GT(Open(L"rundll32.exe", L"shell32.dll,OpenAs_RunDLL " + win::Utf8ToWide(doc), &process), 32);
  EXPECT_EQ(doc + "\n", Opened(process));

  // A file whose name reads as an option reaches xdg-open as an absolute path.
  std::ofstream(home + "/-n") << "x";
  win::SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = win::SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = L"-n";
  const std::wstring dir = win::Utf8ToWide(home);
  info.lpDirectory = dir.c_str();
  ASSERT_TRUE(win::ShellExecuteExW(&info));
  EXPECT_EQ(home + "/-n\n", Opened(info.hProcess));

  EXPECT_EQ(win::SE_ERR_FNF, Open(win::Utf8ToWide(home + "/missing.txt"), L"", &process));
  EXPECT_EQ(win::SE_ERR_NOASSOC, Open(win::Utf8ToWide(doc), L"", &process, L"print"));
  EXPECT_EQ(win::SE_ERR_FNF, Open(L"https://example.invalid/", L"", &process));
}

TEST_F(ShellOpenTest, ProgramsRunWithTheirParameters) {
  const std::string folder = Folder("install dir");
  WriteScript(folder + "/wake", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + home + "/ran\"");
  const std::wstring quoted = L"\"" + win::Utf8ToWide(folder) + L"/wake.exe\"";
  HANDLE process = nullptr;
  ASSERT_GT(Open(quoted, L"one \"two three\"", &process), 32);
  ASSERT_NE(nullptr, process);
  EXPECT_EQ(win::WAIT_OBJECT_0, win::WaitForSingleObject(process, 10000));
  win::CloseHandle(process);
  EXPECT_EQ("one\ntwo three\n", Slurp(home + "/ran"));
  // The same through the plain call, which does not wait.
  EXPECT_GT(reinterpret_cast<intptr_t>(
                win::ShellExecuteW(nullptr, nullptr, quoted.c_str(), nullptr, nullptr, win::SW_HIDE)),
            32);
}

TEST_F(ShellOpenTest, AssociationsOfTheDesktop) {
  const std::string doc = home + "/a.txt";
  std::ofstream(doc) << "plain words\n";
  wchar_t found[MAX_PATH] = L"x";
  EXPECT_GT(reinterpret_cast<intptr_t>(win::FindExecutableW(win::Utf8ToWide(doc).c_str(), nullptr, found)),
            32);
  EXPECT_STREQ(L"kelda-notes.desktop", found);

  const std::string blob = home + "/a.kelda-unknown";
  std::ofstream(blob, std::ios::binary) << std::string("\x01\x02\x03\xff\xfe", 5);
  EXPECT_EQ(win::SE_ERR_NOASSOC,
            reinterpret_cast<intptr_t>(win::FindExecutableW(win::Utf8ToWide(blob).c_str(), nullptr, found)));
  EXPECT_STREQ(L"", found);
  EXPECT_EQ(win::SE_ERR_FNF, reinterpret_cast<intptr_t>(win::FindExecutableW(
                                 win::Utf8ToWide(home + "/none.txt").c_str(), nullptr, found)));
}

}  // namespace
