// Starting other programs, the processes of the machine and the handles that stand for them.
// A program is always started with an argument vector, never through a shell, so no text that
// reaches an argument can change what runs.
//
// Process handles are waitable objects of platform/sync (WaitForSingleObject, CloseHandle):
// one is signalled when its process has ended. Closing the handles of a child that still runs
// leaves it running; it is reaped when it ends.
//
// The process list (Tool Help) comes from /proc, or from the folder a test installs with
// win::process::test::SetProcRoot. A process is named by its executable's file name (the
// target of <pid>/exe), not by the kernel's 15-character command name: where the executable
// cannot be read (another user's process), the file name of its first argument stands in,
// and the command name only for kernel threads, which have neither.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Export.h"
#include "platform/win/ShowCommands.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

// --- Starting and waiting -------------------------------------------------------------------
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x1FFFFF;

struct STARTUPINFOW {
  DWORD cb;
  wchar_t* lpReserved;
  wchar_t* lpDesktop;
  wchar_t* lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // stands for the process's main thread: signalled when the process ends
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// The pseudo handle of the calling process (the same value as on Windows).
inline HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(intptr_t(-1)); }

// CreateProcess: the command line is split into arguments by the Windows rules
// (CommandLineToArgs); with an application name, that names the program and the command line
// gives all arguments including the first. A program named without a folder is looked for in
// the install folder first, then on PATH; a name ending in ".exe" that does not exist is
// tried without it. Environment blocks, attributes and the start-up record are not used.
// FALSE with the Windows error (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...) when the
// program cannot be started.
BOOL CreateProcessW(const wchar_t* applicationName, wchar_t* commandLine, void* processAttributes,
                    void* threadAttributes, BOOL inheritHandles, DWORD creationFlags, void* environment,
                    const wchar_t* currentDirectory, STARTUPINFOW* startupInfo, PROCESS_INFORMATION* info);
// OpenProcess: a handle to any running process; ERROR_INVALID_PARAMETER when there is none
// with that id, ERROR_ACCESS_DENIED when the access asks to end a process of another user.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
// TerminateProcess: ends the process at once (SIGKILL); its exit code then reads exitCode.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// STILL_ACTIVE while it runs; the exit status of a child once it has ended (128 + the signal
// for a child ended by a signal that TerminateProcess did not send), 0 for another process.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
DWORD GetProcessId(HANDLE process);

// WaitForInputIdle. Linux programs have no message queue whose idleness could be asked; the
// nearest meaning is a process that has finished starting and sleeps waiting for something
// (its main thread in the kernel's state S). 0 once that holds, WAIT_TIMEOUT when it does not
// within the time, WAIT_FAILED for a process that has ended or a handle that is no process.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

// --- The process list (Tool Help) ----------------------------------------------------------
constexpr DWORD TH32CS_SNAPPROCESS = 0x00000002;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  wchar_t szExeFile[MAX_PATH];
};

// CreateToolhelp32Snapshot: only TH32CS_SNAPPROCESS is known (INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER otherwise, ERROR_NOT_SUPPORTED when the process folder cannot be
// read). The entries are in ascending id order; close the handle with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// FALSE with ERROR_NO_MORE_FILES after the last entry, ERROR_INVALID_PARAMETER when dwSize
// is not the record's size.
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// --- The process list (the process status interface) ----------------------------------------
// EnumProcesses: the ids of the running processes in ascending order, as many as fit into
// bytes; *bytesReturned tells how many bytes were written, so a caller that sees its buffer
// full asks again with a larger one. FALSE with ERROR_NOT_SUPPORTED when the process folder
// cannot be read.
BOOL EnumProcesses(DWORD* processIds, DWORD bytes, DWORD* bytesReturned);
// GetModuleFileNameEx / GetModuleBaseName of a process's main module (the module handle is
// not looked at: the main module is the executable): its full path and its file name, at most
// size characters with the terminator (cut to fit, as Windows does). The length written, or 0
// with ERROR_ACCESS_DENIED when the executable of the process cannot be read (another user's)
// and ERROR_INVALID_HANDLE for a handle that is no process.
DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, wchar_t* fileName, DWORD size);
DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, wchar_t* baseName, DWORD size);

// --- Shell open ------------------------------------------------------------------------------
// ShellExecute results: above 32 on success.
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  const wchar_t* lpVerb;
  const wchar_t* lpFile;
  const wchar_t* lpParameters;
  const wchar_t* lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  const wchar_t* lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;
};

// ShellExecute with the verb "open" (or none; the verb is compared without regard to case):
//  - a program (an executable file, "name.exe" standing for "name") is started with the
//    parameters split by the Windows rules, in the given folder;
//  - "rundll32.exe" with "shell32.dll,OpenAs_RunDLL <path>" is the open-with chooser: the
//    path goes to xdg-open, which lets the desktop choose;
//  - any other existing file or folder goes to xdg-open as its one argument, made absolute
//    so that it can never read as an option.
// Other targets (addresses, missing files) give SE_ERR_FNF; other verbs SE_ERR_NOASSOC. The
// window state has no meaning for these programs. xdg-open is not waited for.
HINSTANCE ShellExecuteW(HWND hwnd, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* directory, int show);
// The same; hInstApp holds the ShellExecute result, and with SEE_MASK_NOCLOSEPROCESS
// hProcess a handle to what was started.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// FindExecutable: the program that opens the file. A program is its own; for a document the
// desktop's default application for its type (the desktop file name that `xdg-mime query
// default` gives for the type that `xdg-mime query filetype` finds). SE_ERR_FNF for a file
// that does not exist, SE_ERR_NOASSOC when no application is registered for its type.
HINSTANCE FindExecutableW(const wchar_t* file, const wchar_t* directory, wchar_t* result);

namespace process {

// The orderly end that a thread started in another process at its exit routine gives
// (CreateRemoteThread with ExitProcess): the process is asked to end (SIGTERM) and runs its
// own exit path. Returns once asked, not once ended. FALSE with the Windows error when the
// signal cannot be sent (ERROR_ACCESS_DENIED for another user's process, ERROR_INVALID_HANDLE).
BOOL AskToExit(HANDLE process);

// Starts program (a path, or a bare name looked up in PATH) with args and waits without limit
// for it to end. ERROR_SUCCESS with its exit code, or the Windows error of why it could not
// be started (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...).
DWORD RunAndWait(const std::string& program, const std::vector<std::string>& args, DWORD& exitCode);

// A start or wait that the caller cancelled.
constexpr LONG ERROR_CANCELLED = 1223;

// The same, collecting what it writes on its standard output; a program that has not ended
// after timeoutMs is killed (ERROR_TIMEOUT), and so is one still running when cancelFd (when
// not -1) becomes readable (ERROR_CANCELLED).
DWORD RunAndCapture(const std::string& program, const std::vector<std::string>& args, std::string& output,
                    DWORD& exitCode, DWORD timeoutMs, int cancelFd = -1);

// Starts the program that the open descriptor fd holds, so that what runs is the very file
// the caller opened and checked, whatever lies at its path by then. The child gets a
// duplicate of fd without close-on-exec, so that a script ("#!") runs too: its interpreter
// reads it through /dev/fd/<n>. argv is name followed by args; the signal mask and
// dispositions are the defaults, as for every program started here. ERROR_SUCCESS once the
// program runs (info, when given, gets its handles; otherwise it is reaped when it ends), or
// the Windows error of why it could not (ERROR_ACCESS_DENIED for a file without execute
// permission, ERROR_INVALID_HANDLE for a descriptor that is not open).
DWORD StartOpenProgram(int fd, const std::string& name, const std::vector<std::string>& args,
                       PROCESS_INFORMATION* info = nullptr);

// The Windows error for a POSIX errno of a failed start.
DWORD ErrorFromErrno(int error);

// A process's stat file (<process folder>/stat): the kernel's command name, which may itself
// hold blanks and parentheses, and the fields after it, the first of which is the state (the
// file's third field: fields[1] is the parent's id, fields[17] the thread count).
struct ProcStat {
  std::string commandName;
  std::vector<std::string> fields;

  // fields[index] as a decimal number; 0 where there is none.
  long Number(size_t index) const;
  // The state letter ('R', 'S', 'Z', ...), or 0 where there is none.
  char State() const;
};
// Splits a stat file's text; false (stat empty) for a text without the parenthesised name.
bool ParseProcStat(const std::string& text, ProcStat& stat);
// Reads and splits the stat file of the process folder ("/proc/<pid>"); false when it cannot
// be read (the process has ended) or is no stat text.
bool ReadProcStat(const std::string& processFolder, ProcStat& stat);

// The shell's "open" of an address (ShellExecute with the verb "open"): the desktop's opener,
// xdg-open from PATH, is started with the address as its one argument, and not waited for.
// Only an address whose scheme is one of schemes (lower case; compared without regard to
// case) is handed on, and only one without control characters. ERROR_SUCCESS once the opener
// is started; ERROR_ACCESS_DENIED for an address refused, or the error of the start.
DWORD ShellOpenUrl(const std::string& url, const std::vector<std::string>& schemes);

// The media player application playing an http or https address from a start in whole
// seconds, where the system hands an address over to the Windows Media Player application:
// the first of mpv ("--start=<s>"), vlc ("--start-time=<s>") and ffplay ("-ss <s>") that
// ResolveProgram finds, with its start option and the address, not waited for; without any
// of them, the desktop's opener (xdg-open) with the address alone, which plays it from its
// beginning. A negative start is 0. ERROR_SUCCESS once the player is started;
// ERROR_ACCESS_DENIED for an address that ShellOpenUrl would refuse with those two schemes,
// ERROR_FILE_NOT_FOUND when there is nothing to start, or the error of the start.
DWORD PlayMediaUrl(const std::string& url, int startSeconds);

// A command line split into arguments as Windows programs split theirs: blanks and tabs
// separate, double quotes group (a doubled quote inside quotes is one quote), 2n backslashes
// before a quote are n backslashes, 2n+1 are n and a literal quote; other backslashes stand
// for themselves. Nothing is expanded.
std::vector<std::wstring> CommandLineToArgs(std::wstring_view commandLine);

// The program that a name given to CreateProcess or ShellExecute stands for, or empty when
// there is none: a path as it is (or without a trailing ".exe" when only that exists), a
// bare name from the install folder, then from PATH.
std::string ResolveProgram(const std::string& name);

// Starts program (a path, or a bare name looked up in PATH) with args and does not wait for
// it; info, when given, gets its handles, otherwise it is reaped when it ends. ERROR_SUCCESS
// once it runs, or the Windows error of why it could not be started.
DWORD StartProgram(const std::string& program, const std::vector<std::string>& args,
                   PROCESS_INFORMATION* info = nullptr);

// --- Running as the desktop user --------------------------------------------------------------
// The user on whose behalf this process was elevated: the one that sudo (SUDO_UID) or pkexec
// (PKEXEC_UID) names, when that is a user other than root that the password database knows.
struct DesktopUser {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::string name;
  std::string home;
  std::string shell;
};
bool FindDesktopUser(DesktopUser& user);

// The environment a program of that user starts with: nothing of this process's except the
// display it shows on (DISPLAY, XAUTHORITY when that file is the user's to read); HOME, USER,
// LOGNAME, SHELL and the standard PATH; XDG_RUNTIME_DIR and the session bus
// (DBUS_SESSION_BUS_ADDRESS) where /run/user/<uid> and its bus socket exist.
std::vector<std::string> DesktopUserEnvironment(const DesktopUser& user);

// The shell's "open" of file (ShellExecute with the verb "open") as that user: a child of
// this process takes the user's groups, group and user id (and makes sure root cannot be
// taken back), that environment and the user's home folder, and opens the file there.
// Waits for that child, which ends once the opened program has started, at most timeoutMs.
// ERROR_SUCCESS once the open started; ERROR_ACCESS_DENIED when the rights could not be
// dropped (or the process is not root); ERROR_FILE_NOT_FOUND or ERROR_NO_ASSOCIATION when
// the open found nothing to run; ERROR_TIMEOUT. The child is a copy of this process that
// allocates, so the caller must be a process with a single thread.
DWORD ShellOpenAsDesktopUser(const DesktopUser& user, const std::wstring& file, DWORD timeoutMs = 30000);

namespace test {
// The folder that stands for /proc in the process list; empty restores /proc.
void SetProcRoot(std::string root);
}  // namespace test

}  // namespace process
}  // namespace win

PLATFORM_API_END
